// The run over many files, through a file system that records its calls:
// the syncs are batched, and still every temporary file is on disk before
// any name changes, and every backup before the rename that gives the
// file's name to its conversion.

#include "modes/batch/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace railfix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class RecordingFileSystem final : public FileSystem {
 public:
  std::vector<std::string> calls;

  Result<CreatedFile> createTemporary(const std::string& nameTemplate) override {
    Result<CreatedFile> created = FileSystem::createTemporary(nameTemplate);
    record("createTemporary");
    return created;
  }
  Result<> sync(FileHandle file) override {
    record("sync");
    return FileSystem::sync(file);
  }
  Result<> syncDirectory(const std::string& name) override {
    record("syncDirectory");
    return FileSystem::syncDirectory(name);
  }
  Result<> syncFileSystem(const std::string& name) override {
    record("syncFileSystem");
    return FileSystem::syncFileSystem(name);
  }
  Result<> link(const std::string& existing, const std::string& newName) override {
    record("link");
    return FileSystem::link(existing, newName);
  }
  Result<> rename(const std::string& from, const std::string& to) override {
    record("rename");
    return FileSystem::rename(from, to);
  }

 private:
  void record(const std::string& call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(call);
  }
  std::mutex mutex_;
};

TEST(BatchRun, SyncsEachStepOfTheSwapOnceForAllFilesAndInOrder) {
  TempDir dir;
  BatchOptions options;
  options.mode = BatchMode::InPlace;
  options.jobs = 4;
  const std::string netlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
  for (int i = 0; i < 12; ++i) {
    std::string name = "f";  // built in steps: GCC 12 warns wrongly of "f" + std::to_string(i)
    name += std::to_string(i);
    options.files.push_back(dir.file(name + ".cir"));
    writeFile(options.files.back(), netlist);
  }
  TempDir scratch;
  const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(report, 0);
  RecordingFileSystem fs;
  EXPECT_EQ(runBatch(options, fs, static_cast<FileHandle>(report)), 0) << readFile(scratch.file("report"));
  ::close(report);

  const std::vector<std::string>& calls = fs.calls;
  const auto count = [&](const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
  EXPECT_EQ(count("createTemporary"), 12);
  EXPECT_EQ(count("link"), 12);
  EXPECT_EQ(count("rename"), 12);
  EXPECT_EQ(count("sync"), 0) << "a file synced on its own";
  EXPECT_EQ(count("syncDirectory"), 0) << "a directory synced on its own";
  ASSERT_EQ(count("syncFileSystem"), 3);
  // Every temporary file, then a sync; every backup link, then a sync; every
  // rename, then a sync.
  std::vector<std::string> phases;
  for (const std::string& call : calls) {
    if (phases.empty() || phases.back() != call) phases.push_back(call);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"createTemporary", "syncFileSystem", "link", "syncFileSystem",
                                              "rename", "syncFileSystem"}));
  for (const std::string& name : options.files) EXPECT_EQ(readFile(name + ".bak"), netlist);
}

// A backup that appears between the look before the conversion and the
// link is never replaced: that file fails, unchanged, and the others go on.
TEST(BatchRun, ABackupThatAppearsMeanwhileIsNotReplaced) {
  class BackupAppears final : public FileSystem {
   public:
    std::string appearing;  // the backup someone else writes just before the link
    Result<> link(const std::string& existing, const std::string& newName) override {
      if (newName == appearing) writeFile(newName, "someone else's backup\n");
      return FileSystem::link(existing, newName);
    }
  } fs;
  TempDir dir;
  const std::string netlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
  BatchOptions options;
  options.jobs = 2;
  options.files = {dir.file("a.cir"), dir.file("b.cir")};
  for (const std::string& name : options.files) writeFile(name, netlist);
  fs.appearing = dir.file("a.cir.bak");
  TempDir scratch;
  const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(report, 0);
  EXPECT_EQ(runBatch(options, fs, static_cast<FileHandle>(report)), 1);
  ::close(report);

  EXPECT_EQ(readFile(scratch.file("report")),
            dir.file("a.cir") + ": to convert; failed: cannot make the backup '" + dir.file("a.cir.bak") +
                "': File exists; the file is unchanged\n" + dir.file("b.cir") +
                ": to convert; converted as a circuit (a library converts the same)\n2 files: 2 to convert; "
                "1 converted, 1 failed\n");
  EXPECT_EQ(readFile(dir.file("a.cir")), netlist);
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), "someone else's backup\n");
  EXPECT_EQ(readFile(dir.file("b.cir.bak")), netlist);
  EXPECT_NE(readFile(dir.file("b.cir")), netlist);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 4u) << "a temporary file is left";
}

// Where the file system makes no hard link (EPERM, as protected hard links
// give another user's file; EMLINK; none at all), each such file of a round
// is swapped at once by renames, as a single conversion does it, and the
// round's syncs open only names that stand: every file is converted, its
// old bytes under its backup name, and nothing else is left. One file whose
// last rename fails is left as it was, its backup and temporary file gone
// again, and the others go on.
TEST(BatchRun, WithoutHardLinksEachFileIsSwappedAtOnceAndNoneIsAbandoned) {
  for (const int error : {EPERM, EMLINK, EOPNOTSUPP}) {
    SCOPED_TRACE(std::strerror(error));
    class NoLinks final : public FileSystem {
     public:
      int error = EPERM;
      std::string failRenameTo;         // the file whose conversion cannot be renamed over it
      std::vector<std::string> opened;  // names given to syncFileSystem
      Result<> link(const std::string& existing, const std::string& newName) override {
        if (existing.find("linked") != std::string::npos) return FileSystem::link(existing, newName);
        return std::error_code(error, std::generic_category());
      }
      Result<> rename(const std::string& from, const std::string& to) override {
        if (to == failRenameTo && from.find(".railfix-") != std::string::npos)
          return std::error_code(EIO, std::generic_category());
        return FileSystem::rename(from, to);
      }
      Result<> syncFileSystem(const std::string& name) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        opened.push_back(name);
        return FileSystem::syncFileSystem(name);
      }

     private:
      std::mutex mutex_;
    } fs;
    fs.error = error;
    TempDir dir;
    const std::string netlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
    BatchOptions options;
    options.jobs = 3;
    options.files = {dir.file("a.cir"), dir.file("b.cir"), dir.file("linked.cir"), dir.file("c.cir"),
                     dir.file("d.cir")};
    for (const std::string& name : options.files) writeFile(name, netlist);
    fs.failRenameTo = dir.file("c.cir");
    TempDir scratch;
    const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(report, 0);
    EXPECT_EQ(runBatch(options, fs, static_cast<FileHandle>(report)), 1);
    ::close(report);

    const std::string converted = ": to convert; converted as a circuit (a library converts the same)\n";
    std::string said = readFile(scratch.file("report"));
    const std::size_t random = said.find(".c.cir.railfix-");
    if (random != std::string::npos) said.replace(random + 15, 6, "XXXXXX");  // the random part of its name
    EXPECT_EQ(said, dir.file("a.cir") + converted + dir.file("b.cir") + converted + dir.file("linked.cir") +
                        converted + dir.file("c.cir") + ": to convert; failed: cannot rename '" +
                        dir.file(".c.cir.railfix-") + "XXXXXX' to '" + dir.file("c.cir") +
                        "': Input/output error; the file is unchanged\n" + dir.file("d.cir") + converted +
                        "5 files: 5 to convert; 4 converted, 1 failed\n");
    for (const char* name : {"a.cir", "b.cir", "linked.cir", "d.cir"}) {
      EXPECT_NE(readFile(dir.file(name)), netlist) << name;
      EXPECT_EQ(readFile(dir.file(std::string(name) + ".bak")), netlist) << name;
    }
    EXPECT_EQ(readFile(dir.file("c.cir")), netlist);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 9u) << "a temporary file or a backup is left";
    for (const std::string& name : fs.opened) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
}

// A round's sync goes by a file's directory; one that cannot be opened
// (gone meanwhile) gives way to another file's directory on the same file
// system, so no file is given up for it. A sync that fails itself gives up
// the files of its file system, whatever a later one says.
TEST(BatchRun, ASyncByADirectoryThatIsGoneGoesByAnotherAndAFailedSyncIsNotTakenBack) {
  for (const int error : {ENOENT, EIO}) {
    SCOPED_TRACE(std::strerror(error));
    class FirstSyncFails final : public FileSystem {
     public:
      int error = ENOENT;
      std::string failing;  // the directory whose sync fails
      Result<> syncFileSystem(const std::string& name) override {
        if (name == failing) return std::error_code(error, std::generic_category());
        return FileSystem::syncFileSystem(name);
      }
    } fs;
    fs.error = error;
    TempDir dir;
    std::filesystem::create_directory(dir.file("first"));
    std::filesystem::create_directory(dir.file("second"));
    const std::string netlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
    BatchOptions options;
    options.jobs = 2;
    options.files = {dir.file("first/a.cir"), dir.file("second/b.cir")};
    for (const std::string& name : options.files) writeFile(name, netlist);
    fs.failing = dir.file("first/");
    TempDir scratch;
    const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(report, 0);
    const int status = runBatch(options, fs, static_cast<FileHandle>(report));
    ::close(report);
    const std::string said = readFile(scratch.file("report"));
    if (error == ENOENT) {
      EXPECT_EQ(status, 0) << said;
      for (const std::string& name : options.files) EXPECT_EQ(readFile(name + ".bak"), netlist) << said;
    } else {
      EXPECT_EQ(status, 1) << said;
      EXPECT_NE(said.find("cannot sync the file system of " + dir.file("second/b.cir")), std::string::npos)
          << said;
      for (const std::string& name : options.files) EXPECT_EQ(readFile(name), netlist) << said;
    }
  }
}

}  // namespace
}  // namespace railfix
