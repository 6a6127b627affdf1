// Whole trees through the binary: which files a walk takes (the netlist
// suffixes in any case, --include and --exclude, never hidden files,
// backups, temporary files, files that are no netlist, nor the insides of a
// linked directory, which is named once), in the order of their paths; and
// a project of 35 old netlists converted in one --in-place, checked before
// and after, and patched from --diff.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

namespace fs = std::filesystem;

void put(const TempDir& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(fs::path(dir.file(name)).parent_path());
  writeFile(dir.file(name), bytes);
}

std::string library(int n) {
  const std::string k = std::to_string(n);
  return "* gates " + k + "\n.SUBCKT G" + k + " A Y\nU1 INV A Y D0_GATE IO_STD\n.ENDS\n.SUBCKT H" + k +
         " A B Y\nX1 A B Y G" + k + "\n.ENDS\n";
}
std::string circuit(int n) {
  const std::string k = std::to_string(n);
  return "Counter " + k + "\nU1 AND(2) A B Y D0_GATE IO_STD\nX1 A Y DIV" + k + "\nR1 1 2 10K\n";
}
std::string crLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::string kLibraryWhy = "its 2 .SUBCKT definitions, the first on line 2, hold every device";
const std::string kCircuitWhy = "the device U1 on line 2 stands outside any .SUBCKT";

TEST(BatchTree, AWalkTakesTheNetlistsInPathOrderAndLeavesTheRestOut) {
  TempDir dir;
  put(dir, "models/ACME.LIB", library(1));
  put(dir, "models/COUNTER.CIR", circuit(2));
  put(dir, "models/sub/gates.lib", library(3));
  put(dir, "models/readme.txt", "not a netlist by its name\n");
  put(dir, "models/.git/x.cir", circuit(4));
  put(dir, "models/.hidden.cir", circuit(5));
  put(dir, "models/old.cir.bak", circuit(6));
  put(dir, "models/OLD.CIR.BAK", circuit(6));
  put(dir, "models/.a.cir.railfix-Ab12Cd", circuit(7));
  put(dir, "models/data.lib", std::string("PK\3\4\0\0binary", 12));
  put(dir, "other/x.cir", circuit(8));
  ASSERT_EQ(::symlink("../other", dir.file("models/linked").c_str()), 0);

  const ProgramResult check = runIn(dir, {"--check", "models"});
  EXPECT_EQ(check.out, "models/ACME.LIB: to convert; would be converted as a library (" + kLibraryWhy +
                           ")\n"
                           "models/COUNTER.CIR: to convert; would be converted as a circuit (" +
                           kCircuitWhy +
                           ")\n"
                           "models/data.lib: left out: not a netlist: a NUL byte on line 1\n"
                           "models/linked: a symbolic link to a directory: not followed\n"
                           "models/sub/gates.lib: to convert; would be converted as a library (" +
                           kLibraryWhy +
                           ")\n"
                           "5 files: 3 to convert; 3 would be converted, 1 link to a directory not "
                           "followed, 1 left out as no netlist\n");
  EXPECT_EQ(check.status, 1);
  // --quiet names only what needs a person: the file left out is counted.
  const ProgramResult quiet = runIn(dir, {"--check", "--quiet", "models"});
  EXPECT_EQ(quiet.out.find("data.lib"), std::string::npos) << quiet.out;

  const ProgramResult excluded = runIn(dir, {"--check", "--exclude=sub", "--exclude=*.LIB", "models"});
  EXPECT_EQ(excluded.out.find("gates.lib"), std::string::npos) << excluded.out;
  EXPECT_EQ(excluded.out.find("ACME"), std::string::npos) << excluded.out;
  EXPECT_NE(excluded.out.find("models/COUNTER.CIR: "), std::string::npos) << excluded.out;

  const ProgramResult included = runIn(dir, {"--check", "--include=*.TXT", "models"});
  EXPECT_NE(included.out.find("\nmodels/readme.txt: unchanged; nothing would be written\n"),
            std::string::npos)
      << included.out;
  EXPECT_EQ(included.out.find(".cir"), std::string::npos) << included.out;

  // A file named is taken whatever its name; a file named that is no
  // netlist is refused.
  const ProgramResult named = runIn(dir, {"--check", "models/readme.txt", "models/data.lib"});
  EXPECT_EQ(
      named.out,
      "models/readme.txt: unchanged; nothing would be written\n"
      "models/data.lib: would be refused: not a netlist: a NUL byte on line 1; --force converts it anyway\n"
      "2 files: 1 with nothing to convert; 1 would be left unchanged, 1 would be refused\n");
}

// The project of an old design: 35 netlists, libraries and circuits named
// in upper and lower case, some with CR LF, some converted already, one
// with a statement the conversion must mark.
std::map<std::string, std::string> project() {
  std::map<std::string, std::string> files;
  const char* const librarySuffixes[] = {".lib", ".LIB", ".inc", ".Lib"};
  const char* const circuitSuffixes[] = {".cir", ".CIR", ".ckt", ".net", ".NET"};
  for (int i = 0; i < 16; ++i) {
    const std::string name =
        "models/" + std::string(i % 2 ? "TTL" : "cmos") + std::to_string(i) + librarySuffixes[i % 4];
    files[name] = i % 3 == 0 ? crLf(library(i)) : library(i);
  }
  for (int i = 0; i < 15; ++i) {
    const std::string name = "projects/" + std::string(i < 8 ? "a/" : "b/") + (i % 2 ? "COUNTER" : "alu") +
                             std::to_string(i) + circuitSuffixes[i % 5];
    files[name] = i % 4 == 0 ? crLf(circuit(i)) : circuit(i);
  }
  files["models/done1.lib"] = quietConversion(library(40), true);
  files["models/DONE2.LIB"] = quietConversion(crLf(library(41)), true);
  files["projects/done3.cir"] = quietConversion(circuit(42));
  files["projects/b/buffers.cir"] = "Buffers\nU2 BUF A B DLY IO_STD IO_LEVEL 1\nX1 A B SUB\n";  // a marker
  return files;
}

bool isLibrary(const std::string& name) { return name.find("models/") == 0; }

TEST(BatchTree, AProjectOf35NetlistsIsCheckedPatchedConvertedAndCheckedAgain) {
  const std::map<std::string, std::string> files = project();
  ASSERT_EQ(files.size(), 35u);
  TempDir tree, copy;
  std::map<std::string, std::string> conversions;
  for (const auto& [name, bytes] : files) {
    put(tree, name, bytes);
    put(copy, name, bytes);
    conversions[name] = quietConversion(bytes, isLibrary(name));
  }

  const ProgramResult before = runIn(tree, {"--check", "models", "projects"});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("35 files: 32 to convert, 3 already converted; 32 would be converted, 3 would be "
                            "skipped as converted\n"),
            std::string::npos)
      << before.out;

  const ProgramResult diff = runIn(tree, {"--diff", "models", "projects"});
  EXPECT_EQ(diff.status, 1);
  writeFile(copy.file("d.patch"), diff.out);
  EXPECT_EQ(shellIn(copy, "patch -p0 --batch < d.patch"), 0);

  const ProgramResult inPlace = runIn(tree, {"--in-place", "--quiet", "models", "projects"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(inPlace.err,
            "projects/b/buffers.cir: to convert; converted as a circuit (the device U2 on line 2 stands "
            "outside any "
            ".SUBCKT)\n"
            "projects/b/buffers.cir:4: <Expecting \"=\">\n"
            "35 files: 32 to convert, 3 already converted; 32 converted, 3 skipped as converted\n");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string now = readFile(tree.file(name));
    if (name.find("done") != std::string::npos || name.find("DONE") != std::string::npos) {
      EXPECT_EQ(now, bytes);
    } else {
      EXPECT_TRUE(sameBytes(now, conversions.at(name)));
      EXPECT_EQ(readFile(tree.file(name + ".bak")), bytes);
    }
    EXPECT_TRUE(sameBytes(readFile(copy.file(name)), now)) << "patched from --diff";
  }

  // The marker the conversion wrote needs a person: the check fails until
  // the line is mended, and passes then.
  const ProgramResult after = runIn(tree, {"--check", "--quiet", "models", "projects"});
  EXPECT_EQ(after.out,
            "projects/b/buffers.cir: converted from its backup 'projects/b/buffers.cir.bak' as a circuit; "
            "would be skipped; 1 marker in it needs mending by hand\n"
            "projects/b/buffers.cir:4: <Expecting \"=\">\n"
            "35 files: 35 already converted; 35 would be skipped as converted; 1 with markers to mend\n");
  EXPECT_EQ(after.status, 1);
  std::string mended = readFile(tree.file("projects/b/buffers.cir"));
  mended.replace(mended.find("<Expecting \"=\">"), 15, "IO_LEVEL=1");
  writeFile(tree.file("projects/b/buffers.cir"), mended);
  const ProgramResult mendedCheck = runIn(tree, {"--check", "--quiet", "models", "projects"});
  EXPECT_EQ(mendedCheck.status, 0) << mendedCheck.out;
}

// --restore undoes an --in-place of a whole tree byte for byte, and never
// loses an edit made after the conversion.
TEST(BatchTree, RestoreGivesBackTheTreeAndRefusesAFileEditedSince) {
  const std::map<std::string, std::string> files = project();
  TempDir tree;
  for (const auto& [name, bytes] : files) put(tree, name, bytes);
  ASSERT_EQ(runIn(tree, {"--in-place", "models", "projects"}).status, 0);
  // One converted file is edited after the conversion.
  const std::string edited = readFile(tree.file("projects/a/alu0.cir")) + "* a line of mine\n";
  writeFile(tree.file("projects/a/alu0.cir"), edited);

  const ProgramResult restore = runIn(tree, {"--restore", "--quiet", "models", "projects"});
  EXPECT_EQ(
      restore.err,
      "models/DONE2.LIB: not restored: it has no backup 'models/DONE2.LIB.bak'\n"
      "models/done1.lib: not restored: it has no backup 'models/done1.lib.bak'\n"
      "projects/a/alu0.cir: not restored: edited since its conversion: line 7 differs from the conversion of "
      "its backup 'projects/a/alu0.cir.bak'; both are left as they are\n"
      "projects/done3.cir: not restored: it has no backup 'projects/done3.cir.bak'\n"
      "35 files: 31 restored, 4 not restored\n");
  EXPECT_EQ(restore.status, 1);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    if (name == "projects/a/alu0.cir") {
      EXPECT_EQ(readFile(tree.file(name)), edited);
      EXPECT_TRUE(fs::exists(tree.file(name + ".bak")));
    } else {
      EXPECT_EQ(readFile(tree.file(name)), bytes);
      EXPECT_FALSE(fs::exists(tree.file(name + ".bak")));
    }
  }
}

// --output-dir writes the whole converted selection under its directory,
// each file at its path below its argument, and leaves the inputs as they
// are; it refuses a directory inside a walked tree, two inputs for one
// name, and an existing file unless --force.
TEST(BatchTree, AnOutputDirectoryHoldsTheWholeConvertedSelection) {
  const std::map<std::string, std::string> files = project();
  TempDir tree, converted;
  for (const auto& [name, bytes] : files) {
    put(tree, name, bytes);
    put(converted, name, bytes);
  }
  ASSERT_EQ(runIn(converted, {"--in-place", "models", "projects"}).status, 0);
  const auto before = snapshot(tree.path() + "/models");
  const ProgramResult out = runIn(tree, {"--in-place", "--quiet", "--output-dir=out/new", "models"});
  EXPECT_EQ(out.err, "18 files: 16 to convert, 2 already converted; 18 written to the output directory\n");
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(snapshot(tree.path() + "/models"), before) << "the inputs stay as they are";
  std::size_t written = 0;
  for (const auto& [name, bytes] : files) {
    if (name.find("models/") != 0) continue;
    SCOPED_TRACE(name);
    ++written;
    const std::string below = name.substr(std::string("models/").size());
    EXPECT_TRUE(sameBytes(readFile(tree.file("out/new/" + below)), readFile(converted.file(name))));
  }
  EXPECT_EQ(written, 18u);
  EXPECT_FALSE(fs::exists(tree.file("out/new/done1.lib.bak")));

  // Again: every output name is taken now.
  const ProgramResult again = runIn(tree, {"--in-place", "--output-dir=out/new", "models/done1.lib"});
  EXPECT_EQ(again.err, "models/done1.lib: converted as a library (" + kLibraryWhy +
                           "); refused: its output 'out/new/done1.lib' exists; --force replaces it\n"
                           "1 file: 1 already converted; 1 refused for its output name\n");
  EXPECT_EQ(again.status, 1);
  writeFile(tree.file("out/new/done1.lib"), "old\n");
  EXPECT_EQ(runIn(tree, {"--in-place", "--force", "--output-dir=out/new", "models/done1.lib"}).status, 0);
  EXPECT_EQ(readFile(tree.file("out/new/done1.lib")), files.at("models/done1.lib"));

  // Two FILE arguments of one name.
  const ProgramResult twice = runIn(tree, {"--in-place", "--output-dir=flat", "projects/a/alu0.cir",
                                           "projects/a/alu0.cir", "models/TTL1.LIB", "projects/done3.cir"});
  EXPECT_NE(twice.err.find("projects/a/alu0.cir: the same file as 'projects/a/alu0.cir'"), std::string::npos)
      << twice.err;
  put(tree, "other/done3.cir", "T\nR1 1 2 3\n");
  const ProgramResult clash =
      runIn(tree, {"--in-place", "--output-dir=flat2", "projects/done3.cir", "other/done3.cir"});
  EXPECT_NE(clash.err.find("other/done3.cir: refused: its output name 'flat2/done3.cir' is that of "
                           "'projects/done3.cir' too\n"),
            std::string::npos)
      << clash.err;
  EXPECT_EQ(clash.status, 1);

  const ProgramResult inside = runIn(tree, {"--in-place", "--output-dir=models/converted", "models"});
  EXPECT_EQ(inside.err,
            "railfix: the output directory 'models/converted' is inside 'models', which is walked\n");
  EXPECT_EQ(inside.status, 2);
  EXPECT_FALSE(fs::exists(tree.file("models/converted")));
}

// An output that cannot be written whole, on a full file system (a small
// tmpfs, where the test may mount one) or past a file-size limit: the file
// fails with the system's reason, no part of it is left under the output
// directory, the others are written, and the input stays as it is.
TEST(BatchTree, AnOutputThatCannotBeWrittenWholeFailsWithTheReason) {
  std::string big = circuit(1);
  while (big.size() < 128 * 1024) big += "U9 AND(2) A B Y D0_GATE IO_STD\n";
  const struct {
    std::string label;
    bool fullDisk;
    std::string reason;
  } cases[] = {{"a full file system", true, "No space left on device"},
               {"a file-size limit", false, "File too large"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    put(dir, "f.cir", big);
    put(dir, "g.cir", "T\nR1 1 2 3\n");
    fs::create_directories(dir.file("small"));
    if (c.fullDisk && (::geteuid() != 0 || shellIn(dir, "mount -t tmpfs -o size=64k tmpfs small") != 0)) {
      std::cout << "[ SKIPPED  ] " << c.label << ": no tmpfs may be mounted here\n";
      continue;
    }
    // Unmounted whatever the test finds.
    struct Mounted {
      const TempDir& dir;
      bool on;
      ~Mounted() {
        if (on) {
          EXPECT_EQ(shellIn(dir, "umount small"), 0);
        }
      }
    } mounted{dir, c.fullDisk};
    ProgramRun run;
    run.args = {"--in-place", "--output-dir=small/out", "f.cir", "g.cir"};
    run.workingDirectory = dir.path();
    if (!c.fullDisk) run.fileSizeLimit = 64 * 1024;
    const ProgramResult result = runRailfix(run);
    EXPECT_EQ(result.err, "f.cir: failed: cannot write the conversion: " + c.reason +
                              "\ng.cir: unchanged; copied to 'small/out/g.cir'\n2 files: 1 with nothing to "
                              "convert; 1 failed, 1 written to the output directory\n");
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.file("small/out")))
      written.push_back(entry.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"g.cir"}) << "no part of f.cir, nor a temporary file";
    EXPECT_EQ(readFile(dir.file("f.cir")), big);
  }
}

// A run killed before its swap leaves its temporary file beside the file.
// The next run that changes files over the directory removes it and says
// so, when it is provably dead: its lock is free. One a live run holds
// (here the test, with flock, as a run holds its own), a backup's link, and
// one beside no file the walk takes stay; --check and --diff remove none.
TEST(BatchTree, ATemporaryFileOfAnInterruptedRunIsRemovedByTheNextRunAndNamed) {
  TempDir dir;
  fs::create_directories(dir.file("t/sub"));
  writeFile(dir.file("t/sub/a.cir"), circuit(1));
  writeFile(dir.file("t/sub/b.cir"), circuit(2));
  writeFile(dir.file("t/sub/.a.cir.railfix-AbC123"), "half a conv");  // dead
  writeFile(dir.file("t/sub/.b.cir.railfix-XyZ789"), "in work");      // held below
  writeFile(dir.file("t/sub/.gone.cir.railfix-Qq0000"), "no file");   // beside no file
  fs::create_hard_link(dir.file("t/sub/a.cir"), dir.file("t/sub/.a.cir.railfix-Lnk111"));
  const int held = ::open(dir.file("t/sub/.b.cir.railfix-XyZ789").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto before = snapshot(dir.path());
  for (const char* mode : {"--check", "--diff"}) {
    runIn(dir, {mode, "t"});
    EXPECT_EQ(snapshot(dir.path()), before) << mode;
  }
  const ProgramResult run = runIn(dir, {"--in-place", "--force", "t"});
  ::close(held);
  EXPECT_TRUE(
      run.err.starts_with("railfix: removed 't/sub/.a.cir.railfix-AbC123', the temporary file of an "
                          "interrupted run\nt/sub/a.cir: "))
      << run.err;
  EXPECT_EQ(run.err.find("removed", 20), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.file("t/sub/.a.cir.railfix-AbC123")));
  EXPECT_EQ(readFile(dir.file("t/sub/.b.cir.railfix-XyZ789")), "in work");
  EXPECT_EQ(readFile(dir.file("t/sub/.gone.cir.railfix-Qq0000")), "no file");
  EXPECT_TRUE(fs::exists(dir.file("t/sub/.a.cir.railfix-Lnk111")));
}

}  // namespace
}  // namespace railfix::testing
