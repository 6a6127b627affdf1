// Which files need a person: a netlist of each kind of trouble, checked,
// and the attention its verdict gives (what --quiet lists and the page
// marks), with the line a failed file failed at.

#include "verdict/file_attention.h"

#include <gtest/gtest.h>

#include <string>

#include "verdict/bytes_input.h"
#include "verdict/verdict.h"

namespace railfix {
namespace {

// One row of the table: the bytes are judged under name, and the three fields after them are what
// the verdict must say of the pair. The suffix counts as well as the bytes, so lib.cir, a lone
// .SUBCKT under a circuit's name, is refused.
struct Case {
  const char* name;
  std::string bytes;
  FileAttention attention;
  // Refused alone does not settle this: lib.cir and nul.cir wait for a kind, partly.cir is refused
  // and does not.
  bool waitsForKind;
  long failureLine;
};

TEST(FileAttention, EachTroubleHasItsAttentionAndNothingElseHasOne) {
  // The NUL row gives its length because a std::string made from a plain literal would end at the
  // NUL. 2 bytes of title, 10 of R1's line and the NUL make 13, so the literal's last line break
  // is left out.
  const Case cases[] = {
      {"to_convert.cir", "T\nU1 AND(2) A B Y D0 IO\n.END\n", FileAttention::None, false, 0},
      {"plain.cir", "T\nR1 1 0 1k\n", FileAttention::None, false, 0},
      {"partly.cir", "T\nU1 AND(2) $G_DPWR $G_DGND A B Y D0 IO\nU2 AND(2) A B Y D0 IO\n.END\n",
       FileAttention::Refused, false, 0},
      {"lib.cir", "T\n.SUBCKT S A B Y\nU1 AND(2) A B Y D0 IO\n.ENDS\n", FileAttention::Refused, true, 0},
      {"nul.cir", std::string("T\nR1 1 0 1k\n\0\n", 13), FileAttention::Refused, true, 0},
      {"open.cir", "T\nR1 1 0 1k\nU1 AND(2) A B Y D0 IO PARAMS: X={1\n", FileAttention::Failed, false, 3},
      {"marked.cir", "T\nR1 1 0 1k <Expecting \"=\">\n", FileAttention::Mend, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BytesInput input(c.bytes);
    // Mode, force and links keep the request's defaults, so the rows differ in name and bytes
    // alone.
    VerdictRequest request;
    request.name = c.name;
    request.backupName = std::string(c.name) + ".bak";
    const FileResult result = decideVerdict(input, request);
    EXPECT_EQ(attentionOf(result), c.attention);
    EXPECT_EQ(waitsForKind(result), c.waitsForKind);
    EXPECT_EQ(result.failureLine, c.failureLine);
  }
}

TEST(FileAttention, ARestoreWithANoteIsToReadAndEachAttentionHasWords) {
  FileResult restored = resultOf(FileOutcome::Restored, "a.cir.bak");
  EXPECT_EQ(attentionOf(restored), FileAttention::None);
  // The note by itself changes the attention: the outcome is still Restored, which gave None just
  // before.
  addNote(restored, "its other hard link keeps the conversion");
  EXPECT_EQ(attentionOf(restored), FileAttention::Note);
  // None is left out of the loop because its name has to be empty, which is checked after it.
  for (const FileAttention a :
       {FileAttention::Failed, FileAttention::Refused, FileAttention::Mend, FileAttention::Note}) {
    EXPECT_FALSE(attentionName(a).empty());
    EXPECT_FALSE(attentionWords(a).empty());
  }
  EXPECT_TRUE(attentionName(FileAttention::None).empty());
  EXPECT_EQ(attentionWords(FileAttention::Mend), "markers to mend");
}

}  // namespace
}  // namespace railfix
