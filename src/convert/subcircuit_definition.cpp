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

enum class HeaderState { Pins, ParameterName, ParameterValue, Equals, Colon };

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

void convertSubcircuitHeader(StatementBuffer& in, ConverterContext& cx, OutputSink& out) {
  cx.state.inSubcircuit = true;
  out.putLower(in.nextToken());
  out.put(" ");
  const std::string_view name = in.nextToken();
  out.put(name);
  out.put(" ");
  // Empty when the calls that decide the pins are not known here.
  std::string_view powerPins = kOptionalPowerPins;
  if (cx.state.registry.isSubcircuitNameUsed(name)) {
    powerPins = kOrdinaryPowerPins;
  } else if (cx.state.earlierCallsUnknown) {
    powerPins = {};
  }
  bool pinsWritten = false;

  HeaderState at = HeaderState::Pins;
  std::size_t column = name.size() + 10;
  std::string token;  // everything after the name is upper-cased
  while (!in.empty()) {
    token = in.nextToken();
    toUpperAscii(token);
    const bool atKeywordPlace = at == HeaderState::Pins || at == HeaderState::ParameterName;
    if (atKeywordPlace && (token == "PARAMS" || token == "TEXT" || token == "OPTIONAL")) {
      // The power pins go before every PARAMS section.
      if (cx.state.libraryMode && token == "PARAMS") {
        putPowerPins(out, powerPins, name);
        pinsWritten = true;
      }
      out.put("\n+\t");
      out.putLower(token);
      at = HeaderState::Colon;
      continue;
    }
    switch (at) {
      case HeaderState::Pins:
        // The test looks at the column before the pin, not at its length.
        if (column > kPinColumnLimit) {
          out.put("\n+\t");
          column = token.size() + 8;
        } else {
          out.put(" ");
          column += token.size() + 1;
        }
        out.put(token);
        break;
      case HeaderState::ParameterName:
        out.put(" ");
        out.put(token);
        at = HeaderState::Equals;
        break;
      case HeaderState::Colon:
        // The token in the colon's place is never written: a colon stands there.
        if (token != ":") out.putMarker("(Expecting \":\")");
        out.put(":");
        at = HeaderState::ParameterName;
        break;
      case HeaderState::Equals:
        if (token != "=") out.putMarker("(Expecting \"=\")");
        out.put("=");
        at = HeaderState::ParameterValue;
        break;
      case HeaderState::ParameterValue:
        out.put(token);
        at = HeaderState::ParameterName;
        break;
    }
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
