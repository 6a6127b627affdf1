#include "convert/subcircuit_definition.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/field_helpers.h"
#include "text/ascii.h"

namespace railfix {

namespace {

// Pins past this column continue on a new line.
constexpr std::size_t kPinColumnLimit = 75;

// The header's fields after the subcircuit's name as they are written: the
// place of the next token, and the column the pins have reached.
struct HeaderFields {
  HeaderPlace at;
  std::size_t column;
};

// Writes a pin, or the colon, a name, "=" or value of a section's field.
void putHeaderField(const std::string& token, HeaderFields& fields, OutputSink& out) {
  switch (fields.at) {
    case HeaderPlace::Pins:
      // The test looks at the column before the pin, not at its length.
      if (fields.column > kPinColumnLimit) {
        out.put("\n+\t");
        fields.column = token.size() + 8;
      } else {
        out.put(" ");
        fields.column += token.size() + 1;
      }
      out.put(token);
      break;
    case HeaderPlace::ParameterName:
      out.put(" ");
      out.put(token);
      break;
    case HeaderPlace::Colon:
      // The token in the colon's place is never written: a colon stands there.
      if (token != ":") out.putMarker("(Expecting \":\")");
      out.put(":");
      break;
    case HeaderPlace::Equals:
      if (token != "=") out.putMarker("(Expecting \"=\")");
      out.put("=");
      break;
    case HeaderPlace::ParameterValue:
      out.put(token);
      break;
  }
  fields.at = placeAfter(fields.at);
}

// The power pins a library header gets: ordinary ones when a call of the
// name was seen, optional ones when none was, and none (empty) when the
// calls that decide it are not known here.
std::string_view powerPinsOf(std::string_view name, const ConversionState& state) {
  if (state.registry.isSubcircuitNameUsed(name)) return kOrdinaryPowerPins;
  if (state.earlierCallsUnknown) return {};
  return kOptionalPowerPins;
}

// The pin text, or, when the calls that decide it are not known here, its
// place.
void putPowerPins(OutputSink& out, std::string_view pins, std::string_view name) {
  if (pins.empty()) {
    out.putDeferredPowerPins(name);
  } else {
    out.put(pins);
  }
}

}  // namespace

bool opensHeaderSection(std::string_view token, HeaderPlace at) {
  return (at == HeaderPlace::Pins || at == HeaderPlace::ParameterName) &&
         (equalsIgnoreCase(token, "PARAMS") || equalsIgnoreCase(token, "TEXT") ||
          equalsIgnoreCase(token, "OPTIONAL"));
}

HeaderPlace placeAfter(HeaderPlace at) {
  switch (at) {
    case HeaderPlace::Pins:
      return HeaderPlace::Pins;
    case HeaderPlace::Colon:
    case HeaderPlace::ParameterValue:
      return HeaderPlace::ParameterName;
    case HeaderPlace::ParameterName:
      return HeaderPlace::Equals;
    case HeaderPlace::Equals:
      return HeaderPlace::ParameterValue;
  }
  return at;
}

void convertSubcircuitHeader(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  cx.state.inSubcircuit = true;
  out.putLower(in.nextToken());
  out.put(" ");
  const std::string_view name = in.nextToken();
  out.put(name);
  out.put(" ");
  const std::string_view powerPins = powerPinsOf(name, cx.state);
  bool pinsWritten = false;

  HeaderFields fields{HeaderPlace::Pins, name.size() + 10};
  std::string token;  // everything after the name is upper-cased
  while (!in.empty()) {
    token = in.nextToken();
    toUpperAscii(token);
    if (!opensHeaderSection(token, fields.at)) {
      putHeaderField(token, fields, out);
      continue;
    }
    // The power pins go before every PARAMS section.
    if (cx.state.libraryMode && token == "PARAMS") {
      putPowerPins(out, powerPins, name);
      pinsWritten = true;
    }
    out.put("\n+\t");
    out.putLower(token);
    fields.at = HeaderPlace::Colon;
  }
  if (cx.state.libraryMode && !pinsWritten) putPowerPins(out, powerPins, name);
  out.put("\n");
}

void convertSubcircuitEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  out.putLower(in.nextToken());
  putOptionalName(in, out);
  out.put("\n\n");  // a blank line after each definition
  cx.state.inSubcircuit = false;
}

void convertEnd(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  out.putUpper(in.nextToken());
  putOptionalName(in, out);
  out.put("\n");
  // A new circuit section starts (its first statement is a title: the
  // statement iterator knows), and calls of the section before no longer count.
  cx.state.registry.clearRegistry();
  cx.state.earlierCallsUnknown = false;
}

}  // namespace railfix
