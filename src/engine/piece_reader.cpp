#include "engine/piece_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace railfix {

namespace {

// Pieces in flight beyond one per thread: one being read while the others
// convert, one being written; and at most so many in all, however many
// threads there are.
constexpr unsigned kSparePieces = 2;
constexpr std::size_t kMostPiecesInFlight = 64 + kSparePieces;
// What the pieces in flight may hold of the input, about: with many threads
// the pieces get smaller (but no smaller than kSmallestPiece), so that
// memory stays bounded whatever --jobs says.
constexpr std::size_t kInputInFlight = 16 * 1000 * 1000;
constexpr std::size_t kSmallestPiece = 64 * 1024;
constexpr std::size_t kLongestPiece = 8 * 1000 * 1000;

}  // namespace

PieceSizes::PieceSizes(std::size_t requested, unsigned threads)
    : inFlight(std::min<std::size_t>(threads + kSparePieces, kMostPiecesInFlight)),
      target(
          std::max<std::size_t>(std::min(requested, std::max(kInputInFlight / inFlight, kSmallestPiece)), 1)),
      // A little past the piece size, so that the cut is nearly always in
      // the bytes at hand; what lies beyond it starts the next piece.
      firstRead(target + std::max<std::size_t>(target / 16, 256)),
      longest(std::max<std::size_t>(8 * target, kLongestPiece)) {}

PieceReader::PieceReader(std::string readAhead, ByteSource& source, bool libraryMode, const PieceSizes& sizes)
    : readAheadBytes_(std::move(readAhead)),
      readAhead_(readAheadBytes_),
      source_(source),
      sizes_(sizes),
      cutter_(libraryMode) {}

bool PieceReader::readPiece() {
  std::size_t want = sizes_.firstRead;
  for (;;) {
    fill(want);
    cut_ = cutter_.findCut(read_.view(), sizes_.target, ended_);
    if (cut_ != PieceCutter::kNoCut) return true;
    if (ended_) {
      cut_ = read_.size();
      return true;
    }
    if (read_.size() >= sizes_.longest) return false;
    want = read_.size() * 2;  // one statement longer than the piece: grow
  }
}

void PieceReader::takePiece(ByteBuffer& bytes) {
  bytes.swap(read_);
  read_.assign(bytes.data() + cut_, bytes.size() - cut_);
  bytes.setSize(cut_);
}

void PieceReader::fill(std::size_t want) {
  if (read_.capacity() < want) read_.reserve(want);
  while (read_.size() < want && !ended_) {
    read_.setSize(read_.size() + readStream(read_.data() + read_.size(), read_.capacity() - read_.size()));
  }
}

std::size_t PieceReader::readStream(char* to, std::size_t n) {
  if (!readAhead_.empty()) {
    const std::size_t count = std::min(n, readAhead_.size());
    std::memcpy(to, readAhead_.data(), count);
    readAhead_.remove_prefix(count);
    if (readAhead_.empty()) std::string().swap(readAheadBytes_);  // its memory goes back at once
    return count;
  }
  if (ended_) return 0;
  const long got = source_.read(to, n);
  if (got > 0) return static_cast<std::size_t>(got);
  if (got < 0) readError_ = errno;
  ended_ = true;
  return 0;
}

long PieceReader::Rest::read(char* data, std::size_t n) {
  if (bytes_.empty()) return static_cast<long>(reader_.readStream(data, n));
  const std::size_t count = std::min(n, bytes_.size());
  std::memcpy(data, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return static_cast<long>(count);
}

}  // namespace railfix
