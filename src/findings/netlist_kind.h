#pragma once
// Whether a netlist is a circuit or a library, decided from what it holds,
// what its name says and what the user forced, never guessed silently. The
// rule, in the order it is applied:
//
// 1. -l (--library) or --circuit forces the kind.
// 2. A netlist that converts to the same bytes either way needs no decision.
//    It is converted as its name or its content says (a circuit when
//    neither does); the report says that the kind made no difference.
// 3. Otherwise the content decides. A device statement (any statement that
//    is not a title and begins with a letter: R1, U7, X2, N3...) standing
//    outside every .SUBCKT definition makes it a circuit. At least one
//    .SUBCKT definition with every device inside one makes it a library.
//    A definition runs from a .SUBCKT statement (a title line that is one
//    counts, so that a library without a title is still one) to the next
//    .ENDS; definitions do not nest, as the conversion has it.
// 4. A name that says the other kind (.lib for a circuit; .cir, .ckt or
//    .net for a library) refuses the netlist, with the reason and the line
//    that shows it, until -l or --circuit decides.
//
// Which of the two conversions differ is known without converting twice in
// nearly every netlist: the kind changes only the N, O and X statements, the
// .SUBCKT headers and the primitives inside a definition, so a netlist
// without any of them converts the same either way (kindMatters). Only
// where a name and the content disagree on a netlist that has them are the
// two conversions compared.
//
// Nothing here reads a file or starts a thread: the survey hears the
// statements of a conversion (FileDiagnostics feeds it) or of a walk of its
// own, and the decision is a function of what it found.

#include <optional>
#include <string>
#include <string_view>

namespace railfix {

enum class NetlistKind { Circuit, Library };

// "a circuit", "a library".
std::string_view kindName(NetlistKind kind);

// Why a netlist that converts the same either way was taken as kind: "a
// library converts the same" for a circuit.
std::string eitherKindReason(NetlistKind kind);

// The kind a file's name says, by its suffix compared without regard to
// case: .lib a library; .cir, .ckt and .net a circuit; any other none.
std::optional<NetlistKind> kindNamedBy(std::string_view name);

// A device statement that a report names.
struct DeviceMention {
  long line = 0;  // 0: none
  std::string name;
};

// What a netlist's statements say about its kind, heard in order. Heard in
// pieces (a large netlist converted in parts), each piece's survey is made
// as if the piece began both outside and inside a definition, and the
// pieces are joined in order (absorb).
class KindSurvey {
 public:
  // One statement: title, or text from its first non-blank character, and
  // the input line it begins on.
  void statement(std::string_view text, bool title, long line);
  // The survey of the piece that follows, whose lines count from
  // linesBefore + 1.
  void absorb(const KindSurvey& next, long linesBefore);

  // Whether the two conversions can differ at all: an N, O or X statement or
  // a .SUBCKT header stands in the netlist.
  bool kindMatters() const { return kindMatters_; }
  // .SUBCKT definitions, and the first one's line.
  long definitions() const { return definitions_; }
  long firstDefinitionLine() const { return firstDefinitionLine_; }
  // The first device outside every definition; line 0 when none is.
  const DeviceMention& firstOutside() const { return fromOutside_.firstOutside; }
  // Whether the first device outside every definition is found, in a piece
  // for both states at its start: from then on a statement other than a
  // title that is not converted (a device's, a comment, a dot command
  // copied as it stands) changes nothing here.
  bool firstDevicesFound(bool piece) const {
    return fromOutside_.firstOutside.line != 0 && (!piece || fromInside_.firstOutside.line != 0);
  }
  // The kind the content says, if it says one.
  std::optional<NetlistKind> contentKind() const;

 private:
  // The piece's own findings for one state at its start.
  struct FromStart {
    bool inside;  // in a definition now
    DeviceMention firstOutside;
  };
  FromStart fromOutside_{false, {}};
  FromStart fromInside_{true, {}};
  long definitions_ = 0;
  long firstDefinitionLine_ = 0;
  bool kindMatters_ = false;
};

// What was decided, and the words a report gives it.
struct KindDecision {
  enum class Basis {
    Forced,   // -l or --circuit
    Either,   // the two conversions are the same
    Content,  // the content decided
    Refused,  // the name says the other kind
  };
  Basis basis = Basis::Content;
  NetlistKind kind = NetlistKind::Circuit;  // of Refused: what the content says
  // Why, for the report line: "-l", "a library converts the same",
  // "the device U7 on line 12 stands outside any .SUBCKT".
  std::string reason;
  // Of Refused: "named as a library but the device U7 on line 12 stands
  // outside any .SUBCKT; pass -l or --circuit to decide".
  std::string refusal;
};

// Whether the two conversions must be compared to decide: only where the
// kind can matter and the name says the other kind than the content.
bool decisionNeedsComparison(std::string_view name, const KindSurvey& survey,
                             std::optional<NetlistKind> forced);

// The decision. forcedBy: "-l" or "--circuit" when forced is set.
// conversionsEqual: whether converting as a circuit and as a library give
// the same bytes, when they were compared (decisionNeedsComparison); nullopt
// when they were not.
KindDecision decideKind(std::string_view name, const KindSurvey& survey, std::optional<NetlistKind> forced,
                        std::string_view forcedBy, std::optional<bool> conversionsEqual);

}  // namespace railfix
