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
import path from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const webBuild = path.resolve(root, process.env.RAILFIX_WEB_BUILD || "build-web/cmake/web");
const binary = path.resolve(root, process.env.RAILFIX_BINARY || "build/railfix");
const casesDir = path.join(root, "tests/e2e/cases");
const { railfixConverter } = require(path.join(root, "web/convert_api.js"));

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

// The output handed on in pieces adds up to the same bytes, and the class
// and outcome follow from them: an input cut into odd slices, its output
// taken a piece at a time.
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

// Each file's kind decided as the batch modes decide it, through the same
// call the page's worker makes (convertNetlist): the kind and its basis,
// the output of that kind byte for byte, and the refusals.
test("the kind of each file, decided from its name and content, or chosen", async () => {
  const converter = railfixConverter(await forms.hosted());
  const library = fs.readFileSync(path.join(root, "examples/gates.lib"));
  const circuit = fs.readFileSync(path.join(root, "examples/counter.cir"));
  const nul = Buffer.from("T\nR1 1 2\n\0\n");
  const table = [
    // name, bytes, kind asked, library?, basis, refusal (start), refused as
    ["gates.lib", library, "auto", true, "content", ""],
    ["GATES.LIB", library, "auto", true, "content", ""],
    ["gates.txt", library, "auto", true, "content", ""],
    ["gates.cir", library, "auto", true, "refused", "named as a circuit but its 3 .SUBCKT definitions", "kind refused"],
    ["gates.cir", library, "library", true, "forced", ""],
    ["counter.cir", circuit, "auto", false, "content", ""],
    ["counter", circuit, "auto", false, "content", ""],
    ["counter.lib", circuit, "auto", false, "refused", "named as a library but the device ", "kind refused"],
    ["counter.lib", circuit, "circuit", false, "forced", ""],
    ["resistors.lib", Buffer.from("T\nR1 1 2 1k\n"), "auto", true, "either", ""],
    ["binary.cir", nul, "auto", false, "either", "not a netlist: a NUL byte on line 3", "not a netlist"],
    ["binary.cir", nul, "circuit", false, "forced", ""],
  ];
  for (const [name, bytes, kind, asLibrary, basis, refusal, refusedAs] of table) {
    const label = `${name} (${kind})`;
    const pieces = [];
    let restarts = 0;
    const report = converter.convertNetlist(
      { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + length) },
      { name, kind },
      { output: (piece) => pieces.push(Buffer.from(piece)), restart: () => ((pieces.length = 0), restarts++) },
    );
    assert.equal(report.library, asLibrary, label);
    assert.equal(report.kind.basis, basis, label);
    const expected = spawnSync(binary, asLibrary ? ["-l", "-q"] : ["-q"], { input: bytes }).stdout;
    assert.ok(Buffer.concat(pieces).equals(expected), `${label}: the output is not that of its kind`);
    assert.ok(restarts <= 1, label);
    if (refusal) {
      assert.equal(report.outcome, refusedAs, label);
      assert.ok(report.refusal.startsWith(refusal), `${label}: ${report.refusal}`);
    } else {
      assert.ok(!["kind refused", "not a netlist"].includes(report.outcome), label);
    }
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
  assert.equal(result.outcome, "failed");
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
