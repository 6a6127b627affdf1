# Cross-compiles railfix.exe for 64-bit Windows from Linux with MinGW-w64
# (Debian: g++-mingw-w64-x86-64-posix, installed by tools/setup --windows):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model gives std::thread (CMakeLists.txt links the program
# statically, so that it needs no DLL beyond those of Windows itself). With
# Wine installed the tests run the program under it
# (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(railfix_mingw x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${railfix_mingw}-g++-posix ${railfix_mingw}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${railfix_mingw}-gcc-posix ${railfix_mingw}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${railfix_mingw}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${railfix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(railfix_wine NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(railfix_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${railfix_wine})
endif()
