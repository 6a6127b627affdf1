#pragma once
// The netlist a verdict is asked about, as the verdict reads it: again as
// often as it needs, each time from its start. A batch mode gives a file
// (with its backup beside it) and converts on the run's threads; the web
// page gives the bytes the script hands over and converts in the single
// pass. The verdict never knows which: it has no file and no thread of its
// own.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "engine/conversion_settings.h"
#include "findings/file_diagnostics.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

// One conversion of the file, compared with it as it was written.
struct FileConversion {
  StreamResult stream;
  bool same = false;  // the output is the file's own bytes exactly
};

class NetlistInput {
 public:
  virtual ~NetlistInput() = default;
  // The file's first bytes, at most n; fewer when it is shorter or cannot
  // be read (its conversion then says why).
  virtual std::string head(std::size_t n) = 0;
  // The file from its start, for a look of the verdict's own; null when it
  // cannot be read.
  virtual std::unique_ptr<ByteSource> readFile() = 0;
  // Converts the file as a library or a circuit, heard by diagnostics, its
  // output compared with the file as it is written. Where the caller keeps
  // the output (the temporary file of a conversion in place, the page's
  // download), each conversion takes the place of the one before.
  virtual FileConversion convertFile(bool library, FileDiagnostics& diagnostics) = 0;
  // Whether the file converts to the same bytes as a circuit and as a
  // library.
  virtual bool conversionsEqual() = 0;
  // Converts the backup, as a library or a circuit, into out, heard by
  // diagnostics; none when the file has no backup that can be read.
  virtual std::optional<StreamResult> convertBackup(bool library, ByteWriter& out,
                                                    FileDiagnostics& diagnostics) = 0;
  // The words for a system error number, as the platform gives them.
  virtual std::string errorText(int error) = 0;
};

}  // namespace railfix
