/*
 * Moves toolbar layouts between the toolbar, a copy in memory and a file, and decides from a tag
 * on a marker tool whether a context band shows. The copy in memory is empty until
 * KeepDefaultLayout fills it, so that call has to come before LoadLayout with user false.
 * VisibilitySetExplicitlyByUser only writes the tag and ShowContextBands only reads it, so a new
 * choice reaches the bands at the next ShowContextBands call.
 */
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

// A band shown only beside its kind of window, and the tool of it that keeps the user's preference.
struct ContextBand {
  const char* band;
  const char* marker;
  WindowKind context;
};
constexpr ContextBand kContextBands[] = {{"TBArtist", "mnuArtist_ClearCurve", WindowKind::Artist},
                                         {"TBCorrelation", "mnuCorrelation_CheckConsistency", WindowKind::Correlation}};
constexpr int32_t kAlwaysShown = 1, kAlwaysHidden = -1, kFollowContext = 0;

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
  // Failures below set code instead of returning, so that control events come back on and the list
  // is refilled after a failed load too.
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

ErrorCode SaveCurrentLayout(const vexa::ui::Toolbar& toolbar, bool popupMode) {
  if (popupMode) return 0;
  return toolbar.saveLayoutFile(GetPersonalDirectory() / kUserLayoutFile) ? 0 : errors::WriteError;
}

void VisibilitySetExplicitlyByUser(vexa::ui::ToolbarModel& tools, std::string_view band, bool visible,
                                   WindowKind front) {
  for (const ContextBand& context : kContextBands) {
    if (band != context.band) continue;
    const bool inContext = front == context.context;
    // With the artist window in front, hiding TBArtist stores -1 and showing it stores 0; with
    // another window in front, showing it stores 1 and hiding it stores 0.
    const int32_t preference = visible ? (inContext ? kFollowContext : kAlwaysShown)
                                       : (inContext ? kAlwaysHidden : kFollowContext);
    tools.setTag(context.marker, preference);
  }
}

void ShowContextBands(vexa::ui::ToolbarModel& tools, WindowKind front) {
  for (const ContextBand& context : kContextBands) {
    const vexa::ui::Tool* marker = tools.tool(context.marker);
    const int32_t preference = marker ? marker->tag : kFollowContext;
    // Tag 0, or a missing marker tool, leaves the decision to the window in front.
    tools.setBandVisible(context.band, preference == kAlwaysShown ||
                                           (preference != kAlwaysHidden && front == context.context));
  }
}

}  // namespace vxkmodel::Toolbars
