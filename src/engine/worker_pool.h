#pragma once
// A fixed set of worker threads that run tasks in the order they were
// submitted, shared by everything one run converts: the pieces of a large
// netlist, and the files of a run over many files, with their pieces.
//
//   WorkerPool pool(jobs);        // jobs threads, started at once
//   MyTask task;                  // derives from PoolTask, outlives its run
//   pool.submit(task);            // queued; a free thread runs it
//   pool.wait(task);              // returns once task.run() has returned
//
// A worker that waits is never idle on a task nobody has started: when no
// worker has taken the task yet, the waiting worker runs it itself. So a task
// may itself submit tasks and wait for them without the pool running out of
// threads: every wait on a worker either runs its task or waits for one that
// is running. A thread outside the pool (the main thread, which takes the
// interrupt signals) only waits: no task ever runs on it, unless the pool
// could start no worker at all. A task never throws out of run().
//
// All members may be called from any thread. A task may be submitted again
// once wait() on it has returned.
//
// The threads start as threads of the platform start, with what the thread
// that makes the pool has set: a mode that holds the interrupt signals back
// in its own thread meanwhile and must never have them taken by a worker
// makes the pool under a hold of them (the batch run: files/
// interrupt_cleanup.h).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace railfix {

class PoolTask {
 public:
  PoolTask() = default;
  PoolTask(const PoolTask&) = delete;
  PoolTask& operator=(const PoolTask&) = delete;

  virtual void run() = 0;

 protected:
  ~PoolTask() = default;

 private:
  friend class WorkerPool;
  enum State : int { Idle, Queued, Running, Done };
  std::atomic<int> state_{Idle};
};

class WorkerPool {
 public:
  // threads worker threads (at least one), or as many as the system will
  // start: none at all when it starts none, and then wait() runs each task
  // on the thread that waits for it, wherever that is.
  explicit WorkerPool(unsigned threads);
  // Runs what is still queued, then stops and joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  // Queues task behind every task submitted before it.
  void submit(PoolTask& task);
  // Blocks until task has run; on a worker of this pool (or in a pool
  // without workers), runs it on the calling thread when no worker has
  // started it. Only for a task that was submitted.
  void wait(PoolTask& task);
  // Whether the calling thread is one of this pool's workers.
  bool onWorker() const;
  // Whether task has run to its end (after submit; no blocking).
  static bool finished(const PoolTask& task) {
    return task.state_.load(std::memory_order_acquire) == PoolTask::Done;
  }

 private:
  // Runs task if this thread is the first to claim it.
  void runClaimed(PoolTask& task);
  static bool claim(PoolTask& task);
  void workerLoop();

  std::mutex mutex_;
  std::condition_variable work_;      // a task was queued, or the pool stops
  std::condition_variable finished_;  // a task ran to its end
  std::deque<PoolTask*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace railfix
