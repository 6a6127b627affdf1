// The text of one line of a file, for a file whose conversion failed at a
// statement: the page shows the reason and that line, not a diff of the
// part converted. Read through the worker's source, in order, up to the
// line; at most kLineShown bytes of it, without its line end.
"use strict";

const kLineShown = 400;

function lineOfSource(source, wanted) {
  let line = 1;
  let offset = 0;
  const kept = [];
  let keptBytes = 0;
  for (;;) {
    const bytes = source.readAt(offset, 1 << 20);
    if (bytes.length === 0) break;
    let start = 0;
    for (let i = 0; i < bytes.length && line <= wanted; i++) {
      if (bytes[i] !== 10) continue;
      if (line === wanted) {
        keep(bytes.subarray(start, i));
        return text();
      }
      line++;
      start = i + 1;
    }
    if (line > wanted) break;
    if (line === wanted) keep(bytes.subarray(start));
    offset += bytes.length;
  }
  return line === wanted ? text() : "";

  function keep(piece) {
    if (keptBytes >= kLineShown) return;
    const part = piece.subarray(0, kLineShown - keptBytes);
    kept.push(part.slice());
    keptBytes += part.length;
  }
  function text() {
    const decoder = new TextDecoder("latin1");
    return kept.map((piece) => decoder.decode(piece, { stream: true })).join("").replace(/\r$/, "") + decoder.decode();
  }
}

if (typeof module === "object" && module.exports) module.exports = { lineOfSource };
