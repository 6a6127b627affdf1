#pragma once
// What a batch run found and did for one file is the verdict's record.

#include "verdict/file_result.h"
