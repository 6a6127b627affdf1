// The web module's speed beside the native single pass, on netlists that
// bench/ generates (railfix_netgen, built with -DRAILFIX_BENCH=ON):
//   node web/bench_speed.mjs RAILFIX FILE...
// For each FILE the median of 5 runs of `RAILFIX --jobs=1 -q <FILE >/dev/null`
// and of the module under node converting the file read in 4 MB slices, its
// output taken and thrown away as the page's worker hands it on. Not a test:
// the figures are for README.
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const web = path.dirname(fileURLToPath(import.meta.url));
const build = path.join(web, "../build-web/cmake/web");
const { railfixConverter } = require(path.join(web, "convert_api.js"));
const [railfix, ...files] = process.argv.slice(2);
const runs = 5;
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

const module = await require(path.join(build, "railfix-module.js"))({
  wasmBinary: fs.readFileSync(path.join(build, "railfix-module.wasm")),
});
const converter = railfixConverter(module);

function moduleRun(file) {
  const fd = fs.openSync(file, "r");
  const size = fs.fstatSync(fd).size;
  const slice = Buffer.alloc(4 << 20);
  let start = -1;
  let length = 0;
  const source = {
    size,
    readAt(offset, wanted) {
      if (offset < start || offset >= start + length) {
        start = offset;
        length = fs.readSync(fd, slice, 0, slice.length, offset);
      }
      const at = offset - start;
      return slice.subarray(at, Math.min(length, at + wanted));
    },
  };
  const began = process.hrtime.bigint();
  converter.convertSource(source, { library: false }, { output() {} });
  const seconds = Number(process.hrtime.bigint() - began) / 1e9;
  fs.closeSync(fd);
  return seconds;
}

function nativeRun(file) {
  const began = process.hrtime.bigint();
  const run = spawnSync("sh", ["-c", `"$0" --jobs=1 -q <"$1" >/dev/null`, railfix, file]);
  if (run.status !== 0) throw new Error(run.stderr.toString());
  return Number(process.hrtime.bigint() - began) / 1e9;
}

for (const file of files) {
  const mb = fs.statSync(file).size / 1e6;
  const native = median(Array.from({ length: runs }, () => nativeRun(file)));
  const wasm = median(Array.from({ length: runs }, () => moduleRun(file)));
  console.log(
    `${path.basename(file)} (${mb.toFixed(1)} MB): native ${(native * 1000).toFixed(1)} ms (${(mb / native).toFixed(0)} MB/s), ` +
      `module ${(wasm * 1000).toFixed(1)} ms (${(mb / wasm).toFixed(0)} MB/s), ${(wasm / native).toFixed(2)}x`,
  );
}
