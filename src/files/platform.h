#pragma once
// What else the program asks of the platform it runs on, beside the file
// system: its standard streams, whether one is a terminal, and how many
// CPUs it may use. Implemented once per platform, beside its FileSystem
// (file_system_posix.cpp).

#include <cstdint>

#include <string>

#include "files/file_system.h"

namespace railfix {

FileHandle standardInput();
FileHandle standardOutput();
FileHandle standardError();

// Whether the file is a terminal (a console on Windows), where a person
// reads what is written.
bool isTerminal(FileHandle file);

// The CPUs this process may run on (on Linux its affinity mask, so that
// taskset is respected), at least 1: the default number of workers.
unsigned availableCpus();

// The words of an errno value as Linux says them (glibc's strerror), on
// every platform: a message about a failed read or write reads the same on
// Windows, whose C runtime words some of them otherwise.
std::string errnoText(int error);

// Whether FileSystem::syncFileSystem makes a whole file system durable at
// once (syncfs on Linux), so that a batch may sync each file system once
// for many files. Windows has no such call for a user (flushing a volume
// needs administrator rights): there each file is flushed by itself.
bool syncsWholeFileSystems();

// Whether FileSystem::linkOpenFile links the open file itself (Linux, through
// /proc/self/fd). Where it links the name (Windows), the in-place conversion
// closes the file before the swap: Windows renames over no open file.
bool linksOpenFiles();

// Whether two names that differ only in the case of their letters name one
// file (Windows: NTFS and FAT compare names so), so that two outputs must
// not be told apart by case alone.
bool namesIgnoreCase();

// Whether every name the system takes is Unicode, and so UTF-8 inside
// railfix (Windows); elsewhere a name is any bytes.
bool namesAreUnicode();

// How many files this process may hold open at once (RLIMIT_NOFILE on
// POSIX), counting the standard streams.
std::uint64_t openFileLimit();

}  // namespace railfix
