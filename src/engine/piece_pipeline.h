#pragma once
// The ordered pipeline of a conversion in pieces (parallel_conversion.h):
// a ring of pieces between the thread that reads and cuts the input, the
// worker pool that converts them, and a writer thread of the pipeline's own
// that hands them to the PieceWriter.
//
// Its invariant: at most capacity pieces are in flight (handed out by
// nextFree and not yet written), so that memory does not grow with the
// input; the writer takes them strictly in the order they were submitted;
// and the first piece that ends the output (a failed write, an unclosed
// expression) is the last one written: the pieces after it are only waited
// for, and nextFree hands out no more.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/byte_buffer.h"
#include "engine/piece_conversion.h"
#include "engine/worker_pool.h"

namespace railfix {

class PieceWriter;

// One piece in flight: its bytes, where it starts, and its conversion.
struct PieceTask final : PoolTask {
  ByteBuffer bytes;
  PieceStart start;
  PieceResult result;
  // A task never throws: memory that cannot be had ends the piece
  // (PieceResult::outOfMemory), and the writer ends the output with it.
  void run() override;
};

class PiecePipeline {
 public:
  PiecePipeline(WorkerPool& pool, std::size_t capacity);
  // finish(), if not called.
  ~PiecePipeline();
  PiecePipeline(const PiecePipeline&) = delete;
  PiecePipeline& operator=(const PiecePipeline&) = delete;

  // Starts the writer thread, which gives writer every piece submitted, in
  // order. Before the first submit; writer outlives the pipeline's finish.
  // False when the system starts no thread (a limit on processes or memory).
  bool startWriting(PieceWriter& writer);
  // The task for the next piece, once fewer than capacity pieces are in
  // flight; null once the output has ended.
  PieceTask* nextFree();
  // Hands the task nextFree gave to the pool, and to the writer after the
  // pieces submitted before it.
  void submit(PieceTask& task);
  // No more pieces: returns once the writer has taken every piece submitted
  // and its thread has ended.
  void finish();

  // After finish: whether a piece ended the output, and whether that piece
  // was the last one submitted.
  bool outputEnded() const { return outputEnded_; }
  bool endedWithLast() const { return outputEnded_ && endedAt_ + 1 == submitted_; }

 private:
  void writeInOrder(PieceWriter& writer);

  WorkerPool& pool_;
  std::vector<std::unique_ptr<PieceTask>> ring_;  // piece k in ring_[k % size]
  std::mutex mutex_;
  // A piece was submitted or written, or the input is all submitted: each
  // side waits on the other here.
  std::condition_variable moved_;
  std::size_t submitted_ = 0;
  std::size_t written_ = 0;
  bool inputDone_ = false;
  bool outputEnded_ = false;
  std::size_t endedAt_ = 0;  // the piece that ended it
  std::thread writerThread_;
};

}  // namespace railfix
