/*
 * Settles whether a netlist is a circuit or a library from a forced kind, the suffix of its name
 * and a survey of its statements. KindSurvey hears the statements in order; surveys of consecutive
 * pieces are joined by absorb, in input order, because how a piece counts depends on the state the
 * one before it ended in. decisionNeedsComparison then tells whether both conversions have to be
 * compared, and the result of that comparison reaches decideKind as conversionsEqual. decideKind
 * tries the forced kind first, then the case where either kind will do, then the content, which a
 * contrary name turns into a refusal.
 */
#include "findings/netlist_kind.h"

#include "engine/statement_kind.h"
#include "reader/statement_buffer.h"
#include "text/ascii.h"

namespace railfix {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A device's name as a report gives it: its first word, cut short should a
// file that is no netlist hold a long run of letters.
std::string deviceName(std::string_view text) {
  constexpr std::size_t kLongest = 64;
  // A carriage return ends the name too, so "R1\r" is reported as "R1".
  std::size_t n = 0;
  while (n < text.size() && n < kLongest && !isBlank(text[n]) && text[n] != '\r') ++n;
  return std::string(text.substr(0, n));
}

std::string outsideText(const DeviceMention& device) {
  return "the device " + device.name + " on line " + std::to_string(device.line) +
         " stands outside any .SUBCKT";
}

std::string definitionsText(const KindSurvey& survey) {
  // Reached only when contentKind() says Library, so there is at least one definition and its line
  // is set.
  if (survey.definitions() == 1) {
    return "its one .SUBCKT definition, on line " + std::to_string(survey.firstDefinitionLine()) +
           ", holds every device";
  }
  return "its " + std::to_string(survey.definitions()) + " .SUBCKT definitions, the first on line " +
         std::to_string(survey.firstDefinitionLine()) + ", hold every device";
}

}  // namespace

std::string_view kindName(NetlistKind kind) {
  return kind == NetlistKind::Library ? "a library" : "a circuit";
}

std::string eitherKindReason(NetlistKind kind) {
  return kind == NetlistKind::Circuit ? "a library converts the same" : "a circuit converts the same";
}

std::optional<NetlistKind> kindNamedBy(std::string_view name) {
  // The last dot counts: "amp.cir.lib" is a library, while "amp" and "amp.txt" say nothing.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view suffix = name.substr(dot);
  if (equalsIgnoreCase(suffix, ".lib")) return NetlistKind::Library;
  for (const std::string_view circuit : {".cir", ".ckt", ".net"}) {
    if (equalsIgnoreCase(suffix, circuit)) return NetlistKind::Circuit;
  }
  return std::nullopt;
}

void KindSurvey::statement(std::string_view text, bool title, long line) {
  // Other statements come without leading blanks, but a title may have them; an indented .SUBCKT
  // title must still be recognized.
  if (title) text.remove_prefix(leadingBlankCount(text));
  const StatementKind kind = statementKind(text);
  const bool header = kind == StatementKind::SubcircuitHeader;
  if (title && !header) return;
  const bool end = !title && kind == StatementKind::SubcircuitEnd;
  const bool device = !title && !text.empty() && isLetter(text[0]);
  // The conversion copies a title, so only the statements it converts can
  // make the kind matter.
  if (!title && (header || kind == StatementKind::DigitalInput || kind == StatementKind::DigitalOutput ||
                 kind == StatementKind::SubcircuitCall)) {
    kindMatters_ = true;
  }
  if (header) {
    if (definitions_++ == 0) firstDefinitionLine_ = line;
  }
  // Both possible starts are followed side by side. They differ only until the first header or
  // .ENDS, which puts both in the same state; an R1 before that is outside for fromOutside_ alone.
  for (FromStart* from : {&fromOutside_, &fromInside_}) {
    if (header) {
      from->inside = true;
    } else if (end) {
      from->inside = false;
    } else if (device && !from->inside && from->firstOutside.line == 0) {
      from->firstOutside = {line, deviceName(text)};
    }
  }
}

void KindSurvey::absorb(const KindSurvey& next, long linesBefore) {
  for (FromStart* from : {&fromOutside_, &fromInside_}) {
    // Of the next piece's two findings, the one that began in the state this survey ended in
    // applies.
    const FromStart& then = from->inside ? next.fromInside_ : next.fromOutside_;
    if (from->firstOutside.line == 0 && then.firstOutside.line != 0) {
      from->firstOutside = then.firstOutside;
      from->firstOutside.line += linesBefore;
    }
    from->inside = then.inside;
  }
  // Tested before definitions_ grows below; afterwards it would no longer show that the next piece
  // holds the first definition.
  if (definitions_ == 0 && next.definitions_ > 0)
    firstDefinitionLine_ = next.firstDefinitionLine_ + linesBefore;
  definitions_ += next.definitions_;
  kindMatters_ = kindMatters_ || next.kindMatters_;
}

std::optional<NetlistKind> KindSurvey::contentKind() const {
  if (firstOutside().line != 0) return NetlistKind::Circuit;
  if (definitions_ > 0) return NetlistKind::Library;
  return std::nullopt;
}

bool decisionNeedsComparison(std::string_view name, const KindSurvey& survey,
                             std::optional<NetlistKind> forced) {
  if (forced || !survey.kindMatters()) return false;
  const std::optional<NetlistKind> named = kindNamedBy(name);
  const std::optional<NetlistKind> content = survey.contentKind();
  return named && content && *named != *content;
}

KindDecision decideKind(std::string_view name, const KindSurvey& survey, std::optional<NetlistKind> forced,
                        std::string_view forcedBy, std::optional<bool> conversionsEqual) {
  KindDecision decision;
  if (forced) {
    decision.basis = KindDecision::Basis::Forced;
    decision.kind = *forced;
    decision.reason = std::string(forcedBy);
    return decision;
  }
  const std::optional<NetlistKind> named = kindNamedBy(name);
  const std::optional<NetlistKind> content = survey.contentKind();
  // Conversions that were not compared count as different, so a name that contradicts the content
  // is then refused.
  if (!survey.kindMatters() || !content || conversionsEqual.value_or(false)) {
    decision.basis = KindDecision::Basis::Either;
    // The name goes before the content here: a .lib file with a device outside stays a library
    // when both conversions are equal.
    decision.kind = named ? *named : content ? *content : NetlistKind::Circuit;
    decision.reason = eitherKindReason(decision.kind);
    return decision;
  }
  decision.kind = *content;
  decision.reason =
      *content == NetlistKind::Circuit ? outsideText(survey.firstOutside()) : definitionsText(survey);
  if (named && *named != *content) {
    decision.basis = KindDecision::Basis::Refused;
    decision.refusal = "named as " + std::string(kindName(*named)) + " but " + decision.reason +
                       "; pass -l or --circuit to decide";
    return decision;
  }
  decision.basis = KindDecision::Basis::Content;
  return decision;
}

}  // namespace railfix
