#include "engine/parallel_conversion.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/subcircuit_definition.h"
#include "convert/subcircuit_name_registry.h"
#include "engine/conversion_observer.h"
#include "engine/conversion_pass.h"
#include "engine/piece_conversion.h"
#include "engine/piece_cutter.h"
#include "text/output_sink.h"

namespace railfix {

namespace {

// Pieces in flight beyond one per thread: one being read while the others
// convert, one being written; and at most so many in all, however many
// threads there are.
constexpr unsigned kSpareSlots = 2;
constexpr std::size_t kMostSlots = 64 + kSpareSlots;
// What the pieces in flight may hold of the input, about: with many threads
// the pieces get smaller (but no smaller than kSmallestPiece), so that
// memory stays bounded whatever --jobs says.
constexpr std::size_t kInputInFlight = 16 * 1000 * 1000;
constexpr std::size_t kSmallestPiece = 64 * 1024;
// A piece this long without a cut is one long statement.
constexpr std::size_t kLongestPiece = 8 * 1000 * 1000;

// A byte buffer that grows without clearing what it adds: it is read into.
class ByteBuffer {
 public:
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }
  void setSize(std::size_t size) { size_ = size; }
  void assign(const char* from, std::size_t n) {
    reserve(n);
    if (n > 0) std::memmove(data_.get(), from, n);
    size_ = n;
  }
  void swap(ByteBuffer& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Slot final : PoolTask {
  ByteBuffer input;
  PieceStart start;
  PieceResult result;
  // A task never throws: memory that cannot be had ends the piece, and the
  // writer ends the output with it.
  void run() override {
    try {
      convertPiece(input.view(), start, result);
    } catch (const std::bad_alloc&) {
      result.outOfMemory = true;
    }
  }
};

// The input as one stream: the bytes read before the pieces began, then the
// source. Remembers how it ended.
class Input {
 public:
  Input(std::string prefix, ByteSource& source)
      : prefixBytes_(std::move(prefix)), prefix_(prefixBytes_), source_(source) {}

  // Adds bytes to buffer until it holds at least want or the input ends.
  void fill(ByteBuffer& buffer, std::size_t want) {
    if (buffer.capacity() < want) buffer.reserve(want);
    while (buffer.size() < want && !ended_) {
      buffer.setSize(buffer.size() + read(buffer.data() + buffer.size(), buffer.capacity() - buffer.size()));
    }
  }

  // Up to n bytes; 0 once the input has ended.
  std::size_t read(char* to, std::size_t n) {
    if (!prefix_.empty()) {
      const std::size_t count = std::min(n, prefix_.size());
      std::memcpy(to, prefix_.data(), count);
      prefix_.remove_prefix(count);
      if (prefix_.empty()) std::string().swap(prefixBytes_);  // its memory goes back at once
      return count;
    }
    if (ended_) return 0;
    const long got = source_.read(to, n);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0) readError_ = errno;
    ended_ = true;
    return 0;
  }
  bool ended() const { return ended_; }
  int readError() const { return readError_; }

  // For the single pass over the rest: the bytes of buffer, then the input.
  class Rest final : public ByteSource {
   public:
    Rest(const ByteBuffer& buffer, Input& input) : bytes_(buffer.view()), input_(input) {}
    long read(char* data, std::size_t n) override {
      if (bytes_.empty()) return static_cast<long>(input_.read(data, n));
      const std::size_t count = std::min(n, bytes_.size());
      std::memcpy(data, bytes_.data(), count);
      bytes_.remove_prefix(count);
      return static_cast<long>(count);
    }

   private:
    std::string_view bytes_;
    Input& input_;
  };

 private:
  std::string prefixBytes_;
  std::string_view prefix_;  // what is left of it
  ByteSource& source_;
  bool ended_ = false;
  int readError_ = 0;
};

// Puts the converted pieces together, in order.
class PieceWriter {
 public:
  // libraryMode: the calls of each piece are carried to the next (in a
  // circuit no output byte depends on them).
  // listener: the run's, which hears each piece's listener in turn.
  PieceWriter(ByteWriter& writer, bool crLf, bool libraryMode, ConversionListener* listener)
      : writer_(writer),
        crLf_(crLf),
        libraryMode_(libraryMode),
        listener_(listener),
        optionalPins_(kOptionalPowerPins) {
    if (crLf) optionalPins_.insert(0, "\r");  // its only line feed is its first byte
  }

  // Writes the piece; false when the output ends with it (a failed write,
  // or an unclosed expression in it).
  bool write(const PieceResult& piece) {
    if (piece.outOfMemory) {
      outOfMemory_ = true;
      return false;
    }
    // The output, with the open power pins filled in: put together first,
    // so that a library's many headers cost no write each.
    const std::string_view output = piece.output;
    pinLines_.assign(1, 0);
    if (piece.deferred.empty()) {
      put(output);
    } else {
      std::size_t at = 0;
      for (const PieceResult::DeferredPins& open : piece.deferred) {
        const bool used = calls_.isSubcircuitNameUsed(open.subcircuitName);
        stage(output.substr(at, open.offset - at));
        stage(used ? kOrdinaryPowerPins : std::string_view(optionalPins_));
        pinLines_.push_back(pinLines_.back() + (used ? 0 : 1));  // the optional form's line feed
        at = open.offset;
      }
      stage(output.substr(at));
      put(staged_);
      staged_.clear();
    }
    if (listener_ != nullptr && piece.listener != nullptr) {
      listener_->mergePiece(*piece.listener, PiecePlaces{outputLines_, inputLines_, &pinLines_});
      outputLines_ += static_cast<long>(std::count(output.begin(), output.end(), '\n')) + pinLines_.back();
    }

    if (!libraryMode_) {
      // Nothing to carry.
    } else if (piece.sectionEnded) {
      calls_ = piece.registry;
    } else {
      calls_.absorb(piece.registry);
    }
    if (piece.unterminated) {
      outcome_.unterminated = true;
      outcome_.unterminatedLine = inputLines_ + piece.unterminatedLine;
    }
    inputLines_ += piece.inputLines;
    return !failed() && !piece.unterminated;
  }

  bool crLf() const { return crLf_; }
  // Memory for a piece, or for putting it together, could not be had.
  void setOutOfMemory() { outOfMemory_ = true; }
  bool outOfMemory() const { return outOfMemory_; }
  bool failed() const { return writeError_ != 0; }
  int writeError() const { return writeError_; }
  const ConversionOutcome& outcome() const { return outcome_; }
  // For a single pass over the rest: the calls since the last .END, and the
  // input lines, of the pieces written.
  const SubcircuitNameRegistry& calls() const { return calls_; }
  long inputLines() const { return inputLines_; }
  // The line feeds written, counted only for a listener.
  long outputLines() const { return outputLines_; }

 private:
  void stage(std::string_view bytes) {
    if (staged_.size() + bytes.size() > kStagedBytes && !staged_.empty()) {
      put(staged_);
      staged_.clear();
    }
    staged_.append(bytes);
  }

  void put(std::string_view bytes) {
    if (failed() || bytes.empty()) return;
    if (!writer_.write(bytes.data(), bytes.size())) writeError_ = errno != 0 ? errno : EIO;
  }

  ByteWriter& writer_;
  bool crLf_;
  bool libraryMode_;
  ConversionListener* listener_;
  std::string optionalPins_;
  std::vector<long> pinLines_;  // of the piece in hand, as PiecePlaces::pinLines
  long outputLines_ = 0;
  static constexpr std::size_t kStagedBytes = 1 << 20;
  std::string staged_;            // a piece's output with its pins, on its way out
  SubcircuitNameRegistry calls_;  // since the last .END, in the pieces written
  long inputLines_ = 0;           // of the pieces written
  ConversionOutcome outcome_;
  int writeError_ = 0;
  bool outOfMemory_ = false;
};

bool firstLineEndsInCrLf(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r';
}

}  // namespace

// The single pass over the rest of the input, from a statement start: after
// the pieces written by out (none when first).
StreamResult convertRest(const ByteBuffer& buffered, Input& input, ByteWriter& writer,
                         const ConversionSettings& settings, bool first, bool inSubcircuit,
                         const PieceWriter* out, ConversionListener* listener) {
  Input::Rest rest(buffered, input);
  // A listener hears the rest as one more piece.
  const std::unique_ptr<PieceListener> heard = listener != nullptr ? listener->pieceListener() : nullptr;
  ConversionPass pass(rest, writer, heard.get());
  ConversionState state;
  state.libraryMode = settings.libraryMode;
  state.inSubcircuit = inSubcircuit;
  long linesBefore = 0;
  if (out != nullptr) {
    state.registry = out->calls();
    linesBefore = out->inputLines();
  }
  PassStart start;
  start.atNetlistStart = first;
  if (!first) start.crLf = out->crLf();
  StreamResult result = pass.run(state, start);
  if (heard != nullptr)
    listener->mergePiece(*heard, PiecePlaces{out != nullptr ? out->outputLines() : 0, linesBefore});
  if (result.outcome.unterminated) result.outcome.unterminatedLine += linesBefore;
  result.readError = input.readError();
  return result;
}

StreamResult convertInPieces(std::string prefix, ByteSource& source, ByteWriter& writer,
                             const ConversionSettings& settings, WorkerPool& pool,
                             ConversionListener* listener) {
  const std::size_t slotCount = std::min<std::size_t>(pool.threads() + kSpareSlots, kMostSlots);
  const std::size_t pieceSize = std::max<std::size_t>(
      std::min(settings.pieceSize, std::max(kInputInFlight / slotCount, kSmallestPiece)), 1);
  // Read a little past the piece size, so that the cut is nearly always in
  // the bytes at hand; what lies beyond it starts the next piece.
  const std::size_t readSize = pieceSize + std::max<std::size_t>(pieceSize / 16, 256);

  std::vector<std::unique_ptr<Slot>> slots;
  for (std::size_t i = 0; i < slotCount; ++i) slots.push_back(std::make_unique<Slot>());

  // The ring between this thread, which reads and cuts, and the writer's.
  std::mutex mutex;
  std::condition_variable turned;
  std::size_t submitted = 0;
  std::size_t written = 0;
  bool inputDone = false;
  bool stopped = false;       // the output has ended
  std::size_t stoppedAt = 0;  // with this piece
  std::unique_ptr<PieceWriter> out;

  auto writeInOrder = [&] {
    for (std::size_t next = 0;; ++next) {
      bool stop;
      {
        std::unique_lock<std::mutex> lock(mutex);
        turned.wait(lock, [&] { return next < submitted || inputDone; });
        if (next == submitted) return;
        stop = stopped;
      }
      Slot& slot = *slots[next % slotCount];
      pool.wait(slot);
      // After the end, the pieces still in work are only waited for.
      bool ended = false;
      try {
        ended = !stop && !out->write(slot.result);
      } catch (const std::bad_alloc&) {
        out->setOutOfMemory();
        ended = true;
      }
      slot.result.listener.reset();  // what it heard is merged: its memory goes back
      {
        std::lock_guard<std::mutex> lock(mutex);
        written = next + 1;
        if (ended) {
          stopped = true;
          stoppedAt = next;
        }
      }
      turned.notify_all();
    }
  };

  Input input(std::move(prefix), source);
  PieceCutter cutter(settings.libraryMode);
  ByteBuffer filling;  // the piece being read
  bool first = true;
  bool inSubcircuit = false;  // where the piece being read starts
  bool allSubmitted = false;
  // A statement of many megabytes (a stimulus that runs on for ever) is no
  // work for many threads: from there on the single pass takes over, with
  // the memory the single pass needs.
  const std::size_t longestPiece = std::max<std::size_t>(8 * pieceSize, kLongestPiece);
  bool oneLongStatement = false;
  std::thread writerThread;
  // Leaving on an exception (memory that cannot be had on this thread), the
  // writer still waits for every piece submitted, so that none outlives its
  // slot; convertBytes reports the memory.
  struct JoinWriter {
    std::mutex& mutex;
    std::condition_variable& turned;
    bool& inputDone;
    std::thread& thread;
    ~JoinWriter() {
      if (!thread.joinable()) return;
      {
        std::lock_guard<std::mutex> lock(mutex);
        inputDone = true;
      }
      turned.notify_all();
      thread.join();
    }
  } joinWriter{mutex, turned, inputDone, writerThread};

  for (;;) {
    // The next piece: read to the piece size, then on until a cut is found.
    std::size_t want = readSize;
    std::size_t cut = PieceCutter::kNoCut;
    for (;;) {
      input.fill(filling, want);
      cut = cutter.findCut(filling.view(), pieceSize, input.ended());
      if (cut != PieceCutter::kNoCut || input.ended()) break;
      if (filling.size() >= longestPiece) {
        oneLongStatement = true;
        break;
      }
      want = filling.size() * 2;  // one statement longer than the piece: grow
    }
    if (oneLongStatement) break;
    if (cut == PieceCutter::kNoCut) cut = filling.size();
    if (first) {
      const bool crLf = firstLineEndsInCrLf(filling.view().substr(0, cut));
      out = std::make_unique<PieceWriter>(writer, crLf, settings.libraryMode, listener);
      try {
        writerThread = std::thread(writeInOrder);
      } catch (const std::system_error&) {
        // No thread for the writer (a limit on processes or memory): the
        // single pass converts the whole input on this thread.
        return convertRest(filling, input, writer, settings, true, false, nullptr, listener);
      }
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      turned.wait(lock, [&] { return submitted - written < slotCount || stopped; });
      if (stopped) break;
    }
    Slot& slot = *slots[submitted % slotCount];
    slot.input.swap(filling);
    filling.assign(slot.input.data() + cut, slot.input.size() - cut);
    slot.input.setSize(cut);
    slot.start = PieceStart{settings.libraryMode, out->crLf(), first, inSubcircuit};
    if (listener != nullptr) slot.result.listener = listener->pieceListener();
    pool.submit(slot);
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++submitted;
    }
    turned.notify_all();
    first = false;
    inSubcircuit = cutter.inSubcircuitAtCut();
    if (input.ended() && filling.size() == 0) {
      allSubmitted = true;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    inputDone = true;
  }
  turned.notify_all();
  if (writerThread.joinable()) writerThread.join();

  StreamResult result;
  if (out != nullptr && out->outOfMemory()) {
    result.outOfMemory = true;
    return result;
  }
  if (oneLongStatement) {
    // The pieces before are written; the rest goes through the single pass,
    // in the state the pieces leave, to the same output.
    if (!stopped)
      return convertRest(filling, input, writer, settings, first, inSubcircuit, out.get(), listener);
  }
  result.outcome = out->outcome();
  result.writeError = out->writeError();
  // A read error that cut the input short is reported, unless an unclosed
  // expression ended the output before the last piece of what was read (the
  // single pass would not have read so far).
  const bool stoppedInLast = allSubmitted && stoppedAt + 1 == submitted;
  if (!result.outcome.unterminated || stoppedInLast) result.readError = input.readError();
  return result;
}

}  // namespace railfix
