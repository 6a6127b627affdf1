#include "engine/conversion_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "engine/conversion_observer.h"
#include "engine/conversion_pass.h"
#include "engine/parallel_conversion.h"
#include "engine/worker_pool.h"

namespace railfix {

namespace {

// The bytes read ahead to tell a small input from a large one, and then the
// rest of the source.
class ReplaySource final : public ByteSource {
 public:
  ReplaySource(std::string_view bytes, int readError) : bytes_(bytes), readError_(readError) {}
  long read(char* data, std::size_t n) override {
    if (bytes_.empty()) {
      if (readError_ == 0) return 0;
      errno = readError_;
      return -1;
    }
    const std::size_t count = n < bytes_.size() ? n : bytes_.size();
    std::memcpy(data, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view bytes_;
  int readError_;
};

}  // namespace

StreamResult convertBytes(ByteSource& source, ByteWriter& writer, const ConversionSettings& settings,
                          ConversionListener* listener, WorkerPool* pool) {
  // A listener hears the pieces only when it can make a listener for each
  // (ConversionListener::pieceListener). A conversion that is itself a task
  // of the pool (one file of many) keeps to its thread: its reader and
  // writer would wait for pieces without running them, and the other files
  // keep the threads busy.
  if (settings.jobs <= 1 || (pool != nullptr && pool->onWorker()) ||
      (listener != nullptr && listener->pieceListener() == nullptr)) {
    return convertInOnePass(source, writer, settings.libraryMode, listener);
  }

  // A file of known size is large or not by its size; anything else is
  // read ahead just past the size that makes an input large.
  const long long remaining = source.remaining();
  if (remaining >= 0 && static_cast<unsigned long long>(remaining) <= settings.parallelAbove) {
    return convertInOnePass(source, writer, settings.libraryMode, listener);
  }
  // The threads, started only for an input that takes them.
  std::unique_ptr<WorkerPool> ownPool;
  auto threads = [&]() -> WorkerPool& {
    if (pool == nullptr) {
      ownPool = std::make_unique<WorkerPool>(settings.jobs);
      pool = ownPool.get();
    }
    return *pool;
  };
  if (remaining >= 0) return convertInPieces({}, source, writer, settings, threads(), listener);

  std::string head;
  const std::size_t wanted = settings.parallelAbove + 1;
  head.resize(std::min<std::size_t>(wanted, 1 << 16));
  std::size_t got = 0;
  int readError = 0;
  bool ended = false;
  while (got < wanted) {
    if (got == head.size()) head.resize(std::min(wanted, head.size() * 2));
    const long n = source.read(head.data() + got, head.size() - got);
    if (n <= 0) {
      if (n < 0) readError = errno;
      ended = true;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);

  if (ended && got <= settings.parallelAbove) {
    ReplaySource replay(head, readError);
    return convertInOnePass(replay, writer, settings.libraryMode, listener);
  }
  if (ended) {
    ReplaySource rest({}, readError);
    return convertInPieces(std::move(head), rest, writer, settings, threads(), listener);
  }
  return convertInPieces(std::move(head), source, writer, settings, threads(), listener);
}

}  // namespace railfix
