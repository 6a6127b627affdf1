// The marks of the files that need a person, and the line at the top that
// counts them ("3 of 40 files need you"). Which files, and the words of
// each mark, are the module's: a verdict's attention ("failed", "refused",
// "mend", "note", or "" for none), and the words the module gives for each.
"use strict";

const railfixAttention = (function () {
  // The summary line: how many of the files need a person, and how many
  // are still converting.
  function summary(needing, total, converting) {
    let text = needing + " of " + total + (total === 1 ? " file needs" : " files need") + " you";
    if (converting > 0) text += "; " + converting + " still converting";
    return text;
  }

  return { summary };
})();

if (typeof module === "object" && module.exports) module.exports = { railfixAttention };
