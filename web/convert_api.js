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
//
// The report is the module's (railfix_report): status and messages as
// `railfix [-l] -q` gives them, the file's class, what --in-place would do,
// and the markers and warnings with their lines.
(function (root) {
  "use strict";

  // Whether the input holds piece at offset; a source may give fewer bytes
  // than asked for at a time.
  function sameAsInput(source, offset, piece) {
    let at = 0;
    while (at < piece.length) {
      const old = source.readAt(offset + at, piece.length - at);
      if (old.length === 0) return false;
      for (let i = 0; i < old.length; i++) {
        if (old[i] !== piece[at + i]) return false;
      }
      at += old.length;
    }
    return true;
  }

  function railfixConverter(module) {
    const newSession = module._railfix_new;
    const run = module._railfix_run;
    const report = module._railfix_report;
    const deleteSession = module._railfix_delete;
    let current = null;
    module.railfixIo = () => current;

    // The read and write ends the module pulls and pushes through, with the
    // sameness of output and input noted as the pieces go by.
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
        write(pointer, length) {
          const piece = module.HEAPU8.slice(pointer, pointer + length);
          if (same) {
            if (writeOffset + length > source.size) {
              same = false;
            } else {
              same = sameAsInput(source, writeOffset, piece);
            }
          }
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

    return { convertSource, convert };
  }

  root.railfixConverter = railfixConverter;
  if (typeof module === "object" && module.exports) module.exports = { railfixConverter };
})(typeof self !== "undefined" ? self : globalThis);
