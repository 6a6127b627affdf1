# One golden case through railfix.exe (cmake -P): EMULATOR runs PROGRAM with
# the words of CASE/args, CASE/in on standard input, in the empty directory
# SCRATCH; standard output must be CASE/out byte for byte, the status
# CASE/status (0 without one), standard error CASE/err (empty, for a status
# of 0, without one), as for the Linux build.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(READ ${CASE}/args args)
string(REGEX MATCHALL "[^ \t\r\n]+" words "${args}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${words}
                INPUT_FILE ${CASE}/in OUTPUT_FILE ${SCRATCH}/out ERROR_FILE ${SCRATCH}/err
                RESULT_VARIABLE status WORKING_DIRECTORY ${SCRATCH})
set(expected_status 0)
if(EXISTS ${CASE}/status)
  file(READ ${CASE}/status expected_status)
  string(STRIP "${expected_status}" expected_status)
endif()

set(failures "")
file(READ ${SCRATCH}/out out HEX)
file(READ ${CASE}/out expected_out HEX)
if(NOT out STREQUAL expected_out)
  string(APPEND failures "standard output differs from ${CASE}/out (see ${SCRATCH}/out)\n")
endif()
if(NOT status STREQUAL expected_status)
  string(APPEND failures "exit status ${status}, not ${expected_status}\n")
endif()
file(READ ${SCRATCH}/err err HEX)
if(EXISTS ${CASE}/err)
  file(READ ${CASE}/err expected_err HEX)
  if(NOT err STREQUAL expected_err)
    file(READ ${SCRATCH}/err text)
    string(APPEND failures "standard error differs from ${CASE}/err:\n${text}\n")
  endif()
elseif(expected_status STREQUAL "0" AND NOT err STREQUAL "")
  file(READ ${SCRATCH}/err text)
  string(APPEND failures "a successful quiet run wrote to standard error:\n${text}\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
