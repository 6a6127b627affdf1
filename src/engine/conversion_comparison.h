#pragma once
// Whether a netlist converts to the same bytes as a circuit and as a
// library, found without holding either conversion: the two run at once,
// the circuit's on a thread of its own, and the library's output is
// compared, as it is written, with the circuit's as it comes through a
// small bounded channel (at most kChannelBytes in flight). The first
// difference stops both. Asked only where a netlist's name and its content
// disagree on its kind (findings/netlist_kind.h), so a thread per question
// is cheap.

#include <cstddef>

#include "reader/byte_source.h"

namespace railfix {

inline constexpr std::size_t kChannelBytes = 1 << 20;

// Each source delivers the same netlist from its start. false also when
// either cannot be read to its end.
bool conversionsEqual(ByteSource& forCircuit, ByteSource& forLibrary);

}  // namespace railfix
