#include "modes/batch/batch_run.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/worker_pool.h"
#include "files/interrupt_cleanup.h"
#include "files/platform.h"
#include "modes/batch/batch_file_job.h"
#include "modes/batch/batch_report.h"
#include "modes/batch/progress_line.h"
#include "modes/exit_status.h"

namespace railfix {

namespace {

// Files per round: enough that a round's syncs are few, few enough that the
// conversions waiting for their swap (no descriptor open, a few names each)
// and the report held back stay small.
constexpr std::size_t kRoundSize = 1024;

// One FILE argument.
struct Entry {
  std::string name;
  std::uint64_t volume = 0;  // the file system it is on
  std::uint64_t size = 0;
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

// Looks at every name once, in order, and settles those that need no work.
// Two names of one file (the same name twice, ./a.cir, a hard or symbolic
// link) are told apart by device and inode, and only the first is worked on.
std::vector<Entry> entriesOf(FileSystem& fs, const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  entries.reserve(names.size());
  std::map<FileIdentity, std::string> seen;
  for (const std::string& name : names) {
    Entry entry;
    entry.name = name;
    const Result<FileStatus> info = fs.status(name);
    if (!info) {
      entry.settled = failedBefore("cannot find it: " + info.error().message());
    } else if (info->kind != FileKind::Regular) {
      entry.settled = failedBefore("it is not a regular file");
    } else {
      entry.volume = info->identity.volume;
      entry.size = info->size;
      const auto [at, inserted] = seen.emplace(info->identity, name);
      if (!inserted) {
        FileResult same;
        same.outcome = FileOutcome::SameFile;
        same.detail = at->second;
        entry.settled = std::move(same);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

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

 private:
  FileSystem& fs_;
  FileHandle file_;
  std::error_code error_;
};

// Syncs each file system that holds a pending conversion of the round; the
// conversions on one that fails are given up. devices and names: of the
// file of each job.
void syncPending(FileSystem& fs, std::vector<InPlaceJob>& jobs, const std::vector<std::uint64_t>& volumes,
                 const std::vector<std::string>& names) {
  std::map<std::uint64_t, Result<>> synced;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending || synced.contains(volumes[i])) continue;
    synced.emplace(volumes[i], fs.syncFileSystem(jobs[i].pending->realName()));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending) continue;
    if (const Result<>& sync = synced.at(volumes[i]); !sync) {
      abandon(jobs[i], "cannot sync the file system of " + names[i] + ": " + sync.error().message());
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
std::string swapIn(FileSystem& fs, std::vector<InPlaceJob>& jobs, const std::vector<Entry>& entries,
                   const std::vector<std::size_t>& work) {
  std::vector<std::uint64_t> volumes;
  std::vector<std::string> names;
  for (const std::size_t i : work) {
    volumes.push_back(entries[i].volume);
    names.push_back(entries[i].name);
  }
  const InterruptCleanup::Hold hold;
  syncPending(fs, jobs, volumes, names);
  for (InPlaceJob& job : jobs) placeBackup(job);
  syncPending(fs, jobs, volumes, names);
  std::set<std::uint64_t> renamed;
  std::vector<std::string> syncNames;  // one file of each file system renamed on
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].pending && renamed.insert(volumes[k]).second)
      syncNames.push_back(jobs[k].pending->realName());
    replaceFile(jobs[k]);
  }
  std::string text;
  for (const std::string& name : syncNames) {
    if (const Result<> synced = fs.syncFileSystem(name); !synced) {
      text += "railfix: cannot sync the file system of " + name + ": " + synced.error().message() +
              "; files converted there may not survive a power cut yet\n";
    }
  }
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
         outcome == FileOutcome::SkippedBackup;
}

bool failsCheck(FileOutcome outcome) { return failsInPlace(outcome) || outcome == FileOutcome::Converted; }

}  // namespace

int runBatch(const BatchOptions& given, FileSystem& fs, FileHandle reportTo) {
  BatchOptions options = given;
  if (options.jobs == 0) options.jobs = availableCpus();
  const bool inPlace = options.mode == BatchMode::InPlace;

  std::vector<Entry> entries = entriesOf(fs, options.files);
  if (reportTo == FileHandle::None) reportTo = inPlace ? standardError() : standardOutput();
  ReportStream report(fs, reportTo);
  ProgressLine progress(fs, standardError(), entries.size());
  // Each conversion in work has at most two temporary names at once: its
  // temporary file, and the link that replaces an old backup.
  std::optional<InterruptCleanup> cleanup;
  if (inPlace) cleanup.emplace(2 * kRoundSize);

  // The files of a round, and the pieces of a large one, share these. The
  // interrupt signals go to this thread, never to a worker: the handler,
  // and the hold of the signals while a round's files are swapped, stay
  // with the thread that knows about them. The workers start with the
  // signals held back, and keep them so.
  std::optional<WorkerPool> workers;
  {
    const InterruptCleanup::Hold hold;
    workers.emplace(options.jobs);
  }
  WorkerPool& pool = *workers;

  BatchTally tally;
  bool failure = false;
  for (std::size_t start = 0; start < entries.size(); start += kRoundSize) {
    const std::size_t end = std::min(entries.size(), start + kRoundSize);
    std::vector<std::size_t> work;  // the round's entries that need a worker
    for (std::size_t i = start; i < end; ++i) {
      if (!entries[i].settled) work.push_back(i);
    }
    std::vector<InPlaceJob> jobs(work.size());
    const std::size_t doneBefore = start + (end - start - work.size());
    progress.show(doneBefore);
    auto convert = [&](std::size_t k) {
      const std::string& name = entries[work[k]].name;
      if (inPlace) {
        jobs[k] = convertInPlace(fs, name, options, &*cleanup, &pool);
      } else {
        jobs[k].result = checkFile(fs, name, options, &pool);
      }
    };
    // A file that the engine would cut into pieces is converted on this
    // thread, one after another, so that its pieces take the pool's threads
    // (a conversion that is a task of the pool keeps to its thread); the
    // others are tasks of the pool meanwhile.
    const ConversionSettings settings = conversionSettings(options);
    auto large = [&](std::size_t k) { return cutsIntoPieces(settings, entries[work[k]].size); };
    std::deque<FileTask> tasks;
    std::vector<std::size_t> onThisThread;
    for (std::size_t k = 0; k < work.size(); ++k) {
      if (large(k)) {
        onThisThread.push_back(k);
        continue;
      }
      tasks.emplace_back([&convert, k] { convert(k); });
      pool.submit(tasks.back());
    }
    std::size_t done = 0;
    for (const std::size_t k : onThisThread) {
      convert(k);
      progress.show(doneBefore + ++done);
    }
    for (FileTask& task : tasks) {
      pool.wait(task);
      progress.show(doneBefore + ++done);
    }

    const std::string syncFailure = inPlace ? swapIn(fs, jobs, entries, work) : std::string();

    progress.clear();
    std::string text = syncFailure;
    std::size_t k = 0;
    for (std::size_t i = start; i < end; ++i) {
      const FileResult& result = entries[i].settled ? *entries[i].settled : jobs[k++].result;
      text += reportFile(entries[i].name, result, options);
      tally.add(result);
      failure = failure || (inPlace ? failsInPlace(result.outcome) : failsCheck(result.outcome));
    }
    report.write(text);
    // The check's report is its output: once it cannot be written, the
    // rest of the run would be for nobody. (In place, the files matter
    // more than the report on standard error, so the run goes on.)
    if (report.error() && reportTo == standardOutput()) break;
  }
  progress.clear();
  report.write(tally.closingLine(options.mode));

  // Only the check's report is the run's output: its failure fails the run.
  const bool reportIsOutput = reportTo == standardOutput();
  // A reader that has gone away (railfix --check ... | head) wants no
  // more: end quietly, as Unix filters do, but not with success.
  if (report.error() == std::errc::broken_pipe && reportIsOutput) return kExitFailure;
  if (report.error() && reportIsOutput) {
    ReportStream(fs, standardError())
        .write("railfix: error writing the output: " + report.error().message() + "\n");
    return kExitFailure;
  }
  if (reportIsOutput) {
    if (const Result<> closed = fs.close(reportTo); !closed) {
      ReportStream(fs, standardError())
          .write("railfix: error writing the output: " + closed.error().message() + "\n");
      return kExitFailure;
    }
  }
  return failure ? kExitFailure : kExitSuccess;
}

}  // namespace railfix
