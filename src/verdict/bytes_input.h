#pragma once
// A netlist held whole in memory as a verdict's input: a test's bytes, with
// a backup beside them or none; converted in the single pass.

#include <optional>
#include <string>
#include <string_view>

#include "verdict/netlist_input.h"

namespace railfix {

class BytesInput final : public NetlistInput {
 public:
  explicit BytesInput(std::string_view bytes, std::optional<std::string_view> backup = std::nullopt)
      : bytes_(bytes), backup_(backup) {}

  std::string head(std::size_t n) override { return std::string(bytes_.substr(0, n)); }
  std::unique_ptr<ByteSource> readFile() override;
  FileConversion convertFile(bool library, FileDiagnostics& diagnostics) override;
  bool conversionsEqual() override;
  std::optional<StreamResult> convertBackup(bool library, ByteWriter& out,
                                            FileDiagnostics& diagnostics) override;
  std::string errorText(int error) override { return "error " + std::to_string(error); }

  // The last conversion of the file.
  const std::string& output() const { return output_; }
  // How many times the file and its backup were converted.
  int fileConversions() const { return fileConversions_; }
  int backupConversions() const { return backupConversions_; }

 private:
  std::string_view bytes_;
  std::optional<std::string_view> backup_;
  std::string output_;
  int fileConversions_ = 0;
  int backupConversions_ = 0;
};

}  // namespace railfix
