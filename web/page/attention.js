// Which files need a person, the mark each one gets, and the line at the
// top that counts them ("3 of 40 files need you"). Keyed on the module's
// report alone: its status and outcome ("failed"; "refused", and the kind
// refusals "kind refused" and "not a netlist", which wait for a kind to be
// chosen) and its markers and warnings (diagnostics for a file to convert,
// diagnosticsOfFile, what holds of the file as it stands, for any other).
"use strict";

const railfixAttention = (function () {
  const kMarkWords = { failed: "failed", refused: "refused", mend: "markers to mend" };

  // "failed", "refused", "mend", or null for a file that needs nobody.
  function of(report) {
    if (report.status !== 0 || report.outcome === "failed") return "failed";
    if (report.outcome === "refused" || waitsForKind(report)) return "refused";
    // A file to convert: what its conversion marks; any other: what holds
    // of the file as it stands.
    const toMend = report.outcome === "converted" ? report.diagnostics : report.diagnosticsOfFile || [];
    if (toMend.length > 0) return "mend";
    return null;
  }

  // A file whose kind the user is to choose before it converts.
  function waitsForKind(report) {
    return report.outcome === "kind refused" || report.outcome === "not a netlist";
  }

  function markWords(attention) {
    return kMarkWords[attention] || "";
  }

  // The summary line: how many of the files need a person, and how many
  // are still converting.
  function summary(needing, total, converting) {
    let text = needing + " of " + total + (total === 1 ? " file needs" : " files need") + " you";
    if (converting > 0) text += "; " + converting + " still converting";
    return text;
  }

  return { of, waitsForKind, markWords, summary };
})();
