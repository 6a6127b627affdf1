#include "engine/conversion_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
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

// The front of a source of unknown size, read until want bytes are in or
// the source ends.
struct ReadAhead {
  std::string bytes;
  bool ended = false;
  int readError = 0;
};

ReadAhead readAhead(ByteSource& source, std::size_t want) {
  ReadAhead head;
  head.bytes.resize(std::min<std::size_t>(want, 1 << 16));
  std::size_t got = 0;
  while (got < want) {
    if (got == head.bytes.size()) head.bytes.resize(std::min(want, head.bytes.size() * 2));
    const long n = source.read(head.bytes.data() + got, head.bytes.size() - got);
    if (n <= 0) {
      if (n < 0) head.readError = errno;
      head.ended = true;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  head.bytes.resize(got);
  return head;
}

}  // namespace

bool cutsIntoPieces(const ConversionSettings& settings, unsigned long long inputSize) {
  return settings.jobs > 1 && inputSize > settings.parallelAbove;
}

namespace {

StreamResult convertEither(ByteSource& source, ByteWriter& writer, const ConversionSettings& settings,
                           ConversionListener* listener, WorkerPool* pool) {
  // Pieces at all: not on one thread (no input is large enough then). A
  // listener hears the pieces only when it can make a listener for each
  // (ConversionListener::pieceListener). A conversion that is itself a task
  // of the pool (one file of many) keeps to its thread: its reader and
  // writer would wait for pieces without running them, and the other files
  // keep the threads busy.
  if (!cutsIntoPieces(settings, std::numeric_limits<unsigned long long>::max()) ||
      (pool != nullptr && pool->onWorker()) ||
      (listener != nullptr && listener->pieceListener() == nullptr)) {
    return convertInOnePass(source, writer, settings.libraryMode, listener);
  }

  // A file of known size is large or not by its size; anything else is
  // read ahead just past the size that makes an input large.
  const long long remaining = source.remaining();
  if (remaining >= 0 && !cutsIntoPieces(settings, static_cast<unsigned long long>(remaining))) {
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

  ReadAhead head = readAhead(source, settings.parallelAbove + 1);
  if (head.ended && !cutsIntoPieces(settings, head.bytes.size())) {
    ReplaySource replay(head.bytes, head.readError);
    return convertInOnePass(replay, writer, settings.libraryMode, listener);
  }
  if (head.ended) {
    ReplaySource rest({}, head.readError);
    return convertInPieces(std::move(head.bytes), rest, writer, settings, threads(), listener);
  }
  return convertInPieces(std::move(head.bytes), source, writer, settings, threads(), listener);
}

}  // namespace

StreamResult convertBytes(ByteSource& source, ByteWriter& writer, const ConversionSettings& settings,
                          ConversionListener* listener, WorkerPool* pool) {
  // Memory that cannot be had ends the conversion, never the program: the
  // mode says so and throws the output away.
  try {
    return convertEither(source, writer, settings, listener, pool);
  } catch (const std::bad_alloc&) {
    StreamResult result;
    result.outOfMemory = true;
    return result;
  }
}

}  // namespace railfix
