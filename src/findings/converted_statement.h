#pragma once
// Whether a statement carries already the power nodes the conversion would
// give it: a netlist converted once (or a library with an old subcircuit
// appended to a converted one) must not get them a second time, and a batch
// run decides per file from these answers.
//
// The statement is looked at before its converter takes its tokens, through
// a cursor of its own, and read exactly as the converter will read it:
// - a primitive (U) is converted when a power pair stands right after its
//   type and the parameters the type takes (primitive type table), however
//   the parameters look;
// - in a library, a call (X) is converted when a power pair stands right
//   before the subcircuit name, found as the call converter finds it (the
//   last token before a PARAMS or TEXT keyword, one comment stepped over);
// - in a library, a .SUBCKT header is converted when DPWR and DGND are among
//   its pins or its optional pins; read through the header converter's
//   states, they count anywhere outside a PARAMS section, since the
//   conversion's ordinary pins go on at the end of a TEXT or OPTIONAL
//   section that stands before their place.
// A power pair is $G_DPWR $G_DGND or DPWR DGND, in any letter case. Where a
// comment stood before the place of the power nodes, the conversion wrote
// them at the end of that comment, which runs to the end of its line: such
// a comment counts as the nodes, so that the conversion's output always
// counts as converted.
//
// Every other statement gets no power nodes and is not counted (but for the
// forms of a circuit's call and of a model that only the conversion
// writes): calls and headers of a circuit file, models, and the digital
// input and output devices (N, O), whose fields are replaced by DGND and
// DPWR in a library rather than added, so that converting one twice gives it
// the same fields again; titles and statements copied unchanged.

#include <string_view>

#include "engine/conversion_observer.h"
#include "engine/statement_kind.h"
#include "reader/statement_buffer.h"

namespace railfix {

enum class PowerNodes {
  NotGiven,  // the conversion gives this statement no power nodes
  Missing,   // it would give them, and the statement has none yet
  Present,   // the statement carries them already
};

enum class PoweredKind { None, Primitive, Call, SubcircuitHeader };

struct PowerNodeCheck {
  PowerNodes nodes = PowerNodes::NotGiven;
  PoweredKind kind = PoweredKind::None;
  // The instance name of a primitive or call, the subcircuit name of a
  // header: a view into the statement, valid while it is not refilled.
  std::string_view name;
  // A statement the conversion gives no power nodes, laid out as only the
  // conversion lays it out where a comment stood among its tokens, which
  // reads differently again: a call of a circuit whose name is a comment
  // ("X5  A  B SUB  ;c1"), or whose name follows a comment on its line
  // ("X5  A ;c  SUB"); or, in either kind of file, a model whose parameters'
  // tokens the conversion ran together so that they read back as others
  // (".model Q3 npn (" / "+\tAB=\t1" / "+\t)", findings/written_model.h).
  bool writtenForm = false;
};

// statement: not a title, its leading blanks skipped, nothing taken yet;
// kind: the one the conversion found for it (statementKind). An
// expression that is never closed ends the look where it stands (the
// converter then reports it). Leaves the statement's cursor where it is.
PowerNodeCheck checkPowerNodes(const StatementBuffer& statement, StatementKind kind, bool libraryMode);

// Whether a statement the conversion hears carries its power nodes already
// (a title or a copied statement never does).
bool carriesItsPowerNodes(const ObservedStatement& statement);

// $G_DPWR $G_DGND or DPWR DGND, in any letter case.
bool isPowerPair(std::string_view power, std::string_view ground);

}  // namespace railfix
