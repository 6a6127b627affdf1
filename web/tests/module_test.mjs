// Every quiet-mode golden case through the WebAssembly module, under node,
// with the same script the page's worker converts with (convert_api.js):
// the output byte for byte, the exit status, and the message that
// `railfix [-l] -q` writes on standard error, read from the case's `err`
// or, where a case keeps none (the unterminated expressions), from the
// native binary on the same bytes. Both forms of the module: the hosted
// one (.js and .wasm) and the one with the wasm inside (-sSINGLE_FILE).
//
//   node --test web/tests/module_test.mjs
// Environment: RAILFIX_WEB_BUILD (default build-web/cmake/web), RAILFIX_BINARY
// (default build/railfix).

import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const webBuild = path.resolve(root, process.env.RAILFIX_WEB_BUILD || "build-web/cmake/web");
const binary = path.resolve(root, process.env.RAILFIX_BINARY || "build/railfix");
const casesDir = path.join(root, "tests/e2e/cases");
const { railfixConverter, outputGatherer } = require(path.join(root, "web/convert_api.js"));

const quietSwitches = new Set(["-q", "-Q", "/q", "/Q"]);
const librarySwitches = new Set(["-l", "-L", "/l", "/L"]);

// A case of the quiet filter: a quiet switch, every other switch the
// library's, each once, and a status of 0 or 1; words that are no switch
// are ignored by the classic command line, as they are here.
function quietCase(name) {
  const dir = path.join(casesDir, name);
  const words = fs.readFileSync(path.join(dir, "args"), "utf8").split(/\s+/).filter(Boolean);
  const switches = words.filter((word) => word.startsWith("-") || word.startsWith("/"));
  const quiet = switches.filter((word) => quietSwitches.has(word));
  const library = switches.filter((word) => librarySwitches.has(word));
  if (quiet.length !== 1 || library.length > 1 || quiet.length + library.length !== switches.length) return null;
  const statusFile = path.join(dir, "status");
  const status = fs.existsSync(statusFile) ? Number(fs.readFileSync(statusFile, "utf8").trim()) : 0;
  if (status > 1) return null;
  const errFile = path.join(dir, "err");
  return {
    name,
    library: library.length === 1,
    input: fs.readFileSync(path.join(dir, "in")),
    output: fs.readFileSync(path.join(dir, "out")),
    status,
    err: fs.existsSync(errFile) ? fs.readFileSync(errFile, "utf8") : null,
  };
}

function nativeStderr(testCase) {
  const run = spawnSync(binary, testCase.library ? ["-l", "-q"] : ["-q"], { input: testCase.input });
  assert.equal(run.error, undefined, `cannot run ${binary}: build it first`);
  assert.equal(run.status, testCase.status, "the native binary disagrees with the case");
  return run.stderr.toString("latin1");
}

const cases = fs
  .readdirSync(casesDir)
  .filter((name) => fs.statSync(path.join(casesDir, name)).isDirectory())
  .sort()
  .map(quietCase)
  .filter(Boolean);

const forms = {
  hosted: () =>
    require(path.join(webBuild, "railfix-module.js"))({
      wasmBinary: fs.readFileSync(path.join(webBuild, "railfix-module.wasm")),
    }),
  single: () => require(path.join(webBuild, "railfix-module-single.js"))(),
};

test("the golden cases hold quiet runs of both kinds, unterminated ones among them", () => {
  assert.ok(cases.length >= 50, `only ${cases.length} quiet cases found under ${casesDir}`);
  assert.ok(cases.some((c) => c.library));
  assert.ok(cases.some((c) => c.status === 1));
});

for (const [form, load] of Object.entries(forms)) {
  test(`every quiet golden case through the ${form} module`, async (t) => {
    const converter = railfixConverter(await load());
    for (const testCase of cases) {
      await t.test(testCase.name, () => {
        const result = converter.convert(new Uint8Array(testCase.input), { library: testCase.library });
        assert.ok(Buffer.from(result.output).equals(testCase.output), "the output differs from the case's out");
        assert.equal(result.status, testCase.status);
        const expected = testCase.err !== null ? testCase.err : testCase.status === 0 ? "" : nativeStderr(testCase);
        assert.equal(result.messages, expected);
      });
    }
  });
}

// The output handed on in pieces adds up to the same bytes and report: an
// input cut into odd slices, its output taken a piece at a time.
test("a source read in small slices gives the same bytes and report", async () => {
  const converter = railfixConverter(await forms.hosted());
  for (const testCase of cases.slice(0, 40)) {
    const whole = converter.convert(new Uint8Array(testCase.input), { library: testCase.library });
    const pieces = [];
    const bytes = new Uint8Array(testCase.input);
    const report = converter.convertSource(
      { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + Math.min(length, 3)) },
      { library: testCase.library },
      { output: (piece) => pieces.push(Buffer.from(piece)) },
    );
    assert.ok(Buffer.concat(pieces).equals(testCase.output), testCase.name);
    delete whole.output;
    assert.deepEqual(report, whole, testCase.name);
  }
});

// The output gathered into one buffer gives the same bytes whether the
// buffer was made too small (it grows as the output comes) or is one kept
// from a larger conversion before.
test("the gathered output grows past what was expected and reuses a kept buffer", async () => {
  const converter = railfixConverter(await forms.hosted());
  let kept = null;
  for (const testCase of [...cases].sort((a, b) => b.output.length - a.output.length).slice(0, 20)) {
    const bytes = new Uint8Array(testCase.input);
    const source = { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + length) };
    for (const gatherer of [outputGatherer(1), outputGatherer(testCase.output.length, kept)]) {
      converter.convertSource(source, { library: testCase.library }, gatherer);
      assert.ok(Buffer.from(gatherer.bytes()).equals(testCase.output), testCase.name);
    }
    if (kept === null) kept = new Uint8Array(testCase.output.length + 7).fill(0x58);
  }
});

// What the native binary's batch mode says of a file (and its backup) in a
// directory of their own: the file's report line and its FILE:LINE: lines,
// and the file's bytes afterwards.
function nativeBatch(name, bytes, backup, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-module-"));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    if (backup) fs.writeFileSync(path.join(dir, name + ".bak"), backup);
    const run = spawnSync(binary, [...args, name], { cwd: dir, encoding: "latin1" });
    const lines = (run.stdout + run.stderr).split("\n").filter((line) => line.startsWith(name + ":"));
    return { lines, after: fs.readFileSync(path.join(dir, name)) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The verdict the page's worker asks for, against the native binary's
// --check and --in-place on the same bytes and name: the same report line
// and diagnostics, word for word; the conversion it keeps is the one
// --in-place writes, and a file refused, or converted already, offers none.
test("the verdict on each file says what --check and --in-place say", async () => {
  const converter = railfixConverter(await forms.hosted());
  const library = fs.readFileSync(path.join(root, "examples/gates.lib"));
  const circuit = fs.readFileSync(path.join(root, "examples/counter.cir"));
  const converted = spawnSync(binary, ["-l", "-q"], { input: library }).stdout;
  const partly = Buffer.concat([converted, Buffer.from(".SUBCKT OLD A Y\nU1 INV A Y D0 IO\n.ENDS\n")]);
  const table = [
    // name, bytes, backup
    ["gates.lib", library, null],
    ["GATES.LIB", library, null],
    ["gates.txt", library, null],
    ["gates.cir", library, null],
    ["counter.cir", circuit, null],
    ["counter.lib", circuit, null],
    ["resistors.lib", Buffer.from("T\nR1 1 2 1k\n"), null],
    ["binary.cir", Buffer.from("T\nR1 1 2\n\0\n"), null],
    ["done.lib", converted, null],
    ["done.cir", converted, library],
    ["kept.cir", circuit, Buffer.from("an older backup\n")],
    ["partly.lib", partly, null],
    ["marks.cir", Buffer.from("T\nU1 BUF A B DLY IO_STD IO_LEVEL 1\nN3 IN 0 DIN FILE=x\n"), null],
    ["broken.cir", Buffer.from('T\nX1 A SUB PARAMS: F="abc\n'), null],
  ];
  const source = (bytes) => ({ size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + length) });
  for (const [name, bytes, backup] of table) {
    for (const inPlace of [false, true]) {
      const label = `${name}${inPlace ? ", in place" : ""}`;
      let pieces = [];
      const verdict = converter.verdict(source(bytes), backup ? source(backup) : null, { name, kind: "auto", inPlace }, {
        output: (piece) => pieces.push(Buffer.from(piece)),
        restart: () => (pieces = []),
      });
      const native = nativeBatch(name, bytes, backup, [inPlace ? "--in-place" : "--check"]);
      assert.deepEqual([verdict.line, ...verdict.diagnostics.map((d) => d.text)], native.lines, label);
      // What the page marks is what --quiet lists.
      const quiet = nativeBatch(name, bytes, backup, [inPlace ? "--in-place" : "--check", "--quiet"]);
      assert.equal(verdict.attention !== "", quiet.lines.length > 0, `${label}: marked as --quiet lists it`);
      assert.ok(verdict.attention === "" || converter.attentionWords()[verdict.attention], `${label}: words of its mark`);
      if (inPlace) {
        assert.equal(verdict.writes, !native.after.equals(bytes), label);
        if (verdict.writes) assert.ok(Buffer.concat(pieces).equals(native.after), `${label}: not what --in-place wrote`);
      }
    }
  }
  // A failed file names the line it failed at; a file refused for its kind
  // waits for it.
  const failed = converter.verdict(source(Buffer.from('T\nR1 1 2\nX1 A SUB PARAMS: F="abc\n')), null, { name: "broken.cir", kind: "auto" }, {
    output: () => {},
  });
  assert.deepEqual([failed.failed, failed.failureLine, failed.attention, failed.waitsForKind], [true, 3, "failed", false]);
  const refused = converter.verdict(source(library), null, { name: "gates.cir", kind: "auto" }, { output: () => {} });
  assert.deepEqual([refused.offers, refused.attention, refused.waitsForKind], [false, "refused", true]);
  assert.equal(
    converter.folderQuestion("tree"),
    "Convert every netlist in tree and its subfolders in place? Each old file is kept beside it as NAME.bak; this writes to your disk.",
  );
  // Chosen on the page, a kind plays the part of -l or --circuit, with
  // --force: a partly converted file is finished.
  for (const [name, bytes, kind] of [["gates.cir", library, "library"], ["partly.lib", partly, "library"], ["counter.lib", circuit, "circuit"]]) {
    let pieces = [];
    const verdict = converter.verdict(source(bytes), null, { name, kind, force: true }, {
      output: (piece) => pieces.push(Buffer.from(piece)),
      restart: () => (pieces = []),
    });
    const native = nativeBatch(name, bytes, null, ["--in-place", "--force", kind === "library" ? "-l" : "--circuit"]);
    assert.ok(verdict.offers, name);
    assert.ok(Buffer.concat(pieces).equals(native.after), `${name}: not what --in-place ${kind} --force writes`);
  }
});

// Memory that cannot be had ends the conversion of that file with a
// message and status 1, and the module converts the next file as ever: a
// statement of 100 MB (one line of a device's nodes) in a module whose
// memory may grow to 64 MB only.
test("a statement larger than the memory fails with a message, and the next file converts", async () => {
  const converter = railfixConverter(
    await require(path.join(webBuild, "railfix-module-small-memory.js"))({
      wasmBinary: fs.readFileSync(path.join(webBuild, "railfix-module-small-memory.wasm")),
    }),
  );
  const line = Buffer.alloc(100 << 20, "N ");
  const huge = Buffer.concat([Buffer.from("T\nR1 "), line, Buffer.from("\n")]);
  const result = converter.convertSource(
    { size: huge.length, readAt: (offset, length) => huge.subarray(offset, offset + Math.min(length, 1 << 20)) },
    { library: false },
    { output() {} },
  );
  assert.equal(result.status, 1);
  assert.equal(result.messages, "railfix: not enough memory for this file in the browser\n");
  const small = cases.find((c) => c.status === 0 && !c.library);
  assert.ok(Buffer.from(converter.convert(new Uint8Array(small.input), {}).output).equals(small.output));
});

// The page's progress bar follows what the module has read: told after
// each read, growing, and ending at the file's size.
test("progress is told as the netlist is read, up to its size", async () => {
  const converter = railfixConverter(await forms.hosted());
  const bytes = Buffer.from("T\n" + "R1 1 2 1k\n".repeat(100000));
  const told = [];
  converter.convertSource(
    { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + Math.min(length, 65536)) },
    { library: false },
    { output() {}, progress: (done, total) => told.push([done, total]) },
  );
  assert.ok(told.length >= bytes.length / 65536);
  assert.ok(told.every(([done, total], i) => total === bytes.length && (i === 0 || done > told[i - 1][0])));
  assert.equal(told[told.length - 1][0], bytes.length);
});
