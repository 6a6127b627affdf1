/*
 * Decides whether bytes held in memory are a circuit or a library: one reading surveys the
 * statements, and only when the name, the survey and the forced kind call for it are the bytes
 * converted in both modes and compared.
 */
#include "findings/kind_of_bytes.h"

#include <string>

#include "engine/conversion_pass.h"
#include "engine/statement_iterator.h"
#include "reader/byte_source.h"
#include "reader/statement_reader.h"

namespace railfix {

namespace {

std::string converted(std::string_view bytes, bool libraryMode) {
  StringSource source(bytes);
  std::string text;
  StringWriter writer(text);
  convertInOnePass(source, writer, libraryMode, nullptr);
  return text;
}

}  // namespace

KindSurvey surveyKindOfBytes(std::string_view bytes) {
  StringSource source(bytes);
  StatementReader reader(source);
  StatementIterator statements(reader);
  KindSurvey survey;
  while (statements.next()) {
    const StatementBuffer& statement = statements.statement();
    // A title is given whole and any other statement as its rest, just as
    // FileDiagnostics::statement feeds its survey.
    survey.statement(statements.isTitle() ? statement.whole() : statement.rest(), statements.isTitle(),
                     statements.line());
  }
  return survey;
}

bool conversionsEqualOfBytes(std::string_view bytes) {
  return converted(bytes, false) == converted(bytes, true);
}

KindDecision decideKindOfBytes(std::string_view name, std::string_view bytes,
                               std::optional<NetlistKind> forced, std::string_view forcedBy) {
  const KindSurvey survey = surveyKindOfBytes(bytes);
  // Stays empty when nothing was compared, which is distinct from false, a comparison that found a
  // difference.
  std::optional<bool> equal;
  if (decisionNeedsComparison(name, survey, forced)) equal = conversionsEqualOfBytes(bytes);
  return decideKind(name, survey, forced, forcedBy, equal);
}

}  // namespace railfix
