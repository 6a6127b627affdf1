// How far the conversion of a file has read, in words: "1.2 MB of 40 MB
// (3 %)".
"use strict";

const railfixProgress = (function () {
  const kUnits = ["KB", "MB", "GB", "TB"];

  // A size as a person reads it: bytes below a KB, else one decimal below
  // ten of the unit (1024 bytes to a KB).
  function size(bytes) {
    if (bytes < 1024) return bytes + (bytes === 1 ? " byte" : " bytes");
    let value = bytes;
    let unit = -1;
    while (value >= 1024 && unit < kUnits.length - 1) {
      value /= 1024;
      unit++;
    }
    const shown = value < 10 ? Math.floor(value * 10) / 10 : Math.floor(value);
    return shown + " " + kUnits[unit];
  }

  function words(done, total) {
    const share = total > 0 ? Math.floor((100 * done) / total) : 100;
    return size(done) + " of " + size(total) + " (" + share + " %)";
  }

  return { size, words };
})();

if (typeof module === "object" && module.exports) module.exports = { railfixProgress };
