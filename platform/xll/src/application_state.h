// What the Application keeps: add-ins, registrations, macros, windows and hooks, and the workspace state the
// macro functions read and change. One instance per process; everything runs on the host's thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "native_call.h"
#include "vexa/host/host.h"
#include "vexa/win/library.h"
#include "vexa/xll/application.h"
#include "vexa/xll/host_link.h"

namespace vexa::xll {

inline constexpr int kMaxRegisteredArguments = 30;

// How a registered procedure takes an argument or gives its result (the letters of the type text).
enum class ArgKind : char {
  Xloper = 'P',
  Reference = 'R',
  Double = 'B',
  Int16 = 'I',
  Int32 = 'J',
  UInt16 = 'H',
  Bool16 = 'A',
  Text = 'C',
  TextInPlace = 'F',
  None = '\0',  // an empty type text: nothing returned
};

struct LoadedAddin {
  std::filesystem::path path;
  win::Library library;
  int (*autoOpen)() = nullptr;
  int (*autoClose)() = nullptr;
  int (*autoAdd)() = nullptr;
  int (*autoRemove)() = nullptr;
  void (*autoFree)(LPXLOPER) = nullptr;
  VexaPrepareDirectCallProc prepareDirect = nullptr;  // for each of its registrations
  bool inList = false;
};

// The argument buffers of one call: filled anew on every call, allocated once.
struct CallFrame {
  NativeArguments native;  // kept with the frame so that a call does not clear all its slots
  std::array<XLOPER, kMaxRegisteredArguments> opers{};
  std::array<std::array<char, 257>, kMaxRegisteredArguments> texts{};
  std::array<std::vector<XLOPER>, kMaxRegisteredArguments> elements;
  std::array<std::vector<char>, kMaxRegisteredArguments> elementTexts;
  std::array<std::vector<uint16_t>, kMaxRegisteredArguments> areaLists;
};

struct Registration {
  RegistrationInfo info;
  void* entry = nullptr;
  LoadedAddin* addin = nullptr;  // the add-in that holds the procedure, if it is one
  std::shared_ptr<void> module;  // a dlopen handle kept for a procedure of another library
  // The library's VexaPrepareDirectCall, when it takes some calls itself.
  VexaPrepareDirectCallProc prepareDirect = nullptr;
  ArgKind result = ArgKind::None;
  std::vector<ArgKind> args;
  std::unique_ptr<CallFrame> frame;
  bool busy = false;  // the frame is in use (a call re-entered the procedure)
  // False once the registration is gone: the prepared call sites of formulas that outlive it share it, and
  // read a flag where an expired pointer would cost a count's load and test on every call.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  Registration() = default;
  ~Registration() { *alive = false; }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
};

struct MacroEntry {
  host::Workbook* workbook;
  std::string name;
  MacroFunction function;
};

// Where a call into the host comes from: the calling cell of a worksheet function (or of a macro-sheet
// macro), and the registration whose procedure runs.
struct CallerFrame {
  const host::CellAddress* cell = nullptr;
  Registration* registration = nullptr;
};

// Makes a call's frame the current one for as long as it runs; the frame of the call it is nested in comes
// back when it returns or throws.
class CallerScope {
 public:
  CallerScope(CallerFrame& current, CallerFrame frame) : current_(current), outer_(current) { current = frame; }
  ~CallerScope() { current_ = outer_; }
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  CallerFrame& current_;
  const CallerFrame outer_;
};

struct SheetView {
  host::CellAddress activeCell;
  std::vector<host::RangeRef> selection;  // empty: the active cell
};

struct WorkbookWindows {
  host::Workbook* workbook;
  std::vector<win::WindowHandle> windows;
};

struct HookEntry {
  uintptr_t id;
  int kind;
  HOOKPROC procedure;
};

class ApplicationState : public HostLink, public host::WorkbookObserver {
 public:
  ApplicationState(Application& application, host::Host& host);
  ~ApplicationState() override;

  Application& app;
  host::Host& host;
  std::thread::id thread = std::this_thread::get_id();
  HostLink* previousLink = nullptr;

  // --- HostLink
  int call(int function, LPXLOPER result, int count, LPXLOPER* args) override;
  uintptr_t setWindowsHook(int kind, HOOKPROC procedure) override;
  int unhookWindowsHook(uintptr_t hook) override;
  int postMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  // --- WorkbookObserver: windows follow the workbooks
  void workbookOpened(host::Workbook& workbook) override;
  void workbookRenamed(host::Workbook& workbook, const std::string& oldName) override;
  void workbookClosing(host::Workbook& workbook) override;

  // --- windows and hooks
  win::WindowHandle mainWindow = 0;
  win::WindowHandle commandBar = 0;
  win::WindowHandle focusWindow = 0;
  bool ownsWindow(win::WindowHandle window) const;
  std::vector<WorkbookWindows> windows;
  std::vector<HookEntry> hooks;
  uintptr_t nextHook = 1;
  bool addingAddinWorkbook = false;
  WorkbookWindows* windowsOf(const host::Workbook& workbook);
  void openWindow(host::Workbook& workbook);
  void closeWindow(WorkbookWindows& entry, size_t index);
  void retitleWindows(WorkbookWindows& entry);
  void sendToHooks(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // --- workspace
  uint32_t activeSheet = 0;                                             // sheet id, 0 = none
  std::unordered_map<const host::Workbook*, uint32_t> bookActiveSheet;  // the sheet each workbook shows
  std::unordered_map<uint32_t, SheetView> views;
  bool screenUpdating = true;
  bool r1c1 = false;
  int errorChecking = 1;
  // The mode CALCULATION set last, 1 automatic, 2 automatic except tables, 3 manual; the host's own mode (which
  // the object model sets too) decides between manual and automatic (calculationModeNow).
  int calculationMode = 1;
  int calculationModeNow() const {
    if (host.calculationMode() == host::CalculationMode::Manual) return 3;
    return calculationMode == 3 ? 1 : calculationMode;
  }
  int windowState = 3;  // 1 restored, 2 minimized, 3 maximized, 0 unknown
  // The last A1 formula FORMULA.CONVERT gave in R1C1 relative to a cell. R1C1 cannot hold the case of each column
  // letter, so FORMULA entering that R1C1 text into that cell enters the A1 text: the cell keeps what its author
  // wrote (the two texts mean the same formula there).
  struct Conversion {
    host::CellAddress cell;
    std::string r1c1;
    std::string a1;
    host::FormulaSyntax a1Syntax;
  };
  std::optional<Conversion> lastConversion;
  std::vector<int> commandsRun;
  bool busy = false;  // a cell edited or a dialog shown: commands cannot run
  bool breakPending = false;
  bool cancelKeyEnabled = true;
  // A running macro evaluates one of its macro sheet's cells now: a command in it runs (see registerProcedure).
  bool macroCellRunning = false;
  host::Sheet* sheet() const { return host.sheetById(activeSheet); }
  SheetView& view(uint32_t sheet);
  void activate(const host::Sheet& sheet);
  host::CellAddress activeCell();
  bool pollBreak();
  // The sheet that a single-sheet reference (xltypeSRef) means: the calling cell's, else the active one.
  uint32_t currentSheet() const;

  // --- add-ins
  std::vector<std::unique_ptr<LoadedAddin>> addins;
  LoadedAddin* openingAddin = nullptr;  // during xlAutoOpen, xlAutoClose ...
  LoadedAddin* findAddin(std::string_view fileName) const;
  void closeAddin(LoadedAddin& addin);

  // --- registrations (registration.cpp)
  std::vector<std::unique_ptr<Registration>> registrations;
  double nextRegisterId = 1;
  Registration* registrationByName(std::string_view functionText) const;
  Registration* registrationById(double id) const;
  int registerProcedure(std::span<LPXLOPER> args, XLOPER& result);
  void unregister(Registration& registration);
  // fromCell: called by a formula (xlfCaller answers its cell), else by RUN or xlUDF.
  host::Value invoke(Registration& registration, std::span<const host::Value> args, host::CallContext& context,
                     bool fromCell);
  // Calls the procedure with its arguments in place and gives its result as a cell value.
  host::Value callProcedure(Registration& registration, const NativeArguments& native, const host::CellAddress& cell,
                            bool fromCell);
  // The same, true with the result in `number` when it is a plain number (no value built), else false with
  // it in `out`.
  bool callProcedure(Registration& registration, const NativeArguments& native, const host::CellAddress& cell,
                     bool fromCell, double& number, host::Value& out);
  CallerFrame caller;     // of the call running now: no cell and no registration outside calls
  int functionDepth = 0;  // worksheet functions running
  int busySites = 0;      // prepared call sites whose procedure is running
  // Calls that add-ins made into the host (Excel4v), counted so that a prepared call knows whether its
  // procedure asked the host anything.
  uint64_t hostCalls = 0;
  bool directCalls = true;  // see Application::setDirectCalls

  // --- macros (macros.cpp)
  std::vector<MacroEntry> macros;
  int macroDepth = 0;
  // Counts the changes that can make a macro's text name another macro: macros defined or dropped,
  // workbooks opened, renamed or closed. The last resolution is reused while the count stands.
  uint64_t macroChanges = 0;
  struct ResolvedMacro {
    std::string text;
    uint64_t changes = ~uint64_t{0};
    size_t index = 0;
  } resolvedMacro;
  // The add-in workbook macro a text names ("[Book]Module!Name", "Book!Name", "Module!Name", "Name").
  const MacroEntry* findMacro(std::string_view text);
  host::Value runMacro(std::string_view name, std::span<host::Value> args);
  host::Value runMacroSheet(const host::RangeRef& start);
  // RUN and xlUDF: the macro named or referred to by the first argument, with the rest as its arguments.
  int runMacroCall(XLOPER& out, std::span<LPXLOPER> list);
  // A reference written as text (A1, else R1C1 when allowed), or a defined name that names cells.
  std::optional<host::RangeRef> referenceFromText(std::string_view text, bool a1, bool r1c1Too);
  // The cell that text is read relative to: the calling cell, else the active cell.
  host::CellAddress contextCell();

  // --- macro functions (macro_functions.cpp, workspace_functions.cpp)
  int callFunction(int function, XLOPER& result, std::span<LPXLOPER> args);
  int callSpecial(int function, XLOPER& result, std::span<LPXLOPER> args);
  int callCommand(int function, XLOPER& result, std::span<LPXLOPER> args);
};

// A registered procedure running: its frame the current one and, a worksheet function, counted among those
// running; both given back when it returns or throws.
class ProcedureScope {
 public:
  ProcedureScope(ApplicationState& state, Registration& r, const host::CellAddress* cell)
      : ProcedureScope(state, r, cell, countsAsFunction(r)) {}
  // `counts` as countsAsFunction(r), for a caller that keeps it from call to call.
  ProcedureScope(ApplicationState& state, Registration& r, const host::CellAddress* cell, bool counts)
      : caller_(state.caller, {cell, &r}), depth_(state.functionDepth), counts_(counts) {
    depth_ += counts_;
    ++r.info.calls;
  }
  ~ProcedureScope() { depth_ -= counts_; }
  ProcedureScope(const ProcedureScope&) = delete;
  ProcedureScope& operator=(const ProcedureScope&) = delete;

  // A worksheet function, not a command: counted among the functions running.
  static bool countsAsFunction(const Registration& r) { return r.info.macroType != 2; }

 private:
  const CallerScope caller_;
  int& depth_;
  const int counts_;
};

}  // namespace vexa::xll
