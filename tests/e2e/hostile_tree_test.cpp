// A tree that its owner has turned against whoever runs railfix over it, as
// root: symbolic links to root's files, a backup that is a copy of one, an
// output directory that is the input's own. Each case asserts that nothing
// outside the tree changed: bytes, permission bits, owners and inodes. And
// a tree deeper than the longest path name, walked and worked through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix {
namespace {

using testing::ownersAndInodes;
using testing::quietConversion;
using testing::readFile;
using testing::runIn;
using testing::shellIn;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

const std::string kCircuit = "Counter\nU1 AND(2) A B Y D0_GATE IO_STD\n";

// The user nobody, in the tree nobody owns.
std::string asNobody(const std::string& command) {
  return "cd tree && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "'";
}

// dir/rootdir, root's, and dir/tree, nobody's.
void makeHostileTree(const TempDir& dir) {
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::filesystem::create_directories(dir.file("rootdir"));
  std::filesystem::create_directories(dir.file("tree"));
  writeFile(dir.file("rootdir/passwd"), "root:x:0:0::/root:/bin/sh\n");
  writeFile(dir.file("rootdir/secret.cir"), kCircuit);
  std::filesystem::permissions(dir.file("rootdir/secret.cir"), std::filesystem::perms(0600));
  ASSERT_EQ(shellIn(dir, "chown nobody tree"), 0);
}

struct Outside {
  std::map<std::string, std::string> bytes;
  std::map<std::string, std::string> owners;
};

Outside outside(const TempDir& dir) {
  return {snapshot(dir.file("rootdir")), ownersAndInodes(dir.file("rootdir"))};
}

#define EXPECT_UNCHANGED(dir, before)                             \
  do {                                                            \
    const Outside after = outside(dir);                           \
    EXPECT_EQ(after.bytes, (before).bytes);                       \
    EXPECT_EQ(after.owners, (before).owners) << "owner or inode"; \
  } while (false)

bool root() { return ::geteuid() == 0; }

// The user's link to root's file, and a copy of that file as its backup,
// which the user may write: neither the walk nor the name given restores
// through the link.
TEST(HostileTree, RestoreAsRootGivesTheTreesOwnerNoFileOutsideIt) {
  if (!root()) GTEST_SKIP() << "needs root, with a tree owned by nobody";
  TempDir dir;
  makeHostileTree(dir);
  ASSERT_EQ(shellIn(dir, asNobody("ln -s ../rootdir/passwd a.cir; cp a.cir a.cir.bak; chmod 666 a.cir.bak")),
            0);
  const Outside before = outside(dir);
  const auto tree = snapshot(dir.file("tree"));
  const testing::ProgramResult walked = runIn(dir, {"--restore", "tree"});
  EXPECT_EQ(walked.err, "tree/a.cir: a symbolic link: not followed\n1 file: 1 symbolic link not followed\n");
  EXPECT_UNCHANGED(dir, before);
  const testing::ProgramResult named = runIn(dir, {"--restore", "tree/a.cir"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err,
            "tree/a.cir: not restored: it is a symbolic link; a backup is put back only under the file's own "
            "name, beside it\n1 file: 1 not restored\n");
  EXPECT_UNCHANGED(dir, before);
  EXPECT_EQ(snapshot(dir.file("tree")), tree);
}

// A link in the tree to root's netlist: not converted, and no backup of it
// in the user's directory.
TEST(HostileTree, InPlaceAsRootWritesNothingOutsideTheTree) {
  if (!root()) GTEST_SKIP() << "needs root, with a tree owned by nobody";
  TempDir dir;
  makeHostileTree(dir);
  ASSERT_EQ(shellIn(dir, asNobody("ln -s ../rootdir/secret.cir b.cir; printf \"" +
                                  std::string("Counter\\nU1 AND(2) A B Y D0_GATE IO_STD\\n") + "\" > a.cir")),
            0);
  const Outside before = outside(dir);
  for (const std::string mode : {"--in-place", "--check", "--diff"}) {
    SCOPED_TRACE(mode);
    const testing::ProgramResult run = runIn(dir, {mode, "tree"});
    EXPECT_NE((run.err + run.out).find("tree/b.cir: a symbolic link: not followed\n"), std::string::npos)
        << run.err << run.out;
    EXPECT_UNCHANGED(dir, before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("tree/b.cir.bak")));
  }
  EXPECT_EQ(readFile(dir.file("tree/a.cir")), quietConversion(kCircuit));
  EXPECT_EQ(runIn(dir, {"--restore", "tree"}).status, 0);
  EXPECT_UNCHANGED(dir, before);
  EXPECT_EQ(readFile(dir.file("tree/a.cir")), kCircuit);
}

// An output that is an input, by any name (the same name, another path, a
// hard link): refused, --force or not, and nothing is written.
TEST(HostileTree, AnOutputThatIsAnInputIsRefusedWithForceToo) {
  TempDir dir;
  writeFile(dir.file("a.cir"), kCircuit);
  std::filesystem::create_directories(dir.file("x"));
  std::filesystem::create_directories(dir.file("out"));
  writeFile(dir.file("x/a.cir"), kCircuit);
  std::filesystem::create_hard_link(dir.file("a.cir"), dir.file("out/a.cir"));
  const auto before = snapshot(dir.path());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--in-place", "--output-dir=.", "--force", "a.cir"},
       "a.cir: refused: its output name './a.cir' is the file itself, which is never written over, --force "
       "or "
       "not\n1 file: 1 refused for its output name\n"},
      {{"--in-place", "--output-dir=.", "x/a.cir", "a.cir"},
       "x/a.cir: refused: its output name './a.cir' is the input 'a.cir', which is never written over, "
       "--force "
       "or not\na.cir: refused: its output name './a.cir' is the file itself, which is never written over, "
       "--force or not\n2 files: 2 refused for their output names\n"},
      {{"--in-place", "--output-dir=out", "--force", "a.cir"},
       "a.cir: refused: its output name 'out/a.cir' is the file itself, which is never written over, --force "
       "or not\n1 file: 1 refused for its output name\n"},
  };
  for (const auto& c : cases) {
    const testing::ProgramResult run = runIn(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// 3,000 directories below the argument, far past the longest path the
// system takes at once (PATH_MAX): every file is converted and restored.
TEST(HostileTree, ATreeThreeThousandDirectoriesDeepIsWalkedAndWorkedThrough) {
  TempDir dir;
  int at = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (int depth = 1; depth <= 3000; ++depth) {
    ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
    const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
    if (depth % 1000 == 0) {
      const int file = ::openat(at, "x.cir", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(file, 0);
      ASSERT_EQ(::write(file, kCircuit.data(), kCircuit.size()), static_cast<ssize_t>(kCircuit.size()));
      ::close(file);
    }
  }
  ::close(at);
  const testing::ProgramResult converted = runIn(dir, {"--in-place", "d"});
  EXPECT_EQ(converted.status, 0);
  EXPECT_TRUE(converted.err.ends_with("\n3 files: 3 to convert; 3 converted\n"))
      << converted.err.substr(0, 300);
  EXPECT_EQ(converted.err.find("too long"), std::string::npos);
  const testing::ProgramResult checked = runIn(dir, {"--check", "d"});
  EXPECT_TRUE(checked.out.ends_with("\n3 files: 3 already converted; 3 would be skipped as converted\n"));
  const testing::ProgramResult restored = runIn(dir, {"--restore", "d"});
  EXPECT_EQ(restored.status, 0);
  EXPECT_TRUE(restored.err.ends_with("\n3 files: 3 restored\n"));
  // rm takes a tree of any depth; the test directory's own removal does not.
  EXPECT_EQ(shellIn(dir, "rm -rf d"), 0);
}

}  // namespace
}  // namespace railfix
