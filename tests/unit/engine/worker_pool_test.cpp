// The worker pool: every task runs once, a task nobody has started runs on
// the thread that waits for it, and tasks that wait for tasks of their own
// cannot starve the pool.

#include "engine/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace railfix {
namespace {

struct CountingTask final : PoolTask {
  std::atomic<int>* runs = nullptr;
  std::thread::id ranOn;
  void run() override {
    ranOn = std::this_thread::get_id();
    ++*runs;
  }
};

TEST(WorkerPool, RunsEveryTaskOnceAndAgainWhenSubmittedAgain) {
  WorkerPool pool(4);
  std::atomic<int> runs{0};
  std::vector<std::unique_ptr<CountingTask>> tasks;
  for (int i = 0; i < 200; ++i) {
    tasks.push_back(std::make_unique<CountingTask>());
    tasks.back()->runs = &runs;
  }
  for (int round = 1; round <= 3; ++round) {
    for (auto& task : tasks) pool.submit(*task);
    for (auto& task : tasks) {
      pool.wait(*task);
      EXPECT_TRUE(WorkerPool::finished(*task));
    }
    EXPECT_EQ(runs.load(), 200 * round);
  }
}

// A task that holds its worker until released.
struct BlockingTask final : PoolTask {
  std::promise<void> started;
  std::shared_future<void> release;
  void run() override {
    started.set_value();
    release.wait();
  }
};

// The main thread takes the interrupt signals: it must never run a task
// (one that makes a temporary file, say), not even one no worker has started.
TEST(WorkerPool, AThreadOutsideThePoolOnlyWaits) {
  WorkerPool pool(1);
  std::promise<void> release;
  BlockingTask blocker;
  blocker.release = release.get_future().share();
  pool.submit(blocker);
  blocker.started.get_future().wait();  // the only worker is busy

  std::atomic<int> runs{0};
  CountingTask queued;
  queued.runs = &runs;
  pool.submit(queued);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(runs.load(), 0) << "the waiting thread ran the task";
    release.set_value();
  });
  pool.wait(queued);
  releaser.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_NE(queued.ranOn, std::this_thread::get_id());
  EXPECT_FALSE(pool.onWorker());
}

// A task waiting on a worker for a task nobody has started runs it itself:
// the pool's one thread would wait for ever otherwise.
TEST(WorkerPool, AWorkerRunsTheTaskItWaitsForWhenNobodyHasStartedIt) {
  WorkerPool pool(1);
  std::atomic<int> runs{0};
  CountingTask child;
  child.runs = &runs;
  struct Parent final : PoolTask {
    WorkerPool* pool;
    CountingTask* child;
    bool onWorker = false;
    void run() override {
      onWorker = pool->onWorker();
      pool->submit(*child);
      pool->wait(*child);
    }
  } parent;
  parent.pool = &pool;
  parent.child = &child;
  pool.submit(parent);
  pool.wait(parent);
  EXPECT_TRUE(parent.onWorker);
  EXPECT_EQ(runs.load(), 1);
}

// A file's conversion on a worker submits its pieces and waits for them.
struct ParentTask final : PoolTask {
  WorkerPool* pool = nullptr;
  std::atomic<int>* runs = nullptr;
  void run() override {
    std::vector<std::unique_ptr<CountingTask>> children;
    for (int i = 0; i < 8; ++i) {
      children.push_back(std::make_unique<CountingTask>());
      children.back()->runs = runs;
      pool->submit(*children.back());
    }
    for (auto& child : children) pool->wait(*child);
  }
};

TEST(WorkerPool, TasksThatWaitForTasksCannotStarveThePool) {
  WorkerPool pool(2);
  std::atomic<int> runs{0};
  std::vector<std::unique_ptr<ParentTask>> parents;
  for (int i = 0; i < 6; ++i) {
    parents.push_back(std::make_unique<ParentTask>());
    parents.back()->pool = &pool;
    parents.back()->runs = &runs;
    pool.submit(*parents.back());
  }
  for (auto& parent : parents) pool.wait(*parent);
  EXPECT_EQ(runs.load(), 48);
}

}  // namespace
}  // namespace railfix
