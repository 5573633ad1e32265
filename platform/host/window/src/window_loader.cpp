/*
 * Binds five entries of the view library when a window is first asked for, then forwards calls to
 * them and turns their int results into bool. Only showWindow can trigger the load, and only after
 * allowWindows. The other functions work with a view that is already loaded and otherwise return
 * false or, for setInteractive, just keep the flag.
 */
#include <atomic>
#include <iostream>

#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/win/library.h"
#include "vexa/win/process.h"

namespace vexa::hostwindow {
namespace {

constexpr char kViewLibrary[] = "vexa_host_window_view.so";

using ShowEntry = int(host::Host*, host::Sheet*, int onlyWhenShown);
using StateEntry = int(int32_t state);
using PlainEntry = int();
using FlagEntry = int(int flag);

std::atomic<bool> allowed{false};
// Application.Interactive: a window shown later takes it too.
std::atomic<bool> interactive{true};

struct View {
  win::Library library;
  ShowEntry* show;
  StateEntry* setState;
  PlainEntry* hide;
  PlainEntry* shown;
  FlagEntry* setInteractive;
};

// The view once loaded. It stays loaded for the life of the process: Qt keeps its types until the end.
View* view(bool load) {
  static View* loaded = nullptr;
  static bool failed = false;
  // A failed load is remembered, so later calls return null at once and the message is printed a
  // single time.
  if (loaded || !load || !allowed || failed) return loaded;
  try {
    // Beside this library, as the build and an installation place them.
    win::Library library =
        win::Library::load(win::moduleDirectory(reinterpret_cast<const void*>(&showWindow)), kViewLibrary);
    auto* show = library.bind<ShowEntry>("VexaShowSpreadsheetWindow");
    auto* setState = library.bind<StateEntry>("VexaSetSpreadsheetWindowState");
    auto* hide = library.bind<PlainEntry>("VexaHideSpreadsheetWindow");
    auto* shown = library.bind<PlainEntry>("VexaSpreadsheetWindowShown");
    auto* setInteractive = library.bind<FlagEntry>("VexaSetSpreadsheetWindowInteractive");
    // The entry pointers lead into the library's code, so the View owns the Library beside them
    // and is never deleted.
    loaded = new View{std::move(library), show, setState, hide, shown, setInteractive};
  } catch (const win::LibraryError& error) {
    failed = true;
    std::cerr << "vexa: the spreadsheet's window cannot be shown: cannot load " << error.name() << ": "
              << error.detail() << "\n";
  }
  return loaded;
}

}  // namespace

void allowWindows() { allowed = true; }
bool windowsAllowed() { return allowed; }

bool showWindow(host::Host& host, host::Sheet* sheet) {
  View* v = view(true);
  if (!v) return false;
  // Handed over before the show, because the view creates its window with the flag it holds at
  // that moment.
  v->setInteractive(interactive ? 1 : 0);
  return v->show(&host, sheet, 0) != 0;
}

void setInteractive(bool on) {
  interactive = on;
  if (View* v = view(false)) v->setInteractive(on ? 1 : 0);
}

bool activateSheet(host::Host& host, host::Sheet& sheet) {
  View* v = view(false);
  // The 1 is onlyWhenShown: the entry then returns 0 unless the window is already visible, so
  // activating a sheet never opens one.
  return v && v->show(&host, &sheet, 1) != 0;
}

bool setWindowState(int32_t state) {
  View* v = view(false);
  return v && v->setState(state) != 0;
}

bool hideWindow() {
  View* v = view(false);
  return v && v->hide() != 0;
}

bool windowShown() {
  View* v = view(false);
  return v && v->shown() != 0;
}

}  // namespace vexa::hostwindow
