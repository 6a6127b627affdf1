#pragma once
// The tokens of one subcircuit call. The call converter needs all of them
// before it writes anything: the subcircuit name is found by looking back
// from the section keyword, or from the end.

#include <cstddef>
#include <string_view>
#include <vector>

#include "reader/statement_buffer.h"

namespace railfix {

class XTokenTable {
 public:
  // Takes every token of the statement and keeps those that are not empty,
  // in place of the previous call's. The storage stays: one table serves the
  // whole run without an allocation per call. The tokens are views into the
  // statement, which stays put while it is read.
  void fill(StatementBuffer& in) {
    tokens_.clear();
    while (!in.empty()) {
      const std::string_view token = in.nextToken();
      if (!token.empty()) tokens_.push_back(token);
    }
  }

  std::size_t size() const { return tokens_.size(); }

  // The token at i; past the last one the empty token, so nothing of an
  // earlier call ever shows.
  std::string_view operator[](std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : std::string_view();
  }

 private:
  std::vector<std::string_view> tokens_;
};

}  // namespace railfix
