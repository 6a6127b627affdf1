#pragma once
// A program interrupted while it writes a temporary file (Ctrl-C, a kill
// from the shell, a closed terminal) removes that file before it ends, so an
// interrupted conversion leaves nothing behind.
//
// While an InterruptCleanup lives, SIGINT, SIGTERM and SIGHUP run a handler
// that unlinks every name registered with it and then ends the program by
// the same signal, as if it had not been caught. A signal the program was
// started with ignored stays ignored. The handler can reach the names only
// through one process-wide pointer to the live object: a signal handler has
// no other way in. At most one object lives at a time. The handler and the
// hold of the signals are the platform's (interrupt_cleanup_posix.cpp); the
// names and their slots are the same everywhere (interrupt_cleanup.cpp).
//
// Names can be added and dropped from any thread, while the handler may run
// at any moment on any thread. So a slot's name is never freed while the
// object lives: each slot keeps a buffer of kLongestName + 1 bytes from its
// first use on, and a stamp (a generation and a state: free, being written,
// in use) tells the handler which buffers hold complete names. The handler
// copies a name in use, with atomic loads, and unlinks the copy only when
// the stamp is still the one it read before, so a name dropped and a new
// one written meanwhile is never taken for a mixture of the two. It calls
// nothing but unlink, sigaction and raise, which are safe in a signal
// handler.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace railfix {

class InterruptCleanup {
 public:
  // Room for capacity names at once.
  explicit InterruptCleanup(std::size_t capacity);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // The longest name it keeps, in bytes: PATH_MAX on Linux.
  static constexpr std::size_t kLongestName = 4096;

  // Registers a name to remove; returns its slot for drop, or -1 when every
  // slot is taken, the name is longer than kLongestName bytes or no buffer
  // can be had (the name is then not removed on a signal).
  int add(const std::string& name);
  // The name of the slot has been renamed or removed; forget it. -1 is ignored.
  void drop(int slot);

  // Holds SIGINT, SIGTERM and SIGHUP back in the calling thread while it
  // lives: for steps that must not be cut in two, such as moving the file to
  // its backup and the converted file to its name. A signal that comes
  // meanwhile is acted on when the hold ends.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    // The platform's mask of signals as it was (a sigset_t on POSIX).
    static constexpr std::size_t kMaskRoom = 128;
    alignas(std::max_align_t) unsigned char previous_[kMaskRoom];
  };

  // Makes a temporary file and registers its name as one step that a signal
  // cannot cut in two on any thread: it holds the signals back in the
  // calling thread, and the handler, running on another thread, waits until
  // every such step has ended before it removes the names. A step that
  // would begin once the handler has started never begins: its thread waits
  // for the end of the program. cleanup may be nullptr (nothing to do).
  class Making {
   public:
    explicit Making(InterruptCleanup* cleanup);
    ~Making();
    Making(const Making&) = delete;
    Making& operator=(const Making&) = delete;

   private:
    Hold hold_;  // released last, once the step is no longer counted
    InterruptCleanup* cleanup_;
  };

 private:
  friend struct InterruptHandler;  // the platform's handler
  struct Handlers;                 // the platform's handlers replaced while it lives

  struct NameSlot {
    std::atomic<unsigned long> stamp{0};            // (generation << 2) | state
    std::atomic<std::atomic<char>*> name{nullptr};  // kLongestName + 1 bytes once used
  };

  // From the handler: waits for every Making under way, then removes every
  // name in use. Calls nothing but removeName.
  static void removeEveryName();
  // The one way in from a handler.
  static std::atomic<InterruptCleanup*> live_;
  // The platform's parts.
  void installHandlers();
  void restoreHandlers();
  static void removeName(const char* name);
  [[noreturn]] static void waitForTheEnd();

  std::size_t capacity_;
  std::unique_ptr<NameSlot[]> slots_;
  std::unique_ptr<Handlers> handlers_;
  std::atomic<int> making_{0};       // steps of Making under way
  std::atomic<bool> ending_{false};  // the handler has started
};

}  // namespace railfix
