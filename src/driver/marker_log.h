#pragma once
// Where the markers of unexpected syntax went in one conversion: how many
// were written, and the places and texts of the first few (ten for the
// summary the interactive mode prints, or as many as a report asks for).

#include <cstddef>
#include <string_view>
#include <vector>

#include "driver/conversion_observer.h"

namespace railfix {

class MarkerLog final : public ConversionListener {
 public:
  static constexpr std::size_t kKept = 10;
  struct Entry {
    long line;                // output line
    std::string_view marker;  // one of the converters' literal marker texts
    long inputLine;           // where the marker's statement begins in the input
  };

  explicit MarkerLog(std::size_t kept = kKept) : kept_(kept) {}

  void marker(std::string_view text, ConversionPlace place) override {
    ++count_;
    if (first_.size() < kept_) first_.push_back({place.outputLine, text, place.inputLine});
  }

  long count() const { return count_; }
  const std::vector<Entry>& first() const { return first_; }

 private:
  std::size_t kept_;
  long count_ = 0;
  std::vector<Entry> first_;
};

}  // namespace railfix
