/*
 * Adds the fitting and artist tools to the menus, sets their states and carries out their
 * commands. BuildMenus creates the tools by name; ConfigureInterfaceElements then enables, shows
 * or ticks the same names from the active project, tab and window, and Execute receives a name
 * back and acts on whatever is active at that moment. The name strings are the only tie between
 * the three, so a renamed tool must be changed in the tables, the menu lists and the command tests
 * alike.
 */
#include "fitting_commands.h"

#include <QAction>

#include <algorithm>
#include <iterator>

#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>

#include "application.h"
#include "artist_window.h"
#include "define_distribution.h"
#include "distributions_to_fit_form.h"
#include "fit_tab.h"
#include "fit_tab_commands.h"
#include "frame_window.h"
#include "messages.h"
#include "new_windows.h"
#include "project.h"

namespace vxkmodel::FittingCommands {
namespace {

using vexa::ui::Band;
using vexa::ui::BandKind;
using vexa::ui::Tool;

struct Entry {
  const char* tool;
  const char* caption;
};

void AddTools(vexa::ui::ToolbarModel& tools, const char* band, std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) {
    // A tool that is already registered keeps its caption and is only placed in the band, so one
    // tool can stand in several bands.
    if (!tools.tool(entry.tool)) tools.addTool(Tool{.name = entry.tool, .caption = entry.caption});
    tools.insertTool(band, entry.tool);
  }
}

void AddMenu(vexa::ui::ToolbarModel& tools, const char* menuTool, const char* caption, const char* band,
             std::initializer_list<Entry> entries) {
  // The menu is a band of its own, and a tool in the main menu opens it through subBand; band and
  // tool share the caption.
  tools.addBand(Band{band, BandKind::Menu, caption});
  AddTools(tools, band, entries);
  tools.addTool(Tool{.name = menuTool, .caption = caption, .subBand = band});
  // Before the Help menu, which stays last.
  int position = -1;
  // Help is looked up anew for each menu because the previous insertion has moved it. With Help at
  // index 3, Fitting takes 3 and pushes Help to 4, then Artist takes 4, which gives Fitting,
  // Artist, Help. Without a Help entry the position stays -1.
  if (const Band* bar = tools.band("mnuMain"))
    for (std::size_t i = 0; i < bar->tools.size(); ++i)
      if (bar->tools[i] == "BuiltInMenu_Help") position = static_cast<int>(i);
  tools.insertTool("mnuMain", menuTool, position);
}

// Enabled on a fit tab whether or not its data are linked; the two Insert entries are here because
// they too need a fit.
constexpr const char* kFitTabTools[] = {"mnuFitting_RunFitNow", "mnuFitting_DistributionsToFit",
                                        "mnuFitting_ChiSqBinning", "mnuFitting_InputDataOptions",
                                        "mnuInsert_ResultsWindow", "mnuInsert_SummaryWindow"};
// These change the data themselves, so they are also off while the data are linked to a
// spreadsheet.
constexpr const char* kUnlinkedTools[] = {"mnuFitting_Sort", "mnuFitting_Generate", "mnuFitting_Transform"};
// By the project's UpdateVexaFitFunctions: always, sometimes, never.
constexpr const char* kUpdateTools[] = {"mnuFitting_UpdateVexaFitAlways", "mnuFitting_UpdateVexaFitSometimes",
                                        "mnuFitting_UpdateVexaFitNever"};
// Enabled only when the active window is an artist window that reports its tools as enabled.
constexpr const char* kArtistTools[] = {"mnuArtist_ClearCurve", "mnuArtist_SmoothCurve", "mnuArtist_Copy_AllPoints",
                                        "mnuArtist_Copy_MarkedPoints", "mnuArtist_Copy_Graph",
                                        "mnuArtist_CreateDistribution",
                                        "mnuArtist_FitCurve"};

void Report(ErrorCode code) { ReportCode(code); }

}  // namespace

void BuildMenus(vexa::ui::ToolbarModel& tools) {
  AddTools(tools, "mnuInsert",
           {{"mnuInsert_DistributionWindow", "&Distribution Window"},
            {"mnuInsert_ArtistWindow", "&Artist Window"},
            {"mnuInsert_ResultsWindow", "Fit &Results Window"},
            {"mnuInsert_SummaryWindow", "Fit &Summary Window"}});
  AddMenu(tools, "BuiltInMenu_Fitting", "F&itting", "mnuFitting",
          {{"mnuFitting_RunFitNow", "&Run Fit Now"},
           {"mnuFitting_DistributionsToFit", "&Distributions to Fit..."},
           {"mnuFitting_ChiSqBinning", "&Chi-Sq Binning Options..."},
           {"mnuFitting_InputDataOptions", "&Input Data Options..."},
           {"mnuFitting_Sort", "&Sort Data"},
           {"mnuFitting_Generate", "&Generate Input Data..."},
           {"mnuFitting_Transform", "&Transform Data..."},
           {"mnuFitting_UpdateVexaFitAlways", "Update VexaFit Functions &Always"},
           {"mnuFitting_UpdateVexaFitSometimes", "Update VexaFit Functions S&ometimes"},
           {"mnuFitting_UpdateVexaFitNever", "Update VexaFit Functions &Never"}});
  // The three update choices form a group of their own below the commands.
  tools.setBeginGroup("mnuFitting_UpdateVexaFitAlways", true);
  AddMenu(tools, "BuiltInMenu_Artist", "&Artist", "mnuArtistMenu",
          {{"mnuArtist_ClearCurve", "&Clear Curve"},
           {"mnuArtist_SmoothCurve", "&Smooth Curve"},
           {"mnuArtist_Copy_AllPoints", "Copy &All Points"},
           {"mnuArtist_Copy_MarkedPoints", "Copy &Marked Points"},
           {"mnuArtist_Copy_Graph", "Copy &Graph"},
           {"mnuArtist_CreateDistribution", "Create &Distribution"},
           {"mnuArtist_FitCurve", "&Fit Curve"}});
}

void ConfigureInterfaceElements(Application& application) {
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  // Both pointers may be null: without a project there is no tab, and each state below must still
  // be set so that nothing stays enabled from before.
  const bool fitTab = tab && tab->tabType() == kFitTab;
  vexa::ui::ToolbarModel& tools = application.frame().toolbar().model();
  tools.setEnabled("mnuInsert_DistributionWindow", project != nullptr);
  tools.setEnabled("mnuInsert_ArtistWindow", project != nullptr);
  tools.setVisible("BuiltInMenu_Fitting", fitTab);
  for (const char* tool : kFitTabTools) tools.setEnabled(tool, fitTab);
  // The tab is dereferenced only when fitTab holds, which implies that it is not null.
  for (const char* tool : kUnlinkedTools) tools.setEnabled(tool, fitTab && !tab->inputData()->Link.Active);
  // With no project the mode counts as 0, so "Always" is shown ticked.
  const int32_t update = project ? project->UpdateVexaFitFunctions() : 0;
  // The position in kUpdateTools is the mode itself, so exactly one of the three is ticked for a
  // mode from 0 to 2.
  for (int32_t mode = 0; mode < 3; ++mode) tools.setChecked(kUpdateTools[mode], update == mode);
  auto* artist = tab ? dynamic_cast<WinArtist*>(tab->ActiveWindow()) : nullptr;
  tools.setVisible("BuiltInMenu_Artist", artist != nullptr);
  for (const char* tool : kArtistTools) tools.setEnabled(tool, artist && artist->ToolsEnabled());
}

// Each pointer is null when the one it comes from is null, so a branch tests just the one it
// needs. A known command that finds nothing to act on does nothing and still counts as handled.
bool Execute(Application& application, const std::string& command) {
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  FitTab* fit = tab ? tab->fit() : nullptr;
  ModelWindow* active = tab ? tab->ActiveWindow() : nullptr;
  if (command == "mnuInsert_DistributionWindow") {
    if (tab) NewDistributionWindow(*tab, 2);
  } else if (command == "mnuInsert_ArtistWindow") {
    if (tab) NewArtistWindow(*tab);
  } else if (command == "mnuInsert_ResultsWindow") {
    if (fit) NewFitResultsWindow(*tab);
  } else if (command == "mnuInsert_SummaryWindow") {
    if (fit) NewFitSummaryWindow(*tab);
  } else if (const auto* update = std::ranges::find(kUpdateTools, command); update != std::end(kUpdateTools)) {
    // The index found is the mode to store: "mnuFitting_UpdateVexaFitNever" is the third entry and
    // gives 2. This test has to come before the "mnuFitting_" prefix test, which would also match
    // these names and would drop them on a tab without a fit, while they need only a project.
    if (project) project->SetUpdateVexaFitFunctions(static_cast<int32_t>(update - std::begin(kUpdateTools)));
  } else if (command.starts_with("mnuFitting_")) {
    if (!fit) return true;
    if (command == "mnuFitting_RunFitNow") Report(tab->RunFit(0));
    if (command == "mnuFitting_DistributionsToFit") Report(ShowDistributionsToFitDialog(*fit));
    if (command == "mnuFitting_ChiSqBinning") Report(ShowBinOptionsDialog(*fit));
    if (command == "mnuFitting_InputDataOptions") Report(ShowOptionsDialog(*fit));
    // The commands above work on linked data too; the three below change the data and stop here
    // without a message. This repeats the rule behind kUnlinkedTools for commands that do not come
    // from an enabled tool.
    if (fit->Input().Link.Active) return true;
    if (command == "mnuFitting_Sort") Report(fit->Input().Sort());
    if (command == "mnuFitting_Generate") Report(ShowGenerateDialog(*fit));
    if (command == "mnuFitting_Transform") Report(ShowTransformDialog(*fit));
  } else if (command.starts_with("mnuArtist_")) {
    // The active window can be of another kind, or there may be none; the cast gives null for
    // both.
    auto* artist = dynamic_cast<WinArtist*>(active);
    if (!artist) return true;
    if (command == "mnuArtist_ClearCurve") artist->ClearCurve(true);
    if (command == "mnuArtist_SmoothCurve") artist->SmoothCurve();
    if (command == "mnuArtist_Copy_AllPoints") artist->CopyPoints(false);
    if (command == "mnuArtist_Copy_MarkedPoints") artist->CopyPoints(true);
    if (command == "mnuArtist_Copy_Graph") artist->CopyGraph();
    if (command == "mnuArtist_CreateDistribution") artist->CreateDistribution();
    if (command == "mnuArtist_FitCurve") Report(artist->FitCurve());
  } else if (command == "mnuDistWindow_Primary" || command == "mnuDistWindow_Overlay") {
    if (auto* distribution = dynamic_cast<WinDistribution*>(active))
      distribution->SetActiveCurve(command == "mnuDistWindow_Primary" ? 1 : 2);
  } else if (command == "mnuDistWindow_Lock" || command == "mnuDistWindow_Collect") {
    // The front window's toggle, or the pop-up's over a cell: its ticked state is inverted.
    auto* distribution = dynamic_cast<WinDistribution*>(active);
    // A distribution window in front takes precedence over the pop-up.
    if (!distribution) distribution = PopupDistWindow();
    if (distribution)
      if (auto* tool = distribution->form().findChild<QAction*>(QString::fromStdString(command))) tool->trigger();
  } else {
    // Tells the caller that the command belongs to somebody else.
    return false;
  }
  return true;
}

}  // namespace vxkmodel::FittingCommands
