#include "driver/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace railfix {

unsigned availableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void runOnWorkers(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                  const std::function<void(std::size_t)>& progress) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finishedOne;
  std::size_t finished = 0;

  auto work = [&] {
    for (std::size_t index = next++; index < count; index = next++) {
      task(index);
      const std::lock_guard<std::mutex> lock(mutex);
      ++finished;
      finishedOne.notify_one();
    }
  };
  const std::size_t threads = std::min<std::size_t>(std::max(1u, jobs), count);
  std::vector<std::thread> workers;
  workers.reserve(threads);
  {
    // The interrupt signals go to the calling thread only: its handler then
    // never runs on a worker in the middle of making a temporary file, and
    // a hold of the signals on the calling thread holds them for the run.
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  std::size_t told = 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (finished < count) {
    finishedOne.wait_for(lock, std::chrono::milliseconds(100));
    if (progress && finished != told) {
      told = finished;
      lock.unlock();
      progress(told);
      lock.lock();
    }
  }
  lock.unlock();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace railfix
