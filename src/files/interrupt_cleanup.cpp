#include "files/interrupt_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace railfix {

namespace {

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<unsigned long>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
                  std::atomic<std::atomic<char>*>::is_always_lock_free,
              "the signal handler reads names without a lock");

// A name and its terminating zero.
constexpr std::size_t kNameRoom = PATH_MAX + 1;

// The state in a slot's stamp.
constexpr unsigned long kFree = 0;
constexpr unsigned long kWriting = 1;
constexpr unsigned long kInUse = 2;
constexpr unsigned long kStateMask = 3;

// The stamp after stamp, in the next generation.
unsigned long nextStamp(unsigned long stamp, unsigned long state) {
  return (((stamp >> 2) + 1) << 2) | state;
}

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
    char name[kNameRoom];
    for (std::size_t i = 0; i < cleanup->capacity_; ++i) {
      InterruptCleanup::Slot& slot = cleanup->slots_[i];
      const unsigned long stamp = slot.stamp.load(std::memory_order_acquire);
      if ((stamp & kStateMask) != kInUse) continue;
      const std::atomic<char>* buffer = slot.name.load(std::memory_order_acquire);
      std::size_t n = 0;
      while (n + 1 < kNameRoom && (name[n] = buffer[n].load(std::memory_order_relaxed)) != '\0') ++n;
      name[n] = '\0';
      // Still the name that was in use: not dropped, nor replaced, meanwhile.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.stamp.load(std::memory_order_relaxed) == stamp) ::unlink(name);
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

InterruptCleanup::InterruptCleanup(std::size_t capacity) : capacity_(capacity), slots_(new Slot[capacity]) {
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
  for (std::size_t i = 0; i < capacity_; ++i) delete[] slots_[i].name.load();
}

int InterruptCleanup::add(const std::string& name) {
  if (name.size() >= kNameRoom) return -1;
  for (std::size_t i = 0; i < capacity_; ++i) {
    Slot& slot = slots_[i];
    unsigned long stamp = slot.stamp.load();
    if ((stamp & kStateMask) != kFree ||
        !slot.stamp.compare_exchange_strong(stamp, nextStamp(stamp, kWriting)))
      continue;
    // The slot is this thread's now. Its buffer stays until the destructor.
    stamp = nextStamp(stamp, kWriting);
    std::atomic<char>* buffer = slot.name.load(std::memory_order_relaxed);
    if (buffer == nullptr) {
      buffer = new (std::nothrow) std::atomic<char>[kNameRoom];
      if (buffer == nullptr) {
        slot.stamp.store(nextStamp(stamp, kFree));
        return -1;
      }
      slot.name.store(buffer, std::memory_order_release);
    }
    // The handler sees the stamp change before any byte of the new name.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t k = 0; k < name.size(); ++k) buffer[k].store(name[k], std::memory_order_relaxed);
    buffer[name.size()].store('\0', std::memory_order_relaxed);
    slot.stamp.store(nextStamp(stamp, kInUse), std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void InterruptCleanup::drop(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= capacity_) return;
  // Only the thread that added the name drops it, so nobody else writes the
  // stamp of a slot in use.
  std::atomic<unsigned long>& stamp = slots_[slot].stamp;
  stamp.store(nextStamp(stamp.load(), kFree), std::memory_order_release);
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
