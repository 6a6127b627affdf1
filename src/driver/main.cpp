/*
 * Passes the command-line words to runProgram and returns its exit status.
 */
#include <string>
#include <vector>

#include "driver/program.h"

int main(int argc, char** argv) { return railfix::runProgram(std::vector<std::string>(argv, argv + argc)); }
