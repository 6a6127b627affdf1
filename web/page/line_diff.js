// The lines of two texts matched for a unified diff, in time close to
// linear in their length: a converted netlist differs from its input on
// nearly every device statement, where an edit-distance diff (Myers) takes
// time that grows with the product of the length and the number of changes.
// Patience diff instead: lines that occur once in each text are matched in
// order (the longest increasing run of them), and the stretches between
// such anchors are matched the same way, by their common first and last
// lines, and when short enough by a longest common subsequence; a stretch
// still unmatched is shown as removed and then added.
//
//   lineDiff(oldLines, newLines) -> [{kind: " " | "-" | "+", oldIndex, newIndex}]
// with 0-based indexes (-1 on the side a line is not on), in diff order.
(function (root) {
  "use strict";

  // Stretches up to this many line pairs are matched exactly.
  const kExactAtMost = 40000;

  function lineDiff(a, b) {
    const ops = [];
    const same = (i, j) => ops.push({ kind: " ", oldIndex: i, newIndex: j });
    const removed = (i) => ops.push({ kind: "-", oldIndex: i, newIndex: -1 });
    const added = (j) => ops.push({ kind: "+", oldIndex: -1, newIndex: j });

    // The lines of a[aLo, aHi) and b[bLo, bHi) that occur once in each, as
    // pairs of indexes in order of a, the longest run increasing in b.
    function anchors(aLo, aHi, bLo, bHi) {
      const counts = new Map();
      for (let i = aLo; i < aHi; i++) {
        const entry = counts.get(a[i]);
        if (entry) entry.a++;
        else counts.set(a[i], { a: 1, b: 0, i, j: -1 });
      }
      for (let j = bLo; j < bHi; j++) {
        const entry = counts.get(b[j]);
        if (entry) {
          entry.b++;
          entry.j = j;
        }
      }
      const pairs = [];
      for (const entry of counts.values()) if (entry.a === 1 && entry.b === 1) pairs.push([entry.i, entry.j]);
      pairs.sort((x, y) => x[0] - y[0]);
      // Patience sorting: tails[k] ends the best increasing run of length k + 1.
      const tails = [];
      const before = new Array(pairs.length);
      for (let p = 0; p < pairs.length; p++) {
        let lo = 0;
        let hi = tails.length;
        while (lo < hi) {
          const mid = (lo + hi) >> 1;
          if (pairs[tails[mid]][1] < pairs[p][1]) lo = mid + 1;
          else hi = mid;
        }
        before[p] = lo > 0 ? tails[lo - 1] : -1;
        tails[lo] = p;
      }
      const run = [];
      for (let p = tails.length > 0 ? tails[tails.length - 1] : -1; p >= 0; p = before[p]) run.push(pairs[p]);
      return run.reverse();
    }

    // A longest common subsequence of two short stretches.
    function exact(aLo, aHi, bLo, bHi) {
      const n = aHi - aLo;
      const m = bHi - bLo;
      const lengths = new Uint16Array((n + 1) * (m + 1));
      for (let i = n - 1; i >= 0; i--) {
        for (let j = m - 1; j >= 0; j--) {
          lengths[i * (m + 1) + j] =
            a[aLo + i] === b[bLo + j]
              ? lengths[(i + 1) * (m + 1) + j + 1] + 1
              : Math.max(lengths[(i + 1) * (m + 1) + j], lengths[i * (m + 1) + j + 1]);
        }
      }
      let i = 0;
      let j = 0;
      const gone = [];
      const come = [];
      const flush = () => {
        for (const k of gone) removed(k);
        for (const k of come) added(k);
        gone.length = 0;
        come.length = 0;
      };
      while (i < n && j < m) {
        if (a[aLo + i] === b[bLo + j]) {
          flush();
          same(aLo + i++, bLo + j++);
        } else if (lengths[(i + 1) * (m + 1) + j] >= lengths[i * (m + 1) + j + 1]) {
          gone.push(aLo + i++);
        } else {
          come.push(bLo + j++);
        }
      }
      while (i < n) gone.push(aLo + i++);
      while (j < m) come.push(bLo + j++);
      flush();
    }

    function stretch(aLo, aHi, bLo, bHi) {
      while (aLo < aHi && bLo < bHi && a[aLo] === b[bLo]) same(aLo++, bLo++);
      let aEnd = aHi;
      let bEnd = bHi;
      while (aEnd > aLo && bEnd > bLo && a[aEnd - 1] === b[bEnd - 1]) {
        aEnd--;
        bEnd--;
      }
      if (aLo < aEnd && bLo < bEnd) {
        const run = anchors(aLo, aEnd, bLo, bEnd);
        if (run.length > 0) {
          let i = aLo;
          let j = bLo;
          for (const [ai, bj] of run) {
            stretch(i, ai, j, bj);
            same(ai, bj);
            i = ai + 1;
            j = bj + 1;
          }
          stretch(i, aEnd, j, bEnd);
        } else if ((aEnd - aLo) * (bEnd - bLo) <= kExactAtMost && Math.max(aEnd - aLo, bEnd - bLo) < 65535) {
          exact(aLo, aEnd, bLo, bEnd);
        } else {
          for (let i = aLo; i < aEnd; i++) removed(i);
          for (let j = bLo; j < bEnd; j++) added(j);
        }
      } else {
        for (let i = aLo; i < aEnd; i++) removed(i);
        for (let j = bLo; j < bEnd; j++) added(j);
      }
      for (let k = 0; aEnd + k < aHi; k++) same(aEnd + k, bEnd + k);
    }

    stretch(0, a.length, 0, b.length);
    return ops;
  }

  root.lineDiff = lineDiff;
  if (typeof module === "object" && module.exports) module.exports = { lineDiff };
})(typeof self !== "undefined" ? self : globalThis);
