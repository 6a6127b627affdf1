// The self-contained page (build-web/railfix.html) in headless Chromium,
// opened from file:// as a user who was sent the file would: three files
// chosen through the file input (a circuit, a CR LF library with a marker
// and an interface subcircuit, and a file with an unterminated
// expression), each one's report line, markers and diff against the
// native binary, the downloads read back byte for byte, the zip of all,
// the scripting face, and the folder mode on the origin-private file
// system; and not one request leaves the page. The picker of the folder
// mode cannot be driven headless: the test hands convertFolder a
// directory of the origin-private file system instead.
//
//   node --test web/tests/browser_test.mjs
// Environment: RAILFIX_WEB_PAGE (default build-web/railfix.html),
// RAILFIX_WEB_HOSTED (the hosted form; default hosted/ beside the page,
// empty for a page without one, as in the Windows zip), RAILFIX_BINARY
// (default build/railfix), CHROMIUM (default: chromium on the PATH),
// RAILFIX_WEB_SHOTS (default build-web). Writes screenshots of the page
// there: railfix-page.png converting the example library, and
// railfix-attention.png with files that need a person (README's
// web/screenshot*.png are copies of them).

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";
import { unzipSync } from "fflate";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = path.resolve(root, process.env.RAILFIX_WEB_PAGE || "build-web/railfix.html");
const binary = path.resolve(root, process.env.RAILFIX_BINARY || "build/railfix");
const hostedDir =
  process.env.RAILFIX_WEB_HOSTED === undefined ? path.join(path.dirname(pagePath), "hosted") : process.env.RAILFIX_WEB_HOSTED;
const shots = path.resolve(root, process.env.RAILFIX_WEB_SHOTS || "build-web");
const screenshot = path.join(shots, "railfix-page.png");

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  throw new Error("no chromium on the PATH: bash tools/setup --web");
}

// What `railfix [-l] -q` writes for bytes: {status, out, err}.
function native(bytes, library) {
  const run = spawnSync(binary, library ? ["-l", "-q"] : ["-q"], { input: bytes });
  if (run.error) throw run.error;
  return { status: run.status, out: run.stdout, err: run.stderr.toString("latin1") };
}

// The lines that a batch mode of the native binary says of a copy of the
// file (its report is on standard error).
function nativeBatch(name, bytes, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-web-batch-"));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    const run = spawnSync(binary, [...args, name], { cwd: dir, encoding: "latin1" });
    return (run.stdout + run.stderr).split("\n").filter((line) => line.startsWith(name + ":"));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const crlf = (text) => Buffer.from(text.replace(/\n/g, "\r\n"), "latin1");
const fixtures = {
  "counter.cir": fs.readFileSync(path.join(root, "examples/counter.cir")),
  // A library with CR LF line ends, a primitive whose type's parameter is
  // missing (a marker) and an interface subcircuit.
  "bridges.lib": crlf(
    "* Bridges, old format\n" +
      ".SUBCKT AtoD_STD A D\n" +
      "U1 AND A B Y D0_GATE IO_STD\n" +
      ".ENDS\n" +
      fs.readFileSync(path.join(root, "examples/gates.lib"), "latin1"),
  ),
  "broken.cir": Buffer.from('T\nR1 1 2 "copied fine\nX1 A SUB PARAMS: F="abc\nX2 A SUB\n', "latin1"),
};
const libraries = new Set(["bridges.lib"]);

let browser;
let page;
let work;
const requests = [];

before(async () => {
  assert.ok(fs.existsSync(pagePath), `${pagePath} is missing: bash tools/build-web`);
  work = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-web-test-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${path.join(work, "profile")}`,
  ];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  browser = await puppeteer.launch({ executablePath: chromium(), args, headless: true });
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  const session = await page.createCDPSession();
  fs.mkdirSync(path.join(work, "downloads"));
  await session.send("Browser.setDownloadBehavior", {
    behavior: "allow",
    downloadPath: path.join(work, "downloads"),
  });
  // Every request of the page and of its worker, whatever its scheme.
  await session.send("Network.enable");
  session.on("Network.requestWillBeSent", (event) => requests.push(event.request.url));
  browser.on("targetcreated", async (target) => {
    if (target.type() !== "worker") return;
    const workerSession = await target.createCDPSession().catch(() => null);
    if (!workerSession) return;
    workerSession.on("Network.requestWillBeSent", (event) => requests.push(event.request.url));
    await workerSession.send("Network.enable").catch(() => {});
  });
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => requests.push("pageerror: " + error.message));
  for (const [name, bytes] of Object.entries(fixtures)) fs.writeFileSync(path.join(work, name), bytes);
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: "load" });
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

async function fileSections() {
  return page.$$eval("section.file", (sections) =>
    sections.map((section) => ({
      name: section.querySelector("h2").textContent,
      status: section.querySelector(".status").textContent,
      kind: section.querySelector("select.kind").value,
      markers: Array.from(section.querySelectorAll(".markers li")).map((li) => li.textContent),
      downloadable: !section.querySelector("button.download").hidden,
    })),
  );
}

async function waitForDownload(name) {
  const file = path.join(work, "downloads", name);
  for (let i = 0; i < 200; i++) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) return fs.readFileSync(file);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`no download ${name}`);
}

test("three files chosen: reports, markers, diff and downloads as the native binary gives them", async () => {
  const input = await page.$("#choose");
  await input.uploadFile(...Object.keys(fixtures).map((name) => path.join(work, name)));
  await page.waitForFunction(
    (count) =>
      document.querySelectorAll("section.file").length === count &&
      Array.from(document.querySelectorAll("section.file")).every((s) => /done|failed/.test(s.className)),
    {},
    Object.keys(fixtures).length,
  );
  const sections = await fileSections();
  assert.deepEqual(sections.map((s) => s.name), Object.keys(fixtures));

  for (const section of sections) {
    const bytes = fixtures[section.name];
    const library = libraries.has(section.name);
    assert.equal(section.kind, "auto", "the kind is decided unless chosen");
    const expected = native(bytes, library);
    // The native binary decides the kind as the page does.
    const check = nativeBatch(section.name, bytes, ["--check"]);
    if (expected.status !== 0) {
      assert.equal(section.status, check[0]);
      assert.ok(!section.downloadable, "a failed file offers no download");
      continue;
    }
    // Every line --check gives of the file: its report line, and its
    // markers and warnings with the lines --check numbers them by.
    assert.deepEqual([section.status, ...section.markers], check);
    assert.ok(section.downloadable);
    await page.evaluate((name) => {
      const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === name);
      section.querySelector("button.download").click();
    }, section.name);
    assert.ok((await waitForDownload(section.name)).equals(expected.out), `${section.name}: the download differs`);
  }
});

test("the unterminated file says why, as the command line does", async () => {
  const [broken] = (await fileSections()).filter((s) => s.name === "broken.cir");
  const expected = native(fixtures["broken.cir"], false);
  assert.equal(expected.status, 1);
  assert.equal(broken.status, "broken.cir: cannot be checked: " + expected.err.replace(/^railfix: /, "").trim());
});

test("a marker's line, clicked, shows that line of the file in the diff", async () => {
  const converted = native(fixtures["bridges.lib"], true).out.toString("latin1").split("\r\n");
  const original = fixtures["bridges.lib"].toString("latin1").split("\r\n");
  const lines = await page.$$eval("section.file", (sections) => {
    const section = sections.find((s) => s.querySelector("h2").textContent === "bridges.lib");
    return Array.from(section.querySelectorAll(".markers button.line")).map((b) => b.textContent);
  });
  assert.ok(lines.some((line) => line.includes('<Expecting "=">')), "the library's marker is listed");
  assert.ok(lines.some((line) => line.includes("interface subcircuit AtoD_STD")), "the interface warning is listed");
  for (let i = 0; i < lines.length; i++) {
    const number = Number(lines[i].split(":")[1]);
    const shown = await page.evaluate((index) => {
      const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "bridges.lib");
      section.querySelectorAll(".markers button.line")[index].click();
      const row = section.querySelector("tr.shown");
      return row ? { oldLine: row.dataset.oldLine, text: row.querySelector("td.text").textContent } : null;
    }, i);
    assert.ok(shown, `${lines[i]}: no row shown`);
    assert.equal(Number(shown.oldLine), number);
    assert.equal(shown.text.slice(1), original[number - 1], `${lines[i]}: the row is not that line`);
  }
  // The hunks of the diff hold every line that changed: the new side of
  // the hunks read in order is the converted file's lines they name.
  const rows = await page.$$eval("section.file", (sections) => {
    const section = sections.find((s) => s.querySelector("h2").textContent === "bridges.lib");
    return Array.from(section.querySelectorAll("tr.added, tr.same")).map((tr) => [Number(tr.dataset.newLine), tr.querySelector("td.text").textContent]);
  });
  assert.ok(rows.length > 10);
  for (const [number, text] of rows) assert.equal(text.slice(1), converted[number - 1]);
});

// A library named as a circuit: refused, with the reason, and no download,
// until its kind is chosen; then it converts as the kind chosen.
test("a file whose name and content disagree waits for its kind to be chosen", async () => {
  const bytes = fs.readFileSync(path.join(root, "examples/gates.lib"));
  fs.writeFileSync(path.join(work, "gates.cir"), bytes);
  await (await page.$("#choose")).uploadFile(path.join(work, "gates.cir"));
  const sectionOf = (name) =>
    page.$$eval("section.file", (sections, name) => {
      const section = sections.find((s) => s.querySelector("h2").textContent === name);
      return section && /done|failed/.test(section.className)
        ? { status: section.querySelector(".status").textContent, downloadable: !section.querySelector("button.download").hidden }
        : null;
    }, name);
  await page.waitForFunction(() => Array.from(document.querySelectorAll("section.file h2")).some((h) => h.textContent === "gates.cir"));
  let section;
  while (!(section = await sectionOf("gates.cir"))) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(
    section.status,
    nativeBatch("gates.cir", bytes, ["--check"])[0],
  );
  assert.ok(!section.downloadable);
  await page.evaluate(() => {
    const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "gates.cir");
    const select = section.querySelector("select.kind");
    select.value = "library";
    select.dispatchEvent(new Event("change"));
  });
  await page.waitForFunction(() => {
    const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "gates.cir");
    return section.querySelector(".status").textContent === "gates.cir: to convert; would be converted as a library (chosen on the page)";
  });
  await page.evaluate(() => {
    const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "gates.cir");
    section.querySelector("button.download").click();
  });
  assert.ok((await waitForDownload("gates.cir")).equals(native(bytes, true).out));
});

// Files dropped on the drop zone (a drop event with the files, as the
// browser gives one; a real drag cannot be made headless).
test("a file dropped on the page is converted as one chosen", async () => {
  const bytes = fixtures["counter.cir"];
  await page.evaluate((data) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], "dropped.cir"));
    document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Array.from(bytes));
  await page.waitForFunction(() =>
    Array.from(document.querySelectorAll("section.file")).some(
      (s) => s.querySelector("h2").textContent === "dropped.cir" && /done|failed/.test(s.className),
    ),
  );
  const [section] = (await fileSections()).filter((s) => s.name === "dropped.cir");
  assert.equal(section.status, nativeBatch("dropped.cir", bytes, ["--check"])[0]);
  await page.evaluate(() => {
    const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "dropped.cir");
    section.querySelector("button.download").click();
  });
  assert.ok((await waitForDownload("dropped.cir")).equals(native(bytes, false).out));
});

test("download all: one zip of the converted files", async () => {
  await page.click("#zip");
  const files = unzipSync(new Uint8Array(await waitForDownload("railfix-converted.zip")));
  assert.deepEqual(Object.keys(files).sort(), ["bridges.lib", "counter.cir", "dropped.cir", "gates.cir"]);
  const inputs = { ...fixtures, "gates.cir": fs.readFileSync(path.join(root, "examples/gates.lib")), "dropped.cir": fixtures["counter.cir"] };
  for (const [name, bytes] of Object.entries(files)) {
    assert.ok(Buffer.from(bytes).equals(native(inputs[name], name === "bridges.lib" || name === "gates.cir").out), name);
  }
});

test("window.railfix.convert gives what railfix [-l] -q gives", async () => {
  for (const [name, bytes] of Object.entries(fixtures)) {
    for (const library of [false, true]) {
      const result = await page.evaluate(
        async (data, library) => {
          const r = await window.railfix.convert(new Uint8Array(data), { library });
          return { output: Array.from(r.output), status: r.status, messages: r.messages };
        },
        Array.from(bytes),
        library,
      );
      const expected = native(bytes, library);
      assert.ok(Buffer.from(result.output).equals(expected.out), `${name}, library ${library}`);
      assert.equal(result.status, expected.status);
      assert.equal(result.messages, expected.err);
    }
  }
});

// Each file of the folder, its kind by its suffix, and the tree the native
// binary leaves after --in-place on the same files.
const folder = {
  "counter.cir": fixtures["counter.cir"],
  "gates.lib": fs.readFileSync(path.join(root, "examples/gates.lib")),
  "done.cir": native(fixtures["counter.cir"], false).out,
  "partly.lib": Buffer.concat([
    native(fs.readFileSync(path.join(root, "examples/gates.lib")), true).out,
    Buffer.from(".SUBCKT OLD A Y\nU1 INV A Y D0 IO\n.ENDS\n"),
  ]),
  "broken.cir": fixtures["broken.cir"],
  "kept.cir": fixtures["counter.cir"],
  "kept.cir.bak": Buffer.from("an older backup\n"),
  // Converted before, its backup beside it: known as railfix's own work.
  "again.cir": native(fixtures["counter.cir"], false).out,
  "again.cir.bak": fixtures["counter.cir"],
  "sub/bridges.lib": fixtures["bridges.lib"],
  "notes.txt": Buffer.from("not a netlist\n"),
  ".hidden.cir": fixtures["counter.cir"],
};

function nativeInPlace(tree) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-web-folder-"));
  try {
    for (const [name, bytes] of Object.entries(tree)) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      fs.writeFileSync(path.join(dir, name), bytes);
    }
    const netlists = Object.keys(tree)
      .filter((name) => /\.(cir|lib)$/.test(name) && !path.basename(name).startsWith("."))
      .sort();
    // Each file's kind decided by the binary as by the page.
    const lines = {};
    const run = spawnSync(binary, ["--in-place", ...netlists], { cwd: dir, encoding: "latin1" });
    for (const line of run.stderr.split("\n")) {
      const name = netlists.find((n) => line.startsWith(n + ": "));
      if (name) lines[name] = line;
    }
    const files = {};
    const walk = (sub) => {
      for (const entry of fs.readdirSync(path.join(dir, sub), { withFileTypes: true })) {
        const name = sub ? sub + "/" + entry.name : entry.name;
        if (entry.isDirectory()) walk(name);
        else files[name] = fs.readFileSync(path.join(dir, name)).toString("latin1");
      }
    };
    walk("");
    return { lines, files };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The origin-private file system needs an origin, which file:// is not:
// the same self-contained page, served from the loopback address.
async function serveSelfContained() {
  const html = fs.readFileSync(pagePath);
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html" });
    response.end(html);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

test("a folder converted in place, on the origin-private file system, as --in-place converts it", async () => {
  const { server, origin } = await serveSelfContained();
  const served = await browser.newPage();
  const seen = [];
  served.on("request", (request) => seen.push(request.url()));
  try {
    await served.goto(origin + "/railfix.html", { waitUntil: "load" });
    const result = await served.evaluate(async (tree) => {
      const root = await navigator.storage.getDirectory();
      for await (const [name] of root.entries()) await root.removeEntry(name, { recursive: true });
      const directoryOf = async (name) => {
        let directory = root;
        const parts = name.split("/");
        for (const part of parts.slice(0, -1)) directory = await directory.getDirectoryHandle(part, { create: true });
        return [directory, parts[parts.length - 1]];
      };
      for (const [name, text] of Object.entries(tree)) {
        const [directory, base] = await directoryOf(name);
        const writable = await (await directory.getFileHandle(base, { create: true })).createWritable();
        await writable.write(Uint8Array.from(text, (c) => c.charCodeAt(0)));
        await writable.close();
      }
      const lines = (await window.railfix.convertFolder(root)).map((r) => r.line);
      const files = {};
      const walk = async (directory, prefix) => {
        for await (const [name, handle] of directory.entries()) {
          if (handle.kind === "directory") await walk(handle, prefix + name + "/");
          else {
            const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
            files[prefix + name] = Array.from(bytes, (b) => String.fromCharCode(b)).join("");
          }
        }
      };
      await walk(root, "");
      return { lines, files };
    }, Object.fromEntries(Object.entries(folder).map(([name, bytes]) => [name, bytes.toString("latin1")])));

    const expected = nativeInPlace(folder);
    if (process.env.RAILFIX_WEB_DEBUG) console.log(result.lines, Object.keys(result.files));
    assert.deepEqual(result.lines, Object.keys(expected.lines).sort().map((name) => expected.lines[name]));
    assert.deepEqual(Object.keys(result.files).sort(), Object.keys(expected.files).sort());
    for (const name of Object.keys(expected.files)) assert.equal(result.files[name], expected.files[name], name);
    // Each outcome is there: converted with a backup, skipped as converted,
    // refused, failed, skipped for its backup; hidden and other files untouched.
    for (const words of [
      "converted as a library",
      "done.cir: converted as a circuit",
      "refused:",
      "failed:",
      "its backup",
      "again.cir: converted from its backup 'again.cir.bak' as a circuit; skipped",
    ]) {
      assert.ok(result.lines.some((line) => line.includes(words)), words);
    }
    assert.equal(result.files["gates.lib.bak"], folder["gates.lib"].toString("latin1"));
    assert.equal(result.files["broken.cir"], folder["broken.cir"].toString("latin1"));
    assert.deepEqual(seen.filter((url) => !url.startsWith(origin + "/") && !/^(blob|data):/.test(url)), []);
  } finally {
    await served.close();
    server.close();
  }
});

// The button that writes says so, and asks once before it writes: no
// writes on no, the conversion of --in-place on yes. The picker is the
// browser's own, handed the origin-private directory here.
test("the folder button says it writes, and asks once before writing", async () => {
  const { server, origin } = await serveSelfContained();
  const served = await browser.newPage();
  try {
    await served.goto(origin + "/railfix.html", { waitUntil: "load" });
    assert.match(await served.$eval("#folder", (b) => b.textContent), /writes to your disk/);
    const tree = { "counter.cir": fixtures["counter.cir"].toString("latin1") };
    const run = (answer) =>
      served.evaluate(
        async (tree, answer) => {
          const root = await navigator.storage.getDirectory();
          for await (const [name] of root.entries()) await root.removeEntry(name, { recursive: true });
          for (const [name, text] of Object.entries(tree)) {
            const writable = await (await root.getFileHandle(name, { create: true })).createWritable();
            await writable.write(Uint8Array.from(text, (c) => c.charCodeAt(0)));
            await writable.close();
          }
          const questions = [];
          window.showDirectoryPicker = async () => root;
          window.confirm = (question) => {
            questions.push(question);
            return answer;
          };
          const report = document.getElementById("folder-report");
          report.textContent = "";
          document.getElementById("folder").click();
          while (report.textContent === "" || report.textContent.endsWith("in place…")) await new Promise((r) => setTimeout(r, 20));
          const names = [];
          for await (const [name] of root.entries()) names.push(name);
          return { questions, report: report.textContent, names: names.sort() };
        },
        tree,
        answer,
      );
    const no = await run(false);
    assert.equal(no.questions.length, 1);
    assert.match(no.questions[0], /in place/);
    assert.deepEqual(no.names, ["counter.cir"], "nothing written on no");
    const yes = await run(true);
    assert.equal(yes.questions.length, 1);
    assert.deepEqual(yes.names, ["counter.cir", "counter.cir.bak"]);
    assert.equal(yes.report, nativeInPlace({ "counter.cir": fixtures["counter.cir"] }).lines["counter.cir"]);
  } finally {
    await served.close();
    server.close();
  }
});

// The hosted form, served as a web server would serve it: the page, its
// scripts and the wasm beside it, and nothing from anywhere else.
test("the hosted form converts as the self-contained one, loading only its own files", { skip: hostedDir === "" && "no hosted form beside this page" }, async () => {
  const hosted = hostedDir;
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, "http://127.0.0.1").pathname);
    const file = path.join(hosted, name);
    if (!name || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { "content-type": types[path.extname(name)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const served = await browser.newPage();
  const seen = [];
  served.on("request", (request) => seen.push(request.url()));
  served.on("pageerror", (error) => seen.push("pageerror: " + error.message));
  try {
    await served.goto(origin + "/railfix.html", { waitUntil: "load" });
    await (await served.$("#choose")).uploadFile(path.join(work, "bridges.lib"));
    await served.waitForSelector("section.file.done");
    const status = await served.$eval("section.file .status", (p) => p.textContent);
    assert.equal(status, nativeBatch("bridges.lib", fixtures["bridges.lib"], ["--check"])[0]);
    for (const [name, bytes] of Object.entries(fixtures)) {
      const result = await served.evaluate(async (data) => {
        const r = await window.railfix.convert(new Uint8Array(data), { library: true });
        return { output: Array.from(r.output), status: r.status, messages: r.messages };
      }, Array.from(bytes));
      const expected = native(bytes, true);
      assert.ok(Buffer.from(result.output).equals(expected.out), name);
      assert.equal(result.messages, expected.err, name);
    }
    assert.ok(seen.includes(origin + "/railfix-module.wasm"), "the wasm came from beside the page");
    assert.deepEqual(seen.filter((url) => !url.startsWith(origin + "/") && !url.startsWith("blob:")), []);
  } finally {
    await served.close();
    server.close();
  }
});

test("no request left the page: only the page itself, its worker's Blob and the wasm inside it", () => {
  const pageUrl = pathToFileURL(pagePath).href;
  assert.ok(requests.includes(pageUrl));
  assert.ok(requests.some((url) => url.startsWith("blob:")), "the worker was started");
  assert.deepEqual(requests.filter((url) => url !== pageUrl && !/^(blob|data):/.test(url)), []);
});

// ---- Keyboard, attention, accessibility -----------------------------------

const axeSource = fs.readFileSync(path.join(root, "web/node_modules/axe-core/axe.min.js"), "utf8");

// The files a busy user needs to see first, beside two that need nobody:
// what the native binary's --check --quiet lists is what needs a person.
const attentionFiles = {
  "counter.cir": fixtures["counter.cir"],
  "bridges.lib": fixtures["bridges.lib"],
  "broken.cir": fixtures["broken.cir"],
  "gates.cir": fs.readFileSync(path.join(root, "examples/gates.lib")),
  "done.cir": folder["done.cir"],
  "partly.lib": folder["partly.lib"],
};
const kMarkWords = { failed: "failed", refused: "refused", mend: "markers to mend" };

function nativeNeedsPerson(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-web-quiet-"));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const run = spawnSync(binary, ["--check", "--quiet", ...Object.keys(files)], { cwd: dir, encoding: "latin1" });
    return Object.keys(files).filter((name) => run.stdout.split("\n").some((line) => line.startsWith(name + ":")));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function freshPage(width) {
  const fresh = await browser.newPage();
  await fresh.setViewport({ width, height: 900 });
  const errors = [];
  fresh.on("pageerror", (error) => errors.push(error.message));
  await fresh.goto(pathToFileURL(pagePath).href, { waitUntil: "load" });
  // The page in front, as the one a user works in: a file chooser opens
  // only from the focused page.
  await fresh.bringToFront();
  fresh.errors = errors;
  return fresh;
}

async function allConverted(on, count) {
  await on.waitForFunction(
    (count) =>
      document.querySelectorAll("section.file").length === count &&
      Array.from(document.querySelectorAll("section.file")).every((s) => /done|failed/.test(s.className)),
    {},
    count,
  );
}

async function loadAttentionFiles(on) {
  const dir = path.join(work, "attention");
  fs.mkdirSync(dir, { recursive: true });
  for (const [name, bytes] of Object.entries(attentionFiles)) fs.writeFileSync(path.join(dir, name), bytes);
  await (await on.$("#choose")).uploadFile(...Object.keys(attentionFiles).map((name) => path.join(dir, name)));
  await allConverted(on, Object.keys(attentionFiles).length);
}

// axe-core's rules of WCAG 2.0 and 2.1, levels A and AA.
async function accessibilityViolations(on) {
  await on.addScriptTag({ content: axeSource });
  return on.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
    });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }));
  });
}

test("with the keyboard alone: Tab to the chooser, Enter opens it, the file chosen is converted", async () => {
  const fresh = await freshPage(960);
  try {
    // Each chooser is waited for before the keys that open it are pressed,
    // so that the browser hands it to the test by then.
    const chooserOpened = fresh.waitForFileChooser({ timeout: 20000 });
    const reached = [];
    for (let i = 0; i < 6 && reached[reached.length - 1] !== "choose-button"; i++) {
      await fresh.keyboard.press("Tab");
      reached.push(await fresh.evaluate(() => document.activeElement.id || document.activeElement.tagName));
    }
    assert.equal(reached[reached.length - 1], "choose-button", `Tab reached ${reached.join(", ")}`);
    await fresh.keyboard.press("Enter");
    const chooser = await chooserOpened;
    assert.ok(chooser.isMultiple(), "several files may be chosen");
    await chooser.accept([path.join(work, "counter.cir")]);
    await allConverted(fresh, 1);
    const status = await fresh.$eval("section.file .status", (p) => p.textContent);
    assert.equal(status, nativeBatch("counter.cir", fixtures["counter.cir"], ["--check"])[0]);
    // The next Tab is the folder chooser, which Space starts.
    const folderChooserOpened = fresh.waitForFileChooser({ timeout: 20000 });
    await fresh.keyboard.press("Tab");
    assert.equal(await fresh.evaluate(() => document.activeElement.id), "choose-folder-button");
    await fresh.keyboard.press("Space");
    await (await folderChooserOpened).cancel();
    assert.deepEqual(fresh.errors, []);
  } finally {
    await fresh.close();
  }
});

test("files that need a person are marked, counted at the top, and can be shown alone", async () => {
  const fresh = await freshPage(960);
  try {
    await loadAttentionFiles(fresh);
    const needing = nativeNeedsPerson(attentionFiles);
    assert.deepEqual(needing, ["bridges.lib", "broken.cir", "gates.cir", "partly.lib"]);
    const shown = await fresh.$$eval("section.file", (sections) =>
      sections.map((section) => ({
        name: section.querySelector("h2").textContent,
        attention: section.classList.contains("attention"),
        mark: section.querySelector(".mark").hidden ? "" : section.querySelector(".mark").textContent,
        kindWords: section.querySelector("select.kind").selectedOptions[0].textContent,
      })),
    );
    const total = Object.keys(attentionFiles).length;
    for (const section of shown) {
      assert.equal(section.attention, needing.includes(section.name), `${section.name}: marked or not`);
    }
    const marks = Object.fromEntries(shown.map((section) => [section.name, section.mark]));
    assert.deepEqual(marks, {
      "counter.cir": "",
      "bridges.lib": kMarkWords.mend,
      "broken.cir": kMarkWords.failed,
      "gates.cir": kMarkWords.refused,
      "done.cir": "",
      "partly.lib": kMarkWords.refused,
    });
    // The file that waits for its kind says so in its selector.
    for (const section of shown) {
      assert.equal(section.kindWords, section.name === "gates.cir" ? "choose" : "decided", section.name);
    }
    assert.equal(await fresh.$eval("#summary", (p) => p.textContent), `${needing.length} of ${total} files need you`);
    await fresh.click("#only-attention");
    const visible = await fresh.$$eval("section.file", (sections) =>
      sections.filter((s) => s.offsetParent !== null).map((s) => s.querySelector("h2").textContent),
    );
    assert.deepEqual(visible, needing);
    // Its kind chosen, the refused file converts and needs nobody any more.
    await fresh.evaluate(() => {
      const section = Array.from(document.querySelectorAll("section.file")).find((s) => s.querySelector("h2").textContent === "gates.cir");
      const select = section.querySelector("select.kind");
      select.value = "library";
      select.dispatchEvent(new Event("change"));
    });
    await fresh.waitForFunction(
      (text) => document.getElementById("summary").textContent === text,
      {},
      `${needing.length - 1} of ${total} files need you`,
    );
    assert.deepEqual(fresh.errors, []);
  } finally {
    await fresh.close();
  }
});

test("a large file's progress gives the bytes done of its size", async () => {
  const fresh = await freshPage(960);
  try {
    const big = path.join(work, "big.cir");
    const line = "U1 AND(2) A B Y D0_GATE IO_STD\n";
    fs.writeFileSync(big, "Big\n" + line.repeat(Math.ceil((40 << 20) / line.length)));
    await (await fresh.$("#choose")).uploadFile(big);
    const seen = await fresh.waitForFunction(
      () => {
        const text = document.querySelector("section.file .progress-text");
        const bar = document.querySelector("section.file progress");
        return text && !text.hidden && [text.textContent, bar.getAttribute("aria-valuetext")];
      },
      { polling: 20, timeout: 60000 },
    );
    const [words, valueText] = await seen.jsonValue();
    assert.match(words, /^[\d.]+ (bytes|KB|MB) of 40 MB \(\d+ %\)$/);
    assert.equal(valueText, words, "the bar says it too");
    await allConverted(fresh, 1);
    assert.equal(await fresh.$eval("section.file .progress-text", (p) => p.hidden), true, "gone once done");
  } finally {
    await fresh.close();
  }
});

test("a failed file shows its reason and the line it failed at, not a diff", async () => {
  const fresh = await freshPage(960);
  try {
    await (await fresh.$("#choose")).uploadFile(path.join(work, "broken.cir"));
    await allConverted(fresh, 1);
    const failure = await fresh.$eval("section.file", (section) => ({
      reason: section.querySelector(".status").textContent,
      line: section.querySelector(".failure .failure-line").textContent,
      diffShown: section.querySelector("details").offsetParent !== null,
      rows: section.querySelectorAll("table.diff tr").length,
    }));
    const expected = native(fixtures["broken.cir"], false);
    assert.ok(failure.reason.endsWith(": " + expected.err.replace(/^railfix: /, "").trim()), failure.reason);
    const number = Number(/line (\d+)$/.exec(failure.reason)[1]);
    const lines = fixtures["broken.cir"].toString("latin1").split("\n");
    assert.equal(failure.line, "line " + number + ": " + lines[number - 1]);
    assert.equal(failure.diffShown, false);
    assert.equal(failure.rows, 0);
  } finally {
    await fresh.close();
  }
});

test("the page passes axe-core's checks of WCAG A and AA, and fits 420 pixels", async () => {
  for (const width of [1100, 420]) {
    const fresh = await freshPage(width);
    try {
      assert.deepEqual(await accessibilityViolations(fresh), [], `${width} px, no file yet`);
      await loadAttentionFiles(fresh);
      assert.deepEqual(await accessibilityViolations(fresh), [], `${width} px, files that need a person`);
      const overflow = await fresh.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${width} px: the page is ${overflow} px wider than the window`);
      // The screenshots: only the files that need a person, from the
      // choosers down, the diffs closed (narrow: from the summary line
      // down, the first diff open).
      await fresh.click("#only-attention");
      if (width !== 420) await fresh.$$eval("section.file details", (all) => all.forEach((d) => (d.open = false)));
      const from = width === 420 ? "#summary-bar" : "#drop";
      const top = await fresh.$eval(from, (e) => e.getBoundingClientRect().top + window.scrollY);
      const name = width === 420 ? "railfix-narrow.png" : "railfix-attention.png";
      await fresh.screenshot({
        path: path.join(shots, name),
        clip: { x: 0, y: Math.max(0, top - 12), width, height: width === 420 ? 860 : 820 },
        captureBeyondViewport: true,
      });
    } finally {
      await fresh.close();
    }
  }
});

test("a screenshot of the page converting the example library", async () => {
  const fresh = await browser.newPage();
  try {
    await fresh.setViewport({ width: 960, height: 720 });
    await fresh.goto(pathToFileURL(pagePath).href, { waitUntil: "load" });
    await (await fresh.$("#choose")).uploadFile(path.join(root, "examples/gates.lib"));
    await fresh.waitForSelector("section.file.done");
    const status = await fresh.$eval("section.file .status", (p) => p.textContent);
    assert.equal(
      status,
      "gates.lib: to convert; would be converted as a library (its 3 .SUBCKT definitions, the first on line 2, hold every device)",
    );
    await fresh.screenshot({ path: screenshot });
  } finally {
    await fresh.close();
  }
});
