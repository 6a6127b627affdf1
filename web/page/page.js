// The page: choose or drop netlists, see each one's class, outcome,
// markers and diff, take the conversions one by one or as a zip, or convert
// a folder in place. Every conversion runs in the worker (worker.js), and
// what a file is, what is done with it and the words for it are the
// module's verdict, shown as it is; nothing leaves the machine. Also the
// scripting face, window.railfix:
//   railfix.convert(bytes, {library})  -> Promise<{output, status, messages, ...}>
//     output: a Uint8Array of the converted bytes (its buffer may be longer)
//   railfix.convertFolder(directoryHandle) -> Promise<[{path, line, outcome, ...}]>
"use strict";

(function () {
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

  // A question to the worker's module that converts nothing: its answer.
  function ask(question) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve: (message) => resolve(message.answer), reject });
      worker.postMessage(Object.assign({ id }, question));
    });
  }

  // Converts a File or Blob named name: {verdict, diff, output: Blob}, the
  // output the verdict's last conversion. kind: "circuit", "library" (which
  // also finishes a partly converted file, as -l or --circuit with --force
  // would), or "auto" to decide it as the batch modes do; backup: the File
  // under its backup's name, if any; inPlace: the words of --in-place.
  // quiet: the quiet filter's conversion instead, {quiet: {status, messages}, output}.
  function convertBlob(
    blob,
    name,
    kind,
    { diff = false, progress = () => {}, backup = null, inPlace = false, walked = false, quiet = false } = {},
  ) {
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
              verdict: message.verdict,
              quiet: message.quiet,
              diff: message.diff,
              diffCut: message.diffCut,
              diffLimit: message.diffLimit,
              failureText: message.failureText,
              output: new Blob([gathered, ...pieces], { type: "application/octet-stream" }),
            });
          },
          reject,
        });
        worker.postMessage({ id, file: blob, backup, name, kind, force: kind !== "auto", inPlace, walked, diff, quiet });
      });
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }

  // The buffer the worker handed back with the last output of
  // convertQuietBytes, for the next call's copy of its bytes: fresh memory
  // costs the browser several times what the copy costs. Kept up to this
  // size; a larger one is let go.
  const kSpareKeptAtMost = 256 << 20;
  let spareInput = null;

  // What a netlist's conversion is likely to take, as the worker's
  // gatherer expects it (convert_api.js): its size and a quarter more.
  function expectedOutputSize(inputSize) {
    return inputSize + Math.floor(inputSize / 4) + (64 << 10);
  }

  // The caller's bytes copied into a buffer that can go to the worker (the
  // caller keeps its own), the spare one when it is large enough.
  function inputCopy(bytes) {
    const spare = spareInput;
    spareInput = null;
    const copy =
      spare !== null && spare.byteLength >= bytes.length
        ? new Uint8Array(spare, 0, bytes.length)
        : new Uint8Array(bytes.length);
    copy.set(bytes);
    return copy;
  }

  // The quiet filter on bytes already in the page, for the scripting face:
  // a copy of them goes to the worker and the output comes back whole in a
  // buffer handed over, not copied, with no Blob on the way (which the
  // browser writes out and reads back).
  function convertQuietBytes(bytes, kind) {
    const run = () =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, {
          output() {},
          restart() {},
          progress() {},
          resolve(message) {
            if (message.spare && message.spare.byteLength <= kSpareKeptAtMost) spareInput = message.spare;
            resolve({ quiet: message.quiet, output: message.output });
          },
          reject,
        });
        const copy = inputCopy(bytes);
        worker.postMessage({ id, bytes: copy, kind, quiet: true }, [copy.buffer]);
        // While the worker converts, the output's buffer is made and each
        // of its pages touched once (the fill), on this thread: the worker
        // copies the output into memory that is ready.
        const target = new Uint8Array(expectedOutputSize(bytes.length));
        target.fill(0);
        worker.postMessage({ outputFor: id, target }, [target.buffer]);
      });
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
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
        if (row.newLine && row.kind !== "-") tr.dataset.newLine = String(row.newLine);
        // The diagnostics name the lines of the file as it is, as --check does.
        if (row.oldLine && row.kind !== "+") tr.dataset.oldLine = String(row.oldLine);
        table.append(tr);
      }
    }
    view.append(table);
    if (cut) view.append(element("p", { class: "note" }, "The diff goes on: download the file to see the rest."));
  }

  function showLine(entry, line) {
    entry.details.open = true;
    for (const row of entry.view.querySelectorAll("tr.shown")) row.classList.remove("shown");
    const row = entry.view.querySelector('tr[data-old-line="' + line + '"]');
    if (row) {
      row.classList.add("shown");
      row.scrollIntoView({ block: "center" });
    } else {
      entry.view.lastChild.scrollIntoView({ block: "center" });
    }
  }

  // The words of each mark, the module's (asked before any file is
  // converted, so there by the time a file is marked).
  let markWords = {};
  ask({ ask: "attentionWords" }).then((words) => {
    markWords = words;
  });

  // The mark of a file that needs a person, by the verdict's attention
  // ("failed", "refused", "mend", "note"; "" or null for none): its style
  // and its words.
  function markEntry(entry, attention) {
    entry.attention = attention || null;
    entry.section.classList.remove("attention", ...Object.keys(markWords).map((name) => "attention-" + name));
    if (attention) entry.section.classList.add("attention", "attention-" + attention);
    entry.mark.textContent = attention ? markWords[attention] || "" : "";
    entry.mark.hidden = !attention;
    updateSummary();
  }

  // A failed file: below its reason (the status line), the line it failed
  // at, in place of a diff of the part converted.
  function showFailure(entry, verdict, failureText) {
    entry.failure.replaceChildren();
    entry.failure.hidden = !verdict.failed;
    entry.details.hidden = !entry.failure.hidden;
    if (entry.failure.hidden) return;
    if (verdict.failureLine > 0) {
      entry.failure.append(
        element("pre", { class: "failure-line" }, "line " + verdict.failureLine + ": " + (failureText || "")),
      );
    }
  }

  async function convertEntry(entry) {
    entry.status.textContent = entry.file.name + ": converting…";
    entry.section.classList.remove("failed", "done");
    entry.download.hidden = true;
    const started = Date.now();
    entry.progress.hidden = true;
    entry.progressText.hidden = true;
    entry.result = null;
    markEntry(entry, null);
    updateZip();
    try {
      const result = await convertBlob(entry.file, entry.file.name, entry.kind.value, {
        diff: true,
        progress(done, total) {
          if (Date.now() - started > kProgressAfter) {
            const words = railfixProgress.words(done, total);
            entry.progress.hidden = false;
            entry.progress.max = total;
            entry.progress.value = done;
            entry.progress.setAttribute("aria-valuetext", words);
            entry.progressText.hidden = false;
            entry.progressText.textContent = words;
          }
        },
      });
      entry.progress.hidden = true;
      entry.progressText.hidden = true;
      entry.result = result;
      const verdict = result.verdict;
      entry.status.textContent = verdict.line;
      entry.section.classList.add(verdict.failed ? "failed" : "done");
      entry.kind.options[0].textContent = verdict.waitsForKind ? "choose" : "decided";
      showFailure(entry, verdict, result.failureText);
      entry.markers.replaceChildren();
      for (const diagnostic of verdict.diagnostics.slice(0, kDiagnosticsShown)) {
        const item = element("li", {}, diagnostic.line > 0
          ? element("button", { type: "button", class: "line", onclick: () => showLine(entry, diagnostic.line) }, diagnostic.text)
          : diagnostic.text);
        entry.markers.append(item);
      }
      if (verdict.diagnostics.length > kDiagnosticsShown) {
        const more = verdict.diagnostics.length - kDiagnosticsShown;
        entry.markers.append(element("li", { class: "note" }, more + " more markers and warnings not shown here"));
      }
      if (verdict.offers && !verdict.failed) renderDiff(entry.view, result.diff, result.diffCut, result.diffLimit, entry.file.size);
      else entry.view.replaceChildren();
      // Only a conversion the verdict gives is there to take: a file
      // refused waits for its kind to be chosen.
      entry.download.hidden = !verdict.offers;
      markEntry(entry, verdict.attention);
    } catch (error) {
      entry.progress.hidden = true;
      entry.progressText.hidden = true;
      entry.status.textContent = entry.file.name + ": " + error.message;
      entry.section.classList.add("failed");
      markEntry(entry, "failed");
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
      progress: element("progress", { hidden: "", "aria-label": "converting " + file.name }),
      progressText: element("span", { class: "progress-text", hidden: "" }),
      mark: element("span", { class: "mark", hidden: "" }),
      markers: element("ul", { class: "markers" }),
      failure: element("div", { class: "failure", hidden: "" }),
      view: element("div", { class: "view", tabindex: "0", role: "region", "aria-label": "diff of " + file.name }),
      download: element("button", { type: "button", class: "download", hidden: "" }, "Download " + file.name),
      result: null,
      attention: null,
    };
    entry.details = element("details", { open: "" }, element("summary", {}, "Diff"), entry.view);
    entry.section = element(
      "section",
      { class: "file", "aria-label": file.name },
      element(
        "div",
        { class: "head" },
        element("div", { class: "title" }, element("h2", {}, file.name), entry.mark),
        element("label", {}, "Kind: ", kind),
      ),
      entry.status,
      entry.progress,
      entry.progressText,
      entry.failure,
      entry.markers,
      entry.details,
      entry.download,
    );
    kind.addEventListener("change", () => convertEntry(entry));
    entry.download.addEventListener("click", () => downloadBlob(entry.result.output, file.name));
    entries.push(entry);
    list.append(entry.section);
    updateSummary();
    return convertEntry(entry);
  }

  // The line at the top: how many files need a person; and the filter that
  // shows only those.
  const summaryBar = document.getElementById("summary-bar");
  const summaryLine = document.getElementById("summary");
  const onlyAttention = document.getElementById("only-attention");

  function updateSummary() {
    summaryBar.hidden = entries.length === 0;
    const converting = entries.filter((entry) => entry.result === null && !entry.section.classList.contains("failed")).length;
    const needing = entries.filter((entry) => entry.attention !== null).length;
    summaryLine.textContent = railfixAttention.summary(needing, entries.length, converting);
    for (const entry of entries) entry.section.hidden = onlyAttention.checked && entry.attention === null && entry.result !== null;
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

  // Which of entries ({path, directory}) a walk takes, as the batch modes'
  // walk does: [{takes, backup}], backup the name of a file's backup.
  function walkTakes(entries) {
    return entries.length === 0 ? Promise.resolve([]) : ask({ ask: "walkTakes", entries });
  }

  async function fileIn(directory, name) {
    try {
      return await (await directory.getFileHandle(name)).getFile();
    } catch {
      return null;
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
  // --in-place does, each with its backup beside it, and writes the old
  // bytes under the backup and the conversion under the name where the
  // verdict says so. Returns a line per file, in the order of their paths.
  async function convertFolder(root) {
    const found = [];
    async function walk(directory, prefix) {
      const children = [];
      for await (const [name, handle] of directory.entries()) children.push([name, handle]);
      children.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
      const taken = await walkTakes(children.map(([name, handle]) => ({ path: prefix + name, directory: handle.kind === "directory" })));
      for (const [index, [name, handle]] of children.entries()) {
        if (!taken[index].takes) continue;
        if (handle.kind === "directory") await walk(handle, prefix + name + "/");
        else found.push({ directory, name, path: prefix + name, backupName: taken[index].backup });
      }
    }
    await walk(root, "");
    const results = [];
    for (const { directory, name, path, backupName } of found) {
      const result = { path };
      try {
        const file = await (await directory.getFileHandle(name)).getFile();
        const backup = await fileIn(directory, backupName);
        const { verdict, output } = await convertBlob(file, path, "auto", { backup, inPlace: true, walked: true });
        result.library = verdict.library;
        result.line = verdict.line;
        if (verdict.writes) {
          try {
            await writeFile(directory, backupName, file);
            await writeFile(directory, name, output);
          } catch (error) {
            result.line = await ask({ ask: "failureLine", name: path, reason: error.message });
          }
        }
      } catch (error) {
        result.line = await ask({ ask: "failureLine", name: path, reason: error.message });
      }
      results.push(result);
    }
    return results;
  }

  async function pickFolder() {
    let root;
    try {
      root = await window.showDirectoryPicker({ mode: "readwrite" });
    } catch {
      return;
    }
    const out = document.getElementById("folder-report");
    // Asked once, before anything is written.
    if (!window.confirm(await ask({ ask: "folderQuestion", name: root.name }))) {
      out.textContent = "Nothing was written in " + root.name + ".";
      return;
    }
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
    // below: the entry's path below the folder dropped, which a walk
    // decides on; none for what was dropped itself, which is taken.
    async function visit(entry, below) {
      if (entry.isFile) {
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        droppedPaths.set(file, entry.fullPath.replace(/^\//, ""));
        files.push(file);
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        const children = [];
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (batch.length === 0) break;
          children.push(...batch);
        }
        children.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        const paths = children.map((child) => (below === null ? "" : below + "/") + child.name);
        const taken = await walkTakes(children.map((child, index) => ({ path: paths[index], directory: child.isDirectory })));
        for (const [index, child] of children.entries()) if (taken[index].takes) await visit(child, paths[index]);
      }
    }
    for (const entry of entries) await visit(entry, null);
    return files;
  }

  // ---- Wiring --------------------------------------------------------------

  const chooser = document.getElementById("choose");
  const folderChooser = document.getElementById("choose-folder");
  document.getElementById("choose-button").addEventListener("click", () => chooser.click());
  document.getElementById("choose-folder-button").addEventListener("click", () => folderChooser.click());
  onlyAttention.addEventListener("change", updateSummary);
  chooser.addEventListener("change", (event) => addFiles(event.target.files));
  folderChooser.addEventListener("change", (event) => {
    // The files of a folder chosen, as a walk of it takes them: each
    // folder on the way entered, the file itself taken.
    const files = Array.from(event.target.files);
    const below = (file) => file.webkitRelativePath.split("/").slice(1);
    const entries = [];
    for (const file of files) {
      const parts = below(file);
      for (let i = 1; i < parts.length; i++) entries.push({ path: parts.slice(0, i).join("/"), directory: true });
      entries.push({ path: parts.join("/"), directory: false });
    }
    walkTakes(entries).then((taken) => {
      let at = 0;
      const chosen = files.filter((file) => {
        const count = below(file).length;
        const ok = taken.slice(at, at + count).every((answer) => answer.takes);
        at += count;
        return ok;
      });
      addFiles(chosen);
    });
  });
  zipButton.addEventListener("click", downloadZip);
  const drop = document.getElementById("drop");
  // A click on the drop zone, beside its buttons, chooses files as its
  // first button does (the buttons are the way there for a keyboard).
  drop.addEventListener("click", (event) => {
    if (!event.target.closest("button, input, a")) chooser.click();
  });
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
    document.getElementById("folder-place").hidden = false;
    document.getElementById("folder").addEventListener("click", pickFolder);
  }

  window.railfix = {
    async convert(bytes, options = {}) {
      const { quiet, output } = await convertQuietBytes(bytes, options.library ? "library" : "circuit");
      return Object.assign({}, quiet, { output });
    },
    convertFolder,
    addFiles,
  };
})();
