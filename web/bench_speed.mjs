// The page's speed beside the native single pass, on netlists that bench/
// generates (railfix_netgen, built with -DRAILFIX_BENCH=ON):
//   node web/bench_speed.mjs RAILFIX FILE...
// For each FILE, paired run by run: `RAILFIX --jobs=1 -q <FILE >/dev/null`,
// and window.railfix.convert in the self-contained page (build-web/
// railfix.html) in headless Chromium, on the file's bytes already in the
// page (read from a file input before the clock starts), up to the output
// whole in the page; the median of each and their ratio. Not a test: the
// figures are for doc/performance.md. Environment: BENCH_RUNS (default 5),
// RAILFIX_WEB_PAGE, CHROMIUM.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

const web = path.dirname(fileURLToPath(import.meta.url));
const pagePath = path.resolve(web, "..", process.env.RAILFIX_WEB_PAGE || "build-web/railfix.html");
const [railfix, ...files] = process.argv.slice(2);
const runs = Number(process.env.BENCH_RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  throw new Error("no chromium on the PATH: bash tools/setup --web");
}

function nativeRun(file) {
  const began = process.hrtime.bigint();
  const run = spawnSync("sh", ["-c", `"$0" --jobs=1 -q <"$1" >/dev/null`, railfix, file]);
  if (run.status !== 0) throw new Error(run.stderr.toString());
  return Number(process.hrtime.bigint() - began) / 1e9;
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "railfix-web-bench-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: chromium(), args, headless: true });
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: "load" });
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "file";
    input.id = "bench-input";
    input.hidden = true;
    document.body.append(input);
  });
  for (const file of files) {
    const mb = fs.statSync(file).size / 1e6;
    const input = await page.$("#bench-input");
    await input.uploadFile(file);
    await page.evaluate(async () => {
      window.benchBytes = new Uint8Array(await document.getElementById("bench-input").files[0].arrayBuffer());
    });
    const native = [];
    const inPage = [];
    for (let r = 0; r < runs; r++) {
      native.push(nativeRun(file));
      const { seconds, status, size } = await page.evaluate(async () => {
        const began = performance.now();
        const result = await window.railfix.convert(window.benchBytes, { library: false });
        return { seconds: (performance.now() - began) / 1000, status: result.status, size: result.output.length };
      });
      if (status !== 0 || size === 0) throw new Error(`the page failed on ${file}`);
      inPage.push(seconds);
    }
    const n = median(native);
    const p = median(inPage);
    console.log(
      `${path.basename(file)} (${mb.toFixed(1)} MB): native ${(n * 1000).toFixed(0)} ms (${(mb / n).toFixed(0)} MB/s), ` +
        `page ${(p * 1000).toFixed(0)} ms (${(mb / p).toFixed(0)} MB/s), page / native ${(p / n).toFixed(2)}x`,
    );
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
