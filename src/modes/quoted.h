#pragma once
// The quoting of names lives beside the other text helpers, so that the
// verdict's words and the modes' messages quote alike.

#include "text/quoted.h"
