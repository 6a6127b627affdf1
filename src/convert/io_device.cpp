#include "convert/io_device.h"

namespace railfix {

namespace {

// Takes the next token, then writes a space and the token. Taking it first
// matters when it is an expression never closed: the run then ends before
// the space is written.
void putSpacedToken(StatementBuffer& in, OutputSink& out) {
  const std::string_view token = in.nextToken();
  out.put(" ");
  out.put(token);
}

// The tail both devices share: two fields, then name "=" VALUE and one more
// field. A token other than "=" where the equals sign belongs is flagged.
void convertNamedValueTail(StatementBuffer& in, OutputSink& out) {
  putSpacedToken(in, out);
  putSpacedToken(in, out);
  const std::string_view equals = in.nextToken();
  if (equals != "=") out.putMarker("<Expecting \"=\">");
  out.put(equals);
  out.putUpper(in.nextToken());
  putSpacedToken(in, out);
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
