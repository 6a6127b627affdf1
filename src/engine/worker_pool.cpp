#include "engine/worker_pool.h"

#include <system_error>

namespace railfix {

namespace {
// The pool whose worker the thread is, if any.
thread_local const WorkerPool* workerOf = nullptr;
}  // namespace

bool WorkerPool::onWorker() const { return workerOf == this; }

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  // A thread the system will not start (a limit on processes or memory)
  // means fewer workers, down to none: then each task runs on the thread
  // that waits for it.
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // Without workers, what nobody waited for runs now.
  while (!queue_.empty()) {
    PoolTask& task = *queue_.front();
    queue_.pop_front();
    if (claim(task)) runClaimed(task);
  }
}

bool WorkerPool::claim(PoolTask& task) {
  int queued = PoolTask::Queued;
  return task.state_.compare_exchange_strong(queued, PoolTask::Running, std::memory_order_acq_rel);
}

void WorkerPool::runClaimed(PoolTask& task) {
  task.run();
  {
    // Under the lock, so that a waiter between its test and its sleep
    // cannot miss the news.
    std::lock_guard<std::mutex> lock(mutex_);
    task.state_.store(PoolTask::Done, std::memory_order_release);
  }
  finished_.notify_all();
}

void WorkerPool::submit(PoolTask& task) {
  task.state_.store(PoolTask::Queued, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(&task);
  }
  work_.notify_one();
}

void WorkerPool::wait(PoolTask& task) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Claims happen under the lock, and a claimed task leaves the queue at
  // once: no worker ever holds a pointer to a task that may be gone.
  if ((onWorker() || threads_.empty()) && claim(task)) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == &task) {
        queue_.erase(it);
        break;
      }
    }
    lock.unlock();
    runClaimed(task);
    return;
  }
  finished_.wait(lock, [&] { return task.state_.load(std::memory_order_acquire) == PoolTask::Done; });
}

void WorkerPool::workerLoop() {
  workerOf = this;
  for (;;) {
    PoolTask* task = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = queue_.front();
      queue_.pop_front();
      if (!claim(*task)) continue;
    }
    runClaimed(*task);
  }
}

}  // namespace railfix
