// The page's small helpers under node: the progress words and the line a
// failed file failed at, read through a source that gives its bytes in
// pieces of any size, as the worker's slices do.
//
//   node --test web/tests/page_helpers_test.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { railfixProgress } = require("../page/progress_words.js");
const { lineOfSource } = require("../page/failure_line.js");

test("progress: the bytes done of the file's size, and the share", () => {
  for (const [done, total, words] of [
    [0, 0, "0 bytes of 0 bytes (100 %)"],
    [1, 900, "1 byte of 900 bytes (0 %)"],
    [1023, 2048, "1023 bytes of 2 KB (49 %)"],
    [1536, 1 << 20, "1.5 KB of 1 MB (0 %)"],
    [5 << 20, 40 << 20, "5 MB of 40 MB (12 %)"],
    [(40 << 20) - 1, 40 << 20, "39 MB of 40 MB (99 %)"],
    [400 * 2 ** 20, 400 * 2 ** 20, "400 MB of 400 MB (100 %)"],
    [3 * 2 ** 40, 3 * 2 ** 40, "3 TB of 3 TB (100 %)"],
  ]) {
    assert.equal(railfixProgress.words(done, total), words);
  }
});

// A source over bytes that gives at most `piece` bytes a read.
function source(text, piece) {
  const bytes = Buffer.from(text, "latin1");
  return { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + Math.min(length, piece)) };
}

test("the line a file failed at, whatever the pieces it is read in", () => {
  const text = 'T\r\nR1 1 2\nX1 A SUB PARAMS: F="ab\xe9c\r\nlast without an end';
  for (const piece of [1, 2, 3, 7, 1 << 20]) {
    assert.equal(lineOfSource(source(text, piece), 1), "T", `piece ${piece}`);
    assert.equal(lineOfSource(source(text, piece), 2), "R1 1 2", `piece ${piece}`);
    assert.equal(lineOfSource(source(text, piece), 3), 'X1 A SUB PARAMS: F="ab\xe9c', `piece ${piece}`);
    assert.equal(lineOfSource(source(text, piece), 4), "last without an end", `piece ${piece}`);
    assert.equal(lineOfSource(source(text, piece), 5), "", `piece ${piece}`);
  }
  // A long line is shown up to 400 bytes.
  const long = "X" + "y".repeat(5000) + "\nnext\n";
  assert.equal(lineOfSource(source(long, 3), 1), "X" + "y".repeat(399));
  assert.equal(lineOfSource(source(long, 3), 2), "next");
});
