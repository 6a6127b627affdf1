// The dialogue on string streams, over real files in a temporary directory,
// with the file system's answers changed where a case cannot be arranged
// with real files (the tests may well run with the rights to do anything, on
// one file system). The dialogue only asks and checks: it changes no file.

#include "modes/interactive/dialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/dialogue_texts.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::kBanner;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kToBackup =
    "\nIs this a digital library? (y/n) [n]: "
    "\nEnter the name of the file in which to BACKUP the original file below.\n"
    "Backup Filename: ";

// The real file system, except that one directory is said to be on another
// device or not to be writable.
class AlteredFileSystem : public FileSystem {
 public:
  std::string directory;
  bool otherDevice = false;
  int accessError = 0;

  Result<FileStatus> status(const std::string& name) override {
    Result<FileStatus> info = FileSystem::status(name);
    if (info && otherDevice && name == directory) info->identity.volume += 1;
    return info;
  }
  Result<> mayCreateIn(const std::string& name) override {
    if (accessError != 0 && name == directory) return std::error_code(accessError, std::generic_category());
    return FileSystem::mayCreateIn(name);
  }
};

// A backup that cannot be made where the user named it is refused before
// the conversion, with the message for a backup that cannot be created and
// the reason, and nothing is changed.
TEST(Dialogue, RefusesABackupPlaceThatCannotTakeTheBackup) {
  struct Case {
    const char* label;
    bool otherDevice;
    int accessError;
    std::string backup;  // relative to the test directory
    std::string reason;  // after "railfix: ", with the test directory as DIR
  };
  const std::vector<Case> cases = {
      {"another file system", true, 0, "old/a.bak",
       "the directory \"DIR/old/\" is on another file system than the file"},
      {"not writable", false, EACCES, "old/a.bak",
       "cannot write in the directory \"DIR/old/\": " + std::string(std::strerror(EACCES))},
      {"read-only file system", false, EROFS, "old/a.bak",
       "cannot write in the directory \"DIR/old/\": " + std::string(std::strerror(EROFS))},
      {"missing directory", false, 0, "missing/a.bak",
       "cannot find the directory \"DIR/missing/\": " + std::string(std::strerror(ENOENT))},
      {"a file for a directory", false, 0, "a.cir/a.bak",
       "cannot find the directory \"DIR/a.cir/\": " + std::string(std::strerror(ENOTDIR))},
      {"a name ending in a slash", false, 0, "old/", "\"DIR/old/\" names a directory"},
      {"the directory itself", false, 0, "old/..", "\"DIR/old/..\" names a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir.file("a.cir"), "netlist\n");
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("old")));
    AlteredFileSystem fs;
    fs.directory = dir.file("old/");
    fs.otherDevice = c.otherDevice;
    fs.accessError = c.accessError;
    const std::string backup = dir.file(c.backup);
    std::istringstream answers(dir.file("a.cir") + "\nn\n" + backup + "\n");
    std::ostringstream diag;

    const DialogueResult result = runDialogue(answers, diag, false, fs);

    EXPECT_EQ(result.end, DialogueEnd::Failed);
    std::string reason = c.reason;
    reason.replace(reason.find("DIR"), 3, dir.path());
    EXPECT_EQ(diag.str(), kBanner + kToBackup + "\nError: Unable to create backup file \"" + backup +
                              "\"\n       Check for invalid filename.\nrailfix: " + reason + "\n");
    EXPECT_EQ(readFile(dir.file("a.cir")), "netlist\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("old")));
  }
}

// Ready: every answer is in, and no file has been touched yet, not even an
// old backup the user agreed to replace.
TEST(Dialogue, ReadyChangesNoFile) {
  for (const bool existing : {false, true}) {
    TempDir dir;
    writeFile(dir.file("a.cir"), "netlist\n");
    if (existing) writeFile(dir.file("a.bak"), "older backup\n");
    std::istringstream answers(dir.file("a.cir") + "\r\nYes\r\n" + dir.file("a.bak") + "\r\n" +
                               (existing ? "\r\n" : ""));
    std::ostringstream diag;

    const DialogueResult result = runDialogue(answers, diag, false);

    EXPECT_EQ(result.end, DialogueEnd::Ready) << diag.str();
    EXPECT_EQ(result.fileName, dir.file("a.cir"));
    EXPECT_EQ(result.backupName, dir.file("a.bak"));
    EXPECT_TRUE(result.libraryMode);
    EXPECT_EQ(result.replaceBackup, existing);
    EXPECT_EQ(readFile(dir.file("a.cir")), "netlist\n");
    if (existing) {
      EXPECT_EQ(readFile(dir.file("a.bak")), "older backup\n");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), existing ? 2 : 1);
  }
}

TEST(Dialogue, FilesOverFourGigabytesAreFound) {
  TempDir dir;
  const std::string file = dir.file("huge.cir");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Sparse: 2^32 bytes, a size that a 32-bit count takes for 0.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
  ::close(fd);
  std::istringstream answers(file + "\nn\n" + dir.file("huge.bak") + "\n");
  std::ostringstream diag;

  const DialogueResult result = runDialogue(answers, diag, false);

  EXPECT_EQ(result.end, DialogueEnd::Ready) << diag.str();
  EXPECT_EQ(result.backupName, dir.file("huge.bak"));
}

}  // namespace
}  // namespace railfix
