#include "commands.h"

#include <QApplication>
#include <QWidget>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/ui/tree_view.h>

#include "application.h"
#include "correlation_commands.h"
#include "error_codes.h"
#include "explorer.h"
#include "fitting_commands.h"
#include "frame_window.h"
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

constexpr int kKeyPageUp = 33, kKeyPageDown = 34, kShiftCtrl = 2;

struct MenuEntry {
  const char* tool;
  const char* caption;
};

void AddMenu(vexa::ui::ToolbarModel& tools, const char* menuTool, const char* caption, const char* band,
             std::initializer_list<MenuEntry> entries) {
  Band menu{band, BandKind::Menu, caption};
  for (const MenuEntry& entry : entries) {
    if (!tools.tool(entry.tool)) tools.addTool(Tool{.name = entry.tool, .caption = entry.caption});
    menu.tools.push_back(entry.tool);
  }
  tools.addBand(std::move(menu));
  tools.addTool(Tool{.name = menuTool, .caption = caption, .subBand = band});
  tools.insertTool("mnuMain", menuTool);
}

const char* const kModelTools[] = {"mnuModel_ListOutputsAndInputs", "mnuModel_DefineDistribution",
                                   "mnuModel_FunctionProperties",   "mnuModel_RemoveFunctions",
                                   "mnuModel_DefineCorrelation",    "mnuModel_DeleteCorrelation"};

Model* OpenModel(Application& application) {
  Project* project = application.project();
  return project ? &project->model() : nullptr;
}

bool ModelTabActive(Application& application) {
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  return tab && tab->tabType() == kModelTab;
}

// The edit operation of an Edit tool: 0 cut, 1 copy, 2 paste, 3 clear; -1 for another tool.
int EditOperationOf(const std::string& tool) {
  const char* const tools[] = {"mnuEdit_Cut", "mnuEdit_Copy", "mnuEdit_Paste", "mnuEdit_Clear"};
  for (int op = 0; op < 4; ++op)
    if (tool == tools[op]) return op;
  return -1;
}

}  // namespace

void BuildMenus(vexa::ui::ToolbarModel& tools) {
  tools.addBand(Band{"mnuMain", BandKind::MenuBar, "Menu Bar"});
  AddMenu(tools, "BuiltInMenu_File", "&File", "mnuFile",
          {{"mnuFile_New", "&New"},
           {"mnuFile_Open", "&Open..."},
           {"mnuFile_Close", "&Close"},
           {"mnuFile_Save", "&Save"},
           {"mnuFile_SaveAs", "Save &As..."},
           {"mnuFile_Exit", "E&xit"}});
  AddMenu(tools, "BuiltInMenu_Edit", "&Edit", "mnuEdit",
          {{"mnuEdit_RenameTab", "&Rename Tab..."}, {"mnuEdit_DeleteTab", "&Delete Tab"},
           {"mnuEdit_Cut", "Cu&t"}, {"mnuEdit_Copy", "&Copy"}, {"mnuEdit_Paste", "&Paste"}, {"mnuEdit_Clear", "Cle&ar"}});
  AddMenu(tools, "BuiltInMenu_View", "&View", "mnuView",
          {{"mnuView_LeftPanel", "&Explorer"},
           {"mnuView_StatusBar", "&Status Bar"},
           {"mnuView_Toolbars_Reset", "&Reset Toolbars"}});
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
  AddMenu(tools, "BuiltInMenu_Help", "&Help", "mnuHelp", {{"mnuHelp_About", "&About VEXA..."}});
  FittingCommands::BuildMenus(tools);
}

void ConfigureAllInterfaceElements(Application& application, bool skipWhenChildActive) {
  const int32_t mode = application.ExecutionMode();
  if (mode == kProjectLoading || mode == kProjectClosing) return;
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  const int32_t tabType = tab ? tab->tabType() : kNoTab;
  if (skipWhenChildActive && tab && tab->ActiveWindow()) return;
  vexa::ui::ToolbarModel& tools = application.frame().toolbar().model();
  const bool fitTab = tabType == kFitTab, modelTab = tabType == kModelTab;
  tools.setEnabled("mnuEdit_DeleteTab", fitTab);
  tools.setEnabled("mnuEdit_RenameTab", fitTab);
  tools.setChecked("mnuView_StatusBar", application.DisplayStatusBar());
  tools.setVisible("mnuView_LeftPanel", tab != nullptr);
  tools.setChecked("mnuView_LeftPanel", tab && tab->DisplayLeftPanel());
  tools.setCaption("mnuView_LeftPanel", fitTab ? "&Input Data Grid" : "&Explorer");
  tools.setEnabled("mnuInsert_FitTab", true);
  tools.setEnabled("mnuInsert_IOTableWindow", modelTab && !WinIOTable::Of(*tab));
  for (const char* tool : {"mnuFile_Close", "mnuFile_Save", "mnuFile_SaveAs", "mnuSimulation_SimulationSettings",
                           "mnuResults_ReportSettings"})
    tools.setEnabled(tool, project != nullptr);
  tools.setVisible("BuiltInMenu_Model", modelTab);
  const ToolStates states = modelTab ? ModelToolStates(ModelCommands::Facts(project->model())) : ToolStates();
  for (const char* tool : kModelTools) {
    const auto state = states.find(tool);
    tools.setEnabled(tool, state != states.end() && state->second.enabled);
    if (state != states.end() && !state->second.caption.empty()) tools.setCaption(tool, state->second.caption);
  }
  FittingCommands::ConfigureInterfaceElements(application);
  CorrelationCommands::Configure(application, tools);
  application.frame().toolbar().recalcLayout();
}

void ExecuteCommand(Application& application, const std::string& tool) {
  std::string command = tool;
  int number = 0;
  if (const auto mark = tool.find("_#", 1); mark != std::string::npos) {
    command = tool.substr(0, mark);
    number = std::atoi(tool.c_str() + mark + 2);
  }
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  const bool fitTab = tab && tab->tabType() == kFitTab;
  ModelProgram& program = application.program();

  if (FittingCommands::Execute(application, command)) {
  } else if (command == "mnuFile_New") {
    (void)application.NewProject();
  } else if (command == "mnuFile_Open") {
    (void)application.LoadProject({}, std::nullopt, true, true);
  } else if ((command == "mnuFile_Save" || command == "mnuFile_SaveAs") && project) {
    (void)project->Save(command == "mnuFile_Save" ? std::nullopt : std::optional<std::string>(""), true);
  } else if ((command == "mnuSimulation_SimulationSettings" || command == "mnuResults_ReportSettings") && project) {
    (void)project->Settings().ShowDialog(command == "mnuResults_ReportSettings" ? 1 : 0, false);
  } else if (command == "mnuFile_Close" && project) {
    (void)project->CloseProject(true);
  } else if (command == "mnuFile_Exit") {
    if (program.startedByClient && program.excel)
      (void)program.excel->RunMacro("VexaCommand_Exit", true);
    else
      ShutDown(program, false);
  } else if (command == "mnuEdit_DeleteTab" && fitTab) {
    (void)tab->Delete(true);
  } else if (command == "mnuEdit_RenameTab" && fitTab) {
    (void)tab->Rename();
  } else if (command == "mnuView_LeftPanel" && tab) {
    tab->SetDisplayLeftPanel(!tab->DisplayLeftPanel());
  } else if (command == "mnuView_Toolbars_Reset") {
    if (AskQuestion("This action will reset the " + std::string(AppTitle(false)) +
                        " toolbars to their default configuration.  Proceed?",
                    true))
      (void)Toolbars::LoadLayout(application.frame().toolbar(), false);
  } else if (command == "mnuView_Toolbars_List") {
    vexa::ui::ToolbarModel& tools = application.frame().toolbar().model();
    if (number >= 0 && number < static_cast<int>(tools.bands().size())) {
      const vexa::ui::Band& band = tools.bands()[static_cast<std::size_t>(number)];
      tools.setBandVisible(band.name, !band.visible);
      application.frame().toolbar().recalcLayout();
    }
  } else if (command == "mnuView_Toolbars_Customize") {
    application.frame().toolbar().showCustomizeDialog();
  } else if (command == "mnuView_StatusBar") {
    application.SetDisplayStatusBar(!application.DisplayStatusBar());
  } else if (command == "mnuInsert_FitTab" && project) {
    const int before = tab && tab->tabType() != kModelTab ? tab->index() : 0;
    (void)project->Tabs().AddTab(kFitTab, nullptr, true, before, true);
  } else if (command == "mnuInsert_IOTableWindow" && tab) {
    (void)WinIOTable::NewIOTableWindow(*tab);
  } else if (command == "mnuSimulation_StartSimulation" || command == "mnuModel_ShowExcelWindow" ||
             command == "mnuResults_ShowResultsWindow") {
    if (program.excel) {
      const char* macro = command == "mnuSimulation_StartSimulation" ? "VexaCommand_StartSimulation"
                          : command == "mnuModel_ShowExcelWindow"    ? "VexaCommand_ShowExcelWindow"
                                                                     : "VexaCommand_ShowResultsWindow";
      (void)program.excel->RunMacro(macro, true);
    }
  } else if (const int op = EditOperationOf(command); op >= 0) {
    (void)DoEditOperation(application, op);
  } else if (CorrelationCommands::Execute(application, command)) {
  } else if (command == "mnuModel_ListOutputsAndInputs" && project) {
    (void)project->model().Rescan(true);
  } else if (command.starts_with("mnuModel_") && ModelTabActive(application)) {
    Model& model = project->model();
    if (command == "mnuModel_DefineDistribution") (void)ModelCommands::DefineDistributionEvent(model);
    if (command == "mnuModel_FunctionProperties") (void)ModelCommands::PropertiesEvent(model);
    if (command == "mnuModel_RemoveFunctions") (void)ModelCommands::RemoveFunctionsEvent(model);
  } else if (command == "mnuHelp_About" || command == "mnuHelp_AboutAtVexa") {
    (void)FormAbout::ShowDialog(application);
  } else if (command == "WindowList" && tab && number >= 1 && number <= tab->windows().Count()) {
    if (ModelWindow* window = tab->windows().Item(number)) tab->windows().setTopWindow(*window);
  }
  ConfigureAllInterfaceElements(application, false);
}

bool HandleKey(Application& application, int isKeyUp, int& keyCode, int& shift) {
  bool handled = false;
  if (isKeyUp == 1 && shift == kShiftCtrl && (keyCode == kKeyPageUp || keyCode == kKeyPageDown)) {
    Project* project = application.project();
    if (PTab* tab = project ? project->ActiveTab() : nullptr) {
      const int next = tab->index() + (keyCode == kKeyPageUp ? 1 : -1);
      if (next >= 1 && next <= project->Tabs().Count())
        if (PTab* other = project->Tabs().Item(next)) other->Activate();
    }
    handled = true;
  }
  if (handled) keyCode = shift = 0;
  return handled;
}

int16_t DoEditOperation(Application& application, int op) {
  QWidget* control = QApplication::focusWidget();
  Project* project = application.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  int16_t code = errors::InvalidSelection;
  // The window whose form holds the focused control handles it.
  for (int i = 1; control && tab && i <= tab->windows().Count(); ++i) {
    ModelWindow* window = tab->windows().Item(i);
    QWidget* form = window ? window->Form() : nullptr;
    if (!form || (form != control && !form->isAncestorOf(control))) continue;
    bool handled = false;
    const int16_t result = window->DoEditOperation(op, control, handled);
    if (handled || result != 0) code = result;
    break;
  }
  if (code != 0 && code != errors::Cancelled) QApplication::beep();
  return code;
}

void ShowModelPopupMenu(Application& application, const std::string& anchorNode) {
  Model* model = OpenModel(application);
  if (!model) return;
  vexa::ui::TreeView& tree = application.frame().explorer();
  const QRect node = tree.nodeRect(anchorNode);
  if (node.isNull() || !tree.rect().intersects(node)) return;
  model->SelectionMode = 0;
  ConfigureAllInterfaceElements(application, false);
  const QPoint beside(std::min(node.left() + tree.textWidth(tree.text(anchorNode)) + 6, tree.width() + 2), node.top());
  application.frame().toolbar().popUp("mnuModel", tree.mapToGlobal(beside));
}

}  // namespace Commands
}  // namespace vxkmodel
