#include "driver/interactive_report.h"

namespace railfix {

void writePowerNodeWarning(std::ostream& diag, long line) {
  diag << "\nWarning: this netlist already names digital power nodes ($G_DPWR, $G_DGND,\n"
          "or DPWR and DGND pins), first in the statement on line "
       << line
       << ".\n"
          "If it has been converted before, converting it again adds them twice.\n";
}

void writeMarkerSummary(std::ostream& diag, const MarkerLog& log, const std::string& fileName) {
  const long count = log.count();
  if (count == 0) return;
  diag << "\n"
       << count << (count == 1 ? " marker of unexpected syntax was" : " markers of unexpected syntax were")
       << " written into \"" << fileName << "\".\nLook at " << (count == 1 ? "its line" : "these lines")
       << " before simulating:\n";
  for (const MarkerLog::Entry& entry : log.first())
    diag << "  line " << entry.line << ": " << entry.marker << "\n";
  const long unlisted = count - static_cast<long>(log.first().size());
  if (unlisted > 0) diag << "  and " << unlisted << " more\n";
}

}  // namespace railfix
