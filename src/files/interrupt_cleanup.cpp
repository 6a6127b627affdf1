#include "files/interrupt_cleanup.h"

#include <new>

namespace railfix {

namespace {

static_assert(std::atomic<unsigned long>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
                  std::atomic<std::atomic<char>*>::is_always_lock_free,
              "the signal handler reads names without a lock");

// The state in a slot's stamp.
constexpr unsigned long kFree = 0;
constexpr unsigned long kWriting = 1;
constexpr unsigned long kInUse = 2;
constexpr unsigned long kStateMask = 3;

// The stamp after stamp, in the next generation.
unsigned long nextStamp(unsigned long stamp, unsigned long state) {
  return (((stamp >> 2) + 1) << 2) | state;
}

}  // namespace

std::atomic<InterruptCleanup*> InterruptCleanup::live_{nullptr};

void InterruptCleanup::removeEveryName() {
  InterruptCleanup* cleanup = live_.load();
  if (cleanup == nullptr) return;
  // A worker between making a temporary file and registering it finishes
  // first (only other threads can be there: the step holds the signals
  // back in its own); any later one waits for the end (Making).
  cleanup->ending_.store(true);
  while (cleanup->making_.load() > 0) {
  }
  constexpr std::size_t room = kLongestName + 1;
  for (std::size_t i = 0; i < cleanup->capacity_; ++i) {
    NameSlot& slot = cleanup->slots_[i];
    const unsigned long stamp = slot.stamp.load(std::memory_order_acquire);
    if ((stamp & kStateMask) != kInUse) continue;
    const std::atomic<char>* buffer = slot.name.load(std::memory_order_acquire);
    // A copy on the stack: a handler must not allocate.
    char name[room];
    std::size_t n = 0;
    while (n + 1 < room && (name[n] = buffer[n].load(std::memory_order_relaxed)) != '\0') ++n;
    name[n] = '\0';
    // Still the name that was in use: not dropped, nor replaced, meanwhile.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.stamp.load(std::memory_order_relaxed) == stamp) removeName(name);
  }
}

int InterruptCleanup::add(const std::string& name) {
  if (name.size() > kLongestName) return -1;
  for (std::size_t i = 0; i < capacity_; ++i) {
    NameSlot& slot = slots_[i];
    unsigned long stamp = slot.stamp.load();
    if ((stamp & kStateMask) != kFree ||
        !slot.stamp.compare_exchange_strong(stamp, nextStamp(stamp, kWriting)))
      continue;
    // The slot is this thread's now. Its buffer stays until the destructor.
    stamp = nextStamp(stamp, kWriting);
    std::atomic<char>* buffer = slot.name.load(std::memory_order_relaxed);
    if (buffer == nullptr) {
      buffer = new (std::nothrow) std::atomic<char>[kLongestName + 1];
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
    waitForTheEnd();
  }
}

InterruptCleanup::Making::~Making() {
  if (cleanup_ != nullptr) cleanup_->making_.fetch_sub(1);
}

}  // namespace railfix
