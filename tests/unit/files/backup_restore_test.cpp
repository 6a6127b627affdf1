// Putting a backup back, through a file system that records every call that
// changes a name and makes one fail on request, over real files in a
// temporary directory: the rename is the one change, a failure at any step
// leaves both names as they were, and a file or backup that changes after
// it was opened is never given up.

#include "files/backup_restore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::readFile;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

const std::string kOld = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";
const std::string kConverted = "Counter\nU1 and(2) $G_DPWR $G_DGND\n+\tA B   Y \n+\tD0_GATE IO_STD \n";

std::error_code errorOf(int error) { return std::error_code(error, std::generic_category()); }

class RecordingFileSystem final : public FileSystem {
 public:
  explicit RecordingFileSystem(std::string root) : root_(std::move(root)) {}

  std::vector<std::string> calls;
  std::string failName;  // the call to fail, by its name
  // Run before the call of this name (and the name it is about).
  std::string beforeName;
  std::function<void()> before;

  Result<> rename(const std::string& from, const std::string& to) override {
    return record("rename " + show(from) + " " + show(to), [&] { return FileSystem::rename(from, to); });
  }
  Result<> renameNoReplace(const std::string& from, const std::string& to) override {
    return record("renameNoReplace", [&] { return FileSystem::renameNoReplace(from, to); });
  }
  Result<> link(const std::string& existing, const std::string& newName) override {
    return record("link", [&] { return FileSystem::link(existing, newName); });
  }
  Result<> remove(const std::string& name) override {
    return record("remove", [&] { return FileSystem::remove(name); });
  }
  Result<> syncDirectory(const std::string& name) override {
    return record("syncDirectory " + show(name), [&] { return FileSystem::syncDirectory(name); });
  }
  Result<FileHandle> openForReading(const std::string& name) override {
    if (beforeName == "openForReading " + show(name) && before) before();
    return FileSystem::openForReading(name);
  }
  Result<FileStatus> status(const std::string& name) override {
    if (beforeName == "status " + show(name) && before) {
      before();
      before = nullptr;
    }
    return FileSystem::status(name);
  }
  // The file is looked at as its name, never through a link.
  Result<FileStatus> linkStatus(const std::string& name) override {
    if (beforeName == "status " + show(name) && before) {
      before();
      before = nullptr;
    }
    return FileSystem::linkStatus(name);
  }

 private:
  std::string show(const std::string& name) const {
    if (name == root_ || name == root_ + "/") return ".";
    if (name.starts_with(root_ + "/")) return name.substr(root_.size() + 1);
    return name;
  }
  template <typename Call>
  auto record(const std::string& call, Call run) -> decltype(run()) {
    const std::string name = call.substr(0, call.find(' '));
    if (name == failName) {
      calls.push_back(call + " failed");
      return errorOf(EIO);
    }
    calls.push_back(call);
    return run();
  }
  std::string root_;
};

// The backup of dir/f.cir as --in-place leaves it.
void convertedInPlace(const TempDir& dir) {
  writeFile(dir.file("f.cir"), kConverted);
  writeFile(dir.file("f.cir.bak"), kOld);
}

TEST(BackupRestore, RenamesTheBackupOverTheFileAndSyncsItsDirectoryAndChangesNothingElse) {
  TempDir dir;
  convertedInPlace(dir);
  RecordingFileSystem fs(dir.path());
  BackupRestore restore(fs, dir.file("f.cir"), dir.file("f.cir.bak"));
  ASSERT_TRUE(restore.open());
  EXPECT_EQ(restore.fileStatus().size, kConverted.size());
  EXPECT_EQ(restore.backupStatus().size, kOld.size());
  EXPECT_TRUE(fs.calls.empty()) << "a name changed before putBack";
  ASSERT_TRUE(restore.putBack());
  EXPECT_TRUE(restore.restored());
  EXPECT_EQ(fs.calls, (std::vector<std::string>{"rename f.cir.bak f.cir", "syncDirectory ."}));
  EXPECT_EQ(readFile(dir.file("f.cir")), kOld);
  EXPECT_FALSE(std::filesystem::exists(dir.file("f.cir.bak")));
}

// A symbolic link as the file is refused: the backup would be renamed into
// the link's target's directory, over a file the tree's owner may not own.
TEST(BackupRestore, ASymbolicLinkAsTheFileIsRefusedAndNothingMoves) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  writeFile(dir.file("real/f.cir"), kConverted);
  std::filesystem::create_symlink("real/f.cir", dir.file("f.cir"));
  writeFile(dir.file("f.cir.bak"), kOld);
  const auto before = snapshot(dir.path());
  RecordingFileSystem fs(dir.path());
  BackupRestore restore(fs, dir.file("f.cir"), dir.file("f.cir.bak"));
  const RestoreResult opened = restore.open();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().step, RestoreStep::FileIsALink);
  EXPECT_TRUE(fs.calls.empty());
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A failure at each step: the step that says so, and what is under each
// name after it. Up to the rename nothing has changed; a failed sync
// after it leaves the backup in place, told as not yet durable.
TEST(BackupRestore, AFailureAtEachStepLeavesBothNamesAsTheyWereUntilTheRename) {
  struct Case {
    std::string failName;
    RestoreStep step;
    bool restored;
  } cases[] = {
      {"rename", RestoreStep::Rename, false},
      {"syncDirectory", RestoreStep::SyncDirectory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failName);
    TempDir dir;
    convertedInPlace(dir);
    const auto before = snapshot(dir.path());
    RecordingFileSystem fs(dir.path());
    fs.failName = c.failName;
    BackupRestore restore(fs, dir.file("f.cir"), dir.file("f.cir.bak"));
    ASSERT_TRUE(restore.open());
    const RestoreResult put = restore.putBack();
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().step, c.step);
    EXPECT_EQ(put.error().error, errorOf(EIO));
    EXPECT_EQ(restore.restored(), c.restored);
    if (c.restored) {
      EXPECT_EQ(readFile(dir.file("f.cir")), kOld);
      EXPECT_FALSE(std::filesystem::exists(dir.file("f.cir.bak")));
    } else {
      EXPECT_EQ(snapshot(dir.path()), before);
      EXPECT_EQ(put.error().name, dir.file("f.cir.bak"));
      EXPECT_EQ(put.error().target, dir.file("f.cir"));
    }
  }
}

// What stands under the two names decides at open(), and nothing changes.
TEST(BackupRestore, OpenRefusesWhatHasNothingToPutBack) {
  struct Case {
    std::string label;
    std::function<void(const TempDir&)> make;
    RestoreStep step;
  } cases[] = {
      {"no backup", [](const TempDir& dir) { writeFile(dir.file("f.cir"), kConverted); },
       RestoreStep::NoBackup},
      {"the backup is the file",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), kOld);
         ASSERT_EQ(::link(dir.file("f.cir").c_str(), dir.file("f.cir.bak").c_str()), 0);
       },
       RestoreStep::BackupIsTheFile},
      {"the backup is a symbolic link to another file",
       [](const TempDir& dir) {
         writeFile(dir.file("f.cir"), kConverted);
         writeFile(dir.file("other"), kOld);
         std::filesystem::create_symlink("other", dir.file("f.cir.bak"));
       },
       RestoreStep::BackupNotRegular},
      {"the file is a directory",
       [](const TempDir& dir) {
         std::filesystem::create_directory(dir.file("f.cir"));
         writeFile(dir.file("f.cir.bak"), kOld);
       },
       RestoreStep::FileNotRegular},
      {"no file", [](const TempDir& dir) { writeFile(dir.file("f.cir.bak"), kOld); },
       RestoreStep::LookAtFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.make(dir);
    const auto before = snapshot(dir.path());
    RecordingFileSystem fs(dir.path());
    BackupRestore restore(fs, dir.file("f.cir"), dir.file("f.cir.bak"));
    const RestoreResult opened = restore.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().step, c.step);
    EXPECT_TRUE(fs.calls.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Another program at work beside the restore: a file written after it was
// opened, a backup replaced under its name, a file replaced between the
// look and the open. None is given up.
TEST(BackupRestore, AFileOrBackupThatChangesAfterTheLookIsLeftAsTheOtherProgramLeftIt) {
  struct Case {
    std::string label;
    std::string beforeName;  // the call before which the other program acts
    std::function<void(const TempDir&)> act;
    bool failsAtOpen;
  } cases[] = {
      {"the file edited before the last look", "status f.cir",
       [](const TempDir& dir) { writeFile(dir.file("f.cir"), kConverted + "* an edit\n"); }, false},
      {"the backup replaced before the last look", "status f.cir",
       [](const TempDir& dir) {
         writeFile(dir.file("new"), "another backup\n");
         std::filesystem::rename(dir.file("new"), dir.file("f.cir.bak"));
       },
       false},
      {"the file replaced between the look and the open", "openForReading f.cir",
       [](const TempDir& dir) {
         writeFile(dir.file("new"), "another file\n");
         std::filesystem::rename(dir.file("new"), dir.file("f.cir"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    convertedInPlace(dir);
    RecordingFileSystem fs(dir.path());
    BackupRestore restore(fs, dir.file("f.cir"), dir.file("f.cir.bak"));
    const auto otherProgram = [&] {
      fs.beforeName = c.beforeName;
      fs.before = [&] { c.act(dir); };
    };
    if (c.failsAtOpen) {
      otherProgram();
      const RestoreResult opened = restore.open();
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().step, RestoreStep::ChangedMeanwhile);
    } else {
      ASSERT_TRUE(restore.open());
      const auto before = snapshot(dir.path());
      // The other program acts at the look before the rename.
      otherProgram();
      const RestoreResult put = restore.putBack();
      ASSERT_FALSE(put);
      EXPECT_EQ(put.error().step, RestoreStep::ChangedMeanwhile);
      EXPECT_NE(snapshot(dir.path()), before) << "the other program did not act";
    }
    EXPECT_TRUE(fs.calls.empty()) << "a name was changed: " << fs.calls.front();
    EXPECT_FALSE(restore.restored());
  }
}

}  // namespace
}  // namespace railfix
