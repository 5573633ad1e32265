// The model window's toolbars: their definition "VxkModel.tb" in the program's folder (every band and tool,
// made by the build from the window's menus), the layout it gives kept in memory as the default one, and the
// user's own layout, "UsrModTB.LYT" in the personal folder, saved at shut-down and loaded at the next start.
#pragma once

#include "error_codes.h"

namespace vexa::ui {
class Toolbar;
}

namespace vxkmodel::Toolbars {

inline constexpr char kDefinitionFile[] = "VxkModel.tb";

// Loads the definition file into the toolbar (all bands): -4117 when it is missing or cannot be read.
ErrorCode LoadDefinition(vexa::ui::Toolbar& toolbar);

// Keeps the toolbar's present layout as the default one (right after its bands are built).
void KeepDefaultLayout(const vexa::ui::Toolbar& toolbar);
// The user's layout (-4203 when there is none, -4207 when it cannot be read) or the default one; the graph-type
// list is filled again afterwards.
ErrorCode LoadLayout(vexa::ui::Toolbar& toolbar, bool user);
// The whole layout into the user's layout file, which is replaced only when the new one is complete.
ErrorCode SaveCurrentLayout(const vexa::ui::Toolbar& toolbar);

}  // namespace vxkmodel::Toolbars
