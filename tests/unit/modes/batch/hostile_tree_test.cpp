// A batch run over a tree that someone changes while it runs, through file
// systems that make the change at a given call: a directory swapped for a
// link to another during the walk or before the swap, a backup that is
// there at the first look and gone at the second, a name replaced after
// its conversion was renamed there, a sync that finds no descriptor free.
// Nothing outside the tree is written, and no file is reported converted
// that is not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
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

struct TreeRun {
  int status;
  std::string report;
};

TreeRun runOn(FileSystem& fs, BatchOptions options) {
  TempDir scratch;
  const int report = ::open(scratch.file("report").c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_GE(report, 0);
  const int status = runBatch(options, fs, static_cast<FileHandle>(report));
  ::close(report);
  return {status, readFile(scratch.file("report"))};
}

BatchOptions inPlace(std::vector<std::string> files) {
  BatchOptions options;
  options.mode = BatchMode::InPlace;
  options.jobs = 2;
  options.files = std::move(files);
  return options;
}

// tree/a.cir, tree/sub/s.cir, and beside the tree other/o.cir: what a
// swapped tree/sub would lead to.
void makeTree(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("tree/sub"));
  std::filesystem::create_directories(dir.file("other"));
  writeFile(dir.file("tree/a.cir"), kCircuit);
  writeFile(dir.file("tree/sub/s.cir"), kCircuit);
  writeFile(dir.file("other/s.cir"), kCircuit);
}

void swapSubForALink(const TempDir& dir) {
  std::filesystem::rename(dir.file("tree/sub"), dir.file("tree/sub.real"));
  std::filesystem::create_directory_symlink("../other", dir.file("tree/sub"));
}

// Swaps tree/sub for a link to other/ just before a given call.
class SwappingFileSystem final : public FileSystem {
 public:
  SwappingFileSystem(const TempDir& dir, std::string atCall) : dir_(dir), atCall_(std::move(atCall)) {}

  Result<DirectoryHandle> openDirectoryIn(DirectoryHandle directory, const std::string& name) override {
    if (name == "sub") at("openDirectoryIn sub");
    return FileSystem::openDirectoryIn(directory, name);
  }
  Result<> linkIn(DirectoryHandle directory, const std::string& existing,
                  const std::string& newName) override {
    at("first backup");
    return FileSystem::linkIn(directory, existing, newName);
  }
  Result<> linkOpenFileIn(FileHandle file, DirectoryHandle directory, const std::string& name,
                          const std::string& newName) override {
    at("first backup");
    return FileSystem::linkOpenFileIn(file, directory, name, newName);
  }
  Result<> renameIn(DirectoryHandle directory, const std::string& from, const std::string& to) override {
    at("first rename");
    return FileSystem::renameIn(directory, from, to);
  }

 private:
  void at(const std::string& call) {
    if (call != atCall_ || swapped_) return;
    swapped_ = true;
    swapSubForALink(dir_);
  }
  const TempDir& dir_;
  const std::string atCall_;
  bool swapped_ = false;
};

// Swapped during the walk, or between the conversion and its backup, the
// directory's files fail with the reason; swapped once the swap of the
// round holds the directory, they are converted where the walk found them
// (now tree/sub.real). Never in other/.
TEST(TreeChangedMeanwhile, ADirectorySwappedForALinkLeadsNoWorkOutOfTheTree) {
  const struct {
    std::string call;
    bool converted;  // tree/sub.real/s.cir
  } cases[] = {{"openDirectoryIn sub", false}, {"first backup", false}, {"first rename", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    TempDir dir;
    makeTree(dir);
    const auto outside = snapshot(dir.file("other"));
    SwappingFileSystem fs(dir, c.call);
    BatchOptions options = inPlace({dir.file("tree")});
    options.jobs = 1;
    const TreeRun run = runOn(fs, options);
    EXPECT_EQ(snapshot(dir.file("other")), outside) << run.report;
    EXPECT_EQ(readFile(dir.file("tree/a.cir")), quietConversion(kCircuit));
    EXPECT_EQ(readFile(dir.file("tree/sub.real/s.cir")), c.converted ? quietConversion(kCircuit) : kCircuit);
    EXPECT_EQ(run.status, c.converted ? 0 : 1) << run.report;
    if (!c.converted) {
      const std::string failed =
          c.call == "first backup"
              ? dir.file("tree/sub/s.cir") + ": to convert; failed: its directory"
              : dir.file("tree/sub") + ": failed: cannot read the directory: its directory";
      EXPECT_NE(run.report.find(failed + " was moved or replaced during the run"), std::string::npos)
          << run.report;
    }
  }
}

// The backup name is taken at the first look and free at the second (its
// owner removed it meanwhile): the file is skipped, as the first look
// found, and nothing says it was converted. Named, the file's backup is
// looked at by its name; walked, through its directory's handle.
TEST(TreeChangedMeanwhile, ABackupThatGoesBetweenTwoLooksIsNoConversion) {
  class BackupGoes final : public FileSystem {
   public:
    Result<FileStatus> linkStatus(const std::string& name) override {
      if (name.ends_with(".bak") && !looked_) return lookedAt();
      return FileSystem::linkStatus(name);
    }
    Result<FileStatus> linkStatusIn(DirectoryHandle directory, const std::string& name) override {
      if (name.ends_with(".bak") && !looked_) return lookedAt();
      return FileSystem::linkStatusIn(directory, name);
    }
    bool looked() const { return looked_; }

   private:
    FileStatus lookedAt() {
      looked_ = true;
      FileStatus backup;
      backup.kind = FileKind::Regular;
      backup.identity = {~std::uint64_t{0}, 1};
      return backup;
    }
    bool looked_ = false;
  };
  for (const bool walked : {false, true}) {
    SCOPED_TRACE(walked ? "walked" : "named");
    TempDir dir;
    std::filesystem::create_directories(dir.file("tree"));
    writeFile(dir.file("tree/a.cir"), kCircuit);
    BackupGoes fs;
    const TreeRun run = runOn(fs, inPlace({dir.file(walked ? "tree" : "tree/a.cir")}));
    EXPECT_TRUE(fs.looked());
    EXPECT_EQ(readFile(dir.file("tree/a.cir")), kCircuit);
    EXPECT_EQ(run.report.find("converted as"), std::string::npos) << run.report;
    EXPECT_EQ(run.report, dir.file("tree/a.cir") + ": to convert; skipped: its backup '" +
                              dir.file("tree/a.cir.bak") +
                              "' exists\n1 file: 1 to convert; 1 skipped for an existing backup\n");
    EXPECT_EQ(run.status, 1);
  }
}

// Another program puts a file of its own under the name right after the
// conversion was renamed there: the name does not hold what was written,
// and the report says so instead of "converted".
TEST(TreeChangedMeanwhile, ANameThatNoLongerHoldsTheConversionIsReportedFailed) {
  class NameReplaced final : public FileSystem {
   public:
    Result<> rename(const std::string& from, const std::string& to) override {
      Result<> renamed = FileSystem::rename(from, to);
      if (renamed && to.ends_with("a.cir")) {
        writeFile(to + ".other", "theirs\n");
        (void)FileSystem::rename(to + ".other", to);
      }
      return renamed;
    }
  };
  TempDir dir;
  writeFile(dir.file("a.cir"), kCircuit);
  writeFile(dir.file("b.cir"), kCircuit);
  NameReplaced fs;
  const TreeRun run = runOn(fs, inPlace({dir.file("a.cir"), dir.file("b.cir")}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir.file("a.cir")), "theirs\n");
  EXPECT_EQ(
      run.report,
      dir.file("a.cir") +
          ": to convert; failed: its name no longer holds the conversion written for it; it is left as "
          "it is\n" +
          dir.file("b.cir") +
          ": to convert; converted as a circuit (a library converts the same)\n2 files: 2 to convert; 1 "
          "converted, 1 failed\n");
}

// A round's sync that finds no descriptor free once is tried again: the
// round's files are not given up for it.
TEST(TreeChangedMeanwhile, ASyncWithoutAFreeDescriptorIsTriedAgain) {
  class FirstSyncFails final : public FileSystem {
   public:
    int failures = 0;
    Result<> syncFileSystem(const std::string& name) override {
      if (failures++ == 0) return std::error_code(EMFILE, std::generic_category());
      return FileSystem::syncFileSystem(name);
    }
  };
  TempDir dir;
  std::vector<std::string> files;
  for (const std::string name : {"a.cir", "b.cir", "c.cir"}) {
    files.push_back(dir.file(name));
    writeFile(files.back(), kCircuit);
  }
  FirstSyncFails fs;
  const TreeRun run = runOn(fs, inPlace(files));
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_GE(fs.failures, 2);
  for (const std::string& file : files) EXPECT_EQ(readFile(file), quietConversion(kCircuit));
}

}  // namespace
}  // namespace railfix
