#pragma once
// Runs railfix under ptrace and stops it at chosen system calls, so that a
// test can kill it at the entry of exactly the call it wants, whatever the
// load of the machine: the k-th write into a conversion's temporary file,
// its fsync, a backup's link, a directory's fsync, a rename, a sync of the
// file system. Every thread of the program is traced; each system call is
// seen at its entry, before the kernel has done anything of it.
//
// Linux on x86-64 and AArch64 only (tracingAvailable says whether this
// build and kernel can).

#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix::testing {

// The system calls a conversion in place makes that change or settle what
// is on disk.
enum class FileEvent {
  TemporaryWrite,  // write into a temporary file (".NAME.railfix-XXXXXX")
  TemporarySync,   // fsync of a temporary file
  Link,            // link or linkat: a backup's name made
  DirectorySync,   // fsync of a directory
  Rename,          // rename, renameat or renameat2
  Remove,          // unlink or unlinkat
  FileSystemSync,  // syncfs
};

const char* fileEventName(FileEvent event);

struct TracedEvent {
  FileEvent event;
  int ordinal;  // 1 for the first event of its kind in the run, 2 for the next...
};

// Whether this machine lets a test trace a child's system calls; when not,
// why not.
bool tracingAvailable(std::string& why);

// Runs the program to its end under the trace. At the entry of each file
// event it asks stopAt; on true the program is killed with SIGKILL there,
// before the call does anything. The result is that of the run (status 137
// after a kill). events, when given, receives every event in order up to
// and with the one it was killed at.
ProgramResult runTraced(const ProgramRun& run, const std::function<bool(const TracedEvent&)>& stopAt,
                        std::vector<TracedEvent>* events = nullptr);

}  // namespace railfix::testing
