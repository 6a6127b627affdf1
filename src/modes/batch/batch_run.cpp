#include "modes/batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine/worker_pool.h"
#include "files/anchored_file_system.h"
#include "files/directory_route.h"
#include "files/interrupt_cleanup.h"
#include "files/platform.h"
#include "modes/batch/batch_diff.h"
#include "modes/batch/batch_file_job.h"
#include "modes/batch/batch_report.h"
#include "modes/batch/batch_restore.h"
#include "modes/batch/output_dir.h"
#include "modes/batch/progress_line.h"
#include "modes/batch/tree_walk.h"
#include "modes/exit_status.h"
#include "modes/quoted.h"
#include "text/ascii.h"
#include "text/shown_name.h"
#include "verdict/verdict_words.h"

namespace railfix {

namespace {

// Files per round: enough that a round's syncs are few, few enough that the
// conversions waiting for their swap (each with its temporary file open,
// and locked, and a few names) and the report held back stay small.
constexpr std::size_t kRoundSize = 1024;

// Files open at once for each file in work (it, its temporary file and its
// directory), and
// those kept free beside them: the standard streams, a sync's directory,
// the second reads of a kind decision, a few to spare.
constexpr std::uint64_t kFilesPerJob = 3;
constexpr std::uint64_t kFilesKeptFree = 10;

// One FILE argument, as it was found before any work.
struct FileArgument {
  std::string name;
  std::uint64_t volume = 0;  // the file system it is on
  std::uint64_t size = 0;
  std::size_t first = 0;  // the argument that names the same file first (itself, mostly)
  bool walked = false;    // found in a walk of a directory argument, not named
  std::string below;      // its path below the directory argument, or its own name
  // The way to its directory, for a file of a walk (and for --restore, a
  // file named): all work on it goes through its directory's handle.
  std::shared_ptr<const DirectoryRoute> route;
  // Settled before any work: a name that reaches no regular file, or a
  // second name of a file named earlier.
  std::optional<FileResult> settled;
};

FileResult failedBefore(std::string reason) {
  FileResult result;
  result.outcome = FileOutcome::Failed;
  result.detail = std::move(reason);
  return result;
}

// Where --output-dir writes the file of this path below its argument.
std::string outputNameOf(const BatchOptions& options, const std::string& below) {
  return (options.outputDir.ends_with('/') ? options.outputDir : options.outputDir + "/") + below;
}

// An output name as the file system tells names apart: without regard to
// case where it does so.
std::string outputKey(const std::string& below) {
  if (!namesIgnoreCase()) return below;
  std::string key = slashedName(below);
  for (char& c : key) c = lowerAscii(c);
  return key;
}

// Looks at a name's status and settles the argument when it needs no work.
// Two names of one file (the same name twice, ./a.cir, a hard or symbolic
// link) are told apart by their identity, and only the first is worked on.
// index: the argument's place; names: of the arguments before it.
void settle(FileArgument& argument, const Result<FileStatus>& info, std::map<FileIdentity, std::size_t>& seen,
            const std::vector<std::string>& names, std::size_t index) {
  if (!info) {
    argument.settled = failedBefore("cannot find it: " + info.error().message());
  } else if (info->kind != FileKind::Regular) {
    argument.settled = failedBefore("it is not a regular file");
  } else {
    argument.volume = info->identity.volume;
    argument.size = info->size;
    const auto [at, inserted] = seen.emplace(info->identity, index);
    argument.first = at->second;
    if (!inserted) {
      FileResult same;
      same.outcome = FileOutcome::SameFile;
      same.detail = names[at->second];
      argument.settled = std::move(same);
    }
  }
}

// The route to the directory of a file named: its backup and it are put
// back through one handle of that directory.
std::shared_ptr<const DirectoryRoute> routeOfDirectory(FileSystem& fs, const std::string& name) {
  const Result<FileStatus> directory = fs.status(directoryOf(name));
  if (!directory) return nullptr;
  auto route = std::make_shared<DirectoryRoute>();
  route->root = directoryOf(name);
  route->rootIdentity = directory->identity;
  route->identity = directory->identity;
  return route;
}

// Looks at every name once, in order, and settles those that need no work.
// A directory stands for the files its walk takes, in its place.
// removed: the temporary files of interrupted runs that the walks of a run
// that changes files removed.
std::vector<FileArgument> lookAtArguments(FileSystem& fs, const BatchOptions& options,
                                          std::vector<std::string>& removed) {
  const bool changesFiles =
      (options.mode == BatchMode::InPlace && options.outputDir.empty()) || options.mode == BatchMode::Restore;
  const FileSelection selection(options.includes, options.excludes, options.suffix);
  std::vector<FileArgument> arguments;
  arguments.reserve(options.files.size());
  std::vector<std::string> names;  // of each argument so far
  std::map<FileIdentity, std::size_t> seen;
  const auto add = [&](FileArgument argument) {
    names.push_back(argument.name);
    arguments.push_back(std::move(argument));
  };
  for (const std::string& named : options.files) {
    const Result<FileStatus> info = fs.status(named);
    if (!info || info->kind != FileKind::Directory) {
      FileArgument argument;
      argument.name = named;
      argument.below = lastComponent(named);
      settle(argument, info, seen, names, arguments.size());
      if (options.mode == BatchMode::Restore && !argument.settled)
        argument.route = routeOfDirectory(fs, named);
      add(std::move(argument));
      continue;
    }
    for (WalkedName& walked : walkDirectory(fs, named, selection, changesFiles ? &removed : nullptr)) {
      FileArgument argument;
      argument.name = std::move(walked.name);
      argument.below = std::move(walked.below);
      argument.walked = true;
      if (walked.kind == WalkedName::Kind::LinkedDirectory || walked.kind == WalkedName::Kind::LinkedFile) {
        FileResult link;
        link.outcome = FileOutcome::NotFollowed;
        if (walked.kind == WalkedName::Kind::LinkedFile) link.detail = "a symbolic link";
        argument.settled = std::move(link);
      } else if (walked.kind == WalkedName::Kind::Unreadable) {
        argument.settled = failedBefore(walked.reason);
      } else {
        argument.route = std::move(walked.route);
        settle(argument, Result<FileStatus>(walked.status), seen, names, arguments.size());
      }
      add(std::move(argument));
    }
  }
  // Into an output directory, two files may not go to one name, and no
  // output may be an input (by identity: whatever name it has).
  if (!options.outputDir.empty()) {
    std::map<std::string, std::size_t> outputs;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i].settled) continue;
      const std::string target = outputNameOf(options, arguments[i].below);
      if (const Result<FileStatus> there = fs.status(target); there && seen.contains(there->identity)) {
        FileResult refused;
        refused.outcome = FileOutcome::OutputRefused;
        const std::size_t input = seen.at(there->identity);
        refused.detail =
            "its output name " + singleQuoted(target) +
            (input == i ? " is the file itself" : " is the input " + singleQuoted(arguments[input].name)) +
            ", which is never written over, --force or not";
        arguments[i].settled = std::move(refused);
        continue;
      }
      const auto [at, inserted] = outputs.emplace(outputKey(arguments[i].below), i);
      if (inserted) continue;
      FileResult refused;
      refused.outcome = FileOutcome::OutputRefused;
      refused.detail = "its output name " + singleQuoted(outputNameOf(options, arguments[i].below)) +
                       " is that of " + singleQuoted(arguments[at->second].name) + " too";
      arguments[i].settled = std::move(refused);
    }
  }
  return arguments;
}

// The file systems of a round's files: the run's own, or, for a file with a
// route, one that reaches the names of its directory through the
// directory's handle (anchored_file_system.h).
class RoundFileSystems {
 public:
  RoundFileSystems(FileSystem& fs, const std::vector<FileArgument>& arguments,
                   const std::vector<std::size_t>& work)
      : fs_(fs), anchored_(work.size()) {
    for (std::size_t k = 0; k < work.size(); ++k) {
      const FileArgument& argument = arguments[work[k]];
      if (argument.route)
        anchored_[k] =
            std::make_unique<AnchoredFileSystem>(fs, directoryPrefix(argument.name), *argument.route);
    }
  }
  // Of the round's k-th file in work.
  FileSystem& of(std::size_t k) { return anchored_[k] ? *anchored_[k] : fs_; }
  // The handles held go: the conversions that wait for their swap keep none.
  void release() {
    for (const auto& anchored : anchored_) {
      if (anchored) anchored->release();
    }
  }

 private:
  FileSystem& fs_;
  std::vector<std::unique_ptr<AnchoredFileSystem>> anchored_;
};

// Where the report goes; remembers the first failed write.
class ReportStream {
 public:
  ReportStream(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  void write(const std::string& text) {
    if (error_) return;
    if (const Result<> written = fs_.write(file_, text.data(), text.size()); !written)
      error_ = written.error();
  }
  // Empty while every write got through.
  const std::error_code& error() const { return error_; }
  FileHandle file() const { return file_; }

 private:
  FileSystem& fs_;
  FileHandle file_;
  std::error_code error_;
};

// A report stream as the writer a diff writes to, a block at a time: a
// diff comes in pieces of a line and less.
class ReportWriter final : public ByteWriter {
 public:
  explicit ReportWriter(ReportStream& stream) : stream_(stream) {}
  ~ReportWriter() override { flush(); }
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;
  bool write(const char* data, std::size_t n) override {
    block_.append(data, n);
    if (block_.size() >= kBlock) flush();
    return !stream_.error();
  }
  // Everything written so far, on its way; false once a write failed.
  bool flush() {
    if (!block_.empty()) stream_.write(block_);
    block_.clear();
    return !stream_.error();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  ReportStream& stream_;
  std::string block_;
};

// A sync that failed only because its directory was not there (removed
// meanwhile): another directory on the same file system may stand in.
bool directoryWasGone(const Result<>& sync) {
  return !sync &&
         (sync.error() == std::errc::no_such_file_or_directory || sync.error() == std::errc::not_a_directory);
}

// A sync opens its directory: with every descriptor taken (another
// program's, or the system's), it is tried again after a pause or two,
// rather than give up every file of the round for it.
Result<> syncWithADescriptor(FileSystem& fs, const std::string& directory) {
  Result<> sync = fs.syncFileSystem(directory);
  for (const int pause : {10, 100, 1000}) {
    if (sync || (sync.error() != std::errc::too_many_files_open &&
                 sync.error() != std::errc::too_many_files_open_in_system))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    sync = fs.syncFileSystem(directory);
  }
  return sync;
}

// Syncs each file system that holds a pending conversion of the round; the
// conversions on one that fails are given up. volumes and names: of the
// file of each job.
void syncPending(RoundFileSystems& systems, std::vector<FileJob>& jobs,
                 const std::vector<std::uint64_t>& volumes, const std::vector<std::string>& names) {
  // Each file system once, by a directory, which stands whatever becomes of
  // a file's name. A failed sync itself (a write error is reported once) is
  // never taken back by the next.
  std::map<std::uint64_t, Result<>> synced;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending) continue;
    const auto at = synced.find(volumes[i]);
    if (at != synced.end() && !directoryWasGone(at->second)) continue;
    Result<> sync = syncWithADescriptor(systems.of(i), directoryOf(jobs[i].pending->realName()));
    if (at == synced.end()) {
      synced.emplace(volumes[i], std::move(sync));
    } else {
      at->second = std::move(sync);
    }
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending) continue;
    if (const Result<>& sync = synced.at(volumes[i]); !sync) {
      abandon(jobs[i],
              "cannot sync the file system of " + shownName(names[i]) + ": " + sync.error().message());
    }
  }
}

// Puts the round's finished conversions in place: every temporary file on
// disk before any name changes; every backup on disk before the file's name
// is given to its conversion; every rename on disk before the report says
// converted. A signal waits until the round is done (the pool's workers,
// idle now, never take one): cut between the backups and the renames, it
// would leave files unconverted beside backups that keep the next run from
// converting them. Returns a line for the report when the last sync fails.
std::string swapIn(RoundFileSystems& systems, std::vector<FileJob>& jobs,
                   const std::vector<FileArgument>& arguments, const std::vector<std::size_t>& work) {
  std::vector<std::uint64_t> volumes;
  std::vector<std::string> names;
  for (const std::size_t i : work) {
    volumes.push_back(arguments[i].volume);
    names.push_back(arguments[i].name);
  }
  const InterruptCleanup::Hold hold;
  // Where file systems cannot be synced at once, each file, backup and
  // rename was made durable by itself (batch_file_job.cpp).
  const bool syncAtOnce = syncsWholeFileSystems();
  if (syncAtOnce) syncPending(systems, jobs, volumes, names);
  for (FileJob& job : jobs) placeBackup(job);
  if (syncAtOnce) syncPending(systems, jobs, volumes, names);
  std::set<std::uint64_t> renamed;
  // One file of each file system renamed on, and the round's place of it.
  std::vector<std::pair<std::string, std::size_t>> syncNames;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (syncAtOnce && jobs[k].pending && renamed.insert(volumes[k]).second)
      syncNames.emplace_back(jobs[k].pending->realName(), k);
    replaceFile(jobs[k]);
  }
  std::string text;
  for (const auto& [name, k] : syncNames) {
    if (const Result<> synced = systems.of(k).syncFileSystem(directoryOf(name)); !synced) {
      text += "railfix: cannot sync the file system of " + shownName(name) + ": " + synced.error().message() +
              "; files converted there may not survive a power cut yet\n";
    }
  }
  // What the report will call converted is what stands under each name now.
  for (FileJob& job : jobs) confirmSwap(job);
  systems.release();
  return text;
}

// One file of a round, as a task of the run's pool.
class FileTask final : public PoolTask {
 public:
  explicit FileTask(std::function<void()> work) : work_(std::move(work)) {}
  void run() override { work_(); }

 private:
  std::function<void()> work_;
};

bool failsInPlace(FileOutcome outcome) {
  return outcome == FileOutcome::Failed || outcome == FileOutcome::Refused ||
         outcome == FileOutcome::KindRefused || outcome == FileOutcome::NotANetlist ||
         outcome == FileOutcome::SkippedBackup || outcome == FileOutcome::RestoreRefused ||
         outcome == FileOutcome::OutputRefused;
}

bool failsCheck(FileOutcome outcome) {
  return failsInPlace(outcome) || outcome == FileOutcome::Converted || outcome == FileOutcome::WouldFail;
}

// The run, round by round: the files of a round worked on, put in place
// together, and reported in the order of the arguments.
class BatchRun {
 public:
  BatchRun(const BatchOptions& options, FileSystem& fs, FileHandle reportTo);
  int run();

 private:
  // Converts or checks the files of the arguments in work; the jobs in the
  // same order.
  std::vector<FileJob> workOn(const std::vector<std::size_t>& work, std::size_t doneBefore,
                              RoundFileSystems& systems);
  void workOnFile(const FileArgument& argument, FileJob& job, FileSystem& fs);
  void workOnFile(const FileArgument& argument, FileJob& job, FileSystem& fs, const BatchOptions& options);
  // A second name of a file: what became of it with the first.
  void sayWhatTheFirstNameTells(const FileArgument& argument, FileResult& result);
  // Reports the round of the arguments from start to end; false when the
  // report can go nowhere, and the run would be for nobody.
  bool reportRound(std::size_t start, std::size_t end, const std::vector<FileJob>& jobs,
                   const std::string& syncFailure);
  // --diff: the diffs of the round's files that would be converted, in
  // the order of the arguments; false once standard output takes no more.
  bool diffRound(std::size_t start, std::size_t end, const std::vector<FileJob>& jobs,
                 RoundFileSystems& systems);
  // The closing line, and the exit status.
  int finish();

  FileSystem& fs_;
  const BatchOptions options_;
  const bool inPlace_;
  // The temporary files of interrupted runs the walks removed.
  std::vector<std::string> removedTemporaries_;
  // No more files in a round than the descriptors left beside the jobs
  // allow: each waits for its swap with its temporary file open.
  const std::size_t roundSize_;
  const std::vector<FileArgument> arguments_;
  const FileHandle reportTo_;
  // Only the check's report is the run's output: its failure fails the run.
  const bool reportIsOutput_;
  ReportStream report_;
  // --diff: standard output, where the diffs go.
  std::optional<ReportStream> diffs_;
  ProgressLine progress_;
  // Each conversion in work has at most two temporary names at once: its
  // temporary file, and the link that replaces an old backup.
  std::optional<InterruptCleanup> cleanup_;
  // The files of a round, and the pieces of a large one, share these.
  std::optional<WorkerPool> pool_;
  BatchTally tally_;
  bool failure_ = false;
  // --check, --diff: a file that could not be checked, a diff cut short.
  bool trouble_ = false;
  // Of each argument once reported: what was done with it.
  std::vector<FileOutcome> outcomes_;
};

// The jobs asked for, or one per CPU; no more than half the files that may
// be open at once allow, the other half for the round's files that wait
// for their swap.
BatchOptions withJobs(BatchOptions options) {
  if (options.jobs == 0) options.jobs = availableCpus();
  const std::uint64_t open = openFileLimit();
  const std::uint64_t fit =
      open > kFilesKeptFree + 2 * kFilesPerJob ? (open - kFilesKeptFree) / (2 * kFilesPerJob) : 1;
  if (fit < options.jobs) options.jobs = static_cast<unsigned>(fit);
  return options;
}

std::size_t roundSizeFor(const BatchOptions& options) {
  const std::uint64_t open = openFileLimit();
  const std::uint64_t inUse = kFilesKeptFree + kFilesPerJob * options.jobs;
  const std::uint64_t left = open > inUse ? open - inUse : 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(kRoundSize, left));
}

BatchRun::BatchRun(const BatchOptions& options, FileSystem& fs, FileHandle reportTo)
    : fs_(fs),
      options_(withJobs(options)),
      inPlace_(options_.mode == BatchMode::InPlace),
      roundSize_(roundSizeFor(options_)),
      arguments_(lookAtArguments(fs, options_, removedTemporaries_)),
      reportTo_(reportTo != FileHandle::None        ? reportTo
                : options_.mode != BatchMode::Check ? standardError()
                                                    : standardOutput()),
      reportIsOutput_(reportTo_ == standardOutput()),
      report_(fs, reportTo_),
      progress_(fs, standardError(), arguments_.size()) {
  if (inPlace_) cleanup_.emplace(2 * roundSize_);
  if (options_.mode == BatchMode::Diff) diffs_.emplace(fs, standardOutput());
  // The interrupt signals go to this thread, never to a worker: the
  // handler, and the hold of the signals while a round's files are
  // swapped, stay with the thread that knows about them. The workers start
  // with the signals held back, and keep them so.
  const InterruptCleanup::Hold hold;
  pool_.emplace(options_.jobs);
}

int BatchRun::run() {
  std::string removed;
  for (const std::string& name : removedTemporaries_)
    removed += "railfix: removed " + singleQuoted(name) + ", the temporary file of an interrupted run\n";
  report_.write(removed);
  for (std::size_t start = 0; start < arguments_.size(); start += roundSize_) {
    const std::size_t end = std::min(arguments_.size(), start + roundSize_);
    std::vector<std::size_t> work;  // the round's arguments that need a worker
    for (std::size_t i = start; i < end; ++i) {
      if (!arguments_[i].settled) work.push_back(i);
    }
    RoundFileSystems systems(fs_, arguments_, work);
    std::vector<FileJob> jobs = workOn(work, start + (end - start - work.size()), systems);
    systems.release();
    const std::string syncFailure = inPlace_ ? swapIn(systems, jobs, arguments_, work) : std::string();
    if (!reportRound(start, end, jobs, syncFailure)) break;
    if (diffs_ && !diffRound(start, end, jobs, systems)) break;
  }
  return finish();
}

void BatchRun::workOnFile(const FileArgument& argument, FileJob& job, FileSystem& fs) {
  workOnFile(argument, job, fs, options_);
  // The pieces of a large file take memory for each thread: without it,
  // the single pass converts the file, with the memory the quiet filter
  // needs for it.
  if (job.result.outOfMemory && options_.jobs > 1) {
    BatchOptions single = options_;
    single.jobs = 1;
    workOnFile(argument, job, fs, single);
  }
}

void BatchRun::workOnFile(const FileArgument& argument, FileJob& job, FileSystem& fs,
                          const BatchOptions& options) {
  // Memory that cannot be had fails this file alone; its conversion, and
  // with it the temporary file, goes as the exception unwinds.
  try {
    job = FileJob{};
    if (options.mode == BatchMode::Restore) {
      job.result = restoreFile(fs, argument.name, options, &*pool_);
    } else if (!options.outputDir.empty()) {
      job.result = writeIntoOutputDir(fs, argument.name, outputNameOf(options, argument.below), options,
                                      &*cleanup_, &*pool_);
    } else if (inPlace_) {
      job = convertInPlace(fs, argument.name, options, &*cleanup_, &*pool_);
    } else {
      job.result = checkFile(fs, argument.name, options, &*pool_);
    }
  } catch (const std::bad_alloc&) {
    job.pending.reset();
    job.result = FileResult{};
    job.result.outOfMemory = true;
    job.result.detail = inPlace_ ? "not enough memory to convert it; the file is unchanged"
                        : options.mode == BatchMode::Restore
                            ? "not enough memory to compare it with its backup; both are left as they are"
                            : "not enough memory to convert it";
  }
}

std::vector<FileJob> BatchRun::workOn(const std::vector<std::size_t>& work, std::size_t doneBefore,
                                      RoundFileSystems& systems) {
  std::vector<FileJob> jobs(work.size());
  progress_.show(doneBefore);
  // A file that the engine would cut into pieces is converted on this
  // thread, one after another, so that its pieces take the pool's threads
  // (a conversion that is a task of the pool keeps to its thread); the
  // others are tasks of the pool meanwhile.
  const ConversionSettings settings = conversionSettings(options_);
  std::deque<FileTask> tasks;
  std::vector<std::size_t> onThisThread;
  for (std::size_t k = 0; k < work.size(); ++k) {
    const FileArgument& argument = arguments_[work[k]];
    if (cutsIntoPieces(settings, argument.size)) {
      onThisThread.push_back(k);
      continue;
    }
    tasks.emplace_back(
        [this, &argument, &job = jobs[k], &fs = systems.of(k)] { workOnFile(argument, job, fs); });
    pool_->submit(tasks.back());
  }
  std::size_t done = 0;
  for (const std::size_t k : onThisThread) {
    workOnFile(arguments_[work[k]], jobs[k], systems.of(k));
    progress_.show(doneBefore + ++done);
  }
  for (FileTask& task : tasks) {
    pool_->wait(task);
    progress_.show(doneBefore + ++done);
  }
  // A file that found no descriptor free (another program's, or the
  // system's, were taken) tries again, alone, once the others are done.
  for (std::size_t k = 0; k < work.size(); ++k) {
    if (jobs[k].result.outOfDescriptors) workOnFile(arguments_[work[k]], jobs[k], systems.of(k));
  }
  return jobs;
}

void BatchRun::sayWhatTheFirstNameTells(const FileArgument& argument, FileResult& result) {
  const bool restore = options_.mode == BatchMode::Restore;
  if (!inPlace_ && !restore) return;
  const FileOutcome first = outcomes_.at(argument.first);
  if (first == FileOutcome::Refused || (restore && first != FileOutcome::Restored))
    result.refusedWithIt = true;
  if (first == FileOutcome::Converted || first == FileOutcome::Restored) {
    // Another hard link of the file keeps the old bytes (restored: the
    // conversion); the same name by another path (./a.cir, a symbolic
    // link) reaches what the first name reaches now.
    const Result<std::string> here = fs_.resolve(argument.name);
    const Result<std::string> there = fs_.resolve(arguments_[argument.first].name);
    result.keepsOldBytes = !here || !there || *here != *there;
  }
}

bool BatchRun::reportRound(std::size_t start, std::size_t end, const std::vector<FileJob>& jobs,
                           const std::string& syncFailure) {
  progress_.clear();
  std::string text = syncFailure;
  std::size_t k = 0;
  for (std::size_t i = start; i < end; ++i) {
    FileResult result = arguments_[i].settled ? *arguments_[i].settled : jobs[k++].result;
    if (result.outcome == FileOutcome::SameFile) sayWhatTheFirstNameTells(arguments_[i], result);
    outcomes_.push_back(result.outcome);
    // A walk takes no file that is no netlist (a file named is refused).
    if (arguments_[i].walked && result.outcome == FileOutcome::NotANetlist) {
      tally_.leaveOut();
      if (!options_.quiet) text += leftOutLine(arguments_[i].name, result);
      continue;
    }
    if (!options_.quiet || needsAPerson(result)) text += reportFile(arguments_[i].name, result, options_);
    tally_.add(result);
    const bool changesFiles = inPlace_ || options_.mode == BatchMode::Restore;
    trouble_ = trouble_ || (!changesFiles && result.outcome == FileOutcome::Failed);
    failure_ = failure_ || (changesFiles ? failsInPlace(result.outcome) : failsCheck(result.outcome)) ||
               result.markersInFile > 0;
  }
  report_.write(text);
  // The check's report is its output: once it cannot be written, the rest
  // of the run would be for nobody. (In place, the files matter more than
  // the report on standard error, so the run goes on.)
  return !(report_.error() && reportIsOutput_);
}

bool BatchRun::diffRound(std::size_t start, std::size_t end, const std::vector<FileJob>& jobs,
                         RoundFileSystems& systems) {
  const bool colors = options_.color == DiffColor::Always ||
                      (options_.color == DiffColor::Auto && isTerminal(diffs_->file()));
  ReportWriter out(*diffs_);
  std::size_t k = 0;
  for (std::size_t i = start; i < end; ++i) {
    const bool worked = !arguments_[i].settled;
    const FileResult& result = worked ? jobs[k].result : *arguments_[i].settled;
    FileSystem& fs = worked ? systems.of(k) : fs_;
    if (worked) ++k;
    if (result.outcome != FileOutcome::Converted || !result.kind) continue;
    std::string failure;
    try {
      failure = writeFileDiff(fs, arguments_[i].name, result.kind->kind, options_, out, DiffColors{colors});
    } catch (const std::bad_alloc&) {
      failure = "not enough memory; its diff is cut short";
    }
    out.flush();
    if (diffs_->error()) return false;
    if (!failure.empty()) {
      report_.write("railfix: " + shownName(arguments_[i].name) + ": no diff: " + failure + "\n");
      trouble_ = true;
    }
  }
  return true;
}

int BatchRun::finish() {
  progress_.clear();
  report_.write(tally_.closingLine(options_.mode));
  const bool checks = options_.mode == BatchMode::Check || options_.mode == BatchMode::Diff;
  // A check or diff that could not say everything is trouble; a run in
  // place fails with 1, as the classic modes do.
  const int troubleStatus = checks ? kExitTrouble : kExitFailure;
  if (diffs_) {
    // As the check's report: a reader gone away ends the run quietly, any
    // other failure to write the diff fails it with a message.
    if (diffs_->error() == std::errc::broken_pipe) return troubleStatus;
    std::error_code error = diffs_->error();
    if (!error) {
      if (const Result<> closed = fs_.close(standardOutput()); !closed) error = closed.error();
    }
    if (error) {
      report_.write("railfix: error writing the diff: " + error.message() + "\n");
      return troubleStatus;
    }
  }
  const int status = trouble_   ? kExitTrouble
                     : failure_ ? (checks ? kExitChanges : kExitFailure)
                                : kExitSuccess;
  if (!reportIsOutput_) return status;
  // A reader that has gone away (railfix --check ... | head) wants no
  // more: end quietly, as Unix filters do, but not with success.
  if (report_.error() == std::errc::broken_pipe) return troubleStatus;
  std::error_code error = report_.error();
  if (!error) {
    if (const Result<> closed = fs_.close(reportTo_); !closed) error = closed.error();
  }
  if (error) {
    ReportStream(fs_, standardError()).write("railfix: error writing the output: " + error.message() + "\n");
    return troubleStatus;
  }
  return status;
}

}  // namespace

int runBatch(const BatchOptions& options, FileSystem& fs, FileHandle reportTo) {
  // The output directory must not lie in a tree the run walks, which would
  // then take what it writes.
  if (!options.outputDir.empty()) {
    for (const std::string& named : options.files) {
      const Result<FileStatus> info = fs.status(named);
      if (info && info->kind == FileKind::Directory && outputDirIsInside(fs, options.outputDir, named)) {
        const std::string text = "railfix: the output directory " + singleQuoted(options.outputDir) +
                                 " is inside " + singleQuoted(named) + ", which is walked\n";
        (void)fs.write(standardError(), text.data(), text.size());
        return kExitUsage;
      }
    }
  }
  return BatchRun(options, fs, reportTo).run();
}

}  // namespace railfix
