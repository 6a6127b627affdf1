// The run over many files, through a file system that records its calls:
// the syncs are batched, and still every temporary file is on disk before
// any name changes, and every backup before the rename that gives the
// file's name to its conversion.

#include "modes/batch/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
                ": to convert; converted as a circuit (a library converts the same)\n2 files: 2 to convert; 1 converted, 1 failed\n");
  EXPECT_EQ(readFile(dir.file("a.cir")), netlist);
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), "someone else's backup\n");
  EXPECT_EQ(readFile(dir.file("b.cir.bak")), netlist);
  EXPECT_NE(readFile(dir.file("b.cir")), netlist);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 4u) << "a temporary file is left";
}

}  // namespace
}  // namespace railfix
