// The page's Web Worker: converts one file at a time off the page's thread.
// It reads the File in slices (FileReaderSync, which only a worker has),
// hands the output on to the page in pieces as the module writes them, tells
// how far it has read, and for a file small enough to look at works out
// the unified diff of old and new. Put together after createRailfixModule
// (the module), railfixConverter (convert_api.js) and lineDiff
// (line_diff.js) by web/assemble.mjs.
//
// From the page: {id, file, backup, name, kind, force, inPlace, walked,
// diff}, kind "circuit", "library" or "auto" (decided as the batch modes
// decide it), backup the File under its backup's name or null. To the page,
// in order: {id, type: "progress", done, total}, {id, type: "output",
// piece}, and {id, type: "restart"} before each conversion (the output so
// far is thrown away), then {id, type: "done", verdict, diff, failureText} (failureText:
// the line a failed file failed at) or {id, type: "error", message}; with quiet, the quiet filter's conversion, {id, type:
// "done", quiet: {status, messages}}; for the quiet filter, bytes (the
// netlist's bytes, handed over) may stand in place of file, followed by
// {outputFor: id, target}, a Uint8Array for the output; then no pieces
// come: the done message holds output, the whole conversion (in target's
// buffer when it fits), and spare, the buffer of bytes handed back. Also {id, ask: "failureLine", name,
// reason}, {id, ask: "walkTakes", entries: [{path, directory}]}, {id, ask:
// "folderQuestion", name} and {id, ask: "attentionWords"}, answered {id,
// type: "done", answer}.
"use strict";

// Slices the File is read in: large enough that a read costs little per
// byte, small enough that memory stays bounded whatever the file's size.
const kSliceSize = 4 << 20;
// Files up to this size get a diff; a larger one is for downloading.
const kDiffLimit = 2 << 20;
// The diff's hunks handed to the page up to about this many lines.
const kRowsSent = 4000;
// Lines of context around each change and each line a diagnostic names.
const kContext = 3;
// Progress is told at most this often.
const kProgressInterval = 100;

// The file read in slices, the last two kept: the module reads the file in
// order, and its output is compared with the file in order a little
// behind, so each finds its slice still there.
function fileSource(file) {
  const reader = new FileReaderSync();
  let slices = [];
  function sliceAt(offset) {
    const kept = slices.find((slice) => offset >= slice.start && offset < slice.start + slice.bytes.length);
    if (kept) return kept;
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, Math.min(file.size, offset + kSliceSize))));
    const slice = { start: offset, bytes };
    slices = [slice, ...slices.slice(0, 1)];
    return slice;
  }
  return {
    size: file.size,
    readAt(offset, length) {
      if (offset >= file.size) return new Uint8Array(0);
      const slice = sliceAt(offset);
      // The slice in use first, so that the other one is the one to go.
      if (slices[0] !== slice) slices = [slice, slices[0]];
      const at = offset - slice.start;
      return slice.bytes.subarray(at, Math.min(slice.bytes.length, at + length));
    },
  };
}

// Bytes the page handed over, read where they stand.
function bytesSource(bytes) {
  return {
    size: bytes.length,
    readAt(offset, length) {
      return bytes.subarray(offset, Math.min(bytes.length, offset + length));
    },
  };
}

function latin1(pieces) {
  const decoder = new TextDecoder("latin1");
  return pieces.map((piece) => decoder.decode(piece, { stream: true })).join("") + decoder.decode();
}

// A text's lines, each with its line end.
function linesOf(text) {
  return text.split(/(?<=\n)/).filter((line) => line.length > 0);
}

// A line as the diff shows it: its line end (LF or CR LF) taken off, so
// that a CR LF file's diff reads like any other.
function shownLine(line) {
  return line.replace(/\r?\n$/, "");
}

// A unified diff of old and new, three lines of context, and the lines that
// the diagnostics name (lines of the old text, as --check numbers them)
// shown with their context whether they changed or not: [{oldStart,
// oldCount, newStart, newCount, rows: [{kind: " " | "-" | "+", oldLine,
// newLine, text}]}]. Lines are compared with their line ends.
function unifiedDiff(oldText, newText, namedLines) {
  const oldLines = linesOf(oldText);
  const newLines = linesOf(newText);
  const rows = lineDiff(oldLines, newLines).map((op) => ({
    kind: op.kind,
    oldLine: op.oldIndex + 1,
    newLine: op.newIndex + 1,
    text: shownLine(op.kind === "+" ? newLines[op.newIndex] : oldLines[op.oldIndex]),
  }));
  const wanted = new Uint8Array(rows.length);
  const named = new Set(namedLines);
  rows.forEach((row, index) => {
    if (row.kind !== " " || (row.kind !== "+" && named.has(row.oldLine))) {
      for (let i = Math.max(0, index - kContext); i <= Math.min(rows.length - 1, index + kContext); i++) wanted[i] = 1;
    }
  });
  const hunks = [];
  let hunk = null;
  rows.forEach((row, index) => {
    if (!wanted[index]) {
      hunk = null;
      return;
    }
    if (hunk === null) {
      hunk = { oldStart: 0, oldCount: 0, newStart: 0, newCount: 0, rows: [], first: index };
      hunks.push(hunk);
    }
    hunk.rows.push(row);
  });
  for (const h of hunks) {
    // As diff -u numbers them: a side with no lines names the line before.
    const firstOld = h.rows.find((row) => row.oldLine > 0);
    const firstNew = h.rows.find((row) => row.newLine > 0);
    h.oldCount = h.rows.filter((row) => row.kind !== "+").length;
    h.newCount = h.rows.filter((row) => row.kind !== "-").length;
    h.oldStart = firstOld ? firstOld.oldLine : precedingLine(rows, h.first, "oldLine");
    h.newStart = firstNew ? firstNew.newLine : precedingLine(rows, h.first, "newLine");
    delete h.first;
  }
  return hunks;
}

function precedingLine(rows, index, side) {
  for (let i = index - 1; i >= 0; i--) if (rows[i][side] > 0) return rows[i][side];
  return 0;
}

let converter = null;
const ready = createRailfixModule().then((module) => {
  converter = railfixConverter(module);
});

function convertFile(message) {
  const { id, file, backup, name, kind, force, inPlace, walked, diff } = message;
  const withDiff = diff && file.size <= kDiffLimit;
  let kept = [];
  let told = 0;
  const verdict = converter.verdict(fileSource(file), backup ? fileSource(backup) : null, { name, kind, force, inPlace, walked }, {
    restart() {
      kept = [];
      self.postMessage({ id, type: "restart" });
    },
    output(piece) {
      if (withDiff) kept.push(piece.slice());
      self.postMessage({ id, type: "output", piece }, [piece.buffer]);
    },
    progress(done, total) {
      const now = Date.now();
      if (now - told >= kProgressInterval || done === total) {
        told = now;
        self.postMessage({ id, type: "progress", done, total });
      }
    },
  });
  // A failed file shows its reason and the line it failed at, not a diff
  // of the part converted.
  const failureText = verdict.failed && verdict.failureLine > 0 ? lineOfSource(fileSource(file), verdict.failureLine) : null;
  let hunks = null;
  if (withDiff && verdict.offers) {
    const oldText = latin1([new Uint8Array(new FileReaderSync().readAsArrayBuffer(file))]);
    hunks = unifiedDiff(
      oldText,
      latin1(kept),
      verdict.diagnostics.map((d) => d.line),
    );
  }
  // The page shows the first hunks only: a long diff costs the page more to
  // lay out than the conversion costs.
  let diffCut = false;
  if (hunks !== null) {
    let rows = 0;
    const count = hunks.findIndex((hunk) => (rows += hunk.rows.length) > kRowsSent);
    if (count >= 0) {
      hunks = hunks.slice(0, Math.max(1, count));
      diffCut = true;
    }
  }
  self.postMessage({ id, type: "done", verdict, diff: hunks, diffCut, diffLimit: kDiffLimit, failureText });
}

// The scripting face's output is gathered here first, in a buffer kept
// from one conversion to the next up to this size: its memory is the
// browser's already, which fresh memory is not (that costs the browser
// several times what a copy costs, on the first touch of each page).
const kGatheredKeptAtMost = 256 << 20;
let keptGathered = null;
// The buffer the page makes ready for each such output, on its own thread
// while this one converts, by conversion id; and the conversions that
// wait for theirs.
const outputTargets = new Map();
const waitingForTarget = new Map();

function whenOutputTarget(id, use) {
  if (outputTargets.has(id)) {
    const target = outputTargets.get(id);
    outputTargets.delete(id);
    use(target);
  } else {
    waitingForTarget.set(id, use);
  }
}

function outputTargetCame(id, target) {
  const use = waitingForTarget.get(id);
  if (use === undefined) {
    // One conversion at a time: a buffer left over from one that failed
    // before its buffer came is let go here.
    outputTargets.clear();
    outputTargets.set(id, target);
    return;
  }
  waitingForTarget.delete(id);
  use(target);
}

// The quiet filter, `railfix [-l] -q`, for the scripting face. A File's
// output goes to the page in pieces as it is written. Bytes' output is
// gathered in the kept buffer, then copied into the one the page made ready
// (a fresh one only when the output outgrew it) and handed over whole with
// the bytes' own buffer, which the page fills again for its next call.
function convertQuietly(message) {
  const { id, file, bytes, kind } = message;
  const library = kind === "library";
  if (bytes === undefined) {
    const quiet = converter.convertSource(fileSource(file), { library }, {
      output(piece) {
        self.postMessage({ id, type: "output", piece }, [piece.buffer]);
      },
    });
    self.postMessage({ id, type: "done", quiet });
    return;
  }
  const gatherer = railfixOutputGatherer(railfixExpectedOutputSize(bytes.length), keptGathered);
  keptGathered = null;
  const quiet = converter.convertSource(bytesSource(bytes), { library }, gatherer);
  const gathered = gatherer.bytes();
  if (gathered.buffer.byteLength <= kGatheredKeptAtMost) keptGathered = new Uint8Array(gathered.buffer);
  whenOutputTarget(id, (target) => {
    const output = target.length >= gathered.length ? target.subarray(0, gathered.length) : new Uint8Array(gathered.length);
    output.set(gathered);
    self.postMessage({ id, type: "done", quiet, output, spare: bytes.buffer }, [output.buffer, bytes.buffer]);
  });
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.outputFor !== undefined) {
    outputTargetCame(message.outputFor, message.target);
    return;
  }
  ready
    .then(() => {
      if (message.ask === "failureLine") {
        self.postMessage({ id: message.id, type: "done", answer: converter.failureLine(message.name, message.reason) });
      } else if (message.ask === "attentionWords") {
        self.postMessage({ id: message.id, type: "done", answer: converter.attentionWords() });
      } else if (message.ask === "folderQuestion") {
        self.postMessage({ id: message.id, type: "done", answer: converter.folderQuestion(message.name) });
      } else if (message.ask === "walkTakes") {
        const answer = message.entries.map((entry) => ({
          takes: converter.walkTakes(entry.path, entry.directory),
          backup: converter.backupName(entry.path.split("/").pop()),
        }));
        self.postMessage({ id: message.id, type: "done", answer });
      } else if (message.quiet) {
        convertQuietly(message);
      } else {
        convertFile(message);
      }
    })
    .catch((error) => {
      outputTargets.delete(event.data.id);
      waitingForTarget.delete(event.data.id);
      const message =
        error instanceof RangeError || /memory/i.test(String(error))
          ? "not enough memory for this file in the browser"
          : String(error && error.message ? error.message : error);
      self.postMessage({ id: event.data.id, type: "error", message });
    });
};
