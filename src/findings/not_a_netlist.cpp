/*
 * Finds the line of the first NUL byte in a file's start and words the refusal that names it.
 */
#include "findings/not_a_netlist.h"

#include <algorithm>

namespace railfix {

long firstNulLine(std::string_view head) {
  head = head.substr(0, kNetlistSniffBytes);
  const std::size_t nul = head.find('\0');
  if (nul == std::string_view::npos) return 0;
  return 1 + static_cast<long>(std::count(head.begin(), head.begin() + static_cast<long>(nul), '\n'));
}

std::string notANetlistReason(long nulLine) {
  return "not a netlist: a NUL byte on line " + std::to_string(nulLine);
}

}  // namespace railfix
