#include <string>
#include <vector>

#include "cli/program.h"

int main(int argc, char** argv) { return railfix::runProgram(std::vector<std::string>(argv, argv + argc)); }
