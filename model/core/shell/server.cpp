/*
 * Answers the automation calls that clients such as the spreadsheet's add-in make on this program.
 * Server::invoke finds the member in a static table, whose entries unpack the arguments and pass
 * the work to the helpers above it or to the Application and its Project. Entries that need the
 * Application go through App, which raises an error while there is none, and those that need a
 * project through OpenProject, which makes one when none is open. Several entries first ask
 * whether the program is busy and then answer with a code instead of acting. The state lives in
 * the ModelProgram, not in the Server.
 */
#include "server.h"

#include <QCoreApplication>

#include <vexa/automation/member_table.h>
#include <vexa/automation/server.h>
#include <vexa/win/process.h>

#include "application.h"
#include "commands.h"
#include "define_distribution.h"
#include "fit_server.h"
#include "frame_window.h"
#include "input_definition.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "new_windows.h"
#include "output_definition.h"
#include "project.h"
#include "properties_dialogs.h"
#include "results_link.h"
#include "vexa_settings.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

using vexa::automation::Arguments;
using vexa::automation::Variant;

// Window states as the client passes them.
enum WindowState : int16_t { kNormal = 0, kMinimized = 1, kMaximized = 2 };

// The Application; members other than the few that work before Init raise "Object reference is nothing".
Application& App(ModelProgram& program) {
  // RaiseCode leaves by an exception, which is what makes the dereference below valid.
  if (!program.application) RaiseCode(-4005);
  return *program.application;
}

// The open project, made first (without a question) when none is open.
Project& OpenProject(ModelProgram& program) {
  // Settings and workbook name are taken over only for a project made here; one that was already
  // open is returned untouched.
  Application& application = App(program);
  if (!application.project() && application.NewProject(false) == 0) {
    TakeActiveWorkbookSettings(application.project()->Settings(), program.excel.get());
    if (program.excel) application.NoteProjectMadeFromWorkbook(program.excel->ActiveWorkbookName());
  }
  return *application.project();
}

// Before a run: a project whose results are not saved may be saved first. A cancelled Save dialog asks again;
// a failed save is shown and stops the run.
ErrorCode SaveBeforeSimulating(Application& application, Project& project) {
  // With alerts switched off nothing is asked and the run goes ahead with the results unsaved. A
  // return of 0 lets the run start; any other code stops it.
  if (!application.DisplayAlerts()) return 0;
  while (project.ResultsAreDirty()) {
    // No by default: a program that nobody watches runs on rather than asking for a file name again and again.
    const int answer = AskYesNoCancel("Save current VEXA model and results before simulating?", 1);
    // Answers count from 0: 0 is Yes and falls through to the save, 1 is No, 2 is Cancel. The 1
    // passed with the question makes No the default.
    if (answer == 1) return 0;
    if (answer == 2) return errors::Cancelled;
    const ErrorCode code = project.Save(std::nullopt, true);
    if (code == errors::Cancelled) continue;
    ReportCode(code);
    return code;
  }
  return 0;
}

// Minimized is tested first, so a frame that reports both states counts as minimized.
int16_t WindowStateOf(const FrameWindow& frame) {
  if (frame.isMinimized()) return kMinimized;
  if (frame.isMaximized()) return kMaximized;
  return kNormal;
}

// A value outside the three states, such as 7, restores the frame to normal rather than raising an
// error.
void SetWindowState(FrameWindow& frame, int16_t state) {
  switch (state) {
    case kMinimized: frame.showMinimized(); break;
    case kMaximized: frame.showMaximized(); break;
    default: frame.showNormal(); break;
  }
}

// A correlation window, or a distribution window editing a model cell, of the model tab.
bool EditsTheModel(const ModelWindow& window) {
  return window.Kind() == WindowKind::Correlation ||
         (window.Kind() == WindowKind::Distribution && window.WindowMode() == 1);
}

// Answers true when the lists may be rebuilt. Without a project or a model tab there is nothing to
// lose, so no question is asked.
bool CheckIfOKToRescanModel(ModelProgram& program) {
  Application& application = App(program);
  if (application.BusyDoingSomething(true)) return false;
  Project* project = application.project();
  if (!project || !project->IOTab()) return true;
  Windows& windows = project->IOTab()->windows();
  // The windows are gathered before any is closed, so that closing them cannot upset the walk by
  // index. They are closed only after the user has agreed, so a No leaves them all open.
  std::vector<ModelWindow*> editing;
  for (int i = 1; i <= windows.Count(); ++i)
    if (EditsTheModel(*windows.Item(i))) editing.push_back(windows.Item(i));
  if (editing.empty()) return true;
  if (!AskQuestion("You are editing in the model window.  Recreating the outputs and inputs list will cause you to "
                   "lose unapplied changes.  Proceed?",
                   true))
    return false;
  for (ModelWindow* window : editing) window->CloseWindow();
  return true;
}

// False means that the program was busy and nothing was done. True does not speak for the rebuild,
// whose own result is dropped.
bool ShowIOList(ModelProgram& program) {
  Application& application = App(program);
  if (application.BusyDoingSomething(true)) return false;
  if (PTab* tab = OpenProject(program).IOTab()) tab->Activate();
  (void)application.ShowWindow();
  // Lets the window just shown be drawn before the rebuild takes over the thread. Other commands
  // can run inside this call, so no reference to the project is held across it.
  QCoreApplication::processEvents();
  // The user's command among those events may have replaced the project (File > Open): the open one is rebuilt.
  Project& project = OpenProject(program);
  (void)project.model().ConstructModelFromVxkLibScan();
  if (PTab* kept = project.TakeTabToKeepInFront()) kept->Activate();
  Commands::ConfigureAllInterfaceElements(application, false);
  // A cell's pop-up window may have opened while the events ran: the windows the listing showed stay behind it.
  if (WinDistribution* popup = PopupDistWindow()) popup->BringForward();
  return true;
}

// The project is saved first when the caller asks for it (and it has changes), without a question; the program
// ends once the call has been answered. While the project is in use (a rebuild of the model, say), which the call
// may have come in through, all of it waits until that work is over: it works through the spreadsheet this
// detaches and the Application the program's end destroys.
void ShutDownServer(ModelProgram& program, bool saveCurrentProject, bool shutDownResultsApp) {
  // Taken directly rather than through App, so that shutting down also works when there is no
  // Application.
  Application* application = program.application.get();
  // True means the work was put off. The stored function copies the two flags, since this call's
  // arguments are gone by then, refers to the long-lived program, and runs the whole of this
  // function anew.
  if (application && application->PutOffWhileProjectInUse([=, &program](Application&) {
        ShutDownServer(program, saveCurrentProject, shutDownResultsApp);
      }))
    return;
  Project* project = application ? application->project() : nullptr;
  // The save's outcome is dropped: the shutdown goes on even if it fails, and no message is shown
  // for it.
  if (saveCurrentProject && project && project->FileIsDirty()) (void)project->Save(std::nullopt, false);
  (void)TheResultsApp().Detach(shutDownResultsApp);
  ShutDown(program, true);
}

// Arguments: the formula, then by reference the converted formula, whether it is an output cell, the output's
// name, start and function text, the number of inputs, their names, starts and function texts.
ErrorCode IdentifyVexaFunctionsInFormula(ModelProgram& program, Arguments& a) {
  // Fills its by-reference arguments step by step, so after an error they hold what was found up
  // to then. The formula is converted first, and all positions and texts refer to the converted
  // form in argument 1, not to the text that was passed in.
  a.expectCount(10);
  // All results get an empty value of their type first, so that an early return leaves none of the
  // caller's old content behind.
  for (std::size_t i : {1u, 3u, 5u, 7u, 9u}) a.out(i) = Variant(std::string());
  a.out(2) = Variant(false);
  a.out(4) = Variant(int16_t(0));
  a.out(6) = Variant(int16_t(0));
  a.out(8) = Variant();
  std::string converted;
  (void)VxkLib::ReformatSpecialFunctionFormula(a.text(0), converted, true);
  a.out(1) = Variant(converted);
  // One parse of the converted formula is shared by the search for functions and by the output and
  // input definitions below, so converted must not change after this line.
  FormulaParse parse;
  if (parse.Parse(converted, false) != 0) return errors::FormulaNotParsed;
  FormulaFunctionPositions positions;
  if (const ErrorCode code = VxkLib::LocateFunctionsInFormula(converted, positions, true, &parse)) return code;
  a.out(2) = Variant(positions.HasOutput);
  // The definitions get the spreadsheet to evaluate against.
  const SheetContext context{program.excel.get(), {}, {}};
  if (positions.HasOutput) {
    // The client gets the start as it was found; TokenText is given one less. Both values are set
    // before the output is parsed, so they survive a failure to read its name.
    a.out(4) = Variant(static_cast<int16_t>(positions.OutputStart));
    a.out(5) = Variant(VxkLib::TokenText(converted, positions.OutputStart - 1, positions.OutputEnd));
    OutputDefinition output;
    output.SetExcelEvaluationContext(context);
    if (const ErrorCode code = output.ParseVexaFormula(converted, positions.OutputStart, &parse)) return code;
    a.out(3) = Variant(output.Name);
  }
  const int count = positions.DistributionCount();
  a.out(6) = Variant(static_cast<int16_t>(count));
  // Without inputs, the names and function texts stay empty strings and the starts an empty
  // Variant.
  if (count == 0) return 0;
  std::vector<Variant> starts;
  std::string names, functions;
  ErrorCode result = 0;
  for (int i = 0; i < count; ++i) {
    const int start = positions.DistributionStart[static_cast<std::size_t>(i)];
    starts.emplace_back(static_cast<int16_t>(start));
    // Names and function texts are lists in one string, each entry closed by a null character:
    // inputs A and B give "A", null, "B", null. The last entry has its terminator too.
    functions += VxkLib::TokenText(converted, start - 1, positions.DistributionEnd[static_cast<std::size_t>(i)]);
    functions += '\0';
    InputDefinition input;
    input.SetExcelEvaluationContext(context);
    // This call does not require an Application or a project; an input is tied to the project only
    // when one is open.
    if (program.application && program.application->project()) input.SetProject(program.application->project());
    // A failure ends the loop but not the function: the lists gathered so far are still handed
    // back, together with the error code.
    if ((result = input.ParseVexaFormula(converted, start, true, &parse)) != 0) break;
    names += input.Name;
    names += '\0';
  }
  a.out(7) = Variant(names);
  a.out(8) = Variant(vexa::automation::VariantArray::vector(std::move(starts), 1));
  a.out(9) = Variant(functions);
  return result;
}

// Every cell of the range, in the range's order, brought up to date in the model.
ErrorCode UpdateModel(ModelProgram& program, vexa::automation::Dispatch& range) {
  // Stops at the first cell that the model refuses. Cells before it stay updated, but the windows
  // are then not told by this call.
  Project& project = OpenProject(program);
  const auto cells = vexa::automation::get(range, "Cells").toObject();
  // A range that yields no Cells object counts as zero cells; the loop is skipped and 0 returned.
  const int32_t count = cells ? vexa::automation::get(*cells, "Count").toInt32() : 0;
  for (int32_t i = 1; i <= count; ++i) {
    const auto cell = vexa::automation::get(*cells, "Item", {i}).toObject();
    // The arguments ask for a relative A1 address that includes workbook and sheet, such as
    // [Book1.xlsx]Sheet1!B3, so that cells of different sheets cannot be confused.
    const std::string address =
        vexa::automation::call(*cell, "Address", {false, false, int32_t(1), true}).toString();
    // FormulaLocal gives the formula in the user's language and with the user's list separator,
    // not in the spreadsheet's English form.
    const std::string formula = vexa::automation::get(*cell, "FormulaLocal").toString();
    if (const ErrorCode code = project.model().NewCellFormula(address, formula)) return code;
  }
  // Sent once after the last cell, so that the windows refresh once and not for each cell.
  project.BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  return 0;
}

}  // namespace

bool ServeModelClasses(ModelProgram& program) {
  // Each object a client creates gets its own Server on the same program. The factory holds a
  // reference, so the program must outlive the serving; StopServingModelClasses ends it.
  return vexa::automation::serveClass(kServerProgId, [&program] { return std::make_shared<Server>(program); });
}

void StopServingModelClasses() { vexa::automation::stopServingClass(kServerProgId); }

Variant Server::invoke(std::string_view member, vexa::automation::CallKind kind,
                       std::span<vexa::automation::Argument> args) {
  using S = Server;
  // Built at the first call and then shared by all Server objects. That is why the entries capture
  // nothing of one call and receive the object as s.
  static const auto table =
      vexa::automation::MemberTable<S>()
          .property(
              "DisplayAlerts",
              [](S& s, Arguments&) {
                // Usable before Init: without an Application it reads as false, and setting it has
                // no effect.
                return Variant(s.program_.application ? s.program_.application->DisplayAlerts() : false);
              },
              [](S& s, Arguments&, const Variant& v) {
                if (s.program_.application) s.program_.application->SetDisplayAlerts(v.toBool());
              })
          .method("Init", [](S& s, Arguments&) { return Variant(Initialize(s.program_)); })
          .method("SetInstanceID",
                  [](S& s, Arguments& a) {
                    ModelProgram& p = s.program_;
                    // The old handle is freed before the new one is made with the caller's
                    // instance number, and the new one takes its place in the program for all
                    // later engine calls.
                    p.libraries.EngineFree(p.EngineHandle);
                    p.EngineHandle = p.libraries.EngineInit(a.int32(0));
                    return Variant(int16_t(0));
                  })
          .method("SetExcelInfo",
                  [](S& s, Arguments& a) {
                    a.expectCount(4);
                    if (s.program_.excel)
                      (void)s.program_.excel->Attach(a.object(2), a.int32(0), static_cast<uint32_t>(a.int32(1)),
                                                     a.text(3));
                    // The add-in tells the program of every workbook the spreadsheet opens.
                    if (s.program_.initialised) (void)s.program_.frame().AttachSubClassControl("VEXA communication");
                    // Attached now: the results program's fit requests can be served (a second call finds
                    // the class served already).
                    if (s.program_.initialised) (void)ServeResultsServer(s.program_);
                    return Variant(int16_t(0));
                  })
          .method("GetProcessID",
                  [](S&, Arguments&) { return Variant(static_cast<int32_t>(vexa::win::processId())); })
          .method("Ping",
                  [](S&, Arguments& a) {
                    // Answers with the number plus one, so a client can see that the call really
                    // went through: 41 gives 42. The largest 16-bit value, 32767, has no successor
                    // that fits and raises an overflow error instead.
                    const int16_t value = a.int16(0);
                    if (value == INT16_MAX) throw vexa::automation::AutomationError(vexa::automation::codes::Overflow);
                    return Variant(static_cast<int16_t>(value + 1));
                  })
          .method("ShutDown_AskToSave",
                  [](S& s, Arguments&) {
                    // No open project means nothing to save, but a missing Application raises an
                    // error here, unlike in QueryShutDown.
                    const Project* project = App(s.program_).project();
                    return Variant(project != nullptr && project->FileIsDirty());
                  })
          // The suite's Exit asks before it ends anything: true when the program may end (the changed project
          // saved, or its changes given up), false for Cancel.
          .method("QueryShutDown",
                  [](S& s, Arguments&) {
                    Application* application = s.program_.application.get();
                    Project* project = application ? application->project() : nullptr;
                    // The tests run from left to right, so the question appears only for an open
                    // project with changes. A result of 0 from OfferToSaveProject means the
                    // program may end.
                    return Variant(!project || !project->FileIsDirty() ||
                                   application->OfferToSaveProject(
                                       "Do you want to save the changes to the current simulation file?", true) == 0);
                  })
          .method("ShutDown",
                  [](S& s, Arguments& a) {
                    // Both arguments may be left out and then count as false: nothing is saved and
                    // the results program is not shut down. The short-circuit keeps a missing
                    // argument from being read.
                    ShutDownServer(s.program_, a.has(0) && a.boolean(0), a.has(1) && a.boolean(1));
                    return Variant(int16_t(0));
                  })
          .method("GetErrorString",
                  [](S&, Arguments& a) { return Variant(MessageForCode(a.int16(0))); })
          .method("ForceModelToBeDirty",
                  [](S& s, Arguments&) {
                    OpenProject(s.program_).SetDirt();
                    return Variant();
                  })
          .method("CheckIfOKToRescanModel", [](S& s, Arguments&) { return Variant(CheckIfOKToRescanModel(s.program_)); })
          .method("SetWindowState",
                  [](S& s, Arguments& a) {
                    FrameWindow& frame = App(s.program_).frame();
                    // Read before the change and returned, so the client can put it back later:
                    // sending 1 to a maximized frame returns 2.
                    const int16_t previous = WindowStateOf(frame);
                    SetWindowState(frame, a.int16(0));
                    return Variant(previous);
                  })
          .method("ShowWindow",
                  [](S& s, Arguments&) {
                    // Called for its effect: a project is made if none is open, so the window does
                    // not come up without one.
                    OpenProject(s.program_);
                    (void)s.program_.application->ShowWindow();
                    return Variant(true);
                  })
          .method("NewFile",
                  [](S& s, Arguments&) {
                    Application& application = App(s.program_);
                    if (application.ProjectInUse()) return Variant(errors::Busy);
                    return Variant(application.NewProject());
                  })
          .method("SimIsStarting",
                  [](S& s, Arguments&) {
                    Application& application = App(s.program_);
                    if (application.BusyDoingSomething(true)) return Variant(errors::Busy);
                    // The mode changes only after the question about saving has let the run pass.
                    // Any other code is returned with the program still in its former mode, and
                    // the client should not start the run.
                    if (const ErrorCode code = SaveBeforeSimulating(application, OpenProject(s.program_)))
                      return Variant(code);
                    application.SetExecutionMode(kSimulating);
                    return Variant(int16_t(0));
                  })
          .method("SimIsEnding",
                  [](S& s, Arguments& a) {
                    Application& application = App(s.program_);
                    // The counterpart of SimIsStarting. The argument says whether the run produced
                    // results to take over; the mode returns to idle either way.
                    if (a.boolean(0)) OpenProject(s.program_).NewSimulationResultsAvailable();
                    application.SetExecutionMode(kIdle);
                    return Variant(int16_t(0));
                  })
          .method("ShowIOList", [](S& s, Arguments&) { return Variant(ShowIOList(s.program_)); })
          .method("IdentifyVexaFunctionsInFormula",
                  [](S& s, Arguments& a) { return Variant(IdentifyVexaFunctionsInFormula(s.program_, a)); })
          .method("AddVexaOutputToFormula",
                  [](S&, Arguments& a) {
                    a.expectCount(4);
                    // The wrapping changes this copy in place. It is written back to the caller's
                    // argument whether or not it succeeded, so the returned code has to be
                    // checked.
                    std::string formula = a.text(0);
                    const ErrorCode code = AddOutput::WrapInOutputFunction(formula, a.text(1), a.text(2), a.int32(3), false);
                    a.out(0) = Variant(formula);
                    return Variant(code);
                  })
          .method("UpdateModel",
                  [](S& s, Arguments& a) {
                    const auto range = a.object(0);
                    // Tested here because UpdateModel takes a reference and needs a real object.
                    if (!range) return Variant(errors::InvalidSelection);
                    return Variant(UpdateModel(s.program_, *range));
                  })
          .method("PopupDistributionWindow",
                  [](S& s, Arguments& a) {
                    a.expectCount(2);
                    if (App(s.program_).BusyDoingSomething(true)) return Variant(errors::Busy);
                    return Variant(PopupDistributionWindow(OpenProject(s.program_), a.text(0), a.text(1)));
                  })
          .property("Fit",
                    [](S& s, Arguments&) {
                      // The fit server keeps nothing of its own: every object of it serves the one program.
                      std::shared_ptr<vexa::automation::Dispatch> fit = std::make_shared<FitServer>(s.program_);
                      return Variant(fit);
                    })
          .method("ResultsAppOpened",
                  [](S&, Arguments& a) { return Variant(TheResultsApp().Attach(a.object(0))); })
          .method("ReleaseResultsApp",
                  [](S&, Arguments& a) { return Variant(TheResultsApp().Detach(a.has(0) && a.boolean(0))); })
          .method("OpenFile",
                  [](S& s, Arguments& a) {
                    Application& application = App(s.program_);
                    // Both tests are needed: a project can be in use, during a rebuild for
                    // example, and replacing it then would pull it away from the work still
                    // running on it.
                    if (application.BusyDoingSomething(false) || application.ProjectInUse())
                      return Variant(errors::Busy);
                    return Variant(application.LoadProject(a.text(0), std::nullopt, false, true));
                  })
          .method("SaveFile",
                  [](S& s, Arguments& a) {
                    Application& application = App(s.program_);
                    if (application.BusyDoingSomething(true)) return Variant(errors::Busy);
                    std::optional<std::string> name;
                    // Without an argument the name stays unset and Save falls back on the
                    // project's own file. Errors reach the client through the code alone, since
                    // Save is told not to show them.
                    if (a.has(0)) name = a.text(0);
                    return Variant(OpenProject(s.program_).Save(name, false));
                  })
          .property("VexaSettings",
                    [](S& s, Arguments&) {
                      // Called for its effect, so that a project exists by the time the client
                      // holds the settings object.
                      OpenProject(s.program_);
                      // The settings object may outlive this Server, so it captures a pointer to
                      // the program and not s.
                      ModelProgram* program = &s.program_;
                      return Variant(std::static_pointer_cast<vexa::automation::Dispatch>(
                          std::make_shared<VexaSettingsObject>([program]() -> VexaSettings& {
                            return OpenProject(*program).Settings();
                          })));
                    })
          .method("ShowAboutDialog", [](S& s, Arguments&) {
            Application& application = App(s.program_);
            if (application.BusyDoingSomething(true)) return Variant(errors::Busy);
            OpenProject(s.program_);
            (void)application.ShowWindow();
            return Variant(FormAbout::ShowDialog(application));
          });
  // Counts nested calls: one that arrives while another is processing events raises it to 2, and
  // it is back at 0 only when the outermost has returned.
  ++program_.callsBeingServed;
  // The destructor lowers the count even when an entry leaves by an exception, as App does without
  // an Application. A plain decrement after the call would be skipped then, and the count would
  // never return to 0.
  const struct Served {
    int& depth;
    ~Served() { --depth; }
  } served{program_.callsBeingServed};
  return table.invoke(*this, member, kind, args);
}

}  // namespace vxkmodel
