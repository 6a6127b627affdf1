/*
 * Checks how names reach a batch command from list files given as @list: first the decoding of a
 * list's bytes by namesInList, then the placing of its names among the operands by
 * parseBatchCommandLine. namesInList works on bytes in memory and gives names or a reason, so its
 * tests need no files. The later tests write lists into a TempDir; the names inside them need not
 * exist.
 */
#include "modes/batch/file_operands.h"

#include <gtest/gtest.h>

#include "files/platform.h"
#include "modes/batch/batch_command_line.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using railfix::testing::TempDir;
using railfix::testing::writeFile;

// The UTF-16 rows give their length because a string built from the bare literal would end at its
// first NUL. Literals are split where a hex digit follows an escape, or "\xFE" would swallow the
// "a" after it. Names come out as UTF-8: the unit 00E9 becomes C3 A9, and the pair D83D DE42 is
// U+1F642, four bytes.
TEST(FileOperands, AListHoldsOneNameALine) {
  struct Case {
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"a.cir\nb.cir\n", {"a.cir", "b.cir"}},
      {"a.cir\r\nb.cir\r\n", {"a.cir", "b.cir"}},
      {"a.cir\n\n\r\nb.cir", {"a.cir", "b.cir"}},  // empty lines, no last line end
      {" a b.cir \n", {" a b.cir "}},              // blanks belong to the name
      {"\xEF\xBB\xBF"
       "a.cir\n",
       {"a.cir"}},  // Notepad's UTF-8 with a byte order mark
      {std::string("\xFF\xFE"
                   "a\0\r\0\n\0\xE9\0.\0c\0",
                   14),
       {"a", "\xC3\xA9.c"}},  // UTF-16LE
      {std::string("\xFE\xFF"
                   "\0a\0\r\0\n\0\xE9\0.\0c\xD8\x3D\xDE\x42",
                   18),
       {"a", "\xC3\xA9.c\xF0\x9F\x99\x82"}},  // UTF-16BE, a pair of surrogates
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto names = namesInList(c.bytes);
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, c.names) << ::testing::PrintToString(c.bytes);
  }
}

// UTF-16 without a byte order mark: its NUL bytes are no names. A list in
// a code page (cmd's "dir /b > list.txt"): where names are Unicode
// (Windows) its line is named with the advice; elsewhere names are bytes.
TEST(FileOperands, AListThatIsNoTextOfNamesIsRefusedWithTheReason) {
  // Each of these eight bytes is ASCII, so a check for valid UTF-8 alone would let them through;
  // the NULs need a test of their own.
  const auto unmarked = namesInList(std::string("a\0.\0c\0\n\0", 8));
  ASSERT_FALSE(unmarked);
  EXPECT_EQ(
      unmarked.error(),
      "holds NUL bytes, as UTF-16 without a byte order mark does; save it as UTF-8, or as UTF-16 with a "
      "byte order mark");
  const auto codePage = namesInList("a.cir\n\x82t\x82.cir\n");
  if (namesAreUnicode()) {
    ASSERT_FALSE(codePage);
    EXPECT_EQ(
        codePage.error(),
        "is not UTF-8 on line 2 (a code page's bytes?); write it after chcp 65001, or save it as UTF-8");
  } else {
    ASSERT_TRUE(codePage);
    EXPECT_EQ(*codePage, (std::vector<std::string>{"a.cir", "\x82t\x82.cir"}));
  }
}

// A list's names take the place of its word, so the order of the command line is kept: a.cir, the
// two from the list, then d.cir. They are used as written, not resolved against the list's
// directory. A lone "@" stays a file name, as does the @ word after "--".
TEST(FileOperands, ListsStandForTheirNamesInPlaceBeforeTheDoubleDashOnly) {
  TempDir dir;
  const std::string list = dir.file("files.txt");
  writeFile(list, "b.cir\r\nsub dir/c.cir\r\n");
  const Result<BatchCommand, UsageError> command =
      parseBatchCommandLine({"railfix", "a.cir", "@" + list, "--in-place", "d.cir", "@", "--", "@" + list});
  ASSERT_TRUE(command) << command.error().text;
  ASSERT_EQ(command->action, BatchCommand::Action::Run);
  const std::vector<std::string> expected{"a.cir", "b.cir", "sub dir/c.cir", "d.cir", "@", "@" + list};
  EXPECT_EQ(command->options.files, expected);
}

// This message ends without the help pointer, unlike the "-" row below, which adds kTryHelp.
std::string unreadableList(const std::string& name, const std::string& reason) {
  std::string message = "railfix: cannot read the list of files '";
  message += name;
  message += "': ";
  message += reason;
  message += "\n";
  return message;
}

// A "-" inside a list gets the same refusal as one typed directly. The directory row matters
// because on Linux a directory can be opened for reading and fails at the read, so that step's
// error must be reported too.
TEST(FileOperands, AListThatCannotBeReadOrNamesStandardInputIsAWrongCommandLine) {
  TempDir dir;
  writeFile(dir.file("dash.txt"), "a.cir\n-\n");
  struct Case {
    std::string word;
    std::string message;
  } cases[] = {
      {std::string("@").append(dir.file("none.txt")),
       unreadableList(dir.file("none.txt"), "No such file or directory")},
      {std::string("@").append(dir.path()), unreadableList(dir.path(), "Is a directory")},
      {std::string("@").append(dir.file("dash.txt")),
       "railfix: '-' is not a FILE here: the batch modes read named files only\n" + std::string(kTryHelp)},
  };
  for (const Case& c : cases) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine({"railfix", "--check", c.word});
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().text, c.message);
  }
}

}  // namespace
}  // namespace railfix
