#include "modes/batch/batch_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/worker_pool.h"
#include "files/interrupt_cleanup.h"
#include "modes/batch/batch_file_job.h"
#include "modes/batch/batch_report.h"
#include "modes/batch/progress_line.h"
#include "modes/exit_status.h"
#include "text/write_all.h"

namespace railfix {

namespace {

// Files per round: enough that a round's syncs are few, few enough that the
// conversions waiting for their swap (no descriptor open, a few names each)
// and the report held back stay small.
constexpr std::size_t kRoundSize = 1024;

// One FILE argument.
struct Entry {
  std::string name;
  dev_t device = 0;
  off_t size = 0;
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
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  for (const std::string& name : names) {
    Entry entry;
    entry.name = name;
    struct stat info {};
    if (const int error = fs.status(name, info); error != 0) {
      entry.settled = failedBefore(std::string("cannot find it: ") + std::strerror(error));
    } else if (!S_ISREG(info.st_mode)) {
      entry.settled = failedBefore("it is not a regular file");
    } else {
      entry.device = info.st_dev;
      entry.size = info.st_size;
      const auto [at, inserted] = seen.emplace(std::make_pair(info.st_dev, info.st_ino), name);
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
  explicit ReportStream(int fd) : fd_(fd) {}
  void write(const std::string& text) {
    if (error_ == 0) error_ = writeAll(fd_, text.data(), text.size());
  }
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// Syncs each file system that holds a pending conversion of the round; the
// conversions on one that fails are given up. devices and names: of the
// file of each job.
void syncPending(FileSystem& fs, std::vector<InPlaceJob>& jobs, const std::vector<dev_t>& devices,
                 const std::vector<std::string>& names) {
  std::map<dev_t, int> errors;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending || errors.contains(devices[i])) continue;
    errors[devices[i]] = fs.syncFileSystem(jobs[i].pending->realName());
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].pending) continue;
    if (const int error = errors[devices[i]]; error != 0) {
      abandon(jobs[i], "cannot sync the file system of " + names[i] + ": " + std::strerror(error));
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
  std::vector<dev_t> devices;
  std::vector<std::string> names;
  for (const std::size_t i : work) {
    devices.push_back(entries[i].device);
    names.push_back(entries[i].name);
  }
  const InterruptCleanup::Hold hold;
  syncPending(fs, jobs, devices, names);
  for (InPlaceJob& job : jobs) placeBackup(job);
  syncPending(fs, jobs, devices, names);
  std::set<dev_t> renamed;
  std::vector<std::string> syncNames;  // one file of each file system renamed on
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].pending && renamed.insert(devices[k]).second)
      syncNames.push_back(jobs[k].pending->realName());
    replaceFile(jobs[k]);
  }
  std::string text;
  for (const std::string& name : syncNames) {
    if (const int error = fs.syncFileSystem(name); error != 0) {
      text += "railfix: cannot sync the file system of " + name + ": " + std::strerror(error) +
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

int runBatch(const BatchOptions& given, FileSystem& fs, int reportFd) {
  BatchOptions options = given;
  if (options.jobs == 0) options.jobs = availableCpus();
  const bool inPlace = options.mode == BatchMode::InPlace;

  std::vector<Entry> entries = entriesOf(fs, options.files);
  if (reportFd < 0) reportFd = inPlace ? STDERR_FILENO : STDOUT_FILENO;
  ReportStream report(reportFd);
  ProgressLine progress(STDERR_FILENO, entries.size());
  // Each conversion in work has at most two temporary names at once: its
  // temporary file, and the link that replaces an old backup.
  std::optional<InterruptCleanup> cleanup;
  if (inPlace) cleanup.emplace(2 * kRoundSize);

  // The files of a round, and the pieces of a large one, share these.
  WorkerPool pool(options.jobs);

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
    auto large = [&](std::size_t k) {
      return cutsIntoPieces(settings, static_cast<unsigned long long>(entries[work[k]].size));
    };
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
    if (report.error() != 0 && reportFd == STDOUT_FILENO) break;
  }
  progress.clear();
  report.write(tally.closingLine(options.mode));

  // Only the check's report is the run's output: its failure fails the run.
  const bool reportIsOutput = reportFd == STDOUT_FILENO;
  // A reader that has gone away (railfix --check ... | head) wants no
  // more: end quietly, as Unix filters do, but not with success.
  if (report.error() == EPIPE && reportIsOutput) return kExitFailure;
  if (report.error() != 0 && reportIsOutput) {
    ReportStream(STDERR_FILENO)
        .write(std::string("railfix: error writing the output: ") + std::strerror(report.error()) + "\n");
    return kExitFailure;
  }
  if (reportIsOutput && ::close(STDOUT_FILENO) != 0) {
    ReportStream(STDERR_FILENO)
        .write(std::string("railfix: error writing the output: ") + std::strerror(errno) + "\n");
    return kExitFailure;
  }
  return failure ? kExitFailure : kExitSuccess;
}

}  // namespace railfix
