#include "driver/parallel_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/subcircuit_definition.h"
#include "convert/subcircuit_name_registry.h"
#include "driver/piece_conversion.h"
#include "driver/piece_cutter.h"

namespace railfix {

namespace {

// Pieces in flight beyond one per thread: one being read while the others
// convert, one being written.
constexpr unsigned kSpareSlots = 2;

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
  void run() override { convertPiece(input.view(), start, result); }
};

// The input as one stream: the bytes read before the pieces began, then the
// source. Remembers how it ended.
class Input {
 public:
  Input(std::string_view prefix, ByteSource& source) : prefix_(prefix), source_(source) {}

  // Adds bytes to buffer until it holds at least want or the input ends.
  void fill(ByteBuffer& buffer, std::size_t want) {
    if (buffer.capacity() < want) buffer.reserve(want);
    while (buffer.size() < want && !ended_) {
      char* to = buffer.data() + buffer.size();
      const std::size_t room = buffer.capacity() - buffer.size();
      if (!prefix_.empty()) {
        const std::size_t n = std::min(room, prefix_.size());
        std::memcpy(to, prefix_.data(), n);
        prefix_.remove_prefix(n);
        buffer.setSize(buffer.size() + n);
        continue;
      }
      const long got = source_.read(to, room);
      if (got > 0) {
        buffer.setSize(buffer.size() + static_cast<std::size_t>(got));
      } else {
        if (got < 0) readError_ = errno;
        ended_ = true;
      }
    }
  }
  bool ended() const { return ended_; }
  int readError() const { return readError_; }

 private:
  std::string_view prefix_;
  ByteSource& source_;
  bool ended_ = false;
  int readError_ = 0;
};

// Puts the converted pieces together, in order.
class PieceWriter {
 public:
  PieceWriter(ByteWriter& writer, bool crLf) : writer_(writer), optionalPins_(kOptionalPowerPins) {
    if (crLf) optionalPins_.insert(0, "\r");  // its only line feed is its first byte
  }

  // Writes the piece; false when the output ends with it (a failed write,
  // or an unclosed expression in it).
  bool write(const PieceResult& piece) {
    // The output, with the open power pins filled in.
    const std::string_view output = piece.output;
    std::size_t at = 0;
    for (const PieceResult::DeferredPins& open : piece.deferred) {
      const bool used = calls_.isSubcircuitNameUsed(open.subcircuitName);
      put(output.substr(at, open.offset - at));
      put(used ? kOrdinaryPowerPins : std::string_view(optionalPins_));
      at = open.offset;
    }
    put(output.substr(at));

    if (piece.sectionEnded) {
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

  bool failed() const { return writeError_ != 0; }
  int writeError() const { return writeError_; }
  const ConversionOutcome& outcome() const { return outcome_; }

 private:
  void put(std::string_view bytes) {
    if (failed() || bytes.empty()) return;
    if (!writer_.write(bytes.data(), bytes.size())) writeError_ = errno != 0 ? errno : EIO;
  }

  ByteWriter& writer_;
  std::string optionalPins_;
  SubcircuitNameRegistry calls_;  // since the last .END, in the pieces written
  long inputLines_ = 0;           // of the pieces written
  ConversionOutcome outcome_;
  int writeError_ = 0;
};

bool firstLineEndsInCrLf(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  return lf != std::string_view::npos && lf > 0 && bytes[lf - 1] == '\r';
}

}  // namespace

StreamResult convertInPieces(std::string_view prefix, ByteSource& source, ByteWriter& writer,
                             const ConversionSettings& settings, WorkerPool& pool) {
  const std::size_t pieceSize = std::max<std::size_t>(settings.pieceSize, 1);
  // Read a little past the piece size, so that the cut is nearly always in
  // the bytes at hand; what lies beyond it starts the next piece.
  const std::size_t readSize = pieceSize + std::max<std::size_t>(pieceSize / 16, 256);

  std::vector<std::unique_ptr<Slot>> slots;
  const std::size_t slotCount = pool.threads() + kSpareSlots;
  for (std::size_t i = 0; i < slotCount; ++i) slots.push_back(std::make_unique<Slot>());

  Input input(prefix, source);
  PieceCutter cutter(settings.libraryMode);
  ByteBuffer filling;  // the piece being read
  std::size_t submitted = 0;
  std::size_t written = 0;
  bool first = true;
  bool inSubcircuit = false;  // where the piece being read starts
  bool crLf = false;
  std::unique_ptr<PieceWriter> out;
  bool stopped = false;
  bool stoppedInLast = false;  // the output ended with the input's last piece

  auto writeOldest = [&] {
    Slot& slot = *slots[written % slotCount];
    pool.wait(slot);
    ++written;
    if (!stopped && !out->write(slot.result)) {
      stopped = true;
      stoppedInLast = input.ended() && written == submitted && filling.size() == 0;
    }
  };

  while (!stopped) {
    // The next piece: read to the piece size, then on until a cut is found.
    std::size_t want = readSize;
    std::size_t cut = PieceCutter::kNoCut;
    for (;;) {
      input.fill(filling, want);
      cut = cutter.findCut(filling.view(), pieceSize, input.ended());
      if (cut != PieceCutter::kNoCut || input.ended()) break;
      want = filling.size() * 2;  // one statement longer than the piece: grow
    }
    if (cut == PieceCutter::kNoCut) cut = filling.size();
    if (cut == 0 && !first) break;  // nothing left
    if (first) {
      crLf = firstLineEndsInCrLf(filling.view().substr(0, cut));
      out = std::make_unique<PieceWriter>(writer, crLf);
    }

    if (submitted - written == slotCount) writeOldest();
    if (stopped) break;
    Slot& slot = *slots[submitted % slotCount];
    slot.input.swap(filling);
    filling.assign(slot.input.data() + cut, slot.input.size() - cut);
    slot.input.setSize(cut);
    slot.start = PieceStart{settings.libraryMode, crLf, first, inSubcircuit};
    pool.submit(slot);
    ++submitted;
    first = false;
    inSubcircuit = cutter.inSubcircuitAtCut();
    // Whatever is finished goes out now, which keeps the ring turning.
    while (written < submitted && WorkerPool::finished(*slots[written % slotCount]) && !stopped)
      writeOldest();
    if (input.ended() && filling.size() == 0) break;
  }
  while (written < submitted) writeOldest();

  StreamResult result;
  if (out) {
    result.outcome = out->outcome();
    result.writeError = out->writeError();
  }
  // A read error that cut the input short is reported, unless an unclosed
  // expression ended the output before the last piece of what was read (the
  // single pass would not have read so far).
  if (!result.outcome.unterminated || stoppedInLast) result.readError = input.readError();
  return result;
}

}  // namespace railfix
