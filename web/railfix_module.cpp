// The conversion as the web page calls it: a small C ABI over the single
// pass and the findings, compiled to WebAssembly. The netlist's bytes are
// pulled from the script (a File read in slices in a Web Worker, or bytes in
// memory) and the output is handed to it in pieces, so neither is ever whole
// in the module's memory. What the command line would say, and what the
// batch modes would report of the file, comes back as one JSON text.
//
// Use, from the script (web/convert_api.js):
//   session = railfix_new(library, io);     io: the script's id for its source and sink
//   status  = railfix_run(session);         pulls and pushes through io until the end
//   json    = railfix_report(session, bytesChanged);
//   json    = railfix_decide_kind(session, name, forced, conversionsEqual);
//   railfix_delete(session);
// and for the kind decision, on bytes the script copied in
// (railfix_alloc, railfix_free): railfix_conversions_equal, railfix_nul_line.

#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/conversion_pass.h"
#include "findings/conversion_tally.h"
#include "findings/diagnostic_report.h"
#include "findings/file_diagnostics.h"
#include "findings/kind_of_bytes.h"
#include "findings/netlist_kind.h"
#include "findings/not_a_netlist.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

// The script's side of io: read up to n bytes of the netlist into data
// (the count, 0 at its end, -1 on a failure); copy the n bytes of the
// netlist from offset on into data again, for the comparison with the
// output (the count, fewer at its end); take n bytes of output, and whether
// all of the output so far is the netlist's bytes (0, or -1 when they
// cannot be taken).
EM_JS(int, railfix_js_read, (int io, char* data, int n), { return Module.railfixIo(io).read(data, n); });
EM_JS(int, railfix_js_input, (int io, double offset, char* data, int n),
      { return Module.railfixIo(io).input(offset, data, n); });
EM_JS(int, railfix_js_write, (int io, const char* data, int n, int same),
      { return Module.railfixIo(io).write(data, n, same); });

namespace railfix::web {

namespace {

class ScriptSource final : public ByteSource {
 public:
  explicit ScriptSource(int io) : io_(io) {}
  long read(char* data, std::size_t n) override {
    const int wanted = n > kMostAtOnce ? kMostAtOnce : static_cast<int>(n);
    const int got = railfix_js_read(io_, data, wanted);
    if (got < 0) errno = EIO;
    return got;
  }

 private:
  static constexpr std::size_t kMostAtOnce = 1 << 30;
  int io_;
};

// Whether the n bytes at a and b are the same, eight at a time: musl's
// memcmp, which the module would get, takes one byte at a time.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Hands the output to the script, and compares it with the netlist as it
// goes, in the module: until the first byte that differs, each piece is
// held to the netlist's bytes at its offset, which the script copies in
// (from the slices of the file it still holds).
class ScriptWriter final : public ByteWriter {
 public:
  explicit ScriptWriter(int io) : io_(io) {}
  bool write(const char* data, std::size_t n) override {
    if (same_) same_ = sameAsInput(data, n);
    written_ += n;
    if (railfix_js_write(io_, data, static_cast<int>(n), same_ ? 1 : 0) == 0) return true;
    errno = EIO;
    return false;
  }

 private:
  bool sameAsInput(const char* data, std::size_t n) {
    input_.resize(n);
    const int got = railfix_js_input(io_, static_cast<double>(written_), input_.data(), static_cast<int>(n));
    return got == static_cast<int>(n) && sameBytes(data, input_.data(), n);
  }

  int io_;
  bool same_ = true;
  std::uint64_t written_ = 0;
  std::vector<char> input_;  // the netlist's bytes beside the piece written
};

// The exit statuses of the quiet filter, as the command line gives them.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;

void appendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  json += '"';
}

void appendDiagnostics(std::string& json, const std::vector<DiagnosticLine>& lines) {
  json += '[';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"line\":" + std::to_string(lines[i].line) + ",\"message\":";
    appendJsonString(json, lines[i].message);
    json += '}';
  }
  json += ']';
}

// "primitive U1 on line 12", as the batch report names a statement.
std::string mention(const StatementMention& statement) {
  return std::string(poweredKindName(statement.kind)) + " " + statement.name + " on line " +
         std::to_string(statement.inputLine);
}

}  // namespace

struct Session {
  Session(bool library, int io) : library(library), io(io) {}
  bool library;
  int io;
  StreamResult result;
  bool outOfMemory = false;
  FileDiagnostics diagnostics;
  std::string report;
  std::string decision;
};

}  // namespace railfix::web

using railfix::web::Session;

extern "C" {

EMSCRIPTEN_KEEPALIVE Session* railfix_new(int library, int io) {
  return new (std::nothrow) Session(library != 0, io);
}

EMSCRIPTEN_KEEPALIVE void railfix_delete(Session* session) { delete session; }

// Converts the whole netlist; the exit status of `railfix [-l] -q`.
EMSCRIPTEN_KEEPALIVE int railfix_run(Session* session) {
  using namespace railfix;
  web::ScriptSource source(session->io);
  web::ScriptWriter writer(session->io);
  try {
    session->result = convertInOnePass(source, writer, session->library, &session->diagnostics);
  } catch (const std::bad_alloc&) {
    // The page's memory could not grow for a statement or a buffer: a
    // failure of this file alone, told as such.
    session->outOfMemory = true;
    return web::kFailure;
  }
  const StreamResult& result = session->result;
  return result.readError != 0 || result.writeError != 0 || result.outcome.unterminated ? web::kFailure
                                                                                        : web::kSuccess;
}

// What the run found, as JSON:
//   status, messages    the exit status and standard error of `railfix [-l] -q`
//   failure             why the file could not be converted (empty when it was)
//   fileClass           the batch modes' class of the file ("to convert", ...)
//   outcome             what --in-place would do with it: converted, skipped,
//                       nothing written, refused, failed (no backup in the way)
//   refusal             for a partly converted file, its first statements of each kind
//   diagnostics         markers and warnings, lines of the converted file
//   diagnosticsOfFile   what holds of the file as it stands, its own lines
//   interfaceSubcircuits, powered, converted
// bytesChanged: whether the output differs from the input, which the
// script saw as the pieces went by.
EMSCRIPTEN_KEEPALIVE const char* railfix_report(Session* session, int bytesChanged) {
  using namespace railfix;
  const StreamResult& result = session->result;
  std::string failure;
  if (session->outOfMemory) {
    failure = "not enough memory for this file in the browser";
  } else if (result.readError != 0) {
    failure = "cannot read it";
  } else if (result.writeError != 0) {
    failure = "cannot take the conversion";
  } else if (result.outcome.unterminated) {
    failure = unterminatedReason(result.outcome.unterminatedLine);
  }
  const FileDiagnostics& diagnostics = session->diagnostics;
  const ConversionTally& tally = diagnostics.tally();
  const FileClass fileClass = classifyFile(tally, bytesChanged != 0);

  std::string outcome;
  std::string refusal;
  if (!failure.empty()) {
    outcome = "failed";
  } else {
    switch (fileClass) {
      case FileClass::Converted:
        outcome = "skipped";
        break;
      case FileClass::Unchanged:
        outcome = "nothing written";
        break;
      case FileClass::PartlyConverted:
        outcome = "refused";
        refusal = web::mention(tally.firstConverted) + " is converted, " +
                  web::mention(tally.firstToConvert) + " is not";
        break;
      case FileClass::ToConvert:
      case FileClass::LayoutOnly:
        outcome = "converted";
        break;
    }
  }

  std::string& json = session->report;
  json = "{\"status\":";
  json += failure.empty() ? "0" : "1";
  json += ",\"messages\":";
  web::appendJsonString(json, failure.empty() ? std::string() : "railfix: " + failure + "\n");
  json += ",\"failure\":";
  web::appendJsonString(json, failure);
  json += ",\"fileClass\":";
  web::appendJsonString(json, failure.empty() ? fileClassName(fileClass) : std::string_view());
  json += ",\"outcome\":";
  web::appendJsonString(json, outcome);
  json += ",\"refusal\":";
  web::appendJsonString(json, refusal);
  json += ",\"diagnostics\":";
  web::appendDiagnostics(json, diagnosticLines(diagnostics, LineSense::Output));
  json += ",\"diagnosticsOfFile\":";
  web::appendDiagnostics(json, diagnosticLines(diagnostics, LineSense::Input, DiagnosticScope::AboutTheFile));
  json += ",\"interfaceSubcircuits\":" + std::to_string(diagnostics.interfaceSubcircuits().size());
  json += ",\"powered\":" + std::to_string(tally.powered);
  json += ",\"converted\":" + std::to_string(tally.converted);
  json += "}";
  return json.c_str();
}

// The kind of the netlist the session converted, decided as the batch
// modes decide it (netlist_kind.h) from its name, what its statements said
// and what the page forced: forced -1 none, 0 a circuit, 1 a library
// (forcedBy names who forced it); conversionsEqual -1 not compared, else
// whether the two conversions give the same bytes. As JSON:
//   basis ("forced", "either", "content", "refused"), library, reason,
//   refusal, and needsComparison: whether the decision wants
//   conversionsEqual, which the script then finds (railfix_conversions_equal)
//   and asks again with.
EMSCRIPTEN_KEEPALIVE const char* railfix_decide_kind(Session* session, const char* name, int forced,
                                                     const char* forcedBy, int conversionsEqual) {
  using namespace railfix;
  const KindSurvey& survey = session->diagnostics.kindSurvey();
  std::optional<NetlistKind> forcedKind;
  if (forced >= 0) forcedKind = forced == 1 ? NetlistKind::Library : NetlistKind::Circuit;
  std::optional<bool> equal;
  if (conversionsEqual >= 0) equal = conversionsEqual == 1;
  const bool needsComparison = !equal && decisionNeedsComparison(name, survey, forcedKind);
  const KindDecision decision = decideKind(name, survey, forcedKind, forcedBy, equal);
  const char* basis = "content";
  switch (decision.basis) {
    case KindDecision::Basis::Forced:
      basis = "forced";
      break;
    case KindDecision::Basis::Either:
      basis = "either";
      break;
    case KindDecision::Basis::Content:
      basis = "content";
      break;
    case KindDecision::Basis::Refused:
      basis = "refused";
      break;
  }
  std::string& json = session->decision;
  json = "{\"basis\":";
  web::appendJsonString(json, basis);
  json += std::string(",\"library\":") + (decision.kind == NetlistKind::Library ? "true" : "false");
  json += ",\"reason\":";
  web::appendJsonString(json, decision.reason);
  json += ",\"refusal\":";
  web::appendJsonString(json, decision.refusal);
  json += std::string(",\"needsComparison\":") + (needsComparison ? "true" : "false");
  json += "}";
  return json.c_str();
}

// The kind a name says by its suffix: -1 none, 0 a circuit, 1 a library.
EMSCRIPTEN_KEEPALIVE int railfix_kind_named_by(const char* name) {
  const std::optional<railfix::NetlistKind> kind = railfix::kindNamedBy(name);
  return !kind ? -1 : *kind == railfix::NetlistKind::Library ? 1 : 0;
}

// Whether n bytes convert to the same bytes as a circuit and as a library;
// -1 when the memory for the two conversions cannot be had.
EMSCRIPTEN_KEEPALIVE int railfix_conversions_equal(const char* bytes, int n) {
  try {
    return railfix::conversionsEqualOfBytes(std::string_view(bytes, static_cast<std::size_t>(n))) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// The line of the first NUL byte among the first bytes of a file (n of
// them, at most the first 64 KB count), 0 for none: such a file is no
// netlist.
EMSCRIPTEN_KEEPALIVE int railfix_nul_line(const char* bytes, int n) {
  return static_cast<int>(railfix::firstNulLine(std::string_view(bytes, static_cast<std::size_t>(n))));
}

// The words a report gives a file that is no netlist, "not a netlist: a NUL
// byte on line 3"; valid until the next call on this session.
EMSCRIPTEN_KEEPALIVE const char* railfix_not_a_netlist(Session* session, int nulLine) {
  session->decision = railfix::notANetlistReason(nulLine);
  return session->decision.c_str();
}

EMSCRIPTEN_KEEPALIVE char* railfix_alloc(int n) {
  return new (std::nothrow) char[static_cast<std::size_t>(n)];
}
EMSCRIPTEN_KEEPALIVE void railfix_free(char* bytes) { delete[] bytes; }

}  // extern "C"
