// The model window's toolbar layouts: the layout of the bands as the program builds them, kept in memory, and
// the user's own, "UsrModTB.LYT" in the personal folder, saved at shut-down and loaded at the next start.
#pragma once

#include "error_codes.h"

namespace vexa::ui {
class Toolbar;
}

namespace vxkmodel::Toolbars {

// Keeps the toolbar's present layout as the default one (right after its bands are built).
void KeepDefaultLayout(const vexa::ui::Toolbar& toolbar);
// The user's layout (-4203 when there is none, -4207 when it cannot be read) or the default one.
ErrorCode LoadLayout(vexa::ui::Toolbar& toolbar, bool user);
// The whole layout into the user's layout file, which is replaced only when the new one is complete.
ErrorCode SaveCurrentLayout(const vexa::ui::Toolbar& toolbar);

}  // namespace vxkmodel::Toolbars
