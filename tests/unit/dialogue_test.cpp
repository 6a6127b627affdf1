// The dialogue and the file set-up on string streams, over real files in a
// temporary directory, with one file-system call made to fail where the
// failure cannot be arranged with real files (the program may well run with
// the rights to do anything).

#include "driver/dialogue.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace railfix {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The real file system, except for the calls a test tells to fail.
class FaultyFileSystem : public FileSystem {
 public:
  int renameError = 0;
  int openError = 0;
  int createError = 0;

  int rename(const std::string& from, const std::string& to) override {
    return renameError != 0 ? renameError : FileSystem::rename(from, to);
  }
  int openForReading(const std::string& name, int& fd) override {
    return openError != 0 ? openError : FileSystem::openForReading(name, fd);
  }
  int create(const std::string& name, mode_t permissions, int& fd) override {
    return createError != 0 ? createError : FileSystem::create(name, permissions, fd);
  }
};

int lowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY);
  ::close(fd);
  return fd;
}

const std::string kReplaceQuestion = "Backup file already exists...replace it? (y/n) [y]: ";

TEST(Dialogue, ReplacingTheBackupChecksTheRenameThatFollowsTheRemoval) {
  TempDir dir;
  const std::string file = dir.file("a.cir");
  const std::string backup = dir.file("a.bak");
  writeFile(file, "netlist\n");
  writeFile(backup, "older backup\n");
  FaultyFileSystem fs;
  fs.renameError = EXDEV;
  std::istringstream answers(file + "\nn\n" + backup + "\ny\n");
  std::ostringstream diag;

  const DialogueResult result = runDialogue(answers, diag, false, fs);

  EXPECT_EQ(result.end, DialogueEnd::Failed);
  EXPECT_EQ(exitStatusOf(result.end), 1);
  const std::string text = diag.str();
  const std::string expected = kReplaceQuestion + "\nError: Unable to create backup file \"" + backup +
                               "\"\n       Check for invalid filename.\n";
  const std::size_t at = text.find(expected);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + expected.size()), "railfix: cannot rename \"" + file + "\" to \"" + backup +
                                                   "\": " + std::strerror(EXDEV) + "\n");
  EXPECT_EQ(readFile(file), "netlist\n");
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
  EXPECT_EQ(::access(file.c_str(), F_OK), -1);
}

// The file is already under the backup name when opening fails; it stays
// there, and the reason follows the message.
TEST(Dialogue, FilesThatCannotBeOpenedAreReportedByName) {
  using Expected = std::string (*)(const std::string& fileName, const std::string& backupName);
  struct Case {
    int openError;
    int createError;
    Expected expected;  // without the reason at the end
  };
  const std::vector<Case> cases = {
      {EACCES, 0,
       [](const std::string&, const std::string& backupName) {
         return "\nError: Unable to open input file \"" + backupName + "\"\nrailfix: cannot open \"" + backupName +
                "\" for reading: ";
       }},
      {0, ENOSPC,
       [](const std::string& fileName, const std::string&) {
         return "\nError: Unable to open output file \"" + fileName + "\"\nrailfix: cannot create \"" + fileName +
                "\": ";
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DialogueResult ready;
    ready.end = DialogueEnd::Ready;
    ready.fileName = dir.file("a.cir");
    ready.backupName = dir.file("a.bak");
    ready.permissions = 0644;
    writeFile(ready.backupName, "netlist\n");
    FaultyFileSystem fs;
    fs.openError = c.openError;
    fs.createError = c.createError;
    std::ostringstream diag;

    const int freeBefore = lowestFreeDescriptor();
    EXPECT_FALSE(openConversionFiles(ready, diag, fs).has_value());
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";

    const std::string expected = c.expected(ready.fileName, ready.backupName) +
                                 std::strerror(c.openError != 0 ? c.openError : c.createError);
    EXPECT_EQ(diag.str(), expected + "\n");
    EXPECT_EQ(readFile(ready.backupName), "netlist\n");
  }
}

}  // namespace
}  // namespace railfix
