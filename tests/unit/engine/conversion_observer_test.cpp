// The observer between a conversion and its report: each marker reaches the
// listener with the output line it stands on and the input line where its
// statement begins, however the output was buffered; the marker log keeps
// what the interactive summary prints.

#include "engine/conversion_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_loop.h"
#include "findings/marker_log.h"

namespace railfix {
namespace {

struct Heard {
  std::string marker;
  long outputLine;
  long inputLine;
  bool operator==(const Heard&) const = default;
};

class RecordingListener final : public ConversionListener {
 public:
  void marker(std::string_view text, ConversionPlace place) override {
    heard.push_back({std::string(text), place.outputLine, place.inputLine});
  }
  std::vector<Heard> heard;
};

// Converts netlist with listener listening; returns the output.
std::string convertHearing(const std::string& netlist, ConversionListener* listener,
                           std::size_t sinkCapacity) {
  StringSource source(netlist);
  StatementReader reader(source);
  std::string output;
  StringWriter destination(output);
  ConversionObserver observer(destination, reader, listener);
  OutputSink out(observer.writer(), sinkCapacity);
  observer.observe(out);
  ConversionState state;
  convertNetlist(reader, state, out);
  EXPECT_TRUE(out.flush());
  return output;
}

TEST(ConversionObserver, TellsEachMarkerWithItsOutputAndInputLine) {
  const std::string netlist =
      "Title\n"
      "X2 A B SUB Params W=1\n"  // input 2: output 2 and 3, the marker on 3
      "X3 A B\n"                 // input 3 and 4: output 4 and 5
      "+ SUB PARAMS\n"
      ".END\n"                 // output 6
      "Second title\n"         // output 7
      "N3 IN 0 DIN FILE=x\n";  // input 7: output 8
  const std::string converted =
      "Title\n"
      "X2  A B  SUB\n"
      "+\tparams<Expecting \":\">W =1\n"
      "X3  A B  SUB\n"
      "+\tparams<Expecting \":\">\n"
      ".END\n"
      "Second title\n"
      "N3  IN 0 DIN  FILE =<Expecting \"=\">x \n";
  const std::vector<Heard> expected = {
      {"<Expecting \":\">", 3, 2}, {"<Expecting \":\">", 5, 3}, {"<Expecting \"=\">", 8, 7}};
  for (const std::size_t capacity : {std::size_t{1} << 16, std::size_t{8}}) {
    RecordingListener listener;
    EXPECT_EQ(convertHearing(netlist, &listener, capacity), converted) << capacity;
    EXPECT_EQ(listener.heard, expected) << capacity;
  }
  // CR LF output: the lines are the same.
  std::string crLf;
  for (const char c : netlist) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  RecordingListener listener;
  convertHearing(crLf, &listener, 8);
  EXPECT_EQ(listener.heard, expected);
  // Nobody listening: the same output, and the sink writes straight on.
  EXPECT_EQ(convertHearing(netlist, nullptr, 8), converted);
}

TEST(ConversionObserver, StandsAsideWithoutAListener) {
  StringSource source("");
  StatementReader reader(source);
  std::string output;
  StringWriter destination(output);
  ConversionObserver observer(destination, reader, nullptr);
  EXPECT_EQ(&observer.writer(), &destination);
}

TEST(MarkerLog, CountsEveryMarkerAndKeepsTheFirstTen) {
  std::string netlist = "T\n";
  for (int i = 0; i < 12; ++i) {
    netlist += 'N';
    netlist += std::to_string(i);
    netlist += " IN 0\n+ DIN\n";
  }
  netlist += "X1 A SUB PARAMS\n";
  MarkerLog log;
  convertHearing(netlist, &log, 16);
  EXPECT_EQ(log.count(), 13);
  ASSERT_EQ(log.first().size(), MarkerLog::kKept);
  for (std::size_t i = 0; i < MarkerLog::kKept; ++i) {
    EXPECT_EQ(log.first()[i].outputLine, static_cast<long>(i) + 2);
    EXPECT_EQ(log.first()[i].marker, "<Expecting \"=\">");
  }
}

}  // namespace
}  // namespace railfix
