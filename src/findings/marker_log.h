#pragma once
// Where the markers of unexpected syntax went in one conversion: how many
// were written, and the places and texts of the first few (ten for the
// summary the interactive mode prints, or as many as a report asks for).

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/conversion_observer.h"

namespace railfix {

class MarkerLog final : public ConversionListener {
 public:
  static constexpr std::size_t kKept = 10;
  struct KeptMarker {
    long outputLine;
    std::string_view marker;  // one of the converters' literal marker texts
    long inputLine;           // where the marker's statement begins in the input
    long openPinsBefore = 0;  // as in ConversionPlace
  };

  explicit MarkerLog(std::size_t kept = kKept) : kept_(kept) {}

  void marker(std::string_view text, ConversionPlace place) override {
    ++count_;
    if (first_.size() < kept_)
      first_.push_back({place.outputLine, text, place.inputLine, place.openPinsBefore});
  }

  // The markers of the next piece of a netlist converted in pieces, heard by
  // a log that keeps as many: the first ones of the whole are among them.
  void absorb(const MarkerLog& piece, const PiecePlaces& places) {
    count_ += piece.count_;
    for (const KeptMarker& heard : piece.first_) {
      if (first_.size() >= kept_) break;
      first_.push_back({places.outputLine(heard.outputLine, heard.openPinsBefore), heard.marker,
                        places.inputLine(heard.inputLine)});
    }
  }
  std::size_t kept() const { return kept_; }

  long count() const { return count_; }
  const std::vector<KeptMarker>& first() const { return first_; }

 private:
  std::size_t kept_;
  long count_ = 0;
  std::vector<KeptMarker> first_;
};

}  // namespace railfix
