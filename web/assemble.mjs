// Puts the two forms of the page together from the module (web/CMakeLists.txt)
// and the page's own files:
//   OUT/railfix.html       one self-contained file: the style, the scripts, and
//                          the worker with the module and its wasm inside it,
//                          started from a Blob, so it works from file://
//   OUT/hosted/            railfix.html with railfix-page.js, railfix-worker.js,
//                          railfix-module.js and railfix-module.wasm beside it,
//                          for a web server
// The zip library comes from web/node_modules (npm ci).
//
//   node web/assemble.mjs MODULE_DIR OUT
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.dirname(fileURLToPath(import.meta.url));
const [moduleDir, out] = process.argv.slice(2);
if (!moduleDir || !out) {
  console.error("usage: node web/assemble.mjs MODULE_DIR OUT");
  process.exit(2);
}
const read = (file) => fs.readFileSync(file, "utf8");
const page = (name) => read(path.join(web, "page", name));
const library = (name) => read(path.join(web, "node_modules", name));

const fflate = library("fflate/umd/index.js");
const convertApi = read(path.join(web, "convert_api.js"));
const workerCode = [convertApi, page("line_diff.js"), page("failure_line.js"), page("worker.js")].join("\n;\n");
// The page's script: its helpers first, then page.js, which uses them.
const pageCode = [page("attention.js"), page("progress_words.js"), page("page.js")].join("\n;\n");
const style = "<style>\n" + page("page.css") + "</style>";

// Text inside a script element ends at the first "</script": none of the
// scripts may hold one.
function inline(text) {
  if (/<\/script/i.test(text)) throw new Error("a script holds </script");
  return text;
}

function html(scripts) {
  return page("railfix.html").replace("<!-- railfix:style -->", style).replace("<!-- railfix:scripts -->", scripts);
}

fs.mkdirSync(path.join(out, "hosted"), { recursive: true });

const single = html(
  '<script type="text/plain" id="railfix-worker-source">\n' +
    inline(read(path.join(moduleDir, "railfix-module-single.js")) + "\n;\n" + workerCode) +
    "\n</script>\n<script>\n" +
    inline(fflate) +
    "\n</script>\n<script>\n" +
    inline(pageCode) +
    "\n</script>",
);
fs.writeFileSync(path.join(out, "railfix.html"), single);

const hosted = path.join(out, "hosted");
fs.writeFileSync(path.join(hosted, "railfix.html"), html('<script src="railfix-page.js"></script>'));
fs.writeFileSync(path.join(hosted, "railfix-page.js"), fflate + "\n;\n" + pageCode);
fs.writeFileSync(path.join(hosted, "railfix-worker.js"), 'importScripts("railfix-module.js");\n' + workerCode);
for (const name of ["railfix-module.js", "railfix-module.wasm"]) {
  fs.copyFileSync(path.join(moduleDir, name), path.join(hosted, name));
}
for (const file of ["railfix.html", "hosted/railfix.html"]) console.log(path.join(out, file));
