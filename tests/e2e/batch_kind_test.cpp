// Each file's kind in the batch modes, through the binary: what the name
// says, what the content says, the files refused where the two disagree,
// the files whose two conversions are equal, -l and --circuit forcing, and
// a file that is no netlist. A file converted in place must hold what
// railfix -q (with -l for a library) writes for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/directory_snapshot.h"
#include "support/run_program.h"

namespace railfix::testing {
namespace {

// Two subcircuits whose primitives take the subcircuit's power pins.
const std::string kLibrary =
    "* TTL gates\n"
    ".SUBCKT 7400 A B Y\n"
    "U1 NAND(2) A B Y D0_GATE IO_STD\n"
    ".ENDS\n"
    ".SUBCKT 7404 A Y\n"
    "U1 INV A Y D0_GATE IO_STD\n"
    ".ENDS\n";
// A circuit that defines a subcircuit and calls it on line 5.
const std::string kCircuit =
    "Top\n"
    ".SUBCKT HALF A B S C\n"
    "U1 XOR A B S D0_GATE IO_STD\n"
    ".ENDS\n"
    "X1 IN1 IN2 SUM CARRY HALF\n"
    "U7 AND(2) A B Y D0_GATE IO_STD\n";
// Nothing the kind changes: only a primitive outside any subcircuit.
const std::string kEither =
    "Counter\n"
    "U1 AND(2) A B Y D0_GATE IO_STD\n";

const std::string kLibraryReason = "its 2 .SUBCKT definitions, the first on line 2, hold every device";
const std::string kCircuitReason = "the device X1 on line 5 stands outside any .SUBCKT";

TEST(BatchKinds, EachFileIsConvertedAsItsKindOrRefusedWithTheReason) {
  struct Case {
    std::string label, name, netlist;
    std::vector<std::string> options;
    std::string line;  // the file's report line, in place
    bool library;      // converted as a library; "" in line's place: refused
    bool refused;
  } cases[] = {
      {"library named .lib",
       "ttl.lib",
       kLibrary,
       {},
       "ttl.lib: to convert; converted as a library (" + kLibraryReason + ")",
       true,
       false},
      {"library named .LIB",
       "ACME.LIB",
       kLibrary,
       {},
       "ACME.LIB: to convert; converted as a library (" + kLibraryReason + ")",
       true,
       false},
      {"library with a neutral name",
       "ttl.inc",
       kLibrary,
       {},
       "ttl.inc: to convert; converted as a library (" + kLibraryReason + ")",
       true,
       false},
      {"circuit named .CIR that defines a subcircuit",
       "COUNTER.CIR",
       kCircuit,
       {},
       "COUNTER.CIR: to convert; converted as a circuit (" + kCircuitReason + ")",
       false,
       false},
      {"circuit without a suffix",
       "counter",
       kCircuit,
       {},
       "counter: to convert; converted as a circuit (" + kCircuitReason + ")",
       false,
       false},
      {"library named as a circuit",
       "ttl.cir",
       kLibrary,
       {},
       "ttl.cir: refused: named as a circuit but " + kLibraryReason + "; pass -l or --circuit to decide",
       false,
       true},
      {"circuit named as a library",
       "top.lib",
       kCircuit,
       {},
       "top.lib: refused: named as a library but " + kCircuitReason + "; pass -l or --circuit to decide",
       false,
       true},
      {"the same either way, named .lib",
       "count.lib",
       kEither,
       {},
       "count.lib: to convert; converted as a library (a circuit converts the same)",
       true,
       false},
      {"-l forces",
       "top.cir",
       kCircuit,
       {"-l"},
       "top.cir: to convert; converted as a library (-l)",
       true,
       false},
      {"--circuit forces",
       "ttl.lib",
       kLibrary,
       {"--circuit"},
       "ttl.lib: to convert; converted as a circuit (--circuit)",
       false,
       false},
  };
  for (const Case& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(c.label + (inPlace ? ", in place" : ", check"));
      TempDir dir;
      writeFile(dir.file(c.name), c.netlist);
      const auto before = snapshot(dir.path());
      const std::string conversion = inPlace && !c.refused ? quietConversion(c.netlist, c.library) : "";
      std::vector<std::string> args = {inPlace ? "--in-place" : "--check"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(c.name);
      const ProgramResult result = runIn(dir, args);
      std::string line = c.line;
      if (!inPlace) {
        const std::size_t at = line.find(c.refused ? "refused" : "converted as");
        line.insert(at, c.refused ? "would be " : "would be ");
      }
      const std::string closing = c.refused
                                      ? (inPlace ? "1 file: 1 refused\n" : "1 file: 1 would be refused\n")
                                      : (inPlace ? "1 file: 1 to convert; 1 converted\n"
                                                 : "1 file: 1 to convert; 1 would be converted\n");
      EXPECT_EQ(inPlace ? result.err : result.out, line + "\n" + closing);
      EXPECT_EQ(result.status, inPlace && !c.refused ? 0 : 1);
      if (inPlace && !c.refused) {
        EXPECT_EQ(readFile(dir.file(c.name)), conversion);
        EXPECT_EQ(readFile(dir.file(c.name + ".bak")), c.netlist);
      } else {
        EXPECT_EQ(snapshot(dir.path()), before);
      }
    }
  }
}

TEST(BatchKinds, AFileWithANulNearItsStartIsNoNetlistUnlessForced) {
  TempDir dir;
  const std::string binary = std::string(
      "Title\nU1 AND(2) A B Y D0_GATE IO_STD\n\0\x7f"
      "ELF",
      43);
  writeFile(dir.file("a.out"), binary);
  const std::string conversion = quietConversion(binary);
  const auto before = snapshot(dir.path());
  for (const char* mode : {"--check", "--in-place"}) {
    const ProgramResult result = runIn(dir, {mode, "a.out"});
    const std::string would = std::string(mode) == "--check" ? "would be " : "";
    EXPECT_EQ(std::string(mode) == "--check" ? result.out : result.err,
              "a.out: " + would +
                  "refused: not a netlist: a NUL byte on line 3; --force converts it anyway\n" +
                  "1 file: 1 " + would + "refused\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
  const ProgramResult forced = runIn(dir, {"--in-place", "--force", "a.out"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(readFile(dir.file("a.out")), conversion);
}

TEST(BatchKinds, LibraryAndCircuitTogetherAreAUsageError) {
  TempDir dir;
  writeFile(dir.file("a.cir"), kEither);
  const ProgramResult result = runIn(dir, {"--check", "-l", "--circuit", "a.cir"});
  EXPECT_EQ(result.err,
            "railfix: -l (--library) and --circuit cannot be used together\n"
            "Try 'railfix --help' for more information.\n");
  EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace railfix::testing
