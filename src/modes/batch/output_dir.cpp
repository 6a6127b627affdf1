#include "modes/batch/output_dir.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/conversion_engine.h"
#include "files/file_streams.h"
#include "files/in_place_conversion.h"
#include "files/platform.h"
#include "modes/batch/batch_file_job.h"
#include "modes/quoted.h"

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

// The bytes of name, converted as kind or as they are, into an open file.
std::string fill(FileSystem& fs, const std::string& name, FileHandle into, std::optional<NetlistKind> kind,
                 const BatchOptions& options) {
  const Result<FileHandle> file = fs.openForReading(name);
  if (!file) return "cannot read it: " + file.error().message();
  FileSource source(fs, *file);
  FileWriter writer(fs, into);
  std::string failure;
  if (kind) {
    ConversionSettings settings = conversionSettings(options);
    settings.libraryMode = *kind == NetlistKind::Library;
    settings.jobs = 1;
    const StreamResult stream = convertBytes(source, writer, settings, nullptr);
    if (stream.readError != 0) failure = "cannot read it: " + errnoText(stream.readError);
    if (stream.writeError != 0) failure = "cannot write the conversion: " + errnoText(stream.writeError);
  } else {
    std::string block(1 << 16, '\0');
    for (;;) {
      const Result<std::size_t> got = fs.read(*file, block.data(), block.size());
      if (!got) {
        failure = "cannot read it: " + got.error().message();
        break;
      }
      if (*got == 0) break;
      if (const Result<> written = fs.write(into, block.data(), *got); !written) {
        failure = "cannot write the copy: " + written.error().message();
        break;
      }
    }
  }
  (void)fs.close(*file);
  return failure;
}

}  // namespace

FileResult writeIntoOutputDir(FileSystem& fs, const std::string& name, const std::string& target,
                              const BatchOptions& options, InterruptCleanup* cleanup, WorkerPool* pool) {
  FileResult result = checkFile(fs, name, options, pool);
  // An existing backup keeps no file from its output; the class says what
  // goes there.
  std::optional<NetlistKind> convertAs;
  switch (result.outcome) {
    case FileOutcome::Converted:
      convertAs = result.kind ? result.kind->kind : NetlistKind::Circuit;
      break;
    case FileOutcome::SkippedBackup:
      if (result.fileClass != FileClass::Converted && result.fileClass != FileClass::Unchanged)
        convertAs = result.kind ? result.kind->kind : NetlistKind::Circuit;
      break;
    case FileOutcome::SkippedConverted:
    case FileOutcome::Unchanged:
      break;
    default:
      return result;
  }
  if (fs.linkStatus(target) && !options.force) {
    result.outcome = FileOutcome::OutputRefused;
    result.detail = "its output " + singleQuoted(target) + " exists; --force replaces it";
    return result;
  }
  if (const Result<> made = makeParents(fs, target); !made)
    return failedWriting(std::move(result), "cannot make the directories of " + singleQuoted(target) + ": " +
                                                made.error().message());
  const Result<FileStatus> original = fs.status(name);
  std::optional<CreatedFile> temporary;
  int slot = -1;
  {
    const InterruptCleanup::Making making(cleanup);
    const Result<CreatedFile> created = fs.createTemporary(temporaryTemplateFor(target));
    if (!created) {
      return failedWriting(std::move(result), "cannot create a file in " + singleQuoted(directoryOf(target)) +
                                                  ": " + created.error().message());
    }
    temporary = *created;
    if (cleanup != nullptr) slot = cleanup->add(temporary->name);
  }
  std::string failure = fill(fs, name, temporary->handle, convertAs, options);
  if (original) (void)fs.changePermissions(temporary->handle, original->permissions & 0777);
  if (const Result<> closed = fs.close(temporary->handle); !closed && failure.empty())
    failure = "cannot write " + singleQuoted(temporary->name) + ": " + closed.error().message();
  // The output name may have become an input's since the run looked at it.
  if (const Result<FileStatus> there = fs.status(target);
      failure.empty() && there && original && there->identity == original->identity)
    failure = "its output " + singleQuoted(target) + " is the file itself, which is never written over";
  if (failure.empty()) {
    const Result<> renamed =
        options.force ? fs.rename(temporary->name, target) : fs.renameNoReplace(temporary->name, target);
    if (!renamed) failure = "cannot rename it to " + singleQuoted(target) + ": " + renamed.error().message();
  }
  if (!failure.empty()) (void)fs.remove(temporary->name);
  if (cleanup != nullptr) cleanup->drop(slot);
  if (!failure.empty()) return failedWriting(std::move(result), failure);
  result.outcome = FileOutcome::WrittenOut;
  result.copiedOut = !convertAs;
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
