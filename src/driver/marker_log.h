#pragma once
// Where the markers of unexpected syntax went in one conversion: how many
// were written, and the output line and text of the first few, for the
// summary the interactive mode prints.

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
  };

  void marker(std::string_view text, ConversionPlace place) override {
    ++count_;
    if (first_.size() < kKept) first_.push_back({place.outputLine, text});
  }

  long count() const { return count_; }
  const std::vector<Entry>& first() const { return first_; }

 private:
  long count_ = 0;
  std::vector<Entry> first_;
};

}  // namespace railfix
