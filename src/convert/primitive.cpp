#include "convert/primitive.h"

#include <string>

#include "convert/pin_counts.h"
#include "convert/primitive_layout.h"
#include "convert/primitive_tails.h"
#include "convert/primitive_types.h"
#include "text/ascii.h"

namespace railfix {

void convertPrimitive(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  out.putUpper(in.nextToken());
  out.put(" ");
  std::string type(in.nextToken());
  toLowerAscii(type);
  out.put(type);
  const PrimitiveType& kind = primitiveType(type);

  // The input's parentheses and commas are only delimiters, so the parameters
  // are the next tokens, whatever they are; the output gets its own.
  PinCounts counts;
  counts.NP = kind.parameters;
  if (counts.NP > 0) {
    out.put("(");
    const std::string_view first = in.nextToken();
    out.put(first);
    counts.P1 = parameterValue(first);
    if (counts.NP == 2) {
      out.put(",");
      const std::string_view second = in.nextToken();
      out.put(second);
      counts.P2 = parameterValue(second);
    }
    out.put(")");
  }
  computePinCounts(kind.pins, hasEnablePin(type), counts);

  // Inside a library subcircuit the primitive uses the subcircuit's own
  // power pins; everywhere else the global nodes.
  out.put(cx.state.libraryMode && cx.state.inSubcircuit ? " DPWR DGND\n" : " $G_DPWR $G_DGND\n");

  convertPrimitivePins(in, counts, out);
  out.put("\n+\t");
  convertModelNames(in, counts, out);
  convertPrimitiveTail(in, kind.tail, out);
  out.put("\n");
}

}  // namespace railfix
