#pragma once
// The converted pieces of a netlist put together in order, as one
// conversion of the whole would have written them (parallel_conversion.h).
// In a library the writer fills in the power pins each piece left open, from
// the calls of every piece before it since the last .END, and carries the
// calls on to the next piece. It names the input line of an unclosed
// expression by counting the lines of the pieces before, and merges what
// each piece's listener heard into the run's listener with the lines of the
// pieces before and those its filled-in pins took.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/subcircuit_name_registry.h"
#include "engine/conversion_loop.h"
#include "engine/piece_conversion.h"
#include "text/output_sink.h"

namespace railfix {

class ConversionListener;

class PieceWriter {
 public:
  // libraryMode: the calls of each piece are carried to the next (in a
  // circuit no output byte depends on them). listener: the run's, which
  // hears each piece's listener in turn.
  PieceWriter(ByteWriter& writer, bool libraryMode, ConversionListener* listener);
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // The line ends of the output, known from the first piece: before it is
  // written.
  void setCrLf(bool crLf);

  // Writes the piece; false when the output ends with it (a failed write,
  // or an unclosed expression in it).
  bool write(const PieceResult& piece);

  // Memory for a piece, or for putting it together, could not be had: the
  // output ends there.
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
  // Adds bytes to the output put together from a piece and its pins, which
  // goes out in writes of about kStagedBytes.
  void stage(std::string_view bytes);
  void put(std::string_view bytes);

  static constexpr std::size_t kStagedBytes = 1 << 20;

  ByteWriter& writer_;
  bool libraryMode_;
  ConversionListener* listener_;
  std::string optionalPins_;
  std::vector<long> pinLines_;  // of the piece in hand, as PiecePlaces::pinLines
  long outputLines_ = 0;
  std::string staged_;
  SubcircuitNameRegistry calls_;  // since the last .END, in the pieces written
  long inputLines_ = 0;           // of the pieces written
  ConversionOutcome outcome_;
  int writeError_ = 0;
  bool outOfMemory_ = false;
};

}  // namespace railfix
