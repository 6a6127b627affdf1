/*
 * Writes each converted piece with its deferred power pins filled in from the calls carried so
 * far, then updates those calls and the line counts for the next piece. Pieces must therefore
 * arrive in input order. The first write error sticks: nothing more is written after it, and write
 * returns false.
 */
#include "engine/piece_writer.h"

#include <algorithm>
#include <cerrno>

#include "convert/subcircuit_definition.h"
#include "engine/conversion_observer.h"

namespace railfix {

PieceWriter::PieceWriter(ByteWriter& writer, bool libraryMode, ConversionListener* listener)
    : writer_(writer), libraryMode_(libraryMode), listener_(listener), optionalPins_(kOptionalPowerPins) {}

void PieceWriter::setCrLf(bool crLf) {
  // The optional form's only line feed is its first byte.
  optionalPins_ = std::string(crLf ? "\r" : "").append(kOptionalPowerPins);
}

bool PieceWriter::write(const PieceResult& piece) {
  if (piece.outOfMemory) {
    outOfMemory_ = true;
    return false;
  }
  // The output, with the open power pins filled in: put together first,
  // so that a library's many headers cost no write each.
  const std::string_view output = piece.output;
  // Entry i holds the line feeds added by the first i pins: optional, ordinary, optional gives 0,
  // 1, 1, 2.
  pinLines_.assign(1, 0);
  if (piece.deferred.empty()) {
    put(output);
  } else {
    std::size_t at = 0;
    for (const PieceResult::DeferredPins& open : piece.deferred) {
      // calls_ must not hold this piece's calls yet, or a call after the header would count for
      // it.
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

void PieceWriter::stage(std::string_view bytes) {
  // Bytes longer than kStagedBytes are still appended whole, so staged_ can exceed it.
  if (staged_.size() + bytes.size() > kStagedBytes && !staged_.empty()) {
    put(staged_);
    staged_.clear();
  }
  staged_.append(bytes);
}

void PieceWriter::put(std::string_view bytes) {
  if (failed() || bytes.empty()) return;
  // EIO stands in when errno is 0, since failed() takes a zero writeError_ for success.
  if (!writer_.write(bytes.data(), bytes.size())) writeError_ = errno != 0 ? errno : EIO;
}

}  // namespace railfix
