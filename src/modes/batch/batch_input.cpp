#include "modes/batch/batch_input.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/conversion_comparison.h"
#include "files/comparing_writer.h"
#include "files/file_streams.h"
#include "files/platform.h"
#include "modes/batch/batch_file_job.h"

namespace railfix {

namespace {

// A file open for reading from its start, closed with the source.
class OpenedSource final : public ByteSource {
 public:
  OpenedSource(FileSystem& fs, FileHandle file) : fs_(fs), file_(file), source_(fs, file) {}
  ~OpenedSource() override { (void)fs_.close(file_); }
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;
  long read(char* data, std::size_t n) override { return source_.read(data, n); }

 private:
  FileSystem& fs_;
  FileHandle file_;
  FileSource source_;
};

// A file read whole already (the head the verdict looked at), as its
// source: of its known size, like the file's own.
class KeptSource final : public ByteSource {
 public:
  explicit KeptSource(std::string_view bytes) : bytes_(bytes) {}
  long read(char* data, std::size_t n) override {
    const std::size_t taken = n < bytes_.size() ? n : bytes_.size();
    if (taken > 0) std::memcpy(data, bytes_.data(), taken);
    bytes_.remove_prefix(taken);
    return static_cast<long>(taken);
  }
  long long remaining() const override { return static_cast<long long>(bytes_.size()); }

 private:
  std::string_view bytes_;
};

std::unique_ptr<ByteSource> opened(FileSystem& fs, const std::string& name) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return nullptr;
  return std::make_unique<OpenedSource>(fs, *file);
}

// The temporary file of a conversion in place, made at its first write:
// the first byte in which the conversion differs from the file. While
// mayDecline, a file whose every statement heard so far that gets power
// nodes carries them already looks converted, and gets no file: the
// conversion goes on into nothing (declined). So does one whose temporary
// file cannot be made (notCreated).
class TemporaryOnDemand final : public ByteWriter {
 public:
  TemporaryOnDemand(FileSystem& fs, InPlaceConversion& conversion, const FileDiagnostics& heard,
                    bool mayDecline, std::optional<InPlaceFailure>& notCreated)
      : fs_(fs), conversion_(conversion), heard_(heard), mayDecline_(mayDecline), notCreated_(notCreated) {}
  bool declined = false;

  bool write(const char* data, std::size_t n) override {
    if (declined || notCreated_) return true;
    if (!writer_) {
      const ConversionTally& tally = heard_.tally();
      if (mayDecline_ && tally.converted > 0 && tally.converted == tally.powered) {
        declined = true;
        return true;
      }
      if (const InPlaceResult made = conversion_.createTemporary(); !made) {
        notCreated_ = made.error();
        return true;
      }
      writer_.emplace(fs_, conversion_.output());
    }
    return writer_->write(data, n);
  }
  bool made() const { return writer_.has_value(); }

 private:
  FileSystem& fs_;
  InPlaceConversion& conversion_;
  const FileDiagnostics& heard_;
  bool mayDecline_;
  std::optional<InPlaceFailure>& notCreated_;
  std::optional<FileWriter> writer_;
};

}  // namespace

FileInput::FileInput(FileSystem& fs, std::string name, FileHandle file, std::uint64_t size,
                     const BatchOptions& options, WorkerPool* pool)
    : fs_(fs), name_(std::move(name)), file_(file), size_(size), options_(options), pool_(pool) {}

std::string FileInput::head(std::size_t n) {
  std::string head(n, '\0');
  std::size_t total = 0;
  bool whole = false;
  while (total < head.size()) {
    const Result<std::size_t> got = fs_.readAt(file_, head.data() + total, head.size() - total, total);
    if (!got) break;
    if (*got == 0) {
      whole = true;
      break;
    }
    total += *got;
  }
  head.resize(total);
  // A file that ended within its head is kept: its conversions read it
  // from here and not from the file again (most netlists are smaller).
  if (whole) kept_ = head;
  return head;
}

// A kept file is read again from memory, and so is the very file its
// handle converted, not whatever its name holds by now.
std::unique_ptr<ByteSource> FileInput::readFile() {
  if (kept_) return std::make_unique<KeptSource>(*kept_);
  return opened(fs_, name_);
}

StreamResult FileInput::convertInto(bool library, ByteWriter& compared, FileDiagnostics& diagnostics) {
  ConversionSettings settings = conversionSettings(options_);
  settings.libraryMode = library;
  if (kept_) {
    KeptSource source(*kept_);
    return convertBytes(source, compared, settings, &diagnostics, pool_);
  }
  if (const Result<> rewound = fs_.setPosition(file_, 0); !rewound) {
    StreamResult failed;
    failed.readError = errnoOf(rewound.error());
    return failed;
  }
  FileSource source(fs_, file_);
  return convertBytes(source, compared, settings, &diagnostics, pool_);
}

FileConversion FileInput::convertFile(bool library, FileDiagnostics& diagnostics) {
  ComparingWriter comparing(fs_, file_, size_, nullptr);
  FileConversion run;
  run.stream = convertInto(library, comparing, diagnostics);
  if (!comparing.finish() && run.stream.writeError == 0) run.stream.writeError = errno;
  run.same = comparing.same();
  return run;
}

bool FileInput::conversionsEqual() {
  const std::unique_ptr<ByteSource> circuit = readFile();
  const std::unique_ptr<ByteSource> library = readFile();
  return circuit && library && railfix::conversionsEqual(*circuit, *library);
}

std::optional<StreamResult> FileInput::convertBackup(bool library, ByteWriter& out,
                                                     FileDiagnostics& diagnostics) {
  const std::string backupName = backupNameFor(name_, options_);
  const Result<FileStatus> status = fs_.status(backupName);
  if (!status || status->kind != FileKind::Regular) return std::nullopt;
  const std::unique_ptr<ByteSource> backup = opened(fs_, backupName);
  if (!backup) return std::nullopt;
  ConversionSettings settings = conversionSettings(options_);
  settings.libraryMode = library;
  return convertBytes(*backup, out, settings, &diagnostics, pool_);
}

std::string FileInput::errorText(int error) { return errnoText(error); }

InPlaceInput::InPlaceInput(FileSystem& fs, std::unique_ptr<InPlaceConversion> conversion,
                           InterruptCleanup* cleanup, const BatchOptions& options, WorkerPool* pool)
    : FileInput(fs, conversion->fileName(), conversion->input(), conversion->original().size, options, pool),
      conversion_(std::move(conversion)),
      cleanup_(cleanup) {}

bool InPlaceInput::startAgain() {
  const std::string name = conversion_->fileName();
  const std::string backupName = conversion_->backupName();
  conversion_->discard();
  conversion_ = std::make_unique<InPlaceConversion>(fs_, name, backupName, BackupMode::Create, cleanup_);
  if (const InPlaceResult opened = conversion_->openFile(); !opened) {
    notCreated_ = opened.error();
    return false;
  }
  file_ = conversion_->input();
  size_ = conversion_->original().size;
  // The file opened again is read again: what was kept is of the last one.
  kept_.reset();
  return true;
}

FileConversion InPlaceInput::convertFile(bool library, FileDiagnostics& diagnostics) {
  if (holds_ && !startAgain()) return FileInput::convertFile(library, diagnostics);
  holds_ = false;
  TemporaryOnDemand temporary(fs_, *conversion_, diagnostics, mayDecline_, notCreated_);
  // The output goes on to the temporary file only where it differs from
  // the file.
  ComparingWriter comparing(fs_, file_, size_, &temporary, ComparingWriter::Forward::FromTheFirstDifference);
  FileConversion run;
  run.stream = convertInto(library, comparing, diagnostics);
  if (!comparing.finish() && run.stream.writeError == 0) run.stream.writeError = errno;
  run.same = comparing.same();
  holds_ = temporary.made();
  lastLibrary_ = holds_ && !temporary.declined ? std::optional<bool>(library) : std::nullopt;
  return run;
}

std::optional<FileConversion> InPlaceInput::keep(bool library) {
  if (holds_ && lastLibrary_ == library) return std::nullopt;
  mayDecline_ = false;
  FileDiagnostics unheard(0);
  // As the verdict converted it: --force keeps what carries its power nodes.
  if (options_.force) unheard.keepConverted();
  return convertFile(library, unheard);
}

}  // namespace railfix
