// The page: choose or drop netlists, see each one's class, outcome,
// markers and diff, take the conversions one by one or as a zip, or convert
// a folder in place. Every conversion runs in the worker (worker.js);
// nothing leaves the machine. Also the scripting face, window.railfix:
//   railfix.convert(bytes, {library})  -> Promise<{output, status, messages, ...}>
//   railfix.convertFolder(directoryHandle) -> Promise<[{path, line, outcome, ...}]>
"use strict";

(function () {
  // Suffixes taken from a folder; other files in it are no netlists.
  const kNetlistSuffixes = [".cir", ".ckt", ".net", ".lib", ".inc", ".sub"];
  const kBackupSuffix = ".bak";
  // A file converted for longer than this shows its progress.
  const kProgressAfter = 300;
  // Output pieces are gathered into one Blob every this many bytes, so the
  // browser can keep a large conversion out of the page's own memory.
  const kBlobFold = 16 << 20;
  // The markers and warnings listed with a file; the rest are counted.
  const kDiagnosticsShown = 500;

  // ---- The worker ----------------------------------------------------------

  function startWorker() {
    const source = document.getElementById("railfix-worker-source");
    if (source) {
      const url = URL.createObjectURL(new Blob([source.textContent], { type: "text/javascript" }));
      return new Worker(url);
    }
    return new Worker("railfix-worker.js");
  }

  const worker = startWorker();
  let nextId = 1;
  const pending = new Map();
  // One file at a time in the worker, in the order asked.
  let queue = Promise.resolve();

  worker.onmessage = (event) => {
    const message = event.data;
    const job = pending.get(message.id);
    if (!job) return;
    if (message.type === "output") job.output(message.piece);
    else if (message.type === "restart") job.restart();
    else if (message.type === "progress") job.progress(message.done, message.total);
    else {
      pending.delete(message.id);
      if (message.type === "done") job.resolve(message);
      else job.reject(new Error(message.message));
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    for (const [id, job] of pending) {
      pending.delete(id);
      job.reject(new Error("the converter stopped: " + (event.message || "out of memory")));
    }
  };

  // Converts bytes in memory for the scripting face: the report with the
  // output as one Uint8Array. No Blob on the way, which the browser would
  // write out and read back: a copy of the bytes goes to the worker, whose
  // output pieces come back as they are (transferred) and are put together
  // once.
  function convertBytes(bytes, kind) {
    const run = () =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        let pieces = [];
        pending.set(id, {
          output(piece) {
            pieces.push(piece);
          },
          restart() {
            pieces = [];
          },
          progress() {},
          resolve(message) {
            const output = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
            let at = 0;
            for (const piece of pieces) {
              output.set(piece, at);
              at += piece.length;
            }
            resolve(Object.assign({}, message.report, { output }));
          },
          reject,
        });
        const copy = new Uint8Array(bytes);
        worker.postMessage({ id, bytes: copy, name: "", kind, diff: false }, [copy.buffer]);
      });
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }

  // Converts a File or Blob named name: {report, diff, output: Blob}. kind:
  // "circuit", "library", or "auto" to decide it as the batch modes do.
  function convertBlob(blob, name, kind, { diff = false, progress = () => {} } = {}) {
    const run = () =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        const pieces = [];
        let gathered = new Blob([]);
        let inPieces = 0;
        pending.set(id, {
          output(piece) {
            pieces.push(piece);
            inPieces += piece.length;
            if (inPieces >= kBlobFold) {
              gathered = new Blob([gathered, ...pieces]);
              pieces.length = 0;
              inPieces = 0;
            }
          },
          restart() {
            pieces.length = 0;
            gathered = new Blob([]);
            inPieces = 0;
          },
          progress,
          resolve(message) {
            resolve({
              report: message.report,
              diff: message.diff,
              diffCut: message.diffCut,
              diffLimit: message.diffLimit,
              output: new Blob([gathered, ...pieces], { type: "application/octet-stream" }),
            });
          },
          reject,
        });
        worker.postMessage({ id, file: blob, name, kind, diff });
      });
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }

  // ---- The words of the batch report ---------------------------------------

  // The command line's advice in the page's words.
  function pageWords(text) {
    return text.replace("pass -l or --circuit to decide", "choose its kind to decide");
  }

  // "as a library (its 3 .SUBCKT definitions, the first on line 2, hold
  // every device)": the kind a file was read as, and why.
  function asWhat(report) {
    return "as " + (report.library ? "a library" : "a circuit") + (report.kind.reason ? " (" + report.kind.reason + ")" : "");
  }

  // What converting the file in place would do, as --check says it (in
  // place: as --in-place says what it did).
  function actionWords(report, inPlace) {
    const check = !inPlace;
    switch (report.outcome) {
      case "converted":
        return (check ? "would be converted " : "converted ") + asWhat(report);
      case "skipped":
        return check ? "would be skipped" : "skipped";
      case "nothing written":
        return check ? "nothing would be written" : "nothing written";
      case "refused":
      case "kind refused":
        return (check ? "would be refused: " : "refused: ") + pageWords(report.refusal);
      case "not a netlist":
        return (check ? "would be refused: " : "refused: ") + report.refusal + "; choose its kind to convert it anyway";
      default:
        return (check ? "cannot be checked: " : "failed: ") + report.failure;
    }
  }

  // The class, with the kind where it was decided and the file is not
  // converted (a conversion says its kind with the action).
  function classWords(report, outcome) {
    if (!report.fileClass || outcome === "kind refused" || outcome === "not a netlist") return "";
    const withKind = report.kind.basis !== "either" && outcome !== "converted";
    return report.fileClass + (withKind ? " " + asWhat(report) : "") + "; ";
  }

  function interfaceWords(report) {
    const n = report.interfaceSubcircuits;
    if (n === 0) return "";
    return "; " + n + (n === 1 ? " interface subcircuit needs" : " interface subcircuits need") + " finishing by hand";
  }

  function reportLine(name, report, outcome, actionText) {
    return name + ": " + classWords(report, outcome) + actionText + interfaceWords(report);
  }

  // ---- Building the page ---------------------------------------------------

  function element(tag, attributes = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === "class") node.className = value;
      else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child !== null) node.append(child);
    return node;
  }

  const list = document.getElementById("files");
  const zipButton = document.getElementById("zip");
  const entries = [];

  function downloadBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = element("a", { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function renderDiff(view, diff, cut, diffLimit, fileSize) {
    view.replaceChildren();
    if (diff === null) {
      view.append(
        element(
          "p",
          { class: "note" },
          fileSize > diffLimit
            ? "No diff shown for a file over " + diffLimit / (1 << 20) + " MB: download it to compare."
            : "The diff took too long to work out: download the file to compare.",
        ),
      );
      return;
    }
    if (diff.length === 0) {
      view.append(element("p", { class: "note" }, "The conversion gives back the file's bytes exactly."));
      return;
    }
    const table = element(
      "table",
      { class: "diff" },
      element("colgroup", {}, element("col", { class: "number" }), element("col", { class: "number" }), element("col", {})),
    );
    for (const hunk of diff) {
      table.append(
        element(
          "tr",
          { class: "hunk" },
          element(
            "td",
            { colspan: "3" },
            "@@ -" + hunk.oldStart + "," + hunk.oldCount + " +" + hunk.newStart + "," + hunk.newCount + " @@",
          ),
        ),
      );
      for (const row of hunk.rows) {
        const kind = row.kind === "+" ? "added" : row.kind === "-" ? "removed" : "same";
        const tr = element(
          "tr",
          { class: kind },
          element("td", { class: "number" }, row.oldLine ? String(row.oldLine) : ""),
          element("td", { class: "number" }, row.newLine ? String(row.newLine) : ""),
          element("td", { class: "text" }, row.kind + row.text),
        );
        if (row.newLine) tr.dataset.newLine = String(row.newLine);
        table.append(tr);
      }
    }
    view.append(table);
    if (cut) view.append(element("p", { class: "note" }, "The diff goes on: download the file to see the rest."));
  }

  function showLine(entry, line) {
    entry.details.open = true;
    for (const row of entry.view.querySelectorAll("tr.shown")) row.classList.remove("shown");
    const row = entry.view.querySelector('tr[data-new-line="' + line + '"]');
    if (row) {
      row.classList.add("shown");
      row.scrollIntoView({ block: "center" });
    } else {
      entry.view.lastChild.scrollIntoView({ block: "center" });
    }
  }

  async function convertEntry(entry) {
    entry.status.textContent = entry.file.name + ": converting…";
    entry.section.classList.remove("failed", "done");
    entry.download.hidden = true;
    const started = Date.now();
    entry.progress.hidden = true;
    entry.result = null;
    updateZip();
    try {
      const result = await convertBlob(entry.file, entry.file.name, entry.kind.value, {
        diff: true,
        progress(done, total) {
          if (Date.now() - started > kProgressAfter) {
            entry.progress.hidden = false;
            entry.progress.max = total;
            entry.progress.value = done;
          }
        },
      });
      entry.progress.hidden = true;
      entry.result = result;
      const report = result.report;
      entry.status.textContent = reportLine(entry.file.name, report, report.outcome, actionWords(report, false));
      entry.section.classList.add(report.status === 0 ? "done" : "failed");
      entry.markers.replaceChildren();
      for (const diagnostic of report.diagnostics.slice(0, kDiagnosticsShown)) {
        const text = entry.file.name + ":" + (diagnostic.line > 0 ? diagnostic.line + ":" : "") + " " + diagnostic.message;
        const item = element("li", {}, diagnostic.line > 0
          ? element("button", { type: "button", class: "line", onclick: () => showLine(entry, diagnostic.line) }, text)
          : text);
        entry.markers.append(item);
      }
      if (report.diagnostics.length > kDiagnosticsShown) {
        const more = report.diagnostics.length - kDiagnosticsShown;
        entry.markers.append(element("li", { class: "note" }, more + " more markers and warnings not shown here"));
      }
      renderDiff(entry.view, result.diff, result.diffCut, result.diffLimit, entry.file.size);
      // A file refused for its kind or as no netlist waits for its kind to
      // be chosen; a partly converted one can be taken as it converts.
      entry.download.hidden = report.status !== 0 || report.outcome === "kind refused" || report.outcome === "not a netlist";
    } catch (error) {
      entry.progress.hidden = true;
      entry.status.textContent = entry.file.name + ": failed: " + error.message;
      entry.section.classList.add("failed");
    }
    updateZip();
  }

  function addFile(file) {
    const kind = element(
      "select",
      { class: "kind", "aria-label": "kind of " + file.name },
      element("option", { value: "auto" }, "decided"),
      element("option", { value: "circuit" }, "circuit"),
      element("option", { value: "library" }, "library"),
    );
    kind.value = "auto";
    const entry = {
      file,
      kind,
      status: element("p", { class: "status" }),
      progress: element("progress", { hidden: "" }),
      markers: element("ul", { class: "markers" }),
      view: element("div", { class: "view" }),
      download: element("button", { type: "button", class: "download", hidden: "" }, "Download " + file.name),
      result: null,
    };
    entry.details = element("details", { open: "" }, element("summary", {}, "Diff"), entry.view);
    entry.section = element(
      "section",
      { class: "file" },
      element("div", { class: "head" }, element("h2", {}, file.name), element("label", {}, "Kind: ", kind)),
      entry.status,
      entry.progress,
      entry.markers,
      entry.details,
      entry.download,
    );
    kind.addEventListener("change", () => convertEntry(entry));
    entry.download.addEventListener("click", () => downloadBlob(entry.result.output, file.name));
    entries.push(entry);
    list.append(entry.section);
    return convertEntry(entry);
  }

  function downloadable(entry) {
    return entry.result !== null && !entry.download.hidden;
  }

  function updateZip() {
    const ready = entries.filter(downloadable);
    zipButton.hidden = ready.length < 2;
  }

  async function downloadZip() {
    const files = {};
    for (const entry of entries) {
      if (!downloadable(entry)) continue;
      const path = droppedPaths.get(entry.file) || entry.file.webkitRelativePath || entry.file.name;
      files[path] = new Uint8Array(await entry.result.output.arrayBuffer());
    }
    downloadBlob(new Blob([fflate.zipSync(files, { level: 6 })], { type: "application/zip" }), "railfix-converted.zip");
  }

  function addFiles(files) {
    return Promise.all(Array.from(files).map(addFile));
  }

  // ---- A folder converted in place (File System Access API) ----------------

  function isNetlist(name) {
    const lower = name.toLowerCase();
    return !name.startsWith(".") && kNetlistSuffixes.some((suffix) => lower.endsWith(suffix));
  }

  async function exists(directory, name) {
    try {
      await directory.getFileHandle(name);
      return true;
    } catch {
      return false;
    }
  }

  async function writeFile(directory, name, blob) {
    const handle = await directory.getFileHandle(name, { create: true });
    // The new bytes go to a file of the browser's beside it, which takes the
    // name only when closed: the old bytes stay whole until then.
    const writable = await handle.createWritable({ keepExistingData: false });
    try {
      await writable.write(blob);
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
  }

  // Converts every netlist of the folder and its subfolders in place, as
  // --in-place does: the old bytes kept under NAME.bak, a file with a backup
  // already skipped, a converted one skipped, a partly converted one
  // refused, nothing written for a file that fails. Returns a line per file,
  // in the order of their paths.
  async function convertFolder(root) {
    const found = [];
    async function walk(directory, prefix) {
      const children = [];
      for await (const [name, handle] of directory.entries()) children.push([name, handle]);
      children.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
      for (const [name, handle] of children) {
        if (name.startsWith(".")) continue;
        if (handle.kind === "directory") await walk(handle, prefix + name + "/");
        else if (isNetlist(name) && !name.toLowerCase().endsWith(kBackupSuffix)) found.push({ directory, name, path: prefix + name });
      }
    }
    await walk(root, "");
    const results = [];
    for (const { directory, name, path } of found) {
      const result = { path, library: false };
      const backupName = name + kBackupSuffix;
      try {
        const file = await (await directory.getFileHandle(name)).getFile();
        const { report, output } = await convertBlob(file, name, "auto");
        result.report = report;
        result.library = report.library;
        // A file that is no netlist is not taken from a folder.
        if (report.notANetlist) continue;
        if (report.outcome !== "converted") {
          result.outcome = report.outcome === "failed" ? "failed" : report.outcome;
        } else if (await exists(directory, backupName)) {
          result.outcome = "skipped backup";
        } else {
          await writeFile(directory, backupName, file);
          await writeFile(directory, name, output);
          result.outcome = "converted";
        }
      } catch (error) {
        result.outcome = "failed";
        result.error = error.message;
      }
      result.line = inPlaceLine(result, path + kBackupSuffix);
      results.push(result);
    }
    return results;
  }

  function inPlaceLine(result, backupName) {
    const report = result.report;
    if (!report) return result.path + ": failed: " + result.error + "; the file is unchanged";
    let words;
    switch (result.outcome) {
      case "skipped backup":
        words = "skipped: its backup '" + backupName + "' exists";
        break;
      case "failed":
        words = "failed: " + (result.error || report.failure) + "; the file is unchanged";
        break;
      default:
        words = actionWords(report, true);
    }
    // A file whose backup is in the way is told with its kind, as one not converted.
    const outcome = result.outcome === "skipped backup" ? "skipped" : report.outcome;
    return reportLine(result.path, report, outcome, words);
  }

  async function pickFolder() {
    let root;
    try {
      root = await window.showDirectoryPicker({ mode: "readwrite" });
    } catch {
      return;
    }
    const out = document.getElementById("folder-report");
    out.textContent = "Converting " + root.name + " in place…";
    const results = await convertFolder(root);
    out.textContent = results.length === 0 ? "No netlist in " + root.name + "." : results.map((r) => r.line).join("\n");
  }

  // The files of what was dropped: a file as it is, a folder (where the
  // browser hands one over) as the netlists in it and its subfolders, by
  // path.
  const droppedPaths = new WeakMap();
  async function droppedFiles(entries) {
    const files = [];
    async function visit(entry, inFolder) {
      if (entry.isFile) {
        if (inFolder && !isNetlist(entry.name)) return;
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        droppedPaths.set(file, entry.fullPath.replace(/^\//, ""));
        files.push(file);
      } else if (entry.isDirectory && !entry.name.startsWith(".")) {
        const reader = entry.createReader();
        const children = [];
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (batch.length === 0) break;
          children.push(...batch);
        }
        children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        for (const child of children) await visit(child, true);
      }
    }
    for (const entry of entries) await visit(entry, false);
    return files;
  }

  // ---- Wiring --------------------------------------------------------------

  document.getElementById("choose").addEventListener("change", (event) => addFiles(event.target.files));
  document.getElementById("choose-folder").addEventListener("change", (event) => {
    addFiles(Array.from(event.target.files).filter((file) => isNetlist(file.name)));
  });
  zipButton.addEventListener("click", downloadZip);
  const drop = document.getElementById("drop");
  drop.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const entries = Array.from(event.dataTransfer.items || [])
      .map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null))
      .filter(Boolean);
    if (entries.length === 0) addFiles(event.dataTransfer.files);
    else droppedFiles(entries).then(addFiles);
  });
  // Nothing dropped beside the drop zone opens in the browser in place of the page.
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => event.preventDefault());
  if ("showDirectoryPicker" in window) {
    const button = document.getElementById("folder");
    button.hidden = false;
    button.addEventListener("click", pickFolder);
  }

  window.railfix = {
    convert(bytes, options = {}) {
      return convertBytes(bytes, options.library ? "library" : "circuit");
    },
    convertFolder,
    addFiles,
  };
})();
