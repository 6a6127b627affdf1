// The conversion as a script calls it, over the module's C ABI
// (railfix_module.cpp): the same code in the page's Web Worker, which reads
// a File in slices, and under node, where the tests give it bytes. One
// conversion at a time per module.
//
//   const converter = railfixConverter(module);     module: createRailfixModule() resolved
//   converter.convertSource(source, {library}, sink)  ->  report
//     source: {size, readAt(offset, length) -> Uint8Array}, read in order
//     sink:   {output(bytes), progress(done, total)}; output gets each piece
//             of the converted netlist in order, a copy it may keep
//   converter.convert(bytes, {library})  ->  {output, status, messages, ...report}
//   converter.convertNetlist(source, {name, kind}, sink)  ->  report
//     kind: "circuit" or "library" as chosen, or "auto": decided from the
//     name and the content as the batch modes decide it; sink.restart() is
//     called when the output so far is to be thrown away, because the
//     netlist is converted again as the other kind
//
// The report is the module's (railfix_report): status and messages as
// `railfix [-l] -q` gives them, the file's class, what --in-place would do,
// and the markers and warnings with their lines.
(function (root) {
  "use strict";

  // Copies the input's bytes from offset on into the module's memory at
  // pointer, as many as length or as the input holds; a source may give
  // fewer bytes than asked for at a time. The count.
  function copyInput(module, source, offset, pointer, length) {
    let at = 0;
    while (at < length) {
      const bytes = source.readAt(offset + at, length - at);
      if (bytes.length === 0) break;
      module.HEAPU8.set(bytes, pointer + at);
      at += bytes.length;
    }
    return at;
  }

  function railfixConverter(module) {
    const newSession = module._railfix_new;
    const run = module._railfix_run;
    const report = module._railfix_report;
    const deleteSession = module._railfix_delete;
    let current = null;
    module.railfixIo = () => current;

    // The read and write ends the module pulls and pushes through; the
    // module compares its output with the input (input() gives it the
    // input's bytes again) and tells with each piece whether all of the
    // output so far is the input's bytes.
    function io(source, sink) {
      let readOffset = 0;
      let writeOffset = 0;
      let same = true;
      return {
        read(pointer, length) {
          if (readOffset >= source.size) return 0;
          const bytes = source.readAt(readOffset, Math.min(length, source.size - readOffset));
          module.HEAPU8.set(bytes, pointer);
          readOffset += bytes.length;
          if (sink.progress) sink.progress(readOffset, source.size);
          return bytes.length;
        },
        input(offset, pointer, length) {
          if (offset >= source.size) return 0;
          return copyInput(module, source, offset, pointer, Math.min(length, source.size - offset));
        },
        write(pointer, length, sameSoFar) {
          // The one copy out of the module's memory, which cannot be handed
          // on itself; the piece is the sink's from here on.
          const piece = module.HEAPU8.slice(pointer, pointer + length);
          same = same && sameSoFar === 1;
          writeOffset += length;
          sink.output(piece);
          return 0;
        },
        changed() {
          return !same || writeOffset !== source.size;
        },
      };
    }

    function convertSource(source, options, sink) {
      if (current !== null) throw new Error("railfix: one conversion at a time");
      const session = newSession(options && options.library ? 1 : 0, 1);
      if (session === 0) throw new Error("railfix: not enough memory to start a conversion");
      current = io(source, sink);
      try {
        run(session);
        return JSON.parse(module.UTF8ToString(report(session, current.changed() ? 1 : 0)));
      } finally {
        deleteSession(session);
        current = null;
      }
    }

    function convert(bytes, options) {
      const pieces = [];
      let size = 0;
      const result = convertSource(
        { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + length) },
        options,
        {
          output(piece) {
            pieces.push(piece);
            size += piece.length;
          },
        },
      );
      const output = new Uint8Array(size);
      let at = 0;
      for (const piece of pieces) {
        output.set(piece, at);
        at += piece.length;
      }
      result.output = output;
      return result;
    }

    // Bytes of the source copied into the module's memory, for a look at
    // them whole; null when the memory cannot be had.
    function copyIn(source, length) {
      const pointer = module._railfix_alloc(Math.max(1, length));
      if (pointer === 0) return null;
      return { pointer, length: copyInput(module, source, 0, pointer, length) };
    }

    function withBytes(source, length, use, otherwise) {
      const copy = copyIn(source, length);
      if (copy === null) return otherwise;
      try {
        return use(copy.pointer, copy.length);
      } finally {
        module._railfix_free(copy.pointer);
      }
    }

    function withString(text, use) {
      const bytes = new TextEncoder().encode(text + "\0");
      const pointer = module._railfix_alloc(bytes.length);
      if (pointer === 0) throw new Error("railfix: not enough memory");
      module.HEAPU8.set(bytes, pointer);
      try {
        return use(pointer);
      } finally {
        module._railfix_free(pointer);
      }
    }

    // The first 64 KB decide whether a file is a netlist at all.
    const kSniffBytes = 64 * 1024;
    // Whether the two conversions are equal is found on the netlist whole
    // in memory, up to this size; a larger one is taken as converting
    // differently, which leaves the decision to the user.
    const kComparedAtMost = 256 << 20;

    function decide(session, name, forced, equal) {
      return withString(name, (namePointer) =>
        withString("chosen on the page", (byPointer) =>
          JSON.parse(module.UTF8ToString(module._railfix_decide_kind(session, namePointer, forced, byPointer, equal))),
        ),
      );
    }

    function convertNetlist(source, options, sink) {
      const name = options.name || "";
      const forced = options.kind === "library" ? 1 : options.kind === "circuit" ? 0 : -1;
      const named = withString(name, (pointer) => module._railfix_kind_named_by(pointer));
      const first = forced >= 0 ? forced : named === 1 ? 1 : 0;
      const nulLine = withBytes(source, Math.min(source.size, kSniffBytes), (p, n) => module._railfix_nul_line(p, n), 0);

      let report = null;
      let decision = null;
      const pass = (library, andDecide) => {
        if (current !== null) throw new Error("railfix: one conversion at a time");
        const session = newSession(library, 1);
        if (session === 0) throw new Error("railfix: not enough memory to start a conversion");
        current = io(source, sink);
        try {
          run(session);
          report = JSON.parse(module.UTF8ToString(module._railfix_report(session, current.changed() ? 1 : 0)));
          current = null;
          if (andDecide) {
            decision = decide(session, name, forced, -1);
            if (decision.needsComparison) {
              let equal = 0;
              if (source.size <= kComparedAtMost) {
                equal = withBytes(source, source.size, (p, n) => module._railfix_conversions_equal(p, n), -1);
              }
              decision = decide(session, name, forced, equal === 1 ? 1 : 0);
            }
          }
          if (nulLine > 0 && forced < 0) {
            report.notANetlist = module.UTF8ToString(module._railfix_not_a_netlist(session, nulLine));
          }
        } finally {
          deleteSession(session);
          current = null;
        }
      };
      pass(first, true);
      if ((decision.library ? 1 : 0) !== first) {
        if (sink.restart) sink.restart();
        pass(decision.library ? 1 : 0, false);
      }
      report.library = decision.library;
      report.kind = decision;
      // A kind the name and the content disagree on, and a file that is no
      // netlist, are refused until the user chooses the kind.
      if (report.status === 0 && report.notANetlist) {
        report.outcome = "not a netlist";
        report.refusal = report.notANetlist;
      } else if (report.status === 0 && decision.basis === "refused") {
        report.outcome = "kind refused";
        report.refusal = decision.refusal;
      }
      return report;
    }

    return { convertSource, convert, convertNetlist };
  }

  root.railfixConverter = railfixConverter;
  if (typeof module === "object" && module.exports) module.exports = { railfixConverter };
})(typeof self !== "undefined" ? self : globalThis);
