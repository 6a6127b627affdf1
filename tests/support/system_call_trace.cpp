#include "support/system_call_trace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace railfix::testing {

namespace {

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kSupportedMachine = true;
#else
constexpr bool kSupportedMachine = false;
#endif

using SyscallInfo = __ptrace_syscall_info;

// What a descriptor of the traced program is, as far as the events care.
enum class Opened { Temporary, Directory };

// An open call seen at its entry, waiting for its exit to learn the
// descriptor.
struct OpenCall {
  std::string path;
  long flags = 0;
};

// Reads a C string from the traced program's memory, a page at most at a
// time so that no read crosses into a page that is not mapped.
std::string readString(pid_t tid, std::uint64_t address) {
  std::string text;
  const long page = ::sysconf(_SC_PAGESIZE);
  while (text.size() < 4096) {
    const std::size_t room = static_cast<std::size_t>(page - static_cast<long>(address % page));
    std::string chunk(room, '\0');
    iovec local{chunk.data(), room};
    iovec remote{reinterpret_cast<void*>(address), room};
    const ssize_t got = ::process_vm_readv(tid, &local, 1, &remote, 1, 0);
    if (got <= 0) break;
    const std::size_t end = chunk.find('\0');
    if (end < static_cast<std::size_t>(got)) return text + chunk.substr(0, end);
    text += chunk.substr(0, static_cast<std::size_t>(got));
    address += static_cast<std::uint64_t>(got);
  }
  return text;
}

// ".NAME.railfix-XXXXXX": the name of a conversion's temporary file.
bool isTemporaryPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return !last.empty() && last[0] == '.' && last.find(".railfix-") != std::string::npos;
}

// The traced program's state that the events depend on: its open
// descriptors and, per thread, an open call between its entry and its exit.
class Tracer {
 public:
  Tracer(const std::function<bool(const TracedEvent&)>& stopAt, std::vector<TracedEvent>* events)
      : stopAt_(stopAt), events_(events) {}

  // One system-call stop of thread tid; true when the program is to be
  // killed here.
  bool onStop(pid_t tid) {
    SyscallInfo info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info) <= 0) return false;
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      const auto call = openCalls_.find(tid);
      if (call == openCalls_.end()) return false;
      const long fd = info.exit.rval;
      if (fd >= 0) {
        if (call->second.flags & O_DIRECTORY) {
          fds_[static_cast<int>(fd)] = Opened::Directory;
        } else if ((call->second.flags & O_CREAT) && isTemporaryPath(call->second.path)) {
          fds_[static_cast<int>(fd)] = Opened::Temporary;
        } else {
          fds_.erase(static_cast<int>(fd));
        }
      }
      openCalls_.erase(call);
      return false;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
    const auto nr = static_cast<long>(info.entry.nr);
    const auto* args = info.entry.args;
    const std::optional<Opened> fd0 = opened(static_cast<int>(args[0]));
    std::optional<FileEvent> event;
    if (nr == SYS_openat) {
      openCalls_[tid] = OpenCall{readString(tid, args[1]), static_cast<long>(args[2])};
#ifdef SYS_open
    } else if (nr == SYS_open) {
      openCalls_[tid] = OpenCall{readString(tid, args[0]), static_cast<long>(args[1])};
#endif
    } else if (nr == SYS_close) {
      fds_.erase(static_cast<int>(args[0]));
    } else if (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev || nr == SYS_pwritev) {
      if (fd0 == Opened::Temporary) event = FileEvent::TemporaryWrite;
    } else if (nr == SYS_fsync || nr == SYS_fdatasync) {
      if (fd0 == Opened::Temporary) event = FileEvent::TemporarySync;
      if (fd0 == Opened::Directory) event = FileEvent::DirectorySync;
    } else if (nr == SYS_syncfs || nr == SYS_sync) {
      event = FileEvent::FileSystemSync;
    } else if (nr == SYS_linkat) {
      event = FileEvent::Link;
    } else if (nr == SYS_renameat || nr == SYS_renameat2) {
      event = FileEvent::Rename;
    } else if (nr == SYS_unlinkat) {
      event = FileEvent::Remove;
#ifdef SYS_link
    } else if (nr == SYS_link) {
      event = FileEvent::Link;
    } else if (nr == SYS_rename) {
      event = FileEvent::Rename;
    } else if (nr == SYS_unlink) {
      event = FileEvent::Remove;
#endif
    }
    if (!event) return false;
    const TracedEvent traced{*event, ++counts_[*event]};
    if (events_ != nullptr) events_->push_back(traced);
    return stopAt_(traced);
  }

 private:
  std::optional<Opened> opened(int fd) const {
    const auto at = fds_.find(fd);
    if (at == fds_.end()) return std::nullopt;
    return at->second;
  }

  const std::function<bool(const TracedEvent&)>& stopAt_;
  std::vector<TracedEvent>* events_;
  std::map<int, Opened> fds_;
  std::map<pid_t, OpenCall> openCalls_;
  std::map<FileEvent, int> counts_;
};

}  // namespace

const char* fileEventName(FileEvent event) {
  switch (event) {
    case FileEvent::TemporaryWrite:
      return "write into the temporary file";
    case FileEvent::TemporarySync:
      return "fsync of the temporary file";
    case FileEvent::Link:
      return "link";
    case FileEvent::DirectorySync:
      return "fsync of a directory";
    case FileEvent::Rename:
      return "rename";
    case FileEvent::Remove:
      return "unlink";
    case FileEvent::FileSystemSync:
      return "syncfs";
  }
  return "?";
}

bool tracingAvailable(std::string& why) {
  if (!kSupportedMachine) {
    why = "the system-call tracer knows only Linux on x86-64 and AArch64";
    return false;
  }
  // A child that asks to be traced and stops; the stop at its next system
  // call must tell that call.
  const pid_t child = ::fork();
  if (child < 0) {
    why = "fork failed";
    return false;
  }
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) {
    why = "ptrace(PTRACE_TRACEME) is not permitted here";
    return false;
  }
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD);
  ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  ::waitpid(child, &status, 0);
  SyscallInfo info{};
  const bool known = WIFSTOPPED(status) && WSTOPSIG(status) == (SIGTRAP | 0x80) &&
                     ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
                     info.op == PTRACE_SYSCALL_INFO_ENTRY;
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!known) why = "the kernel has no PTRACE_GET_SYSCALL_INFO (Linux 5.3 and later have it)";
  return known;
}

ProgramResult runTraced(const ProgramRun& given, const std::function<bool(const TracedEvent&)>& stopAt,
                        std::vector<TracedEvent>* events) {
  ProgramRun run = given;
  run.traced = true;
  StartedProgram program(run);
  const pid_t pid = program.pid();
  int status = 0;
  // The stop at the exec of railfix.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (!WIFSTOPPED(status)) return program.reaped(status);
  // The traced program dies with the test; its threads are traced too.
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
               PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE) != 0) {
    throw std::runtime_error("PTRACE_SETOPTIONS failed");
  }
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  Tracer tracer(stopAt, events);
  bool killed = false;
  for (;;) {
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("waitpid failed while tracing");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      // The thread-group leader is reported last, once every thread is gone.
      if (tid == pid) return program.reaped(status);
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int signal = WSTOPSIG(status);
    int deliver = 0;
    if (signal == (SIGTRAP | 0x80)) {
      if (!killed && tracer.onStop(tid)) {
        // Killed at the entry of the call: the kernel does not make it.
        ::kill(pid, SIGKILL);
        killed = true;
      }
    } else if (status >> 16 != 0 || signal == SIGSTOP) {
      // A new thread (its event, and its first stop): nothing to deliver.
    } else {
      deliver = signal;
    }
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
}

}  // namespace railfix::testing
