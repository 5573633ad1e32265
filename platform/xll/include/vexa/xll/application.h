// The host as add-ins see it: one Application per process wraps the host's workbooks with what the XLL
// interface adds to them: loaded add-ins (xlAutoOpen/xlAutoClose), registered functions and commands, the
// answers to Excel4/Excel4v (special functions, macro functions and commands), macros (add-in workbook macros
// written in C++, macro-sheet macros run by RUN), the main window and one window per workbook in the window
// registry with the hooks that follow them, the status bar, the Esc key and the workspace settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/host/host.h"
#include "vexa/win/window_registry.h"
#include "vexa/xll/xloper.h"

namespace vexa::xll {

#define VEXA_XLL_HOST_API __attribute__((visibility("default")))

// A macro or add-in that cannot be run or loaded; what() says which and why.
class VEXA_XLL_HOST_API XllError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Application;
class ApplicationState;

// An add-in workbook macro: receives RUN's or xlUDF's arguments as values, returns its result.
using MacroFunction = std::function<host::Value(Application&, std::span<host::Value> args)>;

// One registration made by REGISTER.
struct RegistrationInfo {
  double id = 0;       // what REGISTER answered
  std::string module;  // as given: "KESTRA32.XLL", "VXKLIB32.DLL"
  std::string procedure;
  std::string typeText;      // "PPPP!"
  std::string functionText;  // name in formulas / for RUN; may be empty
  std::string argumentText;
  int macroType = 1;  // 0 hidden function, 1 function, 2 command
  std::string category;
  std::string functionHelp;                  // REGISTER's tenth argument
  std::vector<std::string> argumentHelps;    // its eleventh and later ones, as given (empty ones included)
  bool isVolatile = false;
  bool macroSheetEquivalent = false;
  uint64_t calls = 0;  // calls made so far
};

class VEXA_XLL_HOST_API Application {
 public:
  // The version the host reports (GET.WORKSPACE(2) "9.0").
  static constexpr int kVersion = 9;
  // Class and title of the main window; class of workbook windows.
  static constexpr std::string_view kMainWindowClass = "XLMAIN";
  static constexpr std::string_view kMainWindowTitle = "Vexa";
  static constexpr std::string_view kWorkbookWindowClass = "EXCEL9";
  // Class and title of the command bar (the toolbar the host shows).
  static constexpr std::string_view kCommandBarClass = "MsoCommandBar";
  static constexpr std::string_view kCommandBarTitle = "Standard";
  // Environment variable the host sets to its process id, so that libraries can tell they run in the host.
  static constexpr const char* kHostEnvironmentVariable = "VEXA_HOST_PROCESS";

  // Becomes the process's host: Excel4 calls reach this application from now on. Registers the main window
  // and a window for every workbook already open. Throws std::logic_error when another Application lives.
  explicit Application(host::Host& host);
  // Closes the add-ins (xlAutoClose, newest first), removes the windows and the host link.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  host::Host& host() const;

  // --- add-ins
  // Loads an add-in (path to KESTRA32.xll or its Windows name in a directory) and calls its xlAutoOpen.
  // Opening one that is open already does nothing. Throws vexa::win::LibraryError or XllError (no
  // xlAutoOpen). With `addToList` xlAutoAdd follows, as when the add-in manager adds it.
  void openAddin(const std::filesystem::path& file, bool addToList = false);
  // xlAutoRemove when it was added to the list, xlAutoClose, the removal of what it still has registered,
  // and the unloading. False when no add-in of that file name is open.
  bool closeAddin(std::string_view fileName);
  std::vector<std::filesystem::path> addins() const;

  // --- registered functions
  std::vector<RegistrationInfo> registrations() const;
  // The registration under a function text (case-insensitive), if any.
  const RegistrationInfo* registration(std::string_view functionText) const;
  // Whether formulas' calls of a library that takes some calls itself (VexaPrepareDirectCall) are taken so
  // (the default), else each calls the procedure. Calls are prepared when their formulas are compiled: a
  // change reaches those compiled afterwards.
  void setDirectCalls(bool on);

  // --- macros
  // Adds a macro to an (add-in) workbook, reachable by RUN and xlUDF as "[Book]Name", "Book!Name" or "Name";
  // the name may carry a module, "LinkedModel!DendMessage".
  void defineMacro(host::Workbook& workbook, const std::string& name, MacroFunction macro);
  // Opens a hidden add-in workbook (no window); its sheets, cells, names and macros are the caller's to add.
  host::Workbook& addAddinWorkbook(const std::string& name);
  // Runs a macro as RUN does: a macro-sheet reference or name (cells run downwards until RETURN or HALT),
  // an add-in workbook macro, or a registered command or function by its function text. Throws XllError
  // when nothing of that name exists.
  host::Value runMacro(std::string_view name, std::span<host::Value> args = {});

  // --- what the user sees
  // The status bar's text a program set (empty while the spreadsheet shows its own).
  std::string statusText() const;
  bool screenUpdating() const;
  host::Sheet* activeSheet() const;
  void activate(host::Sheet& sheet);
  // The active cell of the active sheet (A1 until something selects another).
  host::CellAddress activeCell() const;
  // Esc as the host sees it: a press since the last query makes a pending break (xlAbort).
  bool breakPending();
  win::WindowHandle mainWindow() const;
  // The workbook's windows, the first one first; none for add-in workbooks.
  std::vector<win::WindowHandle> windows(const host::Workbook& workbook) const;

  // The host's main window: 1 restored, 2 minimized, 3 maximized (as GET.WINDOW(23) answers), 0 when the host
  // cannot tell (GET.WINDOW(23) then answers #VALUE!).
  int windowState() const;
  void setWindowState(int state);
  // The commands run so far by their numbers (xlc...), oldest first; not those refused while the host is busy.
  const std::vector<int>& commandsRun() const;
  // While the user edits a cell or a dialog of the host shows, the host is busy: commands cannot run and
  // APP.ACTIVATE answers no logical value.
  void setBusy(bool busy);

  win::WindowHandle commandBarWindow() const;
  // Runs the hooks for a message to a window, as the host does for its own window events.
  void sendToHooks(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // --- what the user does, raised as the host's window events (scripts and tests drive a headless host)
  // Moves the keyboard focus to one of the host's windows (0: away from the host): the window that had it
  // loses it (WM_KILLFOCUS), then the new one gains it (WM_SETFOCUS). False for a window not the host's.
  bool focusWindow(win::WindowHandle window);
  win::WindowHandle focusedWindow() const;
  // The left button pressed or released at a point of one of the host's windows (window coordinates).
  bool mouseButton(win::WindowHandle window, bool down, int x, int y);
  // Press and release at one point; press at one point and release at another of the same window.
  bool click(win::WindowHandle window, int x, int y);
  bool drag(win::WindowHandle window, int fromX, int fromY, int toX, int toY);

  ApplicationState& state() { return *state_; }

 private:
  std::unique_ptr<ApplicationState> state_;
};

}  // namespace vexa::xll
