// The platform's part of InterruptCleanup on Windows. Ctrl-C, Ctrl-Break,
// closing the console window, logging off and shutting down come to a
// console control handler (SetConsoleCtrlHandler), which the system runs on
// a thread of its own while the program's threads go on. So a hold cannot
// keep the event from a thread, as a signal mask does on POSIX: instead the
// handler waits until no thread holds, and a thread that would begin to
// hold once the handler has started never begins (it waits for the end, as
// a Making does). Then the handler removes the registered names and ends
// the program with the status of an unhandled Ctrl-C (STATUS_CONTROL_C_EXIT),
// as the system's own handler would.

#include <atomic>

#include "files/interrupt_cleanup.h"
#include "files/windows_support.h"

namespace railfix {

namespace {

// The holds under way in the process, and whether the handler has started:
// like InterruptCleanup::live_, the handler's thread has no other way to
// them. A thread counts once however deeply its holds nest, so that an
// inner hold of a thread the handler waits for never waits itself.
std::atomic<int> holdingThreads{0};
std::atomic<bool> handlerStarted{false};
thread_local int holdDepth = 0;

// STATUS_CONTROL_C_EXIT: what a program ended by Ctrl-C exits with.
constexpr UINT kInterruptedStatus = 0xC000013A;

}  // namespace

struct InterruptCleanup::Handlers {
  bool installed = false;
};

struct InterruptHandler {
  static BOOL WINAPI onEvent(DWORD event) {
    switch (event) {
      case CTRL_C_EVENT:
      case CTRL_BREAK_EVENT:
      case CTRL_CLOSE_EVENT:
      case CTRL_LOGOFF_EVENT:
      case CTRL_SHUTDOWN_EVENT:
        break;
      default:
        return FALSE;
    }
    // One handler at a time: a second event waits for the first to end
    // the program.
    if (handlerStarted.exchange(true)) InterruptCleanup::waitForTheEnd();
    while (holdingThreads.load() > 0) ::Sleep(1);
    InterruptCleanup::removeEveryName();
    ::ExitProcess(kInterruptedStatus);
  }
};

InterruptCleanup::InterruptCleanup(std::size_t capacity)
    : capacity_(capacity), slots_(new NameSlot[capacity]), handlers_(new Handlers) {
  live_.store(this);
  installHandlers();
}

InterruptCleanup::~InterruptCleanup() {
  restoreHandlers();
  live_.store(nullptr);
  for (std::size_t i = 0; i < capacity_; ++i) delete[] slots_[i].name.load();
}

void InterruptCleanup::installHandlers() {
  handlers_->installed = ::SetConsoleCtrlHandler(InterruptHandler::onEvent, TRUE) != 0;
}

void InterruptCleanup::restoreHandlers() {
  if (handlers_->installed) ::SetConsoleCtrlHandler(InterruptHandler::onEvent, FALSE);
}

void InterruptCleanup::removeName(const char* name) {
  const std::optional<std::wstring> path = systemPath(name);
  if (!path) return;
  if (::DeleteFileW(path->c_str())) return;
  // The conversion of a read-only file is read-only before it is renamed.
  ::SetFileAttributesW(path->c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path->c_str());
}

void InterruptCleanup::waitForTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

InterruptCleanup::Hold::Hold() {
  if (holdDepth++ > 0) return;
  holdingThreads.fetch_add(1);
  // Begun after the handler: give the count back, so that the handler goes
  // on, and wait for the end.
  if (handlerStarted.load()) {
    holdingThreads.fetch_sub(1);
    waitForTheEnd();
  }
}

InterruptCleanup::Hold::~Hold() {
  if (--holdDepth > 0) return;
  holdingThreads.fetch_sub(1);
}

}  // namespace railfix
