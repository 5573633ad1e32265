/*
 * Defines the model window's menus, toolbars and pop-ups, keeps their state in step with the open
 * project, and turns a chosen tool or a pressed key into an action. BuildMenus has to run first,
 * because everything after it addresses tools and bands by name. ConfigureAllInterfaceElements
 * then reads the project, the active tab and its front window afresh and sets what is enabled,
 * checked, visible and captioned. ExecuteCommand maps a tool name to its action and ends with that
 * same refresh, except where the work is put off or the program shuts down. HandleKey takes a few
 * keys itself and leaves the rest to the toolbar's shortcuts.
 */
#include "commands.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>

#include "active_bar_util.h"
#include "application.h"
#include "artist_window.h"
#include "correlation_commands.h"
#include "error_codes.h"
#include "explorer.h"
#include "fit_tab.h"
#include "fit_tab_commands.h"
#include "fitting_commands.h"
#include "frame_window.h"
#include "graph_tools.h"
#include "io_table.h"
#include "messages.h"
#include "model.h"
#include "model_commands.h"
#include "model_program.h"
#include "program_title.h"
#include "project.h"
#include "properties_dialogs.h"
#include "toolbar_layouts.h"
#include "vexa_settings.h"

namespace vxkmodel {
namespace Commands {
namespace {

using vexa::ui::Band;
using vexa::ui::BandKind;
using vexa::ui::Tool;

// The keys HandleKey acts on itself; other codes go on to the toolbar control.
constexpr int kKeyPageUp = 33, kKeyPageDown = 34, kKeyDelete = 46;
// Bits that can be combined: Ctrl with Shift arrives as 3. Comparing with == therefore asks for
// that one modifier alone, while & accepts it among others.
constexpr int kShiftShift = 1, kShiftCtrl = 2, kShiftAlt = 4;

// Serves both builders: AddMenu reads the second text as a caption, AddToolbar as a picture name.
struct MenuEntry {
  const char* tool;
  const char* caption;  // of a button: its picture
};

// Makes the drop-down band first, then a tool on the menu bar that opens it through subBand. The
// "mnuMain" band must exist before the first call, and menus are inserted there in the order of
// the calls.
void AddMenu(vexa::ui::ToolbarModel& tools, const char* menuTool, const char* caption, const char* band,
             std::initializer_list<MenuEntry> entries) {
  Band menu{band, BandKind::Menu, caption};
  for (const MenuEntry& entry : entries) {
    // A tool that exists already keeps its caption and is just listed in this band too, so one
    // tool can stand in several menus and share its enabled state.
    if (!tools.tool(entry.tool)) tools.addTool(Tool{.name = entry.tool, .caption = entry.caption});
    menu.tools.push_back(entry.tool);
  }
  // The band is given away here; what follows uses the parameters and not `menu`.
  tools.addBand(std::move(menu));
  tools.addTool(Tool{.name = menuTool, .caption = caption, .subBand = band});
  tools.insertTool("mnuMain", menuTool);
}

// A toolbar band of existing tools, each given its picture.
void AddToolbar(vexa::ui::ToolbarModel& tools, const char* band, const char* caption,
                std::initializer_list<MenuEntry> buttons) {
  tools.addBand(Band{band, BandKind::Toolbar, caption});
  for (const MenuEntry& button : buttons) {
    // No tool is created here, so the menus that define these names have to be built before the
    // toolbar.
    tools.setPicture(button.tool, button.caption);
    tools.insertTool(band, button.tool);
  }
}

// The tools whose enabled state and caption come from the model's facts. Show Excel Window is left
// out on purpose of that rule: it does not depend on what the model holds.
const char* const kModelTools[] = {"mnuModel_ListOutputsAndInputs", "mnuModel_DefineDistribution",
                                   "mnuModel_FunctionProperties",   "mnuModel_RemoveFunctions",
                                   "mnuModel_DefineCorrelation",    "mnuModel_DeleteCorrelation"};

// Null without an open project. The model belongs to the project, so the pointer is good only
// until that project is closed or replaced.
Model* OpenModel(Application& application) {
  Project* project = application.project();
  return project ? &project->model() : nullptr;
}

// True also guarantees that a project is open, which lets ExecuteCommand use `project` after this
// test without checking it again.
bool ModelTabActive(Application& application) {
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  return tab && tab->tabType() == kModelTab;
}

// Delete in a data grid clears its selection; over the graph of an artist window in front it clears the curve.
bool DeleteKey(Application& application) {
  // The focus may be on a child of the grid, such as a cell's editor, so the search climbs from
  // the focused widget through its parents and stops at the nearest grid.
  QWidget* focus = QApplication::focusWidget();
  for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (qobject_cast<vexa::ui::Grid*>(widget)) {
      (void)application.DoEditOperation(3, true, widget);
      // The key counts as used even when the clear fails, so it does not go on to the toolbar as
      // well.
      return true;
    }
  }
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  auto* artist = tab ? dynamic_cast<WinArtist*>(tab->ActiveWindow()) : nullptr;
  // The artist window being active in its tab is not enough: the focus has to be within its form,
  // or Delete pressed elsewhere would wipe the curve. False leaves the key to the toolbar.
  if (!artist || !focus || !artist->Form() || !artist->Form()->isAncestorOf(focus)) return false;
  artist->ClearCurve(true);
  return true;
}

}  // namespace

// Fills an empty toolbar model. The order matters: the menu bar, then the menus that create the
// tools, then the toolbars and pop-ups that reuse them by name.
void BuildMenus(vexa::ui::ToolbarModel& tools) {
  tools.addBand(Band{"mnuMain", BandKind::MenuBar, "Menu Bar"});
  AddMenu(tools, "BuiltInMenu_File", "&File", "mnuFile",
          {{"mnuFile_New", "&New"},
           {"mnuFile_Open", "&Open..."},
           {"mnuFile_Close", "&Close"},
           {"mnuFile_Save", "&Save"},
           {"mnuFile_SaveAs", "Save &As..."},
           {"mnuFile_ImportTextFile", "&Import Data From Text File..."},
           {"mnuFile_PageSetup", "Page Set&up..."},
           {"mnuFile_Print", "&Print..."},
           {"mnuFile_Exit", "E&xit"}});
  AddMenu(tools, "BuiltInMenu_Edit", "&Edit", "mnuEdit",
          {{"mnuEdit_Cut", "Cu&t"},
           {"mnuEdit_Copy", "&Copy"},
           {"mnuEdit_Paste", "&Paste"},
           {"mnuEdit_Clear", "Cle&ar"},
           {"mnuEdit_RenameTab", "&Rename Tab..."},
           {"mnuEdit_DeleteTab", "&Delete Tab"}});
  // Sets the two tab commands apart from the four edit commands above them.
  tools.setBeginGroup("mnuEdit_RenameTab", true);
  AddMenu(tools, "BuiltInMenu_View", "&View", "mnuView",
          {{"mnuView_LeftPanel", "&Explorer"}, {"mnuView_StatusBar", "&Status Bar"}});
  // A pop-up band used as a submenu of View. It has no entries yet; BuildToolbarsMenu gets it
  // further down, once the toolbar bands have been added.
  tools.addBand(Band{"mnuTBPopup", BandKind::Popup, "Toolbars"});
  tools.addTool(Tool{.name = "mnuView_Toolbars", .caption = "&Toolbars", .subBand = "mnuTBPopup"});
  tools.insertTool("mnuView", "mnuView_Toolbars");
  AddMenu(tools, "BuiltInMenu_Insert", "&Insert", "mnuInsert",
          {{"mnuInsert_FitTab", "&Fit Tab"},
           {"mnuInsert_IOTableWindow", "&Inputs and Outputs Table"},
           {"mnuInsert_CorrelationWindow", "&Correlation Window"}});
  AddMenu(tools, "BuiltInMenu_Model", "&Model", "mnuModel",
          {{"mnuModel_ListOutputsAndInputs", "&List Outputs and Inputs"},
           {"mnuModel_DefineDistribution", "&Define Distribution..."},
           {"mnuModel_FunctionProperties", "Function &Properties..."},
           {"mnuModel_RemoveFunctions", "&Remove Functions"},
           {"mnuModel_DefineCorrelation", "&Correlate Distributions"},
           {"mnuModel_DeleteCorrelation", "D&elete Correlation"},
           {"mnuModel_ShowExcelWindow", "Show &Excel Window"}});
  AddMenu(tools, "BuiltInMenu_Simulation", "&Simulation", "mnuSimulation",
          {{"mnuSimulation_StartSimulation", "&Start Simulation"},
           {"mnuSimulation_SimulationSettings", "Simulation S&ettings..."},
           {"mnuResults_ReportSettings", "&Report Settings..."},
           {"mnuResults_ShowResultsWindow", "Show &Results Window"}});
  AddMenu(tools, "BuiltInMenu_Correlation", "&Correlation", "mnuCorrelation",
          {{"mnuCorrelation_InsertRowColumn", "&Insert Row/Column"},
           {"mnuCorrelation_DeleteSelectedRowColumn", "&Delete Row/Column"},
           {"mnuCorrelation_DetachInputs", "De&tach Inputs"},
           {"mnuCorrelation_CreateNewInstance", "&New Instance..."},
           {"mnuCorrelation_DeleteCurrentInstance", "D&elete Instance"},
           {"mnuCorrelation_RenameCurrentInstance", "&Rename Instance..."},
           {"mnuCorrelation_CheckConsistency", "&Check Consistency"}});
  AddMenu(tools, "BuiltInMenu_Window", "&Window", "mnuWindow",
          {{"mnuWindow_Cascade", "&Cascade"}, {"mnuWindow_Tile", "&Tile"}});
  AddMenu(tools, "BuiltInMenu_Help", "&Help", "mnuHelp",
          {{"mnuHelp_HowDoI", "&How Do I?..."},
           {"mnuHelp_AtVexaHelp", "&VEXA Help"},
           {"mnuHelp_PDFHelp", "&Distribution Help"},
           {"mnuHelp_OnlineManual", "&Online Manual"},
           {"mnuHelp_About", "&About VEXA..."}});
  // Comes before the data grid's pop-up, which lists mnuFitting_ tools that no AddMenu call here
  // creates.
  FittingCommands::BuildMenus(tools);
  // The button bands; the artist and correlation bands show while a window of their kind is in front.
  AddToolbar(tools, "TBStandard", "Standard",
             {{"mnuFile_New", "file_new"},
              {"mnuFile_Open", "file_open"},
              {"mnuFile_Save", "file_save"},
              {"mnuFile_Print", "file_print"},
              {"mnuSimulation_StartSimulation", "simulation_start"},
              {"mnuSimulation_SimulationSettings", "simulation_settings"},
              {"mnuModel_ShowExcelWindow", "excel_window"}});
  // Stays ahead of the Artist toolbar, whose mnuArtist_ tools are likewise not created by the
  // AddMenu calls above.
  GraphTools::BuildMenus(tools);
  AddToolbar(tools, "TBArtist", "Artist",
             {{"mnuArtist_ClearCurve", "artist_clear"},
              {"mnuArtist_SmoothCurve", "artist_smooth"},
              {"mnuArtist_CreateDistribution", "artist_create"},
              {"mnuArtist_FitCurve", "artist_fit"}});
  AddToolbar(tools, "TBCorrelation", "Correlation",
             {{"mnuCorrelation_InsertRowColumn", "correlation_insert"},
              {"mnuCorrelation_DeleteSelectedRowColumn", "correlation_delete"},
              {"mnuCorrelation_CheckConsistency", "correlation_check"}});
  // Both start hidden, since no window is in front yet; ShowContextBands decides later from the
  // kind of the front window.
  tools.setBandVisible("TBArtist", false);
  tools.setBandVisible("TBCorrelation", false);
  ActiveBarUtil::BuildToolbarsMenu(tools, "mnuTBPopup");
  // The pop-ups of a grid: its edit commands, and for the whole data grid of a fit tab the fit commands too.
  const std::initializer_list<const char*> editTools = {"mnuEdit_Cut", "mnuEdit_Copy", "mnuEdit_Paste",
                                                        "mnuEdit_Clear"};
  // The pop-ups list the same tools as the main menus, so enabling or disabling a tool once holds
  // for both places.
  tools.addBand(Band{"mnuTabPopup", BandKind::Popup, "Tab"});
  for (const char* tool : {"mnuInsert_FitTab", "mnuEdit_RenameTab", "mnuEdit_DeleteTab"})
    tools.insertTool("mnuTabPopup", tool);
  tools.addBand(Band{"mnuEditPopup", BandKind::Popup, "Edit"});
  tools.addBand(Band{"mnuDataGridPopup", BandKind::Popup, "Input Data"});
  // Both pop-ups begin with the same four commands in the same order; the fit commands are
  // appended to the data grid's one afterwards.
  for (const char* tool : editTools) {
    tools.insertTool("mnuEditPopup", tool);
    tools.insertTool("mnuDataGridPopup", tool);
  }
  for (const char* tool : {"mnuFitting_RunFitNow", "mnuFitting_InputDataOptions", "mnuFitting_Generate",
                           "mnuFitting_Transform", "mnuFile_ImportTextFile", "mnuFitting_Sort",
                           "mnuFitting_ChiSqBinning", "mnuFitting_DistributionsToFit"})
    tools.insertTool("mnuDataGridPopup", tool);
  // Run Fit Now is the first tool after the edit commands, so the dividing line falls between the
  // two sets.
  tools.setBeginGroup("mnuFitting_RunFitNow", true);
  // Keys the toolbar control takes for its tools when the window passes them on. A control that edits text
  // itself keeps its own Ctrl+X, Ctrl+C and Ctrl+V.
  for (const auto& [tool, key] : {std::pair{"mnuFile_New", "Ctrl+N"}, {"mnuFile_Open", "Ctrl+O"},
                                  {"mnuFile_Save", "Ctrl+S"}, {"mnuFile_Print", "Ctrl+P"},
                                  {"mnuEdit_Cut", "Ctrl+X"}, {"mnuEdit_Copy", "Ctrl+C"}, {"mnuEdit_Paste", "Ctrl+V"}})
    tools.setShortcut(tool, key);
}

// Works out everything from the current state and remembers nothing, so it can be called after any
// change and as often as needed. With `skipWhenChildActive` it does nothing while the active tab
// has a window in front.
void ConfigureAllInterfaceElements(Application& application, bool skipWhenChildActive) {
  const int32_t mode = application.ExecutionMode();
  // The tools keep their earlier state while a project is being loaded or closed; they catch up at
  // the first call after that mode has ended.
  if (mode == kProjectLoading || mode == kProjectClosing) return;
  Project* project = application.project();
  // Without a project the tab is null and its type kNoTab, so the tests for a fit tab and a model
  // tab below both fail and nothing reads through the null pointers.
  PTab* tab = project ? project->ActiveTab() : nullptr;
  const int32_t tabType = tab ? tab->tabType() : kNoTab;
  if (skipWhenChildActive && tab && tab->ActiveWindow()) return;
  vexa::ui::ToolbarModel& tools = application.frame().toolbar().model();
  // Either flag being true means that `tab` and `project` are not null; the uses of *tab and
  // project->model() below rest on that.
  const bool fitTab = tabType == kFitTab, modelTab = tabType == kModelTab;
  tools.setEnabled("mnuEdit_DeleteTab", fitTab);
  tools.setEnabled("mnuEdit_RenameTab", fitTab);
  tools.setChecked("mnuView_StatusBar", application.DisplayStatusBar());
  tools.setVisible("mnuView_LeftPanel", tab != nullptr);
  tools.setChecked("mnuView_LeftPanel", tab && tab->DisplayLeftPanel());
  // One tool shows or hides the left panel of either kind of tab; only its caption tells which
  // panel that is.
  tools.setCaption("mnuView_LeftPanel", fitTab ? "&Input Data Grid" : "&Explorer");
  tools.setEnabled("mnuInsert_FitTab", true);
  // Offered only while the model tab has no such table yet. The test of modelTab must come first,
  // because it protects *tab.
  tools.setEnabled("mnuInsert_IOTableWindow", modelTab && !WinIOTable::Of(*tab));
  // These need an open project but no particular tab.
  for (const char* tool : {"mnuFile_Close", "mnuFile_Save", "mnuFile_SaveAs", "mnuSimulation_SimulationSettings",
                           "mnuResults_ReportSettings"})
    tools.setEnabled(tool, project != nullptr);
  tools.setVisible("BuiltInMenu_Model", modelTab);
  // On another tab the map stays empty, which disables all the model tools in the loop below
  // without asking the model for its facts.
  const ToolStates states = modelTab ? ModelToolStates(ModelCommands::Facts(project->model())) : ToolStates();
  for (const char* tool : kModelTools) {
    const auto state = states.find(tool);
    // A tool missing from the map is disabled. An empty caption means no change, so the tool keeps
    // the text it last had.
    tools.setEnabled(tool, state != states.end() && state->second.enabled);
    if (state != states.end() && !state->second.caption.empty()) tools.setCaption(tool, state->second.caption);
  }
  const WindowKind front = tab ? tab->activeWindowType() : WindowKind::None;
  // A pop-up frame shows no bands at all.
  if (!application.frame().popupMode()) Toolbars::ShowContextBands(tools, front);
  // These run after the general settings, so what they set for a tool named above as well is what
  // stands.
  FittingCommands::ConfigureInterfaceElements(application);
  CorrelationCommands::Configure(application, tools);
  GraphTools::ConfigureInterfaceElements(application);
  // Last, because changed captions and visibility alter the room the bands need.
  application.frame().toolbar().recalcLayout();
}

// Runs the tool of the given name. A name that no branch accepts, or whose condition such as an
// open project or a fit tab is not met, does nothing beyond the refresh at the end.
void ExecuteCommand(Application& application, const std::string& tool) {
  std::string command = tool;
  int number = 0;
  // Tools from a list carry their number after "_#": "WindowList_#2" becomes the command
  // "WindowList" with number 2. The search starts at position 1, so the command part is never
  // empty. Text that is not a number gives 0.
  if (const auto mark = tool.find("_#", 1); mark != std::string::npos) {
    command = tool.substr(0, mark);
    number = std::atoi(tool.c_str() + mark + 2);
  }
  // Read once for the whole chain. A branch that closes or replaces the project leaves both
  // pointers stale, so the code after the chain must not use them.
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  const bool fitTab = tab && tab->tabType() == kFitTab;
  ModelProgram& program = application.program();
  // A click among the events that work on the project lets run (a rebuild of the model, say) that would close the
  // project under that work runs once the work is over.
  const bool closesProject =
      command == "mnuFile_New" || command == "mnuFile_Open" || command == "mnuFile_Close" || command == "mnuFile_Exit";
  // The name is copied into the lambda, since the caller's string may be gone when it runs. The
  // later call goes through ExecuteCommand from the start, so it finds the project of that moment
  // and can be put off again.
  if (closesProject && application.PutOffWhileProjectInUse([tool](Application& later) { ExecuteCommand(later, tool); }))
    return;

  // The fitting and graph commands get the first chance; a true result means the command is done,
  // hence the empty body. The second is not asked when the first has taken it.
  if (FittingCommands::Execute(application, command) || GraphTools::Execute(application, command)) {
  } else if (command == "mnuFile_New") {
    (void)application.NewProject();
  } else if (command == "mnuFile_Open") {
    (void)application.LoadProject({}, std::nullopt, true, true);
  } else if ((command == "mnuFile_Save" || command == "mnuFile_SaveAs") && project) {
    (void)project->Save(command == "mnuFile_Save" ? std::nullopt : std::optional<std::string>(""), true);
  } else if ((command == "mnuSimulation_SimulationSettings" || command == "mnuResults_ReportSettings") && project) {
    (void)project->Settings().ShowDialog(command == "mnuResults_ReportSettings" ? 1 : 0, false);
  } else if (command == "mnuFile_Close" && project) {
    // With nothing unsaved there is nothing to discard, and nothing to ask.
    (void)project->CloseProject(project->FileIsDirty());
  } else if (command == "mnuFile_PageSetup") {
    ShowMessage("Command Not Yet Implemented");
  } else if (command == "mnuFile_Exit") {
    // Both conditions are needed: only a program started by the client and holding the spreadsheet
    // can leave its ending to the add-in. Otherwise it shuts down directly.
    if (program.startedByClient && program.excel) {
      // The add-in ends the program from the spreadsheet, which the user then sees.
      program.excel->BringToForeground(true);
      (void)program.excel->RunMacro("VexaCommand_Exit", true);
    } else {
      ShutDown(program, false);
      return;  // with the Application gone
    }
  } else if (command == "mnuEdit_Cut" || command == "mnuEdit_Copy" || command == "mnuEdit_Paste" ||
             command == "mnuEdit_Clear") {
    // The numbers are those of DoEditOperation: Paste gives 2, and Clear is what remains, 3. No
    // control is passed, so the edit goes to the one with the focus.
    const int op = command == "mnuEdit_Cut" ? 0 : command == "mnuEdit_Copy" ? 1 : command == "mnuEdit_Paste" ? 2 : 3;
    (void)application.DoEditOperation(op, true);
  } else if (command == "mnuFile_ImportTextFile" && fitTab) {
    // Reached only with a fit tab active, so tab->fit() can be used here.
    ReportCode(ImportDataFromTextFile(*tab->fit()));
  } else if (command == "mnuEdit_DeleteTab" && fitTab) {
    (void)tab->Delete(true);
  } else if (command == "mnuEdit_RenameTab" && fitTab) {
    (void)tab->Rename();
  } else if (command == "mnuView_LeftPanel" && tab) {
    // Only the setting is flipped; the check mark in the menu follows from the refresh at the end.
    tab->SetDisplayLeftPanel(!tab->DisplayLeftPanel());
  } else if (command == "mnuView_Toolbars_Reset") {
    // The layout is replaced only after a Yes, as the user's own arrangement is lost by it.
    if (AskQuestion("This action will reset the " + std::string(AppTitle(false)) +
                        " toolbars to their default configuration.  Proceed?",
                    true))
      (void)Toolbars::LoadLayout(application.frame().toolbar(), false);
  } else if (command == "mnuView_Toolbars_List") {
    (void)ActiveBarUtil::ToggleBandVisible(application.frame().toolbar(), number);
  } else if (command == "mnuWindow_Cascade") {
    application.frame().clientArea().cascadeSubWindows();
  } else if (command == "mnuWindow_Tile") {
    application.frame().TileChildWindows();
  } else if (command == "mnuView_Toolbars_Customize") {
    application.frame().toolbar().showCustomizeDialog();
  } else if (command == "mnuView_StatusBar") {
    application.SetDisplayStatusBar(!application.DisplayStatusBar());
  } else if (command == "mnuInsert_FitTab" && project) {
    // With a fit tab of index 3 active, 3 is passed as the place for the new tab; with the model
    // tab or no tab active, 0.
    const int before = tab && tab->tabType() != kModelTab ? tab->index() : 0;
    (void)project->Tabs().AddTab(kFitTab, nullptr, true, before, true);
  } else if (command == "mnuInsert_IOTableWindow" && tab) {
    (void)WinIOTable::NewIOTableWindow(*tab);
  } else if (command == "mnuSimulation_StartSimulation" || command == "mnuModel_ShowExcelWindow" ||
             command == "mnuResults_ShowResultsWindow") {
    // Simulation and results belong to the spreadsheet's side, reached through its macros; without
    // a spreadsheet these commands do nothing.
    if (program.excel) {
      const char* macro = command == "mnuSimulation_StartSimulation" ? "VexaCommand_StartSimulation"
                          : command == "mnuModel_ShowExcelWindow"    ? "VexaCommand_ShowExcelWindow"
                                                                     : "VexaCommand_ShowResultsWindow";
      if (command == "mnuSimulation_StartSimulation") {
        // The run shows its progress in the spreadsheet: its window comes in front of this one, as Show Excel
        // Window brings it (the handle alone moves another program's window nowhere).
        program.excel->BringToForeground(true);
        (void)program.excel->RunMacro("VexaCommand_ShowExcelWindow", false);
      }
      (void)program.excel->RunMacro(macro, true);
    }
  } else if (CorrelationCommands::Execute(application, command)) {
  } else if (command == "mnuModel_ListOutputsAndInputs" && project) {
    (void)project->model().Rescan(true);
  } else if (command.starts_with("mnuModel_") && ModelTabActive(application)) {
    // List Outputs and Inputs is tested before this branch because it needs only a project, while
    // these need the model tab in front. At most one of the three names matches.
    Model& model = project->model();
    if (command == "mnuModel_DefineDistribution") (void)ModelCommands::DefineDistributionEvent(model);
    if (command == "mnuModel_FunctionProperties") (void)ModelCommands::PropertiesEvent(model);
    if (command == "mnuModel_RemoveFunctions") (void)ModelCommands::RemoveFunctionsEvent(model);
  } else if (command == "mnuHelp_OnlineManual") {
    (void)application.DisplayOnlineManual();
  } else if (command == "mnuHelp_HowDoI") {
    (void)application.DisplayHowDoIHelp();
  } else if (command == "mnuHelp_AtVexaHelp" || command == "mnuHelp_ProgramHelp") {
    (void)application.DisplayProgramHelp();
  } else if (command == "mnuHelp_PDFHelp") {
    (void)application.DisplayDistributionHelp();
  } else if (command == "mnuHelp_About" || command == "mnuHelp_AboutAtVexa") {
    (void)FormAbout::ShowDialog(application);
  } else if (command == "WindowList" && tab && number >= 1 && number <= tab->windows().Count()) {
    // The list is numbered from 1, and the condition above has already refused 0 and numbers past
    // the count, which a stale menu entry could carry.
    if (ModelWindow* window = tab->windows().Item(number)) {
      tab->windows().setTopWindow(*window);
      // In front on the screen too, with the focus: the list's order alone moves no window.
      if (auto* form = qobject_cast<QMdiSubWindow*>(window->Form()); form && form->mdiArea())
        form->mdiArea()->setActiveSubWindow(form);
      else if (QWidget* free = window->Form())
        vexa::ui::setForegroundWindow(*free);
    }
  }
  // Brings the tools into line with whatever the command changed, so the branches need not do it
  // themselves.
  ConfigureAllInterfaceElements(application, false);
}

// Called for both halves of a key press, with `isKeyUp` 1 for the release. Page keys and Delete
// act on the release, shortcuts on the press, so one stroke does not act twice. A key that was
// used is reported by true and by setting both `keyCode` and `shift` to 0 for the caller.
bool HandleKey(Application& application, int isKeyUp, int& keyCode, int& shift) {
  bool handled = false;
  // Ctrl has to be the only modifier; Ctrl+Shift+Page Up is passed on to the toolbar.
  if (isKeyUp == 1 && shift == kShiftCtrl && (keyCode == kKeyPageUp || keyCode == kKeyPageDown)) {
    Project* project = application.project();
    if (PTab* tab = project ? project->ActiveTab() : nullptr) {
      // Page Up moves to the higher index: from tab 2 of 3 it goes to 3, Page Down to 1. There is
      // no wrapping, so Page Up on tab 3 gives 4, which the next test refuses.
      const int next = tab->index() + (keyCode == kKeyPageUp ? 1 : -1);
      if (next >= 1 && next <= project->Tabs().Count())
        if (PTab* other = project->Tabs().Item(next)) other->Activate();
    }
    // Used up even at the first or last tab or without a project, so the toolbar does not see it.
    handled = true;
  }
  // Can overwrite `handled` without harm, since a page key and Delete are never the same key code.
  if (isKeyUp == 1 && keyCode == kKeyDelete) handled = DeleteKey(application);
  if (!handled) {
    // The rest goes to the toolbar control, whose shortcut keys act as the key goes down.
    const Qt::KeyboardModifiers modifiers = (shift & kShiftShift ? Qt::ShiftModifier : Qt::NoModifier) |
                                            (shift & kShiftCtrl ? Qt::ControlModifier : Qt::NoModifier) |
                                            (shift & kShiftAlt ? Qt::AltModifier : Qt::NoModifier);
    vexa::ui::Toolbar& toolbar = application.frame().toolbar();
    // The release is only checked against the shortcuts, so that it is swallowed along with its
    // press; forwarding it too would risk running the command again.
    handled = isKeyUp == 1 ? toolbar.usesKey(keyCode, modifiers) : toolbar.forwardKey(keyCode, modifiers);
  }
  if (handled) keyCode = shift = 0;
  return handled;
}

// Opens the Model menu's own band as a pop-up beside a node of the explorer tree. Nothing happens
// without a project.
void ShowModelPopupMenu(Application& application, const std::string& anchorNode) {
  Model* model = OpenModel(application);
  if (!model) return;
  vexa::ui::TreeView& tree = application.frame().explorer();
  const QRect node = tree.nodeRect(anchorNode);
  // A node that does not exist or is scrolled out of view gives no place to put the menu.
  if (node.isNull() || !tree.rect().intersects(node)) return;
  // Reset before the refresh, which reads the model's facts, so that the menu opens with states
  // that match the new mode.
  model->SelectionMode = 0;
  ConfigureAllInterfaceElements(application, false);
  // Six pixels right of the node's text, but at most two beyond the tree's edge. A node at 40 with
  // text 100 wide gives 146; in a tree 120 wide that becomes 122, so a long name does not push the
  // menu far away.
  const QPoint beside(std::min(node.left() + tree.textWidth(tree.text(anchorNode)) + 6, tree.width() + 2), node.top());
  application.frame().toolbar().popUp("mnuModel", tree.mapToGlobal(beside));
}

// Puts the selection mode back once the pop-up has gone, then refreshes the tools in the same
// order as on opening.
void ModelPopupMenuClosed(Application& application) {
  Model* model = OpenModel(application);
  // With the mode at 0 already there is nothing to undo, and the full refresh is spared.
  if (!model || model->SelectionMode == 0) return;
  model->SelectionMode = 0;
  ConfigureAllInterfaceElements(application, false);
}

}  // namespace Commands
}  // namespace vxkmodel
