#include "convert/primitive_layout.h"

namespace railfix {

namespace {

// Up to this many pins stand on one line, groups set apart by extra spaces;
// more go one group to a line, tab-separated.
constexpr Count kShortFormPins = 9;

// Whether d is a whole multiple of m (zero and negative multiples included).
// A width of 0 has no multiples: no remainder by 0 is ever taken.
bool isMultiple(Count d, Count m) { return m != 0 && d % m == 0; }

bool breaksAfter(Count i, const PinCounts& c) {
  const Count controlInputs = wrappedSum(c.C, c.W);
  const Count beforeOutputs = wrappedSum(controlInputs, c.E);
  return i == c.C || (i <= controlInputs && isMultiple(wrappedDifference(i, c.C), c.GW)) ||
         i == controlInputs || i == beforeOutputs ||
         (beforeOutputs < i && i < c.T && isMultiple(wrappedDifference(i, beforeOutputs), c.OW));
}

bool endsGroupInShortForm(Count i, const PinCounts& c) {
  const Count controlInputs = wrappedSum(c.C, c.W);
  return i == c.C || i == controlInputs || i == wrappedSum(controlInputs, c.E);
}

}  // namespace

void convertPrimitivePins(StatementBuffer& in, const PinCounts& counts, OutputSink& out) {
  const bool longForm = counts.T > kShortFormPins;
  out.put(longForm ? "+" : "+\t");
  for (Count i = 0; !in.empty() && i < counts.T;) {
    ++i;
    const std::string_view pin = in.nextToken();
    if (longForm) {
      out.putBeforeToken("\t", pin);
      if (breaksAfter(i, counts)) out.put("\n+");
    } else {
      out.putToken(pin, " ");
      if (endsGroupInShortForm(i, counts)) out.put("  ");
    }
  }
}

void convertModelNames(StatementBuffer& in, const PinCounts& counts, OutputSink& out) {
  if (counts.timingModel) {
    out.putToken(in.nextToken(), " ");
  }
  out.putToken(in.nextToken(), " ");
}

}  // namespace railfix
