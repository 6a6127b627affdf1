#include "driver/interrupt_cleanup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace railfix {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<char*>::is_always_lock_free, "the signal handler reads names without a lock");

// The one way into the live object from a signal handler.
std::atomic<InterruptCleanup*> liveCleanup{nullptr};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void removeRegisteredFiles(int signal) {
  const int savedErrno = errno;
  if (InterruptCleanup* cleanup = liveCleanup.load()) {
    // A worker between making a temporary file and registering it finishes
    // first (only other threads can be there: the step holds the signals
    // back in its own); any later one waits for the end (Making).
    cleanup->ending_.store(true);
    while (cleanup->making_.load() > 0) {
    }
    for (std::size_t i = 0; i < cleanup->capacity_; ++i) {
      if (const char* name = cleanup->names_[i].load()) ::unlink(name);
    }
  }
  // The default action, once this handler returns: the signal is blocked
  // while the handler runs, so the raised one waits until then.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

InterruptCleanup::InterruptCleanup(std::size_t capacity)
    : capacity_(capacity), names_(new std::atomic<char*>[capacity]) {
  for (std::size_t i = 0; i < capacity_; ++i) names_[i].store(nullptr);
  liveCleanup.store(this);
  struct sigaction action {};
  action.sa_handler = removeRegisteredFiles;
  action.sa_mask = interruptSignals();  // one handler at a time
  for (int i = 0; i < 3; ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0) continue;
    if (previous_[i].sa_handler == SIG_IGN) continue;  // started with it ignored: nohup, a background job
    installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  liveCleanup.store(nullptr);
  for (std::size_t i = 0; i < capacity_; ++i) delete[] names_[i].exchange(nullptr);
}

int InterruptCleanup::add(const std::string& name) {
  char* copy = new char[name.size() + 1];
  std::memcpy(copy, name.c_str(), name.size() + 1);
  for (std::size_t i = 0; i < capacity_; ++i) {
    char* expected = nullptr;
    if (names_[i].compare_exchange_strong(expected, copy)) return static_cast<int>(i);
  }
  delete[] copy;
  return -1;
}

void InterruptCleanup::drop(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= capacity_) return;
  delete[] names_[slot].exchange(nullptr);
}

InterruptCleanup::Making::Making(InterruptCleanup* cleanup) : cleanup_(cleanup) {
  if (cleanup_ == nullptr) return;
  cleanup_->making_.fetch_add(1);
  if (cleanup_->ending_.load()) {
    // The handler is removing the names on another thread, and the program
    // ends when it returns: make nothing more.
    cleanup_->making_.fetch_sub(1);
    for (;;) ::pause();
  }
}

InterruptCleanup::Making::~Making() {
  if (cleanup_ != nullptr) cleanup_->making_.fetch_sub(1);
}

InterruptCleanup::Hold::Hold() {
  const sigset_t set = interruptSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

InterruptCleanup::Hold::~Hold() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace railfix
