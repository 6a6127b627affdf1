// The .MODEL statements that only the conversion writes and that read back
// as other parameters: a table of such statements and of near ones that are
// not (laid out by hand, or read back as they stand), and the property that
// the conversion's output of a model whose parameters are no name=value
// triples is one.

#include "findings/written_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "convert/converter.h"
#include "convert/model.h"
#include "reader/statement_buffer.h"
#include "text/output_sink.h"

namespace railfix {
namespace {

TEST(WrittenModel, KnowsTheLayoutOnlyTheConversionWritesAndThatReadsOtherwise) {
  const std::pair<const char*, bool> cases[] = {
      // ".MODEL Q3 NPN (A B=1)": AB = 1 when read back.
      {".model Q3 npn (\n+\tAB=\t1\n+\t)\n", true},
      // "r=1 dev 5% tc1=0 tc2=0": a lower-case dev is a name.
      {".model R2 res (\n+\tr=1\tdev5%tc1\n+\t=0tc2\t=0\n+\t)\n", true},
      {".model D1 d (\n+\tab=\t1\tc=2\td=3\n+\te=4\n+\t)\n", true},  // four to a line
      {".model Q5 npn (\n+\tAB=\t1 DEV 5%\n+\t)\n", true},
      {".model Q5 npn (\n+\tA=1 DEV =\n+\t)\n",
       true},  // "A=1 DEV = =": the "=" is dropped           // a tolerance after
      {".model Q6 npn ( ;c\n+\tAB=\t1\n+\t)\n", true},              // a comment first
      {".model Q7 npn (\n+\tA=1 ; note\n+\tBC=\t2\n+\t)\n", true},  // a comment between
      {".model Q8 npn (\n+\tr=1\ts=2\tx\n+\t)\n", false},           // a lone last name reads the same
      {".model Q8 npn (\n+\tab=\t1\tq\n+\t)\n", true},              // "(a b=1 q)"
      {".model Q8 npn (\n+\tr=1\ts=2\tab=\n+\t)\n", false},         // "ab=" would break
      {".model Q8 npn (\n+\tr=1\ts=2\tab\n+\t)\n", false},
      {".model Q9 npn (\n+\tAB=\t1\n+\t)", true},  // the file's last line
      {".model M npn (\n+\tYDIO\n+\t)\n", true},   // "(Y D IO)": one token, read back without the break
      {".model M npn (\tY\n+\t)\n", false},        // "(Y)"
      {".model M npn (\n+\tA=1\tB=2\n+\tYDIO\n+\t)\n", true},
      {".model M npn (\n+\tA=1\n+\t)\n", false},
      // Read back as the same parameters: the conversion gives these back.
      {".model Q1 npn (\n+\tA=1\tB=2\n+\tC=3\n+\t)\n", false},
      {".model Q1 npn (\n+\tA=1 DEV 5%\tB=2\n+\t)\n", false},
      {".model Q1 npn ()\n", false},
      {".model Q1 npn (\n+\tA=\n+\t)\n", false},
      // Laid out otherwise than the conversion lays it out.
      {".MODEL Q3 NPN (A B=1)\n", false},
      {".model q3 npn (\n+\tAB=\t1\n+\t)\n", false},       // the name in lower case
      {".model Q3 NPN (\n+\tAB=\t1\n+\t)\n", false},       // the type in upper case
      {".model  Q3 npn (\n+\tAB=\t1\n+\t)\n", false},      // two blanks
      {".model Q3 npn (\n+\tAB= 1\n+\t)\n", false},        // a blank, not a tab
      {".model Q3 npn (\n+\tAB=\t1\tC=2\n+\t)\n", false},  // three to a line of two
      {".model Q3 npn (\n+\tAB=\n+\t1\n+\t)\n", false},    // a break too early
      {".model Q3 npn (\n+\tAB=\t1\n+\t)\n+ X\n", false},  // more after the close
      {".model Q3 npn (\n+\tAB=\t1\n+)\n", false},
      {".model Q3 npn (\n+\tAB=\t\"1\"\n+\t)\n", false},  // a quote it never runs on
      {".model Q3 npn (\n+\tDEV=\t1\n+\t)\n", false},     // DEV would be a tolerance
      {".model Q3 npn (\n+\tAB=\t1 dev 5%\n+\t)\n", false},
  };
  for (const auto& [text, written] : cases)
    EXPECT_EQ(isWrittenModelThatReadsOtherwise(text), written) << text;
}

std::string convertedModel(const std::string& statement) {
  std::string written;
  StringWriter writer(written);
  OutputSink out(writer);
  StatementBuffer in(statement);
  ConversionState state;
  ConverterContext context(state);
  convertModel(in, context, out);
  out.flush();
  return written;
}

// Whatever the parameters were, the conversion's output is known where it
// reads back otherwise, and only there.
TEST(WrittenModel, TheConversionsOutputIsKnownWhereItReadsBackOtherwise) {
  const char* const statements[] = {
      ".MODEL Q3 NPN (A B=1)\n",
      ".model r2 res (r=1 dev 5% tc1=0 tc2=0)\n",
      ".MODEL M1 DOUTPUT (a=1 b=2 c=3 d=4)\n",
      ".MODEL Q1 UGATE (A=1 ; note\n+ B=2 C=3 D=4 E=5)\n",
      ".MODEL Q2 UGATE (A=1 B=2 ; last\n+ )\n",
      ".MODEL Q4 D ;c\n+ (A=1)\n",
      ".MODEL Q5 RES (R=1 DEV=1% ;tol\n+ TC1=1)\n",
      ".MODEL Q6 NPN (A B=1 DEV 5% C)\n",
      ".MODEL Q7 NPN (R=1 LOT=10% DEV=5%)\n",
      ".MODEL Q7 NPN (R=1 LOT = = B=2)\n",
      ".MODEL Q8 NPN (R=1 S=2 Q)\n",
      ".MODEL Q9 NPN (a b=1 q)\n",
      ".MODEL DIN DINPUT (s0name=0 s1name 1 s2name=2 x y z)\n",
      ".MODEL E NPN ()\n",
      ".MODEL M NPN (Y D IO)\n",
      ".MODEL M NPN (Y)\n",
      ".MODEL M NPN (A=1 B=2 Y D IO)\n",
      ".MODEL M NPN (A=1 B=2 Y)\n",
      ".MODEL M DINPUT (A=1 B C=2 D=3 E F)\n",
  };
  for (const char* statement : statements) {
    const std::string once = convertedModel(statement);
    const bool readsOtherwise = convertedModel(once) != once;
    EXPECT_EQ(isWrittenModelThatReadsOtherwise(once), readsOtherwise) << once;
  }
}

}  // namespace
}  // namespace railfix
