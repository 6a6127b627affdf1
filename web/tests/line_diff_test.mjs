// The page's line diff (web/page/line_diff.js): every diff replays to both
// texts, kept lines are equal lines, and the matches are the ones a reader
// expects on the shapes a conversion gives (lines rewritten in place,
// continuation lines added, repeated lines such as "*" and ".ENDS").
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { lineDiff } = require("../page/line_diff.js");

function check(a, b) {
  const ops = lineDiff(a, b);
  assert.deepEqual(ops.filter((op) => op.kind !== "+").map((op) => a[op.oldIndex]), a, "the old side replays");
  assert.deepEqual(ops.filter((op) => op.kind !== "-").map((op) => b[op.newIndex]), b, "the new side replays");
  for (const op of ops.filter((op) => op.kind === " ")) assert.equal(a[op.oldIndex], b[op.newIndex]);
  return ops.map((op) => op.kind + (op.kind === "+" ? b[op.newIndex] : a[op.oldIndex])).join("|");
}

test("diffs of the shapes a conversion gives", () => {
  const table = [
    [[], [], ""],
    [["a"], ["a"], " a"],
    [["a"], [], "-a"],
    [[], ["b"], "+b"],
    [["T", "U1 X", "R1"], ["T", "U1 Y", "+ Z", "R1"], " T|-U1 X|+U1 Y|++ Z| R1"],
    [["T", "*", "U1", "*", "U2", "*"], ["T", "*", "V1", "*", "V2", "*"], " T| *|-U1|+V1| *|-U2|+V2| *"],
    [[".SUBCKT A", ".ENDS", ".SUBCKT B", ".ENDS"], [".subckt A", ".ENDS", ".subckt B", ".ENDS"],
      "-.SUBCKT A|+.subckt A| .ENDS|-.SUBCKT B|+.subckt B| .ENDS"],
    [["a", "b", "c"], ["c", "b", "a"], "-a|-b| c|+b|+a"],
  ];
  for (const [a, b, expected] of table) assert.equal(check(a, b), expected, JSON.stringify([a, b]));
});

test("random texts of few distinct lines replay both ways", () => {
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  };
  for (let round = 0; round < 300; round++) {
    const words = ["*", ".ENDS", "R1", "U1", "X1", "+", "A", "B"];
    const a = Array.from({ length: random(40) }, () => words[random(words.length)]);
    const b = a.filter(() => random(4) !== 0).flatMap((line) => (random(5) === 0 ? [line, words[random(8)]] : [line]));
    check(a, b);
  }
});

test("a long text rewritten on every line takes a moment, not minutes", () => {
  const a = [];
  const b = [];
  for (let i = 0; i < 50000; i++) {
    a.push(`U${i} AND(2) A${i} B${i} Y${i} D0 IO`);
    b.push(`U${i} and(2) $G_DPWR $G_DGND`, `+ A${i} B${i} Y${i}`, "+ D0 IO");
    if (i % 10 === 0) a.push("*"), b.push("*");
  }
  const started = Date.now();
  check(a, b);
  assert.ok(Date.now() - started < 10000);
});
