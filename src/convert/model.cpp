#include "convert/model.h"

#include <string_view>

#include "convert/field_helpers.h"
#include "reader/char_class.h"
#include "text/ascii.h"

namespace railfix {

namespace {
// Tolerances are recognised in upper case only; a lower-case dev is a name.
bool isTolerance(std::string_view token) { return token == "DEV" || token == "LOT"; }
}  // namespace

int parametersPerLine(std::string_view type) {
  if (equalsIgnoreCase(type, "dinput") || equalsIgnoreCase(type, "d")) return 4;
  if (equalsIgnoreCase(type, "doutput")) return 3;
  return 2;
}

void convertModel(StatementBuffer& in, ConverterContext&, OutputSink& out) {
  out.putLower(in.nextToken());
  out.put(" ");
  out.putUpper(in.nextToken());
  out.put(" ");
  const std::string_view type = in.nextToken();
  out.putLower(type);
  out.put(" ");
  const int perLine = parametersPerLine(type);

  int written = 0;
  out.put("(");
  while (!in.empty()) {
    std::string_view name = in.nextToken();
    // Tolerances follow the value they belong to on the same line, as
    // "DEV 5%", with or without an "=" in the input.
    while (isTolerance(name)) {
      out.put(" ");
      out.put(name);
      std::string_view value = in.nextToken();
      if (value == "=") value = in.nextToken();
      out.put(" ");
      out.put(value);
      name = in.nextToken();
    }
    if (isCommentToken(name)) {
      // The parameter after a comment starts on the comment's own new line.
      name = stepOverComment(name, in, out, "\n+");
    } else if (written % perLine == 0 && !in.empty()) {
      out.put("\n+");
    }
    if (!name.empty()) {
      ++written;
      out.putBeforeToken("\t", name);
      out.putToken(in.nextToken());
      out.putToken(in.nextToken());
    }
  }
  if (written > 0) out.put("\n+\t");
  out.put(")\n");
}

}  // namespace railfix
