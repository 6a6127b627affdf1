// The platform's part of InterruptCleanup on POSIX: the handler of SIGINT,
// SIGTERM and SIGHUP, and the hold of those signals.

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "files/interrupt_cleanup.h"

namespace railfix {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

static_assert(PATH_MAX <= InterruptCleanup::kLongestName, "a slot holds every path");

struct InterruptCleanup::Handlers {
  struct sigaction previous[3];
  bool installed[3] = {false, false, false};
};

struct InterruptHandler {
  static void onSignal(int signal) {
    const int savedErrno = errno;
    InterruptCleanup::removeEveryName();
    // The default action, once this handler returns: the signal is blocked
    // while the handler runs, so the raised one waits until then.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    errno = savedErrno;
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
  struct sigaction action {};
  action.sa_handler = InterruptHandler::onSignal;
  action.sa_mask = interruptSignals();  // one handler at a time
  for (int i = 0; i < 3; ++i) {
    if (::sigaction(kSignals[i], nullptr, &handlers_->previous[i]) != 0) continue;
    // Started with it ignored: nohup, a background job.
    if (handlers_->previous[i].sa_handler == SIG_IGN) continue;
    handlers_->installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void InterruptCleanup::restoreHandlers() {
  for (int i = 0; i < 3; ++i) {
    if (handlers_->installed[i]) ::sigaction(kSignals[i], &handlers_->previous[i], nullptr);
  }
}

void InterruptCleanup::removeName(const char* name) { ::unlink(name); }

void InterruptCleanup::waitForTheEnd() {
  for (;;) ::pause();
}

InterruptCleanup::Hold::Hold() {
  static_assert(sizeof(sigset_t) <= kMaskRoom && alignof(sigset_t) <= alignof(std::max_align_t),
                "the hold keeps a sigset_t");
  const sigset_t set = interruptSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(previous_));
}

InterruptCleanup::Hold::~Hold() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}

}  // namespace railfix
