#include "modes/batch/output_dir.h"

#include <optional>
#include <utility>
#include <vector>

#include <cerrno>
#include <system_error>

#include "files/comparing_writer.h"
#include "files/file_streams.h"
#include "files/in_place_conversion.h"
#include "files/platform.h"
#include "modes/batch/batch_file_job.h"
#include "modes/batch/batch_input.h"
#include "modes/quoted.h"
#include "verdict/verdict.h"

namespace railfix {

namespace {

FileResult failedWriting(FileResult result, const std::string& reason) {
  result.outcome = FileOutcome::Failed;
  result.detail = reason;
  return result;
}

// Makes every directory above target that is missing, split as the system
// splits names (on Windows at either slash).
Result<> makeParents(FileSystem& fs, const std::string& target) {
  std::vector<std::string> parents;  // the nearest first
  for (std::string directory = directoryPrefix(target); !directory.empty();) {
    // Without the separators at its end: the directory's own name.
    std::string name = directory;
    while (!name.empty() && directoryPrefix(name).size() == name.size()) name.pop_back();
    if (name.empty() || directoryPrefix(name) == name) break;
    if (name.size() == 2 && name[1] == ':') break;  // a drive
    parents.push_back(name);
    directory = directoryPrefix(name);
  }
  for (auto parent = parents.rbegin(); parent != parents.rend(); ++parent) {
    if (const Result<> made = fs.createDirectory(*parent); !made && made.error() != std::errc::file_exists)
      return made;
  }
  return {};
}

// The bytes of name as they are, into a writer.
std::string copy(FileSystem& fs, const std::string& name, ByteWriter& into) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return "cannot read it: " + file.error().message();
  std::string failure;
  std::string block(1 << 16, '\0');
  for (;;) {
    const Result<std::size_t> got = fs.read(*file, block.data(), block.size());
    if (!got) {
      failure = "cannot read it: " + got.error().message();
      break;
    }
    if (*got == 0) break;
    if (!into.write(block.data(), *got)) {
      failure = "cannot write the copy: " + std::error_code(errno, std::generic_category()).message();
      break;
    }
  }
  (void)fs.close(*file);
  return failure;
}

// The temporary file beside the target, made at the first byte written
// (with the directories above it), and made afresh for each conversion. One
// that cannot be made takes the bytes into nothing, and says why.
class OutputTemporary final : public ByteWriter {
 public:
  OutputTemporary(FileSystem& fs, std::string target, InterruptCleanup* cleanup)
      : fs_(fs), target_(std::move(target)), cleanup_(cleanup) {}
  ~OutputTemporary() override { drop(); }
  OutputTemporary(const OutputTemporary&) = delete;
  OutputTemporary& operator=(const OutputTemporary&) = delete;

  bool write(const char* data, std::size_t n) override {
    if (!file_ && failure_.empty()) make();
    if (!file_) return true;
    if (const Result<> written = fs_.write(file_->handle, data, n); !written) {
      errno = errnoOf(written.error());
      return false;
    }
    return true;
  }
  // Makes it now, should nothing have been written (an empty output).
  void make();
  // Closes and removes the one made.
  void drop();
  // Gives it the name of the target: empty, or why not.
  std::string place(const std::string& name, bool replace);
  const std::string& failure() const { return failure_; }

 private:
  FileSystem& fs_;
  std::string target_;
  InterruptCleanup* cleanup_;
  std::optional<CreatedFile> file_;
  int slot_ = -1;
  std::string failure_;
};

void OutputTemporary::make() {
  if (file_ || !failure_.empty()) return;
  if (const Result<> made = makeParents(fs_, target_); !made) {
    failure_ = "cannot make the directories of " + singleQuoted(target_) + ": " + made.error().message();
    return;
  }
  const InterruptCleanup::Making making(cleanup_);
  const Result<CreatedFile> created = fs_.createTemporary(temporaryTemplateFor(target_));
  if (!created) {
    failure_ =
        "cannot create a file in " + singleQuoted(directoryOf(target_)) + ": " + created.error().message();
    return;
  }
  file_ = *created;
  if (cleanup_ != nullptr) slot_ = cleanup_->add(file_->name);
}

void OutputTemporary::drop() {
  if (!file_) return;
  (void)fs_.close(file_->handle);
  (void)fs_.remove(file_->name);
  if (cleanup_ != nullptr) cleanup_->drop(slot_);
  file_.reset();
}

std::string OutputTemporary::place(const std::string& name, bool replace) {
  make();
  if (!failure_.empty()) return failure_;
  const Result<FileStatus> original = fs_.status(name);
  if (original) (void)fs_.changePermissions(file_->handle, original->permissions & 0777);
  std::string failure;
  if (const Result<> closed = fs_.close(file_->handle); !closed)
    failure = "cannot write " + singleQuoted(file_->name) + ": " + closed.error().message();
  // The output name may have become an input's since the run looked at it.
  if (const Result<FileStatus> there = fs_.status(target_);
      failure.empty() && there && original && there->identity == original->identity)
    failure = "its output " + singleQuoted(target_) + " is the file itself, which is never written over";
  if (failure.empty()) {
    const Result<> renamed =
        replace ? fs_.rename(file_->name, target_) : fs_.renameNoReplace(file_->name, target_);
    if (!renamed) failure = "cannot rename it to " + singleQuoted(target_) + ": " + renamed.error().message();
  }
  if (!failure.empty()) (void)fs_.remove(file_->name);
  if (cleanup_ != nullptr) cleanup_->drop(slot_);
  file_.reset();
  return failure;
}

// The file as the verdict reads it, each conversion written into the
// temporary file in place of the one before: the conversion the verdict
// ends with is the one placed.
class OutputDirInput final : public FileInput {
 public:
  OutputDirInput(FileSystem& fs, const std::string& name, FileHandle file, std::uint64_t size,
                 const BatchOptions& options, WorkerPool* pool, OutputTemporary& output)
      : FileInput(fs, name, file, size, options, pool), output_(output) {}

  FileConversion convertFile(bool library, FileDiagnostics& diagnostics) override {
    output_.drop();
    ComparingWriter comparing(fs_, file_, size_, &output_);
    FileConversion run;
    run.stream = convertInto(library, comparing, diagnostics);
    if (!comparing.finish() && run.stream.writeError == 0) run.stream.writeError = errno;
    run.same = comparing.same();
    return run;
  }

 private:
  OutputTemporary& output_;
};

// Whether the verdict puts something under the output directory.
bool writesOut(FileOutcome outcome) {
  return outcome == FileOutcome::Converted || outcome == FileOutcome::Unchanged ||
         outcome == FileOutcome::SkippedConverted;
}

}  // namespace

FileResult writeIntoOutputDir(FileSystem& fs, const std::string& name, const std::string& target,
                              const BatchOptions& options, InterruptCleanup* cleanup, WorkerPool* pool) {
  const bool taken = static_cast<bool>(fs.linkStatus(target));
  if (taken && !options.force) {
    FileResult result = checkFile(fs, name, options, pool);
    if (!writesOut(result.outcome)) return result;
    result.outcome = FileOutcome::OutputRefused;
    result.detail = "its output " + singleQuoted(target) + " exists; --force replaces it";
    return result;
  }
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return failedWriting(FileResult{}, "cannot read it: " + file.error().message());
  const Result<FileStatus> status = fs.statusOf(*file);
  if (!status) {
    (void)fs.close(*file);
    return failedWriting(FileResult{}, "cannot read it: " + status.error().message());
  }
  OutputTemporary output(fs, target, cleanup);
  OutputDirInput input(fs, name, *file, status->size, options, pool, output);
  FileResult result = decideVerdict(input, verdictRequest(fs, name, options, status->links));
  (void)fs.close(*file);
  if (!writesOut(result.outcome)) return result;
  // A file converted already is written as it is, not converted again.
  if (result.outcome == FileOutcome::SkippedConverted) {
    output.drop();
    if (const std::string failure = copy(fs, name, output); !failure.empty())
      return failedWriting(std::move(result), failure);
  }
  if (const std::string failure = output.place(name, options.force); !failure.empty())
    return failedWriting(std::move(result), failure);
  result.copiedOut = result.outcome != FileOutcome::Converted;
  result.outcome = FileOutcome::WrittenOut;
  result.detail = target;
  return result;
}

bool outputDirIsInside(FileSystem& fs, const std::string& outputDir, const std::string& directory) {
  const Result<std::string> tree = fs.resolve(directory);
  if (!tree) return false;
  // The output directory need not exist yet: its nearest existing parent
  // and the names below it.
  std::string existing = outputDir;
  std::string below;
  while (!fs.resolve(existing)) {
    const std::string parent = directoryOf(existing);
    below = lastComponent(existing) + (below.empty() ? "" : "/" + below);
    if (parent == existing) return false;
    existing = parent;
  }
  const std::string resolved = *fs.resolve(existing) + (below.empty() ? "" : "/" + below);
  return resolved == *tree || resolved.starts_with(tree->ends_with('/') ? *tree : *tree + "/");
}

}  // namespace railfix
