#include "text/output_sink.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "text/ascii.h"

namespace railfix {

OutputSink::OutputSink(ByteWriter& writer, std::size_t capacity)
    : writer_(writer),
      capacity_(capacity),
      buffer_(new char[capacity]),
      cursor_(buffer_.get()),
      fastEnd_(buffer_.get() + capacity_) {}

// Out of line: markers are rare, and the converters that write them keep a
// small body.
void OutputSink::putMarker(std::string_view marker) {
  if (observer_ != nullptr) observer_->marker(marker);
  put(marker);
}

bool OutputSink::drain() {
  if (used() > 0 && !failed_) {
    if (!writer_.write(buffer_.get(), used())) {
      failed_ = true;
      error_ = errno;
    }
  }
  cursor_ = buffer_.get();
  return !failed_;
}

void OutputSink::putSlowly(std::string_view text) {
  if (watching_ && !text.empty()) watch(text);
  putUnwatched(text);
}

void OutputSink::putUnwatched(std::string_view text) {
  if (crLf_) {
    putTranslated(text);
  } else {
    putRaw(text);
  }
}

void OutputSink::watch(std::string_view text) {
  const bool endsLine = text.find('\n') != std::string_view::npos;
  if (text[0] == ';') {
    // A comment token. Behind another comment it hides nothing new.
    if (!commentOpen_) commentReported_ = false;
    commentOpen_ = !endsLine;
    return;
  }
  if (!commentOpen_) return;
  for (const char c : text) {
    if (c == '\n') {
      commentOpen_ = false;
      return;
    }
    if (c != ' ' && c != '\t' && !commentReported_) {
      commentReported_ = true;
      if (observer_ != nullptr) observer_->textBehindComment();
    }
  }
}

void OutputSink::putRaw(std::string_view text) {
  // An empty token may have no storage at all (a null data pointer), which
  // memcpy must never see, not even for zero bytes.
  if (failed_ || text.empty()) return;
  if (text.size() > capacity_ - used()) {
    drain();
    if (failed_) return;
    if (text.size() >= capacity_) {
      // A piece larger than the buffer goes straight through.
      if (!writer_.write(text.data(), text.size())) {
        failed_ = true;
        error_ = errno;
      }
      return;
    }
  }
  std::memcpy(cursor_, text.data(), text.size());
  cursor_ += text.size();
}

void OutputSink::putTranslated(std::string_view text) {
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      putRaw(text);
      return;
    }
    putRaw(text.substr(0, lf));
    putRaw("\r\n");
    text.remove_prefix(lf + 1);
  }
}

namespace {

// The case maps as tables: one load per character and no branch, which
// suits the short tokens they are used on.
using CaseMap = std::array<char, 256>;

constexpr CaseMap caseMap(char (*change)(char)) {
  CaseMap map{};
  for (int c = 0; c < 256; ++c) map[static_cast<std::size_t>(c)] = change(static_cast<char>(c));
  return map;
}

constexpr CaseMap kUpperMap = caseMap(upperAscii);
constexpr CaseMap kLowerMap = caseMap(lowerAscii);

}  // namespace

// A token may hold line feeds, which CR LF output must translate: it is cased
// through a small stack buffer and handed on piece by piece. Out of line, so
// that the common path keeps a small frame.
[[gnu::noinline]] void OutputSink::putCasedInPieces(std::string_view text, const CaseMap& map) {
  char chunk[256];
  while (!text.empty()) {
    const std::size_t n = text.size() < sizeof chunk ? text.size() : sizeof chunk;
    for (std::size_t i = 0; i < n; ++i) chunk[i] = map[static_cast<unsigned char>(text[i])];
    putUnwatched(std::string_view(chunk, n));
    text.remove_prefix(n);
  }
}

void OutputSink::putCased(std::string_view text, bool upper) {
  const CaseMap& map = upper ? kUpperMap : kLowerMap;
  // Watched whole, before it is cut into pieces: a long comment's second
  // piece is no text behind it. Casing changes no ";" or blank.
  if (watching_ && !text.empty()) watch(text);
  if (crLf_) {
    putCasedInPieces(text, map);
    return;
  }
  // Otherwise the text is cased straight into the buffer.
  while (!text.empty()) {
    if (used() == capacity_) drain();
    const std::size_t room = capacity_ - used();
    const std::size_t n = text.size() < room ? text.size() : room;
    char* to = cursor_;
    for (std::size_t i = 0; i < n; ++i) to[i] = map[static_cast<unsigned char>(text[i])];
    cursor_ += n;
    text.remove_prefix(n);
  }
}

void OutputSink::putUpper(std::string_view text) { putCased(text, true); }
void OutputSink::putLower(std::string_view text) { putCased(text, false); }

bool OutputSink::flush() { return drain(); }

}  // namespace railfix
