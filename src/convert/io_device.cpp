#include "convert/io_device.h"

#include "convert/field_helpers.h"

namespace railfix {

namespace {

// Both devices are the same row of fields; they differ in how many node
// fields stand where the new release takes the power pins, and in the nodes
// a library writes in their place.
void convertDevice(StatementBuffer& in, bool libraryMode, int powerFields, std::string_view libraryNodes,
                   OutputSink& out) {
  out.put(in.nextToken());
  out.put("  ");
  out.put(in.nextToken());
  out.put(" ");
  for (int i = 0; i < powerFields; ++i) {
    if (libraryMode) {
      in.nextToken();
    } else {
      out.put(in.nextToken());
      out.put(" ");
    }
  }
  if (libraryMode) out.put(libraryNodes);
  // Two fields, then name "=" VALUE and one more field.
  putSpacedToken(in, out);
  putSpacedToken(in, out);
  expectEquals(in, out);
  out.putUpper(in.nextToken());
  putSpacedToken(in, out);
  out.put("\n");
}

}  // namespace

void convertDigitalInput(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  convertDevice(in, cx.state.libraryMode, 2, "DGND DPWR", out);
}

void convertDigitalOutput(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  convertDevice(in, cx.state.libraryMode, 1, "DGND", out);
}

}  // namespace railfix
