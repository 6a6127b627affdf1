// Which files a walk takes by their names: the netlist suffixes in any
// case, the globs of --include and --exclude, and the names never taken.

#include "verdict/file_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace railfix {
namespace {

TEST(GlobMatches, StarsQuestionMarksAndSetsWithoutRegardToCase) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"*.lib", "ttl.lib", true},
      {"*.lib", "models/TTL.LIB", true},  // no "/": the name alone
      {"*.lib", "ttl.lib.bak", false},
      {"models/*.lib", "models/a.lib", true},
      {"models/*.lib", "models/x/a.lib", false},
      {"models/**/*.lib", "models/x/y/a.lib", true},
      {"models/**/*.lib", "models/a.lib", true},
      {"**/old/*", "a/old/b.cir", true},
      {"?.cir", "a.cir", true},
      {"?.cir", "ab.cir", false},
      {"[a-c]*.cir", "Beta.cir", true},
      {"[!a-c]*.cir", "beta.cir", false},
      {"[a-c]*.cir", "delta.cir", false},
      {"a[.cir", "a[.cir", true},
      {"old", "projects/old", true},
      {"*", "any/thing", true},
      {"x/*", "x/y/z", false},
  };
  for (const auto& [glob, path, matches] : cases)
    EXPECT_EQ(globMatches(glob, path), matches) << glob << " " << path;
}

TEST(FileSelection, TakesTheNetlistSuffixesInAnyCaseOrWhatTheIncludesSayAndNeverHiddenOrBackups) {
  // The arguments are the includes, the excludes and the backup suffix. Empty includes leave the
  // built-in netlist suffixes in force.
  const FileSelection defaults({}, {}, ".bak");
  for (const char* taken : {"a.cir", "COUNTER.CIR", "x/ACME.LIB", "b.ckt", "c.Net", "d.inc", "e.SUB"})
    EXPECT_TRUE(defaults.takesFile(taken)) << taken;
  // The backup suffix is compared without regard to case too, and "lib" stays out because a suffix
  // needs its dot.
  for (const char* left :
       {"a.txt", "README", "a.cir.bak", "a.cir.BAK", ".hidden.cir", ".a.cir.railfix-Xy12Z9", "a.lib~", "lib"})
    EXPECT_FALSE(defaults.takesFile(left)) << left;
  EXPECT_FALSE(defaults.entersDirectory(".git"));
  // The last part of the path decides, so a hidden directory is skipped at any depth.
  EXPECT_FALSE(defaults.entersDirectory("models/.svn"));
  EXPECT_TRUE(defaults.entersDirectory("models"));

  const FileSelection chosen({"*.mod", "projects/*.txt"}, {"old/*", "*draft*"}, ".orig");
  EXPECT_TRUE(chosen.takesFile("x/a.MOD"));
  EXPECT_TRUE(chosen.takesFile("projects/n.txt"));
  EXPECT_FALSE(chosen.takesFile("a.cir")) << "an --include replaces the suffixes";
  // An exclude wins over an include: old/a.mod matches *.mod and is still left.
  EXPECT_FALSE(chosen.takesFile("old/a.mod"));
  EXPECT_FALSE(chosen.takesFile("x/a_draft.mod"));
  EXPECT_FALSE(chosen.takesFile("a.mod.orig"));
  // A glob without a slash also stops the walk at a directory of that name, so nothing below
  // x/my_draft is visited.
  EXPECT_FALSE(chosen.entersDirectory("x/my_draft"));
  EXPECT_TRUE(chosen.entersDirectory("old")) << "old/* matches what is in it, not old itself";
}

}  // namespace
}  // namespace railfix
