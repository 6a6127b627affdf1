#pragma once
// A bounded set of worker threads for the batch modes: the files of one
// round are handed out one at a time to at most --jobs threads, and the
// calling thread waits, told of the progress as files finish.

#include <cstddef>
#include <functional>

namespace railfix {

// The CPUs this process may run on (its affinity mask, so that taskset is
// respected); at least 1.
unsigned availableCpus();

// Runs task(0) ... task(count - 1), each exactly once, on at most jobs
// threads, and returns when all have finished. progress, when set, is called
// on the calling thread with the number finished so far, every time that
// number has grown and at least every tenth of a second meanwhile.
void runOnWorkers(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task,
                  const std::function<void(std::size_t)>& progress);

}  // namespace railfix
