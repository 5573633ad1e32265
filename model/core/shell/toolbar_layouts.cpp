#include "toolbar_layouts.h"

#include <cstddef>
#include <filesystem>
#include <vector>

#include <vexa/ui/toolbar.h>

#include "defaults_file.h"
#include "graph_tools.h"
#include "vb_util.h"

namespace vxkmodel::Toolbars {
namespace {

constexpr char kUserLayoutFile[] = "UsrModTB.LYT";

std::vector<std::byte>& DefaultLayout() {
  static std::vector<std::byte> layout;
  return layout;
}

}  // namespace

ErrorCode LoadDefinition(vexa::ui::Toolbar& toolbar) {
  return toolbar.loadLayoutFile(GetProgramDirectory() / kDefinitionFile) ? 0 : errors::CouldNotLoadToolbarFile;
}

void KeepDefaultLayout(const vexa::ui::Toolbar& toolbar) { DefaultLayout() = toolbar.saveLayout(); }

ErrorCode LoadLayout(vexa::ui::Toolbar& toolbar, bool user) {
  SuppressControlEvents(true);
  ErrorCode code = 0;
  if (!user) {
    code = toolbar.loadLayout(DefaultLayout()) ? 0 : errors::ReadError;
  } else {
    const std::filesystem::path file = GetPersonalDirectory() / kUserLayoutFile;
    std::error_code error;
    if (!std::filesystem::exists(file, error))
      code = errors::CouldNotOpenFile;
    else if (!toolbar.loadLayoutFile(file))
      code = errors::ReadError;
  }
  SuppressControlEvents(false);
  GraphTools::FillGraphTypeList(toolbar.model());
  toolbar.recalcLayout();
  return code;
}

ErrorCode SaveCurrentLayout(const vexa::ui::Toolbar& toolbar) {
  return toolbar.saveLayoutFile(GetPersonalDirectory() / kUserLayoutFile) ? 0 : errors::WriteError;
}

}  // namespace vxkmodel::Toolbars
