#pragma once
// A file that is no netlist at all: one with a NUL byte among its first
// 64 KB, which no text editor writes into a netlist (an object file, an
// archive, a picture that a careless pattern picked up). A walk leaves it
// out and a batch refuses it when it is named; --force converts it all the
// same. The quiet filter converts whatever it is given.

#include <cstddef>
#include <string>
#include <string_view>

namespace railfix {

// How much of a file's start is looked at.
inline constexpr std::size_t kNetlistSniffBytes = 64 * 1024;

// The line (from 1) of the first NUL byte among the first kNetlistSniffBytes
// of head, which is the file's start; 0 when there is none.
long firstNulLine(std::string_view head);

// The reason a report gives: "not a netlist: a NUL byte on line 3".
std::string notANetlistReason(long nulLine);

}  // namespace railfix
