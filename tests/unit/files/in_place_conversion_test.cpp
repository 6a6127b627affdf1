// The conversion in place driven through a file system that records every
// call that changes a file or a name, over real files in a temporary
// directory. A random kill rarely lands between two system calls, and a kill
// test passes without any fsync at all; here the steps are checked one by
// one: their order, the files after every single step of a run that
// succeeds, and the files and the message after a failure injected at each
// step in turn.

#include "files/in_place_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "modes/interactive/dialogue.h"
#include "modes/interactive/interactive_mode.h"
#include "support/dialogue_texts.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::kBanner;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;
namespace stdfs = std::filesystem;

const std::string kNetlist = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n.END\n";
const std::string kConverted = "Counter\nU1 and(2) $G_DPWR $G_DGND\n+\tA B   Y \n+\tD0_GATE IO_STD \n.END\n";
const std::string kOldBackup = "an older backup\n";

std::error_code errorOf(int error) { return std::error_code(error, std::generic_category()); }

// The system's file system, with every call that changes a file or a name
// written down (names relative to the test directory, the random part of a
// temporary name as XXXXXX), and one of them made to fail on request.
class RecordingFileSystem : public FileSystem {
 public:
  explicit RecordingFileSystem(std::string root) : root_(std::move(root)) {}

  std::vector<std::string> calls;
  // The call to fail: its name and which of the calls of that name, from 0.
  std::string failName;
  int failOccurrence = 0;
  int failError = EIO;
  // Run after every call that succeeded.
  std::function<void(const std::string& call)> afterEachCall;

  Result<CreatedFile> createTemporary(const std::string& nameTemplate) override {
    Result<CreatedFile> created = record("createTemporary " + show(nameTemplate),
                                         [&] { return FileSystem::createTemporary(nameTemplate); });
    if (created) temporary_ = created->handle;
    return created;
  }
  Result<> write(FileHandle file, const char* data, std::size_t n) override {
    if (file != temporary_) return FileSystem::write(file, data, n);
    return record("write", [&] { return FileSystem::write(file, data, n); });
  }
  Result<> changeOwner(FileHandle file, FileOwner owner) override {
    return record("changeOwner", [&] { return FileSystem::changeOwner(file, owner); });
  }
  Result<> changePermissions(FileHandle file, std::uint32_t permissions) override {
    std::ostringstream call;
    call << "changePermissions " << std::oct << permissions;
    return record(call.str(), [&] { return FileSystem::changePermissions(file, permissions); });
  }
  Result<> sync(FileHandle file) override {
    return record("sync", [&] { return FileSystem::sync(file); });
  }
  Result<> close(FileHandle file) override {
    if (file != temporary_) return FileSystem::close(file);
    temporary_ = FileHandle::None;
    return record("close", [&] { return FileSystem::close(file); });
  }
  Result<> link(const std::string& existing, const std::string& newName) override {
    return record("link " + show(existing) + " " + show(newName),
                  [&] { return FileSystem::link(existing, newName); });
  }
  // The open file is linked by its name here, so that a fault made for
  // link makes it fail too: to the test it is the same link.
  Result<> linkOpenFile(FileHandle, const std::string& name, const std::string& newName) override {
    return link(name, newName);
  }
  Result<std::string> linkTemporary(const std::string& existing, const std::string& nameTemplate) override {
    return record("linkTemporary " + show(existing) + " " + show(nameTemplate),
                  [&] { return FileSystem::linkTemporary(existing, nameTemplate); });
  }
  Result<> rename(const std::string& from, const std::string& to) override {
    return record("rename " + show(from) + " " + show(to), [&] { return FileSystem::rename(from, to); });
  }
  Result<> renameNoReplace(const std::string& from, const std::string& to) override {
    return record("renameNoReplace " + show(from) + " " + show(to),
                  [&] { return FileSystem::renameNoReplace(from, to); });
  }
  Result<> remove(const std::string& name) override {
    return record("remove " + show(name), [&] { return FileSystem::remove(name); });
  }
  Result<> syncDirectory(const std::string& name) override {
    return record("syncDirectory " + show(name), [&] { return FileSystem::syncDirectory(name); });
  }

  // A name or a message as the test shows it.
  std::string show(const std::string& text) const {
    std::string shown = text;
    // The test directory itself, quoted in a message, shows as ".".
    for (std::size_t at; (at = shown.find("\"" + root_ + "/\"")) != std::string::npos;) {
      shown.replace(at, root_.size() + 3, "\".\"");
    }
    for (std::size_t at; (at = shown.find(root_ + "/")) != std::string::npos;)
      shown.erase(at, root_.size() + 1);
    const std::string mark = "railfix-";
    for (std::size_t at = shown.find(mark); at != std::string::npos; at = shown.find(mark, at + 1)) {
      const std::size_t from = at + mark.size();
      if (from + 6 <= shown.size() && std::all_of(shown.begin() + from, shown.begin() + from + 6, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
          })) {
        shown.replace(from, 6, "XXXXXX");
      }
    }
    return shown.empty() ? "." : shown;
  }

 private:
  template <typename Call>
  auto record(const std::string& call, const Call& real) -> decltype(real()) {
    calls.push_back(call);
    const std::string name = call.substr(0, call.find(' '));
    if (name == failName && occurrences_[name]++ == failOccurrence) return errorOf(failError);
    auto result = real();
    if (result && afterEachCall) afterEachCall(call);
    return result;
  }

  std::string root_;
  FileHandle temporary_ = FileHandle::None;
  std::map<std::string, int> occurrences_;
};

// The test directory: a.cir to convert, the backup in old/.
struct Scene {
  TempDir dir;
  bool replace = false;  // old/a.bak exists and the user agrees to replace it

  explicit Scene(bool replaceBackup) : replace(replaceBackup) {
    writeFile(file(), kNetlist);
    stdfs::permissions(file(), stdfs::perms(0640));
    stdfs::create_directory(dir.file("old"));
    if (replace) writeFile(backup(), kOldBackup);
  }
  std::string file() const { return dir.file("a.cir"); }
  std::string backup() const { return dir.file("old/a.bak"); }
  std::string answers() const { return file() + "\nn\n" + backup() + "\n" + (replace ? "y\n" : ""); }

  // Every entry: "a.cir" and the like to the bytes it holds, the random part
  // of temporary names as XXXXXX.
  std::map<std::string, std::string> files(const RecordingFileSystem& fs) const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory()) continue;
      entries[fs.show(entry.path().string())] = readFile(entry.path().string());
    }
    return entries;
  }
};

struct RunResult {
  int status = -1;
  std::string err;  // the messages after the dialogue, shown as the test shows names
};

RunResult convertInPlace(const Scene& scene, RecordingFileSystem& fs) {
  std::istringstream answers(scene.answers());
  std::ostringstream diag;
  RunResult run;
  run.status = runInteractive(answers, diag, false, fs, nullptr);
  std::string text = diag.str();
  const std::string lastQuestion = scene.replace ? "[y]: " : "Backup Filename: ";
  text = text.substr(text.rfind(lastQuestion) + lastQuestion.size());
  run.err = fs.show(text);
  return run;
}

const std::string kTemporary = ".a.cir.railfix-XXXXXX";
const std::string kBackupLink = "old/.a.bak.railfix-XXXXXX";

std::vector<std::string> expectedCalls(bool replace) {
  std::vector<std::string> calls = {"createTemporary " + kTemporary, "write", "changeOwner",
                                    "changePermissions 640",         "sync",  "close"};
  if (replace) {
    calls.push_back("linkTemporary a.cir " + kBackupLink);
    calls.push_back("rename " + kBackupLink + " old/a.bak");
  } else {
    calls.push_back("link a.cir old/a.bak");
  }
  calls.push_back("syncDirectory old/");
  calls.push_back("rename " + kTemporary + " a.cir");
  calls.push_back("syncDirectory .");
  return calls;
}

// After each call, the file's name holds the old bytes or the whole
// conversion, and the old bytes are under the file's name or the backup's.
void expectTheOldBytesSafe(const Scene& scene, const RecordingFileSystem& fs, const std::string& call,
                           bool fileMayBeMissing) {
  SCOPED_TRACE("after " + call);
  const std::map<std::string, std::string> files = scene.files(fs);
  const auto file = files.find("a.cir");
  const auto backup = files.find("old/a.bak");
  if (file == files.end()) {
    EXPECT_TRUE(fileMayBeMissing) << "the file's name stands empty";
  } else {
    EXPECT_TRUE(file->second == kNetlist || file->second == kConverted) << file->second;
  }
  const bool oldBytesKept = (file != files.end() && file->second == kNetlist) ||
                            (backup != files.end() && backup->second == kNetlist);
  EXPECT_TRUE(oldBytesKept);
  if (scene.replace) {
    ASSERT_NE(backup, files.end());
    EXPECT_TRUE(backup->second == kOldBackup || backup->second == kNetlist) << backup->second;
  }
}

TEST(InPlaceConversion, WritesFirstThenSwapsInOrderAndTheOldBytesAreSafeAfterEveryStep) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing a backup" : "a new backup");
    const Scene scene(replace);
    RecordingFileSystem fs(scene.dir.path());
    fs.afterEachCall = [&](const std::string& call) { expectTheOldBytesSafe(scene, fs, call, false); };

    const RunResult run = convertInPlace(scene, fs);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kConversionComplete);
    EXPECT_EQ(fs.calls, expectedCalls(replace));
    EXPECT_EQ(scene.files(fs),
              (std::map<std::string, std::string>{{"a.cir", kConverted}, {"old/a.bak", kNetlist}}));
    EXPECT_EQ(stdfs::status(scene.file()).permissions(), stdfs::perms(0640));
  }
}

// Where hard links cannot be made, the file is renamed to the backup name and
// the conversion to the file's name; between the two the file's name alone
// may stand empty.
TEST(InPlaceConversion, WithoutHardLinksRenamesTheFileToTheBackupFirst) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing a backup" : "a new backup");
    const Scene scene(replace);
    RecordingFileSystem fs(scene.dir.path());
    fs.failName = replace ? "linkTemporary" : "link";
    fs.failError = EPERM;
    fs.afterEachCall = [&](const std::string& call) { expectTheOldBytesSafe(scene, fs, call, true); };

    const RunResult run = convertInPlace(scene, fs);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, kConversionComplete);
    std::vector<std::string> expected = {
        "createTemporary " + kTemporary,
        "write",
        "changeOwner",
        "changePermissions 640",
        "sync",
        "close",
        replace ? "linkTemporary a.cir " + kBackupLink : "link a.cir old/a.bak",
        (replace ? "rename" : "renameNoReplace") + std::string(" a.cir old/a.bak"),
        "syncDirectory old/",
        "rename " + kTemporary + " a.cir",
        "syncDirectory ."};
    EXPECT_EQ(fs.calls, expected);
    EXPECT_EQ(scene.files(fs),
              (std::map<std::string, std::string>{{"a.cir", kConverted}, {"old/a.bak", kNetlist}}));
  }
}

// A failure injected at each step in turn: the message names the call and
// says where the files are, and the files are where it says.
TEST(InPlaceConversion, AFailureAtAnyStepLeavesTheFilesWhereTheMessageSays) {
  const std::string reason = std::strerror(EIO);
  const std::string unchanged = "railfix: \"a.cir\" is unchanged; no backup was made\n";
  const std::string createBackupError =
      "\nError: Unable to create backup file \"old/a.bak\"\n       Check for invalid filename.\n";
  const std::string besides =
      "railfix: \"a.cir\" is unchanged, \"old/a.bak\" holds a copy of it, and the converted "
      "netlist is in \"" +
      kTemporary + "\"\n";
  const std::string missing =
      "railfix: \"a.cir\" is missing: its old content is in \"old/a.bak\" and the converted "
      "netlist in \"" +
      kTemporary + "\"\n";
  const std::string converted =
      "railfix: the converted netlist is in \"a.cir\" and the old one in \"old/a.bak\", "
      "but the change may not survive a power cut\n";
  using Files = std::map<std::string, std::string>;
  const Files untouched = {{"a.cir", kNetlist}};
  const Files untouchedWithOldBackup = {{"a.cir", kNetlist}, {"old/a.bak", kOldBackup}};
  const Files backupBeside = {{"a.cir", kNetlist}, {"old/a.bak", kNetlist}, {kTemporary, kConverted}};
  const Files fileUnderBackup = {{"old/a.bak", kNetlist}, {kTemporary, kConverted}};
  const Files done = {{"a.cir", kConverted}, {"old/a.bak", kNetlist}};

  struct Case {
    const char* label;
    bool replace;
    bool noHardLinks;  // link fails with EPERM
    std::string failName;
    int occurrence;
    std::string err;
    Files files;
  };
  const std::vector<Case> cases = {
      {"open", false, false, "openForReading", 1,  // the first is the dialogue's
       "\nError: Unable to open input file \"a.cir\"\nrailfix: cannot open \"a.cir\" for reading: " + reason +
           "\n" + unchanged,
       untouched},
      {"create", false, false, "createTemporary", 0,
       "\nError: Unable to open output file \"a.cir\"\nrailfix: cannot create a temporary file in the "
       "directory "
       "\".\": " +
           reason + "\n" + unchanged,
       untouched},
      {"write", false, false, "write", 0, "railfix: error writing the output: " + reason + "\n" + unchanged,
       untouched},
      {"fsync", false, false, "sync", 0, "railfix: error writing the output: " + reason + "\n" + unchanged,
       untouched},
      {"close", false, false, "close", 0, "railfix: error writing the output: " + reason + "\n" + unchanged,
       untouched},
      {"link", false, false, "link", 0,
       createBackupError + "railfix: cannot link \"a.cir\" to \"old/a.bak\": " + reason + "\n" + unchanged,
       untouched},
      {"backup directory fsync", false, false, "syncDirectory", 0,
       "railfix: cannot sync the directory \"old/\": " + reason + "\n" + besides, backupBeside},
      // The last rename failed: the backup link this run made goes again.
      {"rename over the file", false, false, "rename", 0,
       "railfix: cannot rename \"" + kTemporary + "\" to \"a.cir\": " + reason + "\n" + unchanged, untouched},
      {"file directory fsync", false, false, "syncDirectory", 1,
       "railfix: cannot sync the directory \".\": " + reason + "\n" + converted, done},

      {"link beside the old backup", true, false, "linkTemporary", 0,
       createBackupError + "railfix: cannot link \"a.cir\" to \"" + kBackupLink + "\": " + reason + "\n" +
           unchanged,
       untouchedWithOldBackup},
      {"rename over the old backup", true, false, "rename", 0,
       createBackupError + "railfix: cannot rename \"" + kBackupLink + "\" to \"old/a.bak\": " + reason +
           "\n" + unchanged,
       untouchedWithOldBackup},
      {"rename over the file after replacing", true, false, "rename", 1,
       "railfix: cannot rename \"" + kTemporary + "\" to \"a.cir\": " + reason + "\n" + besides,
       backupBeside},

      {"no hard links: file to backup", false, true, "renameNoReplace", 0,
       createBackupError + "railfix: cannot rename \"a.cir\" to \"old/a.bak\": " + reason + "\n" + unchanged,
       untouched},
      {"no hard links: file over the old backup", true, true, "rename", 0,
       createBackupError + "railfix: cannot rename \"a.cir\" to \"old/a.bak\": " + reason + "\n" + unchanged,
       untouchedWithOldBackup},
      {"no hard links: backup directory fsync", false, true, "syncDirectory", 0,
       "railfix: cannot sync the directory \"old/\": " + reason + "\n" + missing, fileUnderBackup},
      // The file goes back under its name.
      {"no hard links: rename over the file", false, true, "rename", 0,
       "railfix: cannot rename \"" + kTemporary + "\" to \"a.cir\": " + reason + "\n" + unchanged, untouched},
      {"no hard links: file directory fsync", false, true, "syncDirectory", 1,
       "railfix: cannot sync the directory \".\": " + reason + "\n" + converted, done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Scene scene(c.replace);
    // A file system without hard links fails every link; the failure under
    // test is then one of the calls after it.
    class NoLinks : public RecordingFileSystem {
     public:
      using RecordingFileSystem::RecordingFileSystem;
      bool noHardLinks = false;
      Result<> link(const std::string& existing, const std::string& newName) override {
        if (noHardLinks) return errorOf(EPERM);
        return RecordingFileSystem::link(existing, newName);
      }
      Result<std::string> linkTemporary(const std::string& existing,
                                        const std::string& nameTemplate) override {
        if (noHardLinks) return errorOf(EPERM);
        return RecordingFileSystem::linkTemporary(existing, nameTemplate);
      }
      Result<FileHandle> openForReading(const std::string& name) override {
        if (failName == "openForReading" && opens_++ == failOccurrence) return errorOf(failError);
        return RecordingFileSystem::openForReading(name);
      }

     private:
      int opens_ = 0;
    } fs(scene.dir.path());
    fs.noHardLinks = c.noHardLinks;
    fs.failName = c.failName;
    fs.failOccurrence = c.occurrence;

    const RunResult run = convertInPlace(scene, fs);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(scene.files(fs), c.files);
  }
}

// A backup that appears between the question and the link is not replaced.
TEST(InPlaceConversion, ABackupThatAppearedMeanwhileIsNotReplaced) {
  for (const bool noHardLinks : {false, true}) {
    SCOPED_TRACE(noHardLinks ? "without hard links" : "with hard links");
    const Scene scene(false);
    class Intruder : public RecordingFileSystem {
     public:
      using RecordingFileSystem::RecordingFileSystem;
      std::string backup;
      bool noHardLinks = false;
      Result<> close(FileHandle file) override {
        Result<> closed = RecordingFileSystem::close(file);
        if (!backup.empty() && !stdfs::exists(backup)) writeFile(backup, "someone else's\n");
        return closed;
      }
      Result<> link(const std::string& existing, const std::string& newName) override {
        if (noHardLinks) return errorOf(EPERM);
        return RecordingFileSystem::link(existing, newName);
      }
    } fs(scene.dir.path());
    fs.noHardLinks = noHardLinks;
    std::istringstream answers(scene.answers());
    std::ostringstream diag;
    // The question is past once the dialogue has read its last answer; the
    // other file comes with the first close after that.
    fs.afterEachCall = [&](const std::string& call) {
      if (call == "createTemporary " + kTemporary) fs.backup = scene.backup();
    };

    EXPECT_EQ(runInteractive(answers, diag, false, fs, nullptr), 1);

    EXPECT_NE(diag.str().find(std::strerror(EEXIST)), std::string::npos) << diag.str();
    EXPECT_EQ(scene.files(fs),
              (std::map<std::string, std::string>{{"a.cir", kNetlist}, {"old/a.bak", "someone else's\n"}}));
  }
}

TEST(InPlaceConversion, TemporaryNamesStayWithinTheLongestFileName) {
  EXPECT_EQ(temporaryTemplateFor("a.cir"), ".a.cir.railfix-XXXXXX");
  EXPECT_EQ(temporaryTemplateFor("/lib/gates.lib"), "/lib/.gates.lib.railfix-XXXXXX");
  const std::string longName(250, 'n');
  const std::string made = temporaryTemplateFor("dir/" + longName);
  EXPECT_EQ(made.size(), std::string("dir/").size() + 255);
  EXPECT_EQ(made, "dir/." + longName.substr(0, 239) + ".railfix-XXXXXX");
}

}  // namespace
}  // namespace railfix
