/*
 * Rebuilds a menu band's list of toolbars from the toolbar model and switches one band between
 * shown and hidden. Both functions number bands by their position in bands(), so the number at the
 * end of a list tool's name is the bandIndex that ToggleBandVisible takes. Ticks are taken from
 * the bands while BuildToolbarsMenu runs, so it has to run again to pick up a later switch.
 */
#include "active_bar_util.h"

#include <string>

#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>

namespace vxkmodel::ActiveBarUtil {
namespace {

constexpr int32_t kFirstListId = 25000;

// Adds the tool when it is new, else gives it the caption; then places it last in the band.
void Place(vexa::ui::ToolbarModel& tools, std::string_view band, vexa::ui::Tool tool) {
  if (!tools.tool(tool.name)) {
    tools.addTool(tool);
  } else {
    tools.setCaption(tool.name, tool.caption);
    tools.setChecked(tool.name, tool.checked);
    tools.setBeginGroup(tool.name, tool.beginGroup);
  }
  tools.insertTool(band, tool.name);
}

}  // namespace

void BuildToolbarsMenu(vexa::ui::ToolbarModel& tools, std::string_view menuBand) {
  tools.removeAllTools(menuBand);
  const int count = static_cast<int>(tools.bands().size());
  for (int i = 0; i < count; ++i) {
    // A copy, because Place changes the model while the band's caption and visibility are still in
    // use.
    const vexa::ui::Band band = tools.bands()[static_cast<std::size_t>(i)];
    // A skipped band still uses up its number: for menu, toolbar, pop-up, toolbar the list tools
    // end in 1 and 3.
    if (band.kind != vexa::ui::BandKind::Toolbar) continue;
    Place(tools, menuBand,
          {.name = "mnuView_Toolbars_List_#" + std::to_string(i), .id = kFirstListId + i, .caption = band.caption,
           .checked = band.visible});
  }
  Place(tools, menuBand,
        {.name = "mnuView_Toolbars_Reset", .id = kFirstListId + count, .caption = "&Reset", .beginGroup = true});
  Place(tools, menuBand,
        {.name = "mnuView_Toolbars_Customize", .id = kFirstListId + count + 1, .caption = "&Customize..."});
}

bool ToggleBandVisible(vexa::ui::Toolbar& toolbar, int bandIndex) {
  vexa::ui::ToolbarModel& tools = toolbar.model();
  // Tested before the cast below, which would turn a negative index into a huge one.
  if (bandIndex < 0 || bandIndex >= static_cast<int>(tools.bands().size())) return false;
  const vexa::ui::Band& band = tools.bands()[static_cast<std::size_t>(bandIndex)];
  toolbar.setBandVisibleByUser(band.name, !band.visible);
  return true;
}

}  // namespace vxkmodel::ActiveBarUtil
