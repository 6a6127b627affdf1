#pragma once
// The first stage of a conversion in pieces (parallel_conversion.h): the
// input, read on the caller's thread as one stream (the bytes read ahead
// before the pieces began, then the source), cut into pieces at the safe
// statement starts the PieceCutter finds.

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/byte_buffer.h"
#include "engine/piece_cutter.h"
#include "reader/byte_source.h"

namespace railfix {

// How long the pieces of one run are, from the size asked for and the
// threads.
struct PieceSizes {
  PieceSizes(std::size_t requested, unsigned threads);

  std::size_t inFlight;  // pieces read, converting or waiting to be written
  std::size_t target;    // where the cutter looks for a cut
  std::size_t firstRead;
  // A piece this long without a cut is one long statement.
  std::size_t longest;
};

class PieceReader {
 public:
  PieceReader(std::string readAhead, ByteSource& source, bool libraryMode, const PieceSizes& sizes);
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Reads to the piece size, then on until the cutter finds a cut or the
  // input ends: true, and piece() is the next piece. false: one statement
  // runs on past the longest piece (a stimulus of many megabytes), no work
  // for many threads.
  bool readPiece();
  // The piece read: from the last cut to the next.
  std::string_view piece() const { return read_.view().substr(0, cut_); }
  // Moves the piece into bytes; what was read past its cut begins the next.
  void takePiece(ByteBuffer& bytes);
  // Whether a subcircuit definition is open where the next piece starts
  // (library mode).
  bool inSubcircuitAtCut() const { return cutter_.inSubcircuitAtCut(); }
  // Every byte of the input is in a piece taken.
  bool exhausted() const { return ended_ && read_.size() == 0; }
  int readError() const { return readError_; }

  // The input after the pieces taken, for the single pass once pieces
  // stop: the bytes read and not taken, then the rest of the stream.
  class Rest final : public ByteSource {
   public:
    explicit Rest(PieceReader& reader) : bytes_(reader.read_.view()), reader_(reader) {}
    long read(char* data, std::size_t n) override;

   private:
    std::string_view bytes_;
    PieceReader& reader_;
  };

 private:
  // Adds bytes to read_ until it holds at least want or the input ends.
  void fill(std::size_t want);
  // Up to n bytes of the stream; 0 once it has ended.
  std::size_t readStream(char* to, std::size_t n);

  std::string readAheadBytes_;
  std::string_view readAhead_;  // what is left of them
  ByteSource& source_;
  bool ended_ = false;
  int readError_ = 0;
  const PieceSizes& sizes_;
  PieceCutter cutter_;
  ByteBuffer read_;  // from the last cut taken, as far as read
  std::size_t cut_ = 0;
};

}  // namespace railfix
