// Helpers of the model window's toolbar control: the list of toolbars that the View menu shows and the
// switch that shows or hides one of them.
#pragma once

#include <string_view>

namespace vexa::ui {
class Toolbar;
class ToolbarModel;
}  // namespace vexa::ui

namespace vxkmodel::ActiveBarUtil {

// Empties the menu band, then lists every toolbar band i (in band order; menus and pop-ups are not listed) as
// the tool "mnuView_Toolbars_List_#" + i, captioned with the band's caption and ticked while it shows,
// followed by "mnuView_Toolbars_Reset" and "mnuView_Toolbars_Customize".
void BuildToolbarsMenu(vexa::ui::ToolbarModel& tools, std::string_view menuBand);
// Shows band i (0-based, in band order) when hidden and hides it when shown, as the user's choice; false for
// no such band.
bool ToggleBandVisible(vexa::ui::Toolbar& toolbar, int bandIndex);

}  // namespace vxkmodel::ActiveBarUtil
