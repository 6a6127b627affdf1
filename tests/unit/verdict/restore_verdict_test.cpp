// The restore's rule as a table: the comparisons of the backup's
// conversions with the file, as each kind, and what --restore does.

#include "verdict/restore_verdict.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "verdict/verdict_words.h"

namespace railfix {
namespace {

// The comparisons the caller would make, by kind; the kinds asked, in order.
class Comparisons final : public BackupComparisonInput {
 public:
  explicit Comparisons(std::map<NetlistKind, BackupComparison> byKind) : byKind_(std::move(byKind)) {}
  // Notes the question before answering it, so the test sees what was asked even where the answer
  // ends the restore. A kind that is not in the map gets a value-initialized comparison from
  // operator[], not an error; the check of asked is what exposes such a question.
  BackupComparison compareAs(NetlistKind kind) override {
    asked.push_back(kind);
    return byKind_[kind];
  }
  // A vector and not a set, because the order of the questions and a repeated one are part of what
  // is tested.
  std::vector<NetlistKind> asked;

 private:
  std::map<NetlistKind, BackupComparison> byKind_;
};

// The fields in order: whether the bytes agree, the line and the byte offset of the first
// difference, the words of a failed read, and the line of a statement left open in the backup.
BackupComparison same() { return {true, 0, 0, {}, 0}; }
BackupComparison differsAt(long line, std::uint64_t offset) { return {false, line, offset, {}, 0}; }

// The kind the name suggests is asked first and the other one only if the first differs; a forced
// kind is asked alone. A read error or an unclosed backup ends the questions after the first.
TEST(RestoreVerdict, EachComparisonHasItsOutcomeAndWords) {
  using enum NetlistKind;
  struct Case {
    const char* label;
    const char* name;
    std::map<NetlistKind, BackupComparison> comparisons;
    std::optional<NetlistKind> forced;
    bool force;
    // Counts the file's own name too: 3 links are reported as "its 2 other hard links".
    std::uint64_t links;
    // Empty for the refusal over hard links: without --force the restore is turned down before a
    // comparison is made.
    std::vector<NetlistKind> asked;
    const char* line;
  };
  const BackupComparison failed{false, 0, 0, "cannot read it: Input/output error", 0};
  const BackupComparison open{false, 0, 0, {}, 7};
  const Case cases[] = {
      {"its backup's conversion as the kind its name says",
       "a.cir",
       {{Circuit, same()}},
       {},
       false,
       1,
       {Circuit},
       "a.cir: restored from 'a.cir.bak'"},
      {"as the other kind",
       "a.cir",
       {{Circuit, differsAt(3, 40)}, {Library, same()}},
       {},
       false,
       1,
       {Circuit, Library},
       "a.cir: restored from 'a.cir.bak'; it was its backup's conversion as a library"},
      {"edited: the line of the conversion that agrees longest",
       "p.lib",
       {{Library, differsAt(3, 40)}, {Circuit, differsAt(9, 200)}},
       {},
       false,
       1,
       {Library, Circuit},
       "p.lib: not restored: edited since its conversion: line 9 differs from the conversion of its backup "
       "'p.lib.bak'; both are left as they are"},
      {"the kind forced is the only one",
       "a.cir",
       {{Library, differsAt(2, 5)}, {Circuit, same()}},
       Library,
       false,
       1,
       {Library},
       "a.cir: not restored: edited since its conversion: line 2 differs from the conversion of its backup "
       "'a.cir.bak'; both are left as they are"},
      {"other hard links",
       "a.cir",
       {{Circuit, same()}},
       {},
       false,
       2,
       {},
       "a.cir: not restored: it has 2 hard links, and its other names would keep the conversion; --force "
       "restores it anyway"},
      {"other hard links, --force",
       "a.cir",
       {{Circuit, same()}},
       {},
       true,
       3,
       {Circuit},
       "a.cir: restored from 'a.cir.bak'; its 2 other hard links keep the conversion"},
      {"a backup that does not convert",
       "a.cir",
       {{Circuit, open}},
       {},
       false,
       1,
       {Circuit},
       "a.cir: not restored: its backup 'a.cir.bak' does not convert: a quoted string or an expression in "
       "braces or bars is not closed in the statement that begins on line 7; both are left as they are"},
      {"a read that fails",
       "a.cir",
       {{Circuit, failed}},
       {},
       false,
       1,
       {Circuit},
       "a.cir: failed: cannot read it: Input/output error; both are left as they are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Comparisons input(c.comparisons);
    const RestoreRequest request{c.name, std::string(c.name) + ".bak", c.forced, c.force, c.links};
    const FileResult result = restoreVerdict(input, request);
    EXPECT_EQ(input.asked, c.asked);
    const std::string report = reportFile(c.name, result, VerdictMode::Restore, false);
    // Compares the report's first line alone; without a line break find gives npos, and substr
    // then takes the whole text.
    EXPECT_EQ(report.substr(0, report.find('\n')), c.line);
  }
}

}  // namespace
}  // namespace railfix
