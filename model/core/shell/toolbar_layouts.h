// The model window's toolbars: their definition "VxkModel.tb" in the program's folder (every band and tool,
// made by the build from the window's menus), the layout it gives kept in memory as the default one, and the
// user's own layout, "UsrModTB.LYT" in the personal folder, saved at shut-down and loaded at the next start.
// The artist and correlation bands follow the window in front unless the user chose otherwise; the choice is
// kept on a marker tool of the band, so it lives in the layout and lasts to the next start.
#pragma once

#include <string_view>

#include "error_codes.h"
#include "window_list.h"

namespace vexa::ui {
class Toolbar;
class ToolbarModel;
}  // namespace vexa::ui

namespace vxkmodel::Toolbars {

inline constexpr char kDefinitionFile[] = "VxkModel.tb";

// Loads the definition file into the toolbar (all bands): -4117 when it is missing or cannot be read.
ErrorCode LoadDefinition(vexa::ui::Toolbar& toolbar);

// Keeps the toolbar's present layout as the default one (right after its bands are built).
void KeepDefaultLayout(const vexa::ui::Toolbar& toolbar);
// The user's layout (-4203 when there is none, -4207 when it cannot be read) or the default one; the graph-type
// list is filled again afterwards.
ErrorCode LoadLayout(vexa::ui::Toolbar& toolbar, bool user);
// The whole layout into the user's layout file, which is replaced only when the new one is complete. Nothing
// is saved while the frame carries a pop-up window, whose bands are all hidden.
ErrorCode SaveCurrentLayout(const vexa::ui::Toolbar& toolbar, bool popupMode);

// The user showed (true) or hid a band while `front` is the kind of window in front: for the artist and
// correlation bands the preference becomes 1 always shown, -1 always hidden, or 0 follow the window in front
// when the choice agrees with it. Other bands are left alone.
void VisibilitySetExplicitlyByUser(vexa::ui::ToolbarModel& tools, std::string_view band, bool visible,
                                   WindowKind front);
// Shows or hides the artist and correlation bands by their preference and the window in front.
void ShowContextBands(vexa::ui::ToolbarModel& tools, WindowKind front);

}  // namespace vxkmodel::Toolbars
