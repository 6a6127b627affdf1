#pragma once
// A file of a batch run as the verdict reads it (verdict/netlist_input.h):
// its conversions on the run's threads (convertBytes, with the run's pool
// for a large file's pieces), compared with the file as they are written,
// and its backup beside it. FileInput converts into nothing; InPlaceInput
// keeps the last conversion in a temporary file beside the file for the
// swap.

#include <memory>
#include <optional>
#include <string>

#include "engine/worker_pool.h"
#include "files/file_system.h"
#include "files/in_place_conversion.h"
#include "files/interrupt_cleanup.h"
#include "modes/batch/batch_command_line.h"
#include "verdict/netlist_input.h"

namespace railfix {

class FileInput : public NetlistInput {
 public:
  // file: name open for reading, of size bytes, which the caller closes.
  FileInput(FileSystem& fs, std::string name, FileHandle file, std::uint64_t size,
            const BatchOptions& options, WorkerPool* pool);

  std::string head(std::size_t n) override;
  std::unique_ptr<ByteSource> readFile() override;
  FileConversion convertFile(bool library, FileDiagnostics& diagnostics) override;
  bool conversionsEqual() override;
  std::optional<StreamResult> convertBackup(bool library, ByteWriter& out,
                                            FileDiagnostics& diagnostics) override;
  std::string errorText(int error) override;

 protected:
  // One conversion of the open file from its start into compared.
  StreamResult convertInto(bool library, ByteWriter& compared, FileDiagnostics& diagnostics);

  FileSystem& fs_;
  std::string name_;
  FileHandle file_;
  std::uint64_t size_;
  const BatchOptions& options_;
  WorkerPool* pool_;
  // The whole file, when head() read to its end.
  std::optional<std::string> kept_;
};

// The conversion in place of one file: each conversion the verdict asks for
// goes into a temporary file made at its first byte that differs from the
// file's, in place of the one before. A conversion of a file that looks
// converted when that byte comes makes no file (a run over converted files
// changes no directory): it goes on into nothing, and keep() makes it
// again should the verdict convert the file after all.
class InPlaceInput final : public FileInput {
 public:
  // conversion: opened (openFile), its backup to be made.
  // cleanup: of the temporary files made again.
  InPlaceInput(FileSystem& fs, std::unique_ptr<InPlaceConversion> conversion, InterruptCleanup* cleanup,
               const BatchOptions& options, WorkerPool* pool);

  FileConversion convertFile(bool library, FileDiagnostics& diagnostics) override;

  // The conversion as library, in a temporary file; an empty result when
  // the last one is that, else the failure of the conversion made again.
  std::optional<FileConversion> keep(bool library);
  // The temporary file could not be made: why.
  const std::optional<InPlaceFailure>& notCreated() const { return notCreated_; }
  // The conversion, for the swap; null once it cannot be made again.
  std::unique_ptr<InPlaceConversion> release() { return std::move(conversion_); }
  InPlaceConversion& conversion() { return *conversion_; }

 private:
  // A new InPlaceConversion in place of one whose temporary file holds a
  // conversion not wanted; false when the file cannot be opened again.
  bool startAgain();

  std::unique_ptr<InPlaceConversion> conversion_;
  InterruptCleanup* cleanup_;
  std::optional<InPlaceFailure> notCreated_;
  bool mayDecline_ = true;
  bool holds_ = false;  // the temporary file holds the last conversion
  std::optional<bool> lastLibrary_;
};

}  // namespace railfix
