#pragma once
// Whether a .MODEL statement stands as only the conversion writes it, in a
// layout that reads back as other parameters: a file of such models is the
// conversion's output, though converting it again lays it out anew.
//
// The model converter writes each parameter as a tab and three tokens run
// together (the name, normally "=", the value). Where the statement's
// parameters were not name=value triples ("A B=1", a lower-case "dev 5%"),
// the tokens run together differently: "A B=1" gives "+\tAB=\t1", which
// reads back as AB = 1. Such a statement is told from one written by hand by
// the whole of the layout the converter writes: the keyword and type in
// lower case and the name in upper case, one blank between them, "(" ending
// the first line, the parameters grouped as many to a line as the type
// takes, DEV and LOT values and comments where the converter puts them, and
// the closing "+\t)". A layout that reads back as the same parameters is no
// such form: the conversion gives its bytes back.

#include <string_view>

namespace railfix {

// text: the statement from its keyword on, its leading blanks skipped.
bool isWrittenModelThatReadsOtherwise(std::string_view text);

}  // namespace railfix
