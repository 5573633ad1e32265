// The add-in services of the host's XLL layer: RUN's road for macros (add-in workbook macros, macro-sheet
// macros, registered commands and functions) and the loading of add-ins (xlAutoOpen/xlAutoClose).
#pragma once

#include "vexa/excelserver/addin_services.h"
#include "vexa/xll/application.h"

namespace vexa::excelserver {

class XllAddinServices : public AddinServices {
 public:
  explicit XllAddinServices(xll::Application& application) : application_(application) {}

  std::optional<host::Value> runMacro(std::string_view name, std::span<host::Value> args) override;
  void loadAddin(const std::filesystem::path& file) override { application_.openAddin(file, true); }
  bool unloadAddin(const std::filesystem::path& file) override;
  std::vector<std::filesystem::path> loadedAddins() const override { return application_.addins(); }
  bool activateWindow(const host::Workbook& workbook) override;

 private:
  xll::Application& application_;
};

}  // namespace vexa::excelserver
