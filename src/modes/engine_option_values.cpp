/*
 * Reads option values through one strict decimal parser; the three readers differ only in the
 * range they take, and refuse with an empty optional.
 */
#include "modes/engine_option_values.h"

#include <charconv>
#include <system_error>

#include "engine/conversion_settings.h"

namespace railfix {

namespace {

// The whole of text as a decimal number; none for a number too large.
std::optional<std::size_t> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars reads "12k" as 12 without an error; only stop != end refuses it.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<unsigned> jobsValue(std::string_view text) {
  const std::optional<std::size_t> value = decimal(text);
  // Checked before the cast: with a 32-bit unsigned, 4294967297 would turn into 1.
  if (!value || *value == 0 || *value > kMaxJobs) return std::nullopt;
  return static_cast<unsigned>(*value);
}

std::optional<std::size_t> pieceSizeValue(std::string_view text) {
  const std::optional<std::size_t> value = decimal(text);
  if (!value || *value == 0) return std::nullopt;
  return value;
}

// Zero passes here, unlike above.
std::optional<std::size_t> parallelAboveValue(std::string_view text) { return decimal(text); }

}  // namespace railfix
