/*
 * Moves pieces through a ring of reused tasks: the reading thread fills a free slot and submits
 * it, the pool converts it, and the writer thread waits for each piece in submission order. The
 * counters and flags under mutex_ are shared, and each change to them is followed by a notify on
 * moved_. startWriting comes before the first submit, finish after the last.
 */
#include "engine/piece_pipeline.h"

#include <new>
#include <system_error>

#include "engine/piece_writer.h"

namespace railfix {

void PieceTask::run() {
  try {
    convertPiece(bytes.view(), start, result);
  } catch (const std::bad_alloc&) {
    result.outOfMemory = true;
  }
}

PiecePipeline::PiecePipeline(WorkerPool& pool, std::size_t capacity) : pool_(pool) {
  for (std::size_t i = 0; i < capacity; ++i) ring_.push_back(std::make_unique<PieceTask>());
}

PiecePipeline::~PiecePipeline() { finish(); }

bool PiecePipeline::startWriting(PieceWriter& writer) {
  try {
    writerThread_ = std::thread([this, &writer] { writeInOrder(writer); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

PieceTask* PiecePipeline::nextFree() {
  std::unique_lock<std::mutex> lock(mutex_);
  // With 4 slots, 6 submitted and 2 written, this waits; once written_ is 3, slot 6 % 4 = 2 is
  // free again.
  moved_.wait(lock, [&] { return submitted_ - written_ < ring_.size() || outputEnded_; });
  if (outputEnded_) return nullptr;
  return ring_[submitted_ % ring_.size()].get();
}

void PiecePipeline::submit(PieceTask& task) {
  // Given to the pool before submitted_ counts it, so the writer never waits on a task the pool
  // does not have.
  pool_.submit(task);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++submitted_;
  }
  moved_.notify_all();
}

void PiecePipeline::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inputDone_ = true;
  }
  moved_.notify_all();
  if (writerThread_.joinable()) writerThread_.join();
}

void PiecePipeline::writeInOrder(PieceWriter& writer) {
  for (std::size_t next = 0;; ++next) {
    bool ended;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      moved_.wait(lock, [&] { return next < submitted_ || inputDone_; });
      if (next == submitted_) return;
      ended = outputEnded_;
    }
    PieceTask& task = *ring_[next % ring_.size()];
    pool_.wait(task);
    // After the end, the pieces still in work are only waited for.
    bool endsNow = false;
    try {
      endsNow = !ended && !writer.write(task.result);
    } catch (const std::bad_alloc&) {
      writer.setOutOfMemory();
      endsNow = true;
    }
    task.result.listener.reset();  // what it heard is merged: its memory goes back
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // From here nextFree may hand the slot out again, so task must not be touched afterwards.
      written_ = next + 1;
      if (endsNow) {
        outputEnded_ = true;
        endedAt_ = next;
      }
    }
    moved_.notify_all();
  }
}

}  // namespace railfix
