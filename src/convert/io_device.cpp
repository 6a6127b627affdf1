#include "convert/io_device.h"

namespace railfix {

namespace {

// The tail both devices share: two fields, then name "=" VALUE and one more
// field. A token other than "=" where the equals sign belongs is flagged.
void convertNamedValueTail(StatementBuffer& in, OutputSink& out) {
  out.put(" ");
  out.put(in.nextToken());
  out.put(" ");
  out.put(in.nextToken());
  const std::string_view equals = in.nextToken();
  if (equals != "=") out.putMarker("<Expecting \"=\">");
  out.put(equals);
  out.putUpper(in.nextToken());
  out.put(" ");
  out.put(in.nextToken());
  out.put("\n");
}

}  // namespace

void convertDigitalInput(StatementBuffer& in, ConversionState& state, OutputSink& out) {
  out.put(in.nextToken());
  out.put("  ");
  out.put(in.nextToken());
  out.put(" ");
  if (state.libraryMode) {
    in.nextToken();
    in.nextToken();
    out.put("DGND DPWR");
  } else {
    out.put(in.nextToken());
    out.put(" ");
    out.put(in.nextToken());
    out.put(" ");
  }
  convertNamedValueTail(in, out);
}

void convertDigitalOutput(StatementBuffer& in, ConversionState& state, OutputSink& out) {
  out.put(in.nextToken());
  out.put("  ");
  out.put(in.nextToken());
  out.put(" ");
  if (state.libraryMode) {
    in.nextToken();
    out.put("DGND");
  } else {
    out.put(in.nextToken());
    out.put(" ");
  }
  convertNamedValueTail(in, out);
}

}  // namespace railfix
