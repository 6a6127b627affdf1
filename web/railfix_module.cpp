// The conversion as the web page calls it: a small C ABI over the single
// pass and the verdict, compiled to WebAssembly. The netlist's bytes are
// pulled from the script (a File read in slices in a Web Worker, or bytes in
// memory) and the output is handed to it in pieces, so neither is ever whole
// in the module's memory.
//
// Use, from the script (web/convert_api.js):
//   the quiet filter, `railfix [-l] -q`:
//     session = railfix_new(library, io);     io: the script's id for its source and sink
//     status  = railfix_run(session);         pulls and pushes through io until the end
//     json    = railfix_report(session);      status, messages, failure
//     railfix_delete(session);
//   the verdict on a file, as the batch modes give it (verdict/verdict.h):
//     json    = railfix_verdict(io, name, kind, force, inPlace, walked);
//   its words where writing it fails, which names a walk takes, and the
//   name of a file's backup:
//     text    = railfix_failure_line(name, reason);
//     taken   = railfix_walk_takes(path, directory);
//     text    = railfix_backup_name(name);
//   the words of the marks, and the question before a folder is converted
//   in place:
//     json    = railfix_attention_words();
//     text    = railfix_folder_question(name);

#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/conversion_pass.h"
#include "findings/diagnostic_report.h"
#include "findings/file_diagnostics.h"
#include "findings/kind_of_bytes.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"
#include "verdict/file_attention.h"
#include "verdict/file_selection.h"
#include "verdict/stream_comparison.h"
#include "verdict/verdict.h"
#include "verdict/verdict_words.h"

// The script's side of io. For the quiet filter: read up to n bytes of the
// netlist into data (the count, 0 at its end, -1 on a failure). For the
// verdict: the size of a stream (0 the file, 1 its backup; -1: none), n
// bytes of it from offset, and a new conversion beginning. Both: take n
// bytes of output (0, or -1 when they cannot be taken).
EM_JS(int, railfix_js_read, (int io, char* data, int n), { return Module.railfixIo(io).read(data, n); });
EM_JS(double, railfix_js_size, (int io, int stream), { return Module.railfixIo(io).size(stream); });
EM_JS(int, railfix_js_read_at, (int io, int stream, double offset, char* data, int n),
      { return Module.railfixIo(io).readAt(stream, offset, data, n); });
EM_JS(void, railfix_js_restart, (int io), { Module.railfixIo(io).restart(); });
EM_JS(int, railfix_js_write, (int io, const char* data, int n),
      { return Module.railfixIo(io).write(data, n); });

namespace railfix::web {

namespace {

constexpr std::size_t kMostAtOnce = 1 << 30;

class ScriptSource final : public ByteSource {
 public:
  explicit ScriptSource(int io) : io_(io) {}
  long read(char* data, std::size_t n) override {
    const int got = railfix_js_read(io_, data, static_cast<int>(n > kMostAtOnce ? kMostAtOnce : n));
    if (got < 0) errno = EIO;
    return got;
  }

 private:
  int io_;
};

// One stream of the verdict's input from its start, read at offsets.
class ScriptStream final : public ByteSource {
 public:
  ScriptStream(int io, int stream) : io_(io), stream_(stream) {}
  long read(char* data, std::size_t n) override {
    const int got =
        railfix_js_read_at(io_, stream_, offset_, data, static_cast<int>(n > kMostAtOnce ? kMostAtOnce : n));
    if (got < 0) {
      errno = EIO;
      return -1;
    }
    offset_ += got;
    return got;
  }

 private:
  int io_;
  int stream_;
  double offset_ = 0;
};

class ScriptWriter final : public ByteWriter {
 public:
  explicit ScriptWriter(int io) : io_(io) {}
  bool write(const char* data, std::size_t n) override {
    if (railfix_js_write(io_, data, static_cast<int>(n)) == 0) return true;
    errno = EIO;
    return false;
  }

 private:
  int io_;
};

constexpr int kFile = 0;
constexpr int kBackup = 1;
// Whether the two conversions are equal is found on the netlist whole in
// memory, up to this size; a larger one is taken as converting
// differently, which leaves the decision to the user.
constexpr double kComparedAtMost = 256 << 20;

StreamResult convertCatching(ByteSource& source, ByteWriter& out, bool library,
                             FileDiagnostics& diagnostics) {
  try {
    return convertInOnePass(source, out, library, &diagnostics);
  } catch (const std::bad_alloc&) {
    // The page's memory could not grow for a statement or a buffer: a
    // failure of this file alone, told as such.
    StreamResult failed;
    failed.outOfMemory = true;
    return failed;
  }
}

// The file the script holds, with its backup when it has one; each
// conversion of the file goes to the script, which keeps the last.
class ScriptInput final : public NetlistInput {
 public:
  explicit ScriptInput(int io) : io_(io) {}

  std::string head(std::size_t n) override {
    std::string head(n, '\0');
    ScriptStream file(io_, kFile);
    std::size_t total = 0;
    for (long got; total < n && (got = file.read(head.data() + total, n - total)) > 0;)
      total += static_cast<std::size_t>(got);
    head.resize(total);
    return head;
  }
  std::unique_ptr<ByteSource> readFile() override { return std::make_unique<ScriptStream>(io_, kFile); }
  FileConversion convertFile(bool library, FileDiagnostics& diagnostics) override {
    railfix_js_restart(io_);
    ScriptStream source(io_, kFile);
    ScriptStream original(io_, kFile);
    ScriptWriter kept(io_);
    StreamComparison comparison(original, StreamComparison::AtDifference::GoOn, &kept);
    FileConversion run;
    run.stream = convertCatching(source, comparison, library, diagnostics);
    run.same = comparison.same();
    return run;
  }
  bool conversionsEqual() override {
    const double size = railfix_js_size(io_, kFile);
    if (size > kComparedAtMost) return false;
    try {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      ScriptStream file(io_, kFile);
      for (std::size_t at = 0; at < bytes.size();) {
        const long got = file.read(bytes.data() + at, bytes.size() - at);
        if (got <= 0) return false;
        at += static_cast<std::size_t>(got);
      }
      return conversionsEqualOfBytes(bytes);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::optional<StreamResult> convertBackup(bool library, ByteWriter& out,
                                            FileDiagnostics& diagnostics) override {
    if (railfix_js_size(io_, kBackup) < 0) return std::nullopt;
    ScriptStream backup(io_, kBackup);
    return convertCatching(backup, out, library, diagnostics);
  }
  std::string errorText(int error) override { return std::generic_category().message(error); }

 private:
  int io_;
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

void appendField(std::string& json, std::string_view name, bool value) {
  json += ",\"" + std::string(name) + "\":" + (value ? "true" : "false");
}

// Each diagnostic with its line, as the report line below the file's gives it.
void appendDiagnostics(std::string& json, std::string_view name, const std::vector<DiagnosticLine>& lines) {
  json += ",\"diagnostics\":[";
  const std::vector<DiagnosticLine> folded = foldedDiagnostics(lines);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"line\":" + std::to_string(folded[i].line) + ",\"text\":";
    std::string text = diagnosticText(name, folded[i]);
    text.pop_back();  // its line feed
    appendJsonString(json, text);
    json += '}';
  }
  json += ']';
}

// The name of a file's backup, as the batch modes name it by default.
std::string backupNameOf(std::string_view name) {
  return std::string(name) + std::string(kDefaultBackupSuffix);
}

// The text until the first line feed.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// The last JSON or text handed to the script, valid until the next call.
std::string& lastAnswer() {
  static std::string answer;
  return answer;
}

}  // namespace

struct Session {
  Session(bool library, int io) : library(library), io(io) {}
  bool library;
  int io;
  StreamResult result;
  bool outOfMemory = false;
  std::string report;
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
    session->result = convertInOnePass(source, writer, session->library, nullptr);
  } catch (const std::bad_alloc&) {
    session->outOfMemory = true;
    return web::kFailure;
  }
  const StreamResult& result = session->result;
  return result.readError != 0 || result.writeError != 0 || result.outcome.unterminated ? web::kFailure
                                                                                        : web::kSuccess;
}

// What the quiet filter said, as JSON: status and messages (the exit status
// and standard error of `railfix [-l] -q`), and failure, why the input
// could not be converted (empty when it was).
EMSCRIPTEN_KEEPALIVE const char* railfix_report(Session* session) {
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
  std::string& json = session->report;
  json = "{\"status\":";
  json += failure.empty() ? "0" : "1";
  json += ",\"messages\":";
  web::appendJsonString(json, failure.empty() ? std::string() : "railfix: " + failure + "\n");
  json += ",\"failure\":";
  web::appendJsonString(json, failure);
  json += "}";
  return json.c_str();
}

// The verdict on the file behind io named name (its backup, when the script
// has one, beside it), as `railfix --check` (inPlace 0) or `railfix
// --in-place` (1) gives it: kind -1 decided, 0 a circuit, 1 a library,
// chosen on the page as -l or --circuit would; force as --force; walked: the
// file was found in a folder, not chosen. As JSON:
//   line          the report line
//   diagnostics   [{line, text}], the FILE:LINE: lines below it
//   library       the kind it is converted as
//   failed        it could not be read or converted
//   offers        the last conversion is one to take (a download)
//   writes        in place: the conversion goes under the file's name, its
//                 old bytes under its backup's
//   leftOut       walked, and no netlist: left out of the folder
//   failureLine   failed at a statement: the file's line it begins on (0: none)
//   attention     what a person must do about it: "failed", "refused",
//                 "mend", "note", or "" (verdict/file_attention.h)
//   waitsForKind  it converts only once its kind is chosen
EMSCRIPTEN_KEEPALIVE const char* railfix_verdict(int io, const char* name, int kind, int force, int inPlace,
                                                 int walked) {
  using namespace railfix;
  VerdictRequest request;
  request.name = name;
  request.mode = inPlace != 0 ? VerdictMode::InPlace : VerdictMode::Check;
  if (kind >= 0) {
    request.forcedKind = kind == 1 ? NetlistKind::Library : NetlistKind::Circuit;
    request.forcedBy = "chosen on the page";
  }
  request.force = force != 0;
  request.backupName = web::backupNameOf(request.name);
  request.backup = railfix_js_size(io, web::kBackup) >= 0 ? BackupName::Taken : BackupName::Free;
  web::ScriptInput input(io);
  const FileResult result = decideVerdict(input, request);
  const bool leftOut = walked != 0 && result.outcome == FileOutcome::NotANetlist;
  const std::string report =
      leftOut ? leftOutLine(request.name, result) : reportFile(request.name, result, request.mode, false);
  std::string& json = web::lastAnswer();
  json = "{\"line\":";
  web::appendJsonString(json, web::firstLine(report));
  web::appendDiagnostics(json, request.name, result.diagnostics);
  web::appendField(json, "library", result.kind && result.kind->kind == NetlistKind::Library);
  web::appendField(json, "failed", result.outcome == FileOutcome::Failed);
  web::appendField(json, "offers", offersConversion(result));
  web::appendField(json, "writes", result.outcome == FileOutcome::Converted);
  web::appendField(json, "leftOut", leftOut);
  json += ",\"failureLine\":" + std::to_string(result.failureLine);
  const FileAttention attention = attentionOf(result);
  json += ",\"attention\":";
  web::appendJsonString(json, attentionName(attention));
  web::appendField(json, "waitsForKind", waitsForKind(result));
  json += "}";
  return json.c_str();
}

// The report line of a file whose conversion could not be written: reason
// is the browser's.
EMSCRIPTEN_KEEPALIVE const char* railfix_failure_line(const char* name, const char* reason) {
  using namespace railfix;
  FileResult result;
  result.outcome = FileOutcome::Failed;
  result.detail = std::string(reason) + "; the file is unchanged";
  web::lastAnswer() = std::string(web::firstLine(reportFile(name, result, VerdictMode::InPlace, false)));
  return web::lastAnswer().c_str();
}

// Whether a walk of a folder takes path (below the folder, with "/"), a
// file or (directory 1) a folder to enter, as the batch modes' walk does.
EMSCRIPTEN_KEEPALIVE int railfix_walk_takes(const char* path, int directory) {
  const railfix::FileSelection selection({}, {}, std::string(railfix::kDefaultBackupSuffix));
  return (directory != 0 ? selection.entersDirectory(path) : selection.takesFile(path)) ? 1 : 0;
}

// The words of each attention a verdict gives, for a file's mark, as JSON:
// {"failed": "failed", "mend": "markers to mend", ...}.
EMSCRIPTEN_KEEPALIVE const char* railfix_attention_words() {
  using namespace railfix;
  std::string& json = web::lastAnswer();
  json = "{";
  for (const FileAttention attention :
       {FileAttention::Failed, FileAttention::Refused, FileAttention::Mend, FileAttention::Note}) {
    if (json.size() > 1) json += ',';
    web::appendJsonString(json, attentionName(attention));
    json += ':';
    web::appendJsonString(json, attentionWords(attention));
  }
  json += "}";
  return json.c_str();
}

// The one question before the folder named name is converted in place.
EMSCRIPTEN_KEEPALIVE const char* railfix_folder_question(const char* name) {
  railfix::web::lastAnswer() = railfix::folderQuestion(name, railfix::kDefaultBackupSuffix);
  return railfix::web::lastAnswer().c_str();
}

// The name of the backup of the file named name.
EMSCRIPTEN_KEEPALIVE const char* railfix_backup_name(const char* name) {
  railfix::web::lastAnswer() = railfix::web::backupNameOf(name);
  return railfix::web::lastAnswer().c_str();
}

EMSCRIPTEN_KEEPALIVE char* railfix_alloc(int n) {
  return new (std::nothrow) char[static_cast<std::size_t>(n)];
}
EMSCRIPTEN_KEEPALIVE void railfix_free(char* bytes) { delete[] bytes; }

}  // extern "C"
