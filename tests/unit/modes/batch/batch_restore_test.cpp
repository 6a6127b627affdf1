// --restore of a batch run through a file system that fails the rename of a
// backup over its file, or the sync after it: the file whose rename fails
// is left with both names as they were and said so, the others are
// restored; a sync that fails after the rename is told with the file.

#include "modes/batch/batch_restore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "modes/batch/batch_run.h"
#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::quietConversion;
using testing::readFile;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

const std::string kCircuit = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";

class FailingFileSystem final : public FileSystem {
 public:
  std::string failRenameOf;  // the backup whose rename fails
  bool failSync = false;

  // A restore renames and syncs through its directory's handle.
  Result<> renameIn(DirectoryHandle directory, const std::string& from, const std::string& to) override {
    if (!failRenameOf.empty() && from == lastComponent(failRenameOf))
      return std::error_code(EIO, std::generic_category());
    return FileSystem::renameIn(directory, from, to);
  }
  Result<> syncDirectoryIn(DirectoryHandle directory) override {
    if (failSync) return std::error_code(EIO, std::generic_category());
    return FileSystem::syncDirectoryIn(directory);
  }
};

struct RestoreRun {
  int status;
  std::string report;
};

RestoreRun restore(FileSystem& fs, const std::vector<std::string>& files) {
  BatchOptions options;
  options.mode = BatchMode::Restore;
  options.jobs = 2;
  options.files = files;
  TempDir scratch;
  const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_GE(report, 0);
  const int status = runBatch(options, fs, static_cast<FileHandle>(report));
  ::close(report);
  return {status, readFile(scratch.file("report"))};
}

TEST(BatchRestore, AFailedRenameLeavesBothNamesAsTheyWereAndTheOthersAreRestored) {
  TempDir dir;
  const std::string conversion = quietConversion(kCircuit);
  for (const std::string name : {"a.cir", "b.cir"}) {
    writeFile(dir.file(name), conversion);
    writeFile(dir.file(name + ".bak"), kCircuit);
  }
  const auto before = snapshot(dir.path());
  FailingFileSystem fs;
  fs.failRenameOf = dir.file("a.cir.bak");
  const RestoreRun run = restore(fs, {dir.file("a.cir"), dir.file("b.cir")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report, dir.file("a.cir") + ": failed: cannot rename '" + dir.file("a.cir.bak") + "' to '" +
                            dir.file("a.cir") + "': Input/output error; both are left as they are\n" +
                            dir.file("b.cir") + ": restored from '" + dir.file("b.cir.bak") +
                            "'\n2 files: 1 restored, 1 failed\n");
  EXPECT_EQ(readFile(dir.file("a.cir")), conversion);
  EXPECT_EQ(readFile(dir.file("a.cir.bak")), kCircuit);
  EXPECT_EQ(readFile(dir.file("b.cir")), kCircuit);
  auto expected = before;
  expected.erase("b.cir.bak");
  expected["b.cir"] = before.at("b.cir.bak");
  EXPECT_EQ(snapshot(dir.path()), expected);
}

TEST(BatchRestore, ASyncThatFailsAfterTheRenameIsToldWithTheRestoredFile) {
  TempDir dir;
  writeFile(dir.file("a.cir"), quietConversion(kCircuit));
  writeFile(dir.file("a.cir.bak"), kCircuit);
  FailingFileSystem fs;
  fs.failSync = true;
  const RestoreRun run = restore(fs, {dir.file("a.cir")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, dir.file("a.cir") + ": restored from '" + dir.file("a.cir.bak") +
                            "'; cannot sync the directory '" + dir.path() +
                            "/': Input/output error; the change may not survive a power cut yet\n1 file: 1 "
                            "restored\n");
  EXPECT_EQ(readFile(dir.file("a.cir")), kCircuit);
}

}  // namespace
}  // namespace railfix
