// The Application: the host link, windows and hooks, add-ins, and the public face over ApplicationState.
#include "vexa/xll/application.h"

#include <cstdlib>
#include <stdexcept>

#include "application_state.h"
#include "text.h"
#include "vexa/win/key_state.h"
#include "vexa/win/process.h"
#include "xloper_values.h"

namespace vexa::xll {

// ---------------------------------------------------------------- state

ApplicationState::ApplicationState(Application& application, host::Host& h) : app(application), host(h) {}

ApplicationState::~ApplicationState() = default;

// A sheet gets its view on first use, with the cell at row 0, column 0 (A1) active. Callers
// therefore never have to create one, and workbookClosing drops it again.
SheetView& ApplicationState::view(uint32_t sheet) {
  auto it = views.find(sheet);
  if (it == views.end()) it = views.emplace(sheet, SheetView{host::CellAddress{sheet, 0, 0}, {}}).first;
  return it->second;
}

// The sheet is recorded twice: as the active one of the host and as the one last active in its
// workbook. The second record is keyed by the workbook's address, so workbookClosing must erase
// it.
void ApplicationState::activate(const host::Sheet& sheet) {
  activeSheet = sheet.id();
  bookActiveSheet[&sheet.workbook()] = sheet.id();
}

// Asking is not passive: with no active sheet it picks one and stores it in activeSheet, which
// Application::activeSheet relies on. When no workbook qualifies, the answer is a default
// CellAddress.
host::CellAddress ApplicationState::activeCell() {
  if (!sheet()) {
    // Nothing active: the first sheet of the first visible workbook, when there is one.
    for (host::Workbook* book : host.workbooks()) {
      if (book->isAddIn() || book->sheets().empty()) continue;
      activeSheet = book->sheets().front()->id();
      break;
    }
  }
  return sheet() ? view(activeSheet).activeCell : host::CellAddress{};
}

// The answer is sticky: a press of Esc sets breakPending, and later polls keep answering true
// without a new press, since nothing here clears it.
bool ApplicationState::pollBreak() {
  if (win::keyPressedSinceLastAsked(win::Key::Escape)) breakPending = true;
  return breakPending;
}

// While a cell's formula is making the call, that cell's sheet counts as current, even when the
// user looks at another one.
uint32_t ApplicationState::currentSheet() const {
  if (caller.cell) return caller.cell->sheet;
  return activeSheet;
}

host::CellAddress ApplicationState::contextCell() {
  if (caller.cell) return *caller.cell;
  return activeCell();
}

// ---------------------------------------------------------------- windows and hooks

WorkbookWindows* ApplicationState::windowsOf(const host::Workbook& workbook) {
  for (auto& w : windows)
    if (w.workbook == &workbook) return &w;
  return nullptr;
}

// Mouse-button messages go to the WH_GETMESSAGE hooks as a MSG, everything else to the
// WH_CALLWNDPROC hooks as a CWPSTRUCT. Both records live on this stack frame, so a hook must copy
// what it wants to keep.
void ApplicationState::sendToHooks(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  bool mouse = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
  int kind = mouse ? WH_GETMESSAGE : WH_CALLWNDPROC;
  CWPSTRUCT sent{lParam, wParam, message, window};
  // The point is unpacked through int16_t to keep its sign. MAKELPARAM(-5, 20) gives 0x0014FFFB:
  // the low half 0xFFFB becomes -5, the high half 0x0014 becomes 20. Without the narrowing, x
  // would be 65531.
  MSG taken{window, message, wParam,
            lParam, 0,       {int32_t(int16_t(lParam & 0xFFFF)), int32_t(int16_t((lParam >> 16) & 0xFFFF))}};
  // Newest first; a hook may remove hooks while it runs, so walk a copy.
  std::vector<HookEntry> current(hooks.rbegin(), hooks.rend());
  // Because the copy is fixed before the first call, a hook installed by another hook sees its
  // first message only with the next one sent.
  for (const HookEntry& hook : current) {
    if (hook.kind != kind) continue;
    if (mouse)
      hook.procedure(0, 1, reinterpret_cast<intptr_t>(&taken));
    else
      hook.procedure(0, 1, reinterpret_cast<intptr_t>(&sent));
  }
}

// The number returned is the one stored in the entry, and the counter then moves on, so a removed
// hook's number is not handed out again. 0 is kept for refusal: a foreign thread or an unknown
// kind.
uintptr_t ApplicationState::setWindowsHook(int kind, HOOKPROC procedure) {
  if (std::this_thread::get_id() != thread || (kind != WH_CALLWNDPROC && kind != WH_GETMESSAGE)) return 0;
  hooks.push_back({nextHook, kind, procedure});
  return nextHook++;
}

bool ApplicationState::ownsWindow(win::WindowHandle window) const {
  // Zero has to be refused first: registerWindow answers 0 on failure, so mainWindow or commandBar
  // could be 0 and would otherwise match.
  if (window == 0) return false;
  if (window == mainWindow || window == commandBar) return true;
  for (const auto& entry : windows)
    for (win::WindowHandle w : entry.windows)
      if (w == window) return true;
  return false;
}

int ApplicationState::postMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (std::this_thread::get_id() != thread || !ownsWindow(window)) return 0;
  // The host's queue is emptied at once: the message passes the get-message hooks now.
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) sendToHooks(window, message, wParam, lParam);
  // Other messages are accepted too, although no hook sees them; 1 means only that the window is
  // the host's and the thread is right.
  return 1;
}

int ApplicationState::unhookWindowsHook(uintptr_t hook) {
  return std::erase_if(hooks, [&](const HookEntry& h) { return h.id == hook; }) > 0 ? 1 : 0;
}

namespace {

// "Book1.xlsx", or "Book1.xlsx:2" for the second of several windows.
std::string windowTitle(const host::Workbook& workbook, size_t index, size_t count) {
  // The suffix depends on the number of windows, not just the index: the first window is
  // "Book1.xlsx" when alone but "Book1.xlsx:1" once there are two. Any change of the count
  // therefore calls for retitleWindows.
  return count > 1 ? workbook.name() + ":" + std::to_string(index + 1) : workbook.name();
}

void setTitle(ApplicationState& state, win::WindowHandle window, const std::string& title) {
  // The hooks run before the registry changes, so that they can still read the old title from the
  // window and the new one through lParam. The pointer is good only during the call.
  state.sendToHooks(window, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(title.c_str()));
  win::setWindowTitle(window, title);
}

}  // namespace

void ApplicationState::openWindow(host::Workbook& workbook) {
  WorkbookWindows* entry = windowsOf(workbook);
  if (!entry) entry = &windows.emplace_back(WorkbookWindows{&workbook, {}});
  // As a window comes up: created without its title, then titled.
  win::WindowHandle window = win::registerWindow(Application::kWorkbookWindowClass, "");
  // When registration fails, the workbook keeps its entry with no window added, and no hook hears
  // of it.
  if (window == 0) return;
  entry->windows.push_back(window);
  sendToHooks(window, WM_CREATE, 0, 0);
  // All windows of the workbook are looked at, since a second one also renames the first:
  // "Book1.xlsx" becomes "Book1.xlsx:1" and the new one "Book1.xlsx:2".
  retitleWindows(*entry);
}

void ApplicationState::retitleWindows(WorkbookWindows& entry) {
  for (size_t i = 0; i < entry.windows.size(); ++i) {
    std::string title = windowTitle(*entry.workbook, i, entry.windows.size());
    auto info = win::windowInfo(entry.windows[i]);
    // Only a title that differs is set, which spares the hooks a WM_SETTEXT for windows that keep
    // theirs. A window the registry cannot describe is titled regardless.
    if (!info || info->title != title) setTitle(*this, entry.windows[i], title);
  }
}

// WM_DESTROY goes out while the window is still registered, so hooks can look it up. The focus is
// dropped without a WM_KILLFOCUS. The remaining windows move up: of three, closing index 0 turns
// ":2" into ":1" and ":3" into ":2".
void ApplicationState::closeWindow(WorkbookWindows& entry, size_t index) {
  win::WindowHandle window = entry.windows[index];
  if (focusWindow == window) focusWindow = 0;
  sendToHooks(window, WM_DESTROY, 0, 0);
  win::unregisterWindow(window);
  entry.windows.erase(entry.windows.begin() + std::ptrdiff_t(index));
  retitleWindows(entry);
}

void ApplicationState::workbookOpened(host::Workbook& workbook) {
  // A workbook that comes, goes or changes its name can change what a macro name such as
  // "[Book]Name" leads to, so each of these events raises the counter, as defineMacro does.
  ++macroChanges;
  // Both tests are needed: addAddinWorkbook marks its workbook as an add-in only after the host
  // has added it, so during this notification isAddIn may still be false.
  if (addingAddinWorkbook || workbook.isAddIn()) return;
  openWindow(workbook);
  if (!workbook.sheets().empty()) activate(*workbook.sheets().front());
}

void ApplicationState::workbookRenamed(host::Workbook& workbook, const std::string&) {
  ++macroChanges;
  if (WorkbookWindows* entry = windowsOf(workbook)) retitleWindows(*entry);
}

void ApplicationState::workbookClosing(host::Workbook& workbook) {
  // Windows close from the last to the first, so each erase takes the end of the list. The entry
  // itself goes afterwards, and the pointer to it must not be used from then on.
  if (WorkbookWindows* entry = windowsOf(workbook)) {
    while (!entry->windows.empty()) closeWindow(*entry, entry->windows.size() - 1);
    std::erase_if(windows, [&](const WorkbookWindows& w) { return w.workbook == &workbook; });
  }
  for (host::Sheet* sheet : workbook.sheets()) views.erase(sheet->id());
  bookActiveSheet.erase(&workbook);
  std::erase_if(macros, [&](const MacroEntry& m) { return m.workbook == &workbook; });
  ++macroChanges;
  bool activeHere = false;
  for (host::Sheet* sheet : workbook.sheets()) activeHere = activeHere || sheet->id() == activeSheet;
  if (activeHere) {
    activeSheet = 0;
    // The closing workbook is skipped explicitly because the host may still list it at this point.
    // If no other workbook qualifies, activeSheet stays 0 and activeCell chooses again later.
    for (host::Workbook* other : host.workbooks())
      if (other != &workbook && !other->isAddIn() && !other->sheets().empty()) {
        activeSheet = other->sheets().front()->id();
        break;
      }
  }
}

// ---------------------------------------------------------------- add-ins

LoadedAddin* ApplicationState::findAddin(std::string_view fileName) const {
  // Only the file name counts, not the directory: two files of the same name in different
  // directories are one add-in here.
  for (const auto& a : addins)
    if (equalsIgnoreCase(a->path.filename().string(), fileName)) return a.get();
  return nullptr;
}

// openingAddin names the add-in whose callback is running, during closing as well as opening. The
// former value is put back because one add-in's callback may open or close another.
void ApplicationState::closeAddin(LoadedAddin& addin) {
  LoadedAddin* previous = openingAddin;
  openingAddin = &addin;
  if (addin.inList && addin.autoRemove) addin.autoRemove();
  if (addin.autoClose) addin.autoClose();
  openingAddin = previous;
  // What the add-in left registered goes with it.
  std::vector<Registration*> left;
  // The registrations are gathered first, since unregister takes entries out of the list this loop
  // walks.
  for (const auto& r : registrations)
    if (r->addin == &addin) left.push_back(r.get());
  for (Registration* r : left) unregister(*r);
  // This comes last: it destroys the LoadedAddin and with it the library, whose code must stay
  // loaded while the callbacks run and the registrations are undone. The reference is dead
  // afterwards.
  std::erase_if(addins, [&](const auto& a) { return a.get() == &addin; });
}

// ---------------------------------------------------------------- the host link

int ApplicationState::call(int function, LPXLOPER result, int count, LPXLOPER* args) {
  if (std::this_thread::get_id() != thread) return xlretFailed;
  // The messages an add-in's every call is bracketed with (several per iteration of a run) change nothing
  // here: answered before any argument is looked at.
  if (function == xlEnableXLMsgs || function == xlDisableXLMsgs) {
    if (result) setNil(*result);
    return xlretSuccess;
  }
  ++hostCalls;
  // A caller that passes no result still needs somewhere for the value to go. It lands in scratch,
  // and whatever the host allocated for it is freed before returning.
  XLOPER scratch{};
  XLOPER& out = result ? *result : scratch;
  // With the error set up front, a return because of a null argument leaves #VALUE! in the result
  // instead of old contents.
  setError(out, xlerrValue);
  for (int i = 0; i < count; ++i)
    if (args[i] == nullptr) return xlretInvXloper;
  std::span<LPXLOPER> list(args, size_t(count));
  int code;
  try {
    // The bits of the number choose the handler: xlCoerce is 0x4002 and goes to callSpecial,
    // xlcSelect is 0x806D and goes to callCommand, and xlfCaller, plain 89, has neither bit and
    // goes to callFunction.
    if (function & xlSpecial)
      code = callSpecial(function, out, list);
    else if (function & xlCommand)
      code = callCommand(function, out, list);
    else
      code = callFunction(function, out, list);
  } catch (const std::exception&) {
    // An exception must not travel through the add-in's C call, so it becomes xlretFailed. A
    // half-built result is freed before the error overwrites its pointers.
    freeHostMemory(out);
    setError(out, xlerrValue);
    code = xlretFailed;
  }
  if (!result) freeHostMemory(scratch);
  return code;
}

// ---------------------------------------------------------------- Application

namespace {
Application* current = nullptr;
}  // namespace

Application::Application(host::Host& host) : state_(std::make_unique<ApplicationState>(*this, host)) {
  // A constructor that throws does not run ~Application, so the living application keeps its link,
  // windows and environment variable.
  if (current) throw std::logic_error("An Application already runs in this process");
  current = this;
  ApplicationState& s = *state_;
  s.previousLink = setHostLink(&s);
  setenv(kHostEnvironmentVariable, std::to_string(win::processId()).c_str(), 1);
  s.mainWindow = win::registerWindow(kMainWindowClass, kMainWindowTitle);
  s.commandBar = win::registerWindow(kCommandBarClass, kCommandBarTitle);
  host.addObserver(&s);
  // Macro-sheet control functions, so that a macro sheet's RETURN and HALT cells compile.
  for (const char* name : {"RETURN", "HALT"}) {
    host::FunctionSpec spec;
    spec.name = name;
    spec.maxArgs = 1;
    // RETURN and HALT hand back their argument, or TRUE without one: RETURN(5) gives 5, RETURN()
    // gives TRUE.
    spec.body = [](host::CallContext&, std::span<const host::Value> args) {
      return args.empty() || args[0].isMissing() ? host::Value(true) : args[0];
    };
    host.registerFunction(std::move(spec));
  }
  // Workbooks opened before the observer was added get the same treatment as new ones. Each
  // visible one with sheets activates its first sheet, so the last of them ends up active.
  for (host::Workbook* book : host.workbooks()) s.workbookOpened(*book);
}

// Add-ins close first, while the link, the windows and the observer still work, because
// xlAutoClose may call back into the host. What is registered without an add-in goes next. The
// windows then vanish without WM_DESTROY, and the previous link returns only near the end.
Application::~Application() {
  ApplicationState& s = *state_;
  while (!s.addins.empty()) s.closeAddin(*s.addins.back());
  while (!s.registrations.empty()) s.unregister(*s.registrations.back());
  for (auto& entry : s.windows)
    for (win::WindowHandle w : entry.windows) win::unregisterWindow(w);
  s.windows.clear();
  if (s.commandBar) win::unregisterWindow(s.commandBar);
  if (s.mainWindow) win::unregisterWindow(s.mainWindow);
  s.host.removeObserver(&s);
  setHostLink(s.previousLink);
  unsetenv(kHostEnvironmentVariable);
  current = nullptr;
}

host::Host& Application::host() const { return state_->host; }

void Application::openAddin(const std::filesystem::path& file, bool addToList) {
  ApplicationState& s = *state_;
  // A bare file name is looked for in the current directory.
  std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : std::filesystem::current_path();
  LoadedAddin* addin = s.findAddin(file.filename().string());
  if (!addin) {
    win::Library library = win::Library::load(directory, file.filename().string());
    // Braced initializers are evaluated left to right, so the path is read before the library is
    // moved from. Swapping the two members would break this.
    auto loaded = std::make_unique<LoadedAddin>(LoadedAddin{library.path(), std::move(library)});
    loaded->autoOpen = reinterpret_cast<int (*)()>(loaded->library.entry("xlAutoOpen"));
    // The add-in is not in the list yet, so throwing here just releases the library and leaves no
    // trace in the state.
    if (!loaded->autoOpen) throw XllError(file.string() + " is not an add-in: it has no xlAutoOpen");
    loaded->autoClose = reinterpret_cast<int (*)()>(loaded->library.entry("xlAutoClose"));
    loaded->autoAdd = reinterpret_cast<int (*)()>(loaded->library.entry("xlAutoAdd"));
    loaded->autoRemove = reinterpret_cast<int (*)()>(loaded->library.entry("xlAutoRemove"));
    loaded->autoFree = reinterpret_cast<void (*)(LPXLOPER)>(loaded->library.entry("xlAutoFree"));
    loaded->prepareDirect = reinterpret_cast<VexaPrepareDirectCallProc>(loaded->library.entry("VexaPrepareDirectCall"));
    // It joins the list before xlAutoOpen runs, so that calls back into the host during that
    // callback find it there.
    addin = s.addins.emplace_back(std::move(loaded)).get();
    LoadedAddin* previous = s.openingAddin;
    s.openingAddin = addin;
    addin->autoOpen();
    s.openingAddin = previous;
  }
  // An add-in opened earlier without the list can still join it here. inList keeps xlAutoAdd from
  // running a second time.
  if (addToList && !addin->inList) {
    addin->inList = true;
    LoadedAddin* previous = s.openingAddin;
    s.openingAddin = addin;
    if (addin->autoAdd) addin->autoAdd();
    s.openingAddin = previous;
  }
}

bool Application::closeAddin(std::string_view fileName) {
  LoadedAddin* addin = state_->findAddin(fileName);
  if (!addin) return false;
  state_->closeAddin(*addin);
  return true;
}

std::vector<std::filesystem::path> Application::addins() const {
  std::vector<std::filesystem::path> out;
  for (const auto& a : state_->addins) out.push_back(a->path);
  return out;
}

std::vector<RegistrationInfo> Application::registrations() const {
  std::vector<RegistrationInfo> out;
  for (const auto& r : state_->registrations) out.push_back(r->info);
  return out;
}

// The pointer leads into the live registration, so its call count moves on and it dangles once the
// function is unregistered. registrations() gives copies instead.
const RegistrationInfo* Application::registration(std::string_view functionText) const {
  Registration* r = state_->registrationByName(functionText);
  return r ? &r->info : nullptr;
}

void Application::setDirectCalls(bool on) { state_->directCalls = on; }

void Application::defineMacro(host::Workbook& workbook, const std::string& name, MacroFunction macro) {
  // Defining a name again replaces the macro, whatever the case of its letters, but only within
  // this workbook; another workbook's macro of the same name stays.
  std::erase_if(state_->macros,
                [&](const MacroEntry& m) { return m.workbook == &workbook && equalsIgnoreCase(m.name, name); });
  state_->macros.push_back({&workbook, name, std::move(macro)});
  ++state_->macroChanges;
}

host::Workbook& Application::addAddinWorkbook(const std::string& name) {
  ApplicationState& s = *state_;
  // The flag covers just the addWorkbook call, where workbookOpened would otherwise open a window
  // and activate a sheet. It is reset on failure too, or the next ordinary workbook would come up
  // without a window.
  s.addingAddinWorkbook = true;
  try {
    host::Workbook& book = s.host.addWorkbook(name);
    s.addingAddinWorkbook = false;
    book.setAddIn(true);
    book.setHidden(true);
    return book;
  } catch (...) {
    s.addingAddinWorkbook = false;
    throw;
  }
}

host::Value Application::runMacro(std::string_view name, std::span<host::Value> args) {
  return state_->runMacro(name, args);
}

std::string Application::statusText() const { return state_->host.statusBar().value_or(std::string()); }
bool Application::screenUpdating() const { return state_->screenUpdating; }
host::Sheet* Application::activeSheet() const {
  // Called for its side effect: it selects a sheet when none is active, and sheet() then finds it.
  state_->activeCell();
  return state_->sheet();
}
void Application::activate(host::Sheet& sheet) { state_->activate(sheet); }
host::CellAddress Application::activeCell() const { return state_->activeCell(); }
bool Application::breakPending() { return state_->pollBreak(); }
win::WindowHandle Application::mainWindow() const { return state_->mainWindow; }
int Application::windowState() const { return state_->windowState; }
// This only stores the number; no window changes and no hook is told.
void Application::setWindowState(int state) { state_->windowState = state; }
const std::vector<int>& Application::commandsRun() const { return state_->commandsRun; }
void Application::setBusy(bool busy) { state_->busy = busy; }

std::vector<win::WindowHandle> Application::windows(const host::Workbook& workbook) const {
  WorkbookWindows* entry = state_->windowsOf(workbook);
  return entry ? entry->windows : std::vector<win::WindowHandle>{};
}

win::WindowHandle Application::commandBarWindow() const { return state_->commandBar; }

void Application::sendToHooks(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  state_->sendToHooks(window, message, wParam, lParam);
}

// The new focus is stored before the hooks run, so a hook that asks sees it already. Each message
// names the other window in wParam: going from 5 to 9 sends WM_KILLFOCUS to 5 with 9, then
// WM_SETFOCUS to 9 with 5. Refocusing the same window sends nothing.
bool Application::focusWindow(win::WindowHandle window) {
  ApplicationState& s = *state_;
  if (window != 0 && !s.ownsWindow(window)) return false;
  const win::WindowHandle previous = s.focusWindow;
  if (previous == window) return true;
  s.focusWindow = window;
  if (previous != 0) s.sendToHooks(previous, WM_KILLFOCUS, window, 0);
  if (window != 0) s.sendToHooks(window, WM_SETFOCUS, previous, 0);
  return true;
}

win::WindowHandle Application::focusedWindow() const { return state_->focusWindow; }

bool Application::mouseButton(win::WindowHandle window, bool down, int x, int y) {
  if (!state_->ownsWindow(window)) return false;
  // The button state in wParam is the one after the event: MK_LBUTTON on a press, 0 on a release.
  state_->sendToHooks(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
  return true;
}

bool Application::click(win::WindowHandle window, int x, int y) { return drag(window, x, y, x, y); }

bool Application::drag(win::WindowHandle window, int fromX, int fromY, int toX, int toY) {
  // The release follows only a press that was accepted. Ownership is checked again for it, so if a
  // hook closes the window during the press, the answer is false.
  return mouseButton(window, true, fromX, fromY) && mouseButton(window, false, toX, toY);
}

}  // namespace vexa::xll
