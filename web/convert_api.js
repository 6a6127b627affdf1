// The conversion as a script calls it, over the module's C ABI
// (railfix_module.cpp): the same code in the page's Web Worker, which reads
// a File in slices, and under node, where the tests give it bytes. One
// conversion at a time per module. It holds no rule of its own: what a file
// is and what is done with it, and the words for it, are the module's.
//
//   const converter = railfixConverter(module);     module: createRailfixModule() resolved
//   converter.convertSource(source, {library}, sink)  ->  {status, messages, failure}
//     the quiet filter, `railfix [-l] -q`
//     source: {size, readAt(offset, length) -> Uint8Array}, read in order
//     sink:   {output(bytes), progress(done, total)}; output gets each piece
//             of the converted netlist in order, a copy it may keep; or
//             {outputView(bytes), ...}, which gets each piece as a view of
//             the module's memory, valid only until it returns
//   converter.convert(bytes, {library})  ->  {output, status, messages, failure}
//     output: the converted netlist, a view that may not fill its buffer
//   outputGatherer(expected, kept)  ->  a sink that gathers the pieces into
//     one buffer, made about expected bytes large or kept (a Uint8Array) when
//     that is as large (gatherer.bytes() gives them)
//   converter.verdict(source, backup, {name, kind, force, inPlace, walked}, sink)  ->  verdict
//     the verdict of `railfix --check` (or, inPlace, `--in-place`) on the
//     file named name, backup its backup's source or null; kind "circuit"
//     or "library" as chosen, or "auto"; sink.restart() is called before
//     each conversion, whose output takes the place of the one before
//     verdict: {line, diagnostics: [{line, text}], library, failed, offers,
//     writes, leftOut, failureLine, attention, waitsForKind}
//     (railfix_verdict)
//   converter.failureLine(name, reason)  ->  the report line of a file
//     whose conversion could not be written
//   converter.walkTakes(path, directory)  ->  whether a walk of a folder
//     takes the file (or enters the folder) at path
//   converter.backupName(name)  ->  the name of the file's backup
//   converter.folderQuestion(name)  ->  the question before the folder
//     named name is converted in place
//   converter.attentionWords()  ->  {failed, refused, mend, note}: the
//     words of each attention a verdict gives
(function (root) {
  "use strict";

  function railfixConverter(module) {
    const newSession = module._railfix_new;
    const run = module._railfix_run;
    const report = module._railfix_report;
    const deleteSession = module._railfix_delete;
    let current = null;
    module.railfixIo = () => current;

    // The read and write ends the quiet filter pulls and pushes through.
    function io(source, sink) {
      let readOffset = 0;
      return {
        read(pointer, length) {
          if (readOffset >= source.size) return 0;
          const bytes = source.readAt(readOffset, Math.min(length, source.size - readOffset));
          module.HEAPU8.set(bytes, pointer);
          readOffset += bytes.length;
          if (sink.progress) sink.progress(readOffset, source.size);
          return bytes.length;
        },
        write(pointer, length) {
          handOn(sink, pointer, length);
          return 0;
        },
      };
    }

    // A piece of output: a view of the module's memory to a sink that
    // copies it where it keeps it, a copy of its own to any other.
    function handOn(sink, pointer, length) {
      const view = module.HEAPU8.subarray(pointer, pointer + length);
      if (sink.outputView) sink.outputView(view);
      else sink.output(view.slice());
    }

    function convertSource(source, options, sink) {
      if (current !== null) throw new Error("railfix: one conversion at a time");
      const session = newSession(options && options.library ? 1 : 0, 1);
      if (session === 0) throw new Error("railfix: not enough memory to start a conversion");
      current = io(source, sink);
      try {
        run(session);
        return JSON.parse(module.UTF8ToString(report(session)));
      } finally {
        deleteSession(session);
        current = null;
      }
    }

    function convert(bytes, options) {
      const gatherer = outputGatherer(expectedOutputSize(bytes.length));
      const result = convertSource(
        { size: bytes.length, readAt: (offset, length) => bytes.subarray(offset, offset + length) },
        options,
        gatherer,
      );
      result.output = gatherer.bytes();
      return result;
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

    // The file and its backup as the module reads them, at offsets, and
    // each conversion's output handed on.
    function streams(source, backup, sink) {
      const of = (stream) => (stream === 0 ? source : backup);
      let read = 0;
      return {
        size(stream) {
          const chosen = of(stream);
          return chosen ? chosen.size : -1;
        },
        readAt(stream, offset, pointer, length) {
          const chosen = of(stream);
          if (!chosen || offset >= chosen.size) return 0;
          const bytes = chosen.readAt(offset, Math.min(length, chosen.size - offset));
          module.HEAPU8.set(bytes, pointer);
          if (stream === 0 && offset + bytes.length > read) {
            read = offset + bytes.length;
            if (sink.progress) sink.progress(read, source.size);
          }
          return bytes.length;
        },
        restart() {
          if (sink.restart) sink.restart();
        },
        write(pointer, length) {
          handOn(sink, pointer, length);
          return 0;
        },
      };
    }

    function verdict(source, backup, options, sink) {
      if (current !== null) throw new Error("railfix: one conversion at a time");
      const kind = options.kind === "library" ? 1 : options.kind === "circuit" ? 0 : -1;
      current = streams(source, backup, sink);
      try {
        return withString(options.name || "", (name) =>
          JSON.parse(
            module.UTF8ToString(
              module._railfix_verdict(1, name, kind, options.force ? 1 : 0, options.inPlace ? 1 : 0, options.walked ? 1 : 0),
            ),
          ),
        );
      } finally {
        current = null;
      }
    }

    function failureLine(name, reason) {
      return withString(name, (n) => withString(reason, (r) => module.UTF8ToString(module._railfix_failure_line(n, r))));
    }

    function walkTakes(path, directory) {
      return withString(path, (p) => module._railfix_walk_takes(p, directory ? 1 : 0) === 1);
    }

    function backupName(name) {
      return withString(name, (n) => module.UTF8ToString(module._railfix_backup_name(n)));
    }

    function folderQuestion(name) {
      return withString(name, (n) => module.UTF8ToString(module._railfix_folder_question(n)));
    }

    function attentionWords() {
      return JSON.parse(module.UTF8ToString(module._railfix_attention_words()));
    }

    return { convertSource, convert, verdict, failureLine, walkTakes, backupName, folderQuestion, attentionWords };
  }

  // What a netlist's conversion is likely to take: its own size and a
  // quarter more (the power pins and the markers a conversion adds), so
  // that the gatherer seldom grows. The part of the buffer never written is
  // never touched, so the browser gives it no memory of its own.
  function expectedOutputSize(inputSize) {
    return inputSize + Math.floor(inputSize / 4) + (64 << 10);
  }

  // The output gathered into one buffer as the module writes it: each piece
  // copied once, straight from the module's memory. Fresh memory costs the
  // browser more per byte than the copy, so the buffer is made once, large
  // enough for what is expected (or is kept, a buffer of an earlier
  // gatherer, when that one is large enough), and doubled when the output
  // outgrows it; bytes() is a view of the part written, no copy.
  function outputGatherer(expected, kept = null) {
    let buffer = kept !== null && kept.length >= expected ? kept : new Uint8Array(Math.max(expected, 1));
    let size = 0;
    return {
      outputView(view) {
        if (size + view.length > buffer.length) {
          const grown = new Uint8Array(Math.max(buffer.length * 2, size + view.length));
          grown.set(buffer.subarray(0, size));
          buffer = grown;
        }
        buffer.set(view, size);
        size += view.length;
      },
      bytes() {
        return buffer.subarray(0, size);
      },
    };
  }

  root.railfixConverter = railfixConverter;
  root.railfixOutputGatherer = outputGatherer;
  root.railfixExpectedOutputSize = expectedOutputSize;
  if (typeof module === "object" && module.exports)
    module.exports = { railfixConverter, outputGatherer, expectedOutputSize };
})(typeof self !== "undefined" ? self : globalThis);
