/*
 * Gives a test its own X display: an Xvfb server and the openbox window manager run as child
 * processes, and one Xlib connection asks about windows and sends input. The constructor starts
 * them in that order, since the connection and the manager both need the display number the server
 * reports, and it stops at the first step that fails, keeping the reason. Window queries read the
 * properties that the manager and the programs leave on the server, while mouse and keys go
 * through the XTEST extension, so they reach whichever window the server would give real input.
 */
#include "vexa/ui/desktop.h"

#include <QStandardPaths>

#include <limits>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexa/ui/testing.h"

// Xlib's headers define macros (None, Bool, Status) that Qt's would meet: they come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vexa::ui::testing {

namespace {

// X servers started together may take the same display number, and the later one ends: it is started again.
constexpr int kServerStarts = 5;

// A window may go away between the list that names it and the question about it: such errors are expected.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Starts `program` with `arguments` and `environment`, its output to /dev/null, ended with the test program when
// that dies; `keepFd` stays open in it. -1 when it could not be started.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const QProcessEnvironment& environment, int keepFd = -1) {
  // Looked up before the fork so that a missing program gives -1 here; in the child a failed
  // execve could only show as an exit code.
  const QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
  if (found.isEmpty()) return -1;
  // Everything the child needs is made before the fork: after it only calls that are safe in a forked child.
  const std::string path = found.toStdString();
  std::vector<std::string> args{path};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables;
  for (const QString& line : environment.toStringList()) variables.push_back(line.toStdString());
  // The pointers are taken only once both string vectors are complete: a later push_back could
  // move the strings and leave argv or envp dangling. Each array ends with the null pointer that
  // execve needs.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The death signal covers only a parent that dies after prctl. If it died between the fork and
  // that call, the child already has another parent, and this comparison ends it.
  if (getppid() != parent) _exit(1);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  // Clears the close-on-exec flag in the child alone, so this descriptor survives execve while the
  // parent's copy keeps its flag.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  execve(path.c_str(), argv.data(), envp.data());
  // Reached only when execve failed. _exit skips the exit handlers and buffered output copied from
  // the test program, which exit would run a second time.
  _exit(127);
}

// Ends the process and waits without a limit until it is gone, so no zombie stays behind. The
// number becomes -1, which makes a second call do nothing; the first test also keeps 0 and -1 away
// from kill, where they mean whole groups of processes.
void end(pid_t& process) {
  if (process <= 0) return;
  kill(process, SIGTERM);
  waitpid(process, nullptr, 0);
  process = -1;
}

// The display number the X server writes to `fd` once it takes connections; -1 when the server ended first. No
// time limit: on a busy machine a start takes what it takes, and a server that ends says so.
int readDisplayNumber(int fd, pid_t server) {
  // A read may bring only part of the number, so the pieces are gathered until the newline: "1"
  // followed by "07\n" gives 107, not 1.
  std::string text;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0) {
      char chunk[32];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return -1;
      text.append(chunk, static_cast<size_t>(n));
      if (text.find('\n') != std::string::npos) return std::stoi(text);
    }
    // Polls end after at most 100 ms so that this check is reached even when nothing arrives. It
    // also reaps the server, so the caller must not signal that number afterwards.
    if (waitpid(server, nullptr, WNOHANG) == server) return -1;
  }
}

// False lets the server create an atom that does not exist yet, so a name no program has used
// still gives a valid atom, and the property is simply not found.
Atom atom(Display* x, const char* name) { return XInternAtom(x, name, False); }

// A property of 32-bit items (CARDINAL, WINDOW, ATOM), as Xlib hands them: longs.
std::vector<unsigned long> longs(Display* x, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // A property that is not there still returns Success, but with format 0, so the format test is
  // what leaves the list empty. The count is in items, not bytes: where a long has eight bytes,
  // each 32-bit item still takes a whole long.
  if (XGetWindowProperty(x, window, atom(x, name), 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  // Freed apart from the test above, because Xlib may hand over memory for a property of another
  // format too.
  if (data) XFree(data);
  return items;
}

// Takes the UTF-8 title first and falls back to the older WM_NAME when that is missing or empty. A
// window with neither gives an empty string.
std::string title(Display* x, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(x, window, atom(x, "_NET_WM_NAME"), 0, 4096, False, atom(x, "UTF8_STRING"), &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 8)
    text.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  if (!text.empty()) return text;
  char* name = nullptr;
  if (XFetchName(x, window, &name) && name) {
    text = name;
    XFree(name);
  }
  return text;
}

}  // namespace

Desktop::Desktop(QSize size) {
  application();
  // The handler holds for the whole process. Xlib's own would end the test program at the first
  // window that vanished during a query.
  XSetErrorHandler(ignoreError);
  // A size of 1280 by 800 gives "1280x800x24", the last number being the colour depth in bits.
  const std::string screen = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
  for (int start = 0; start < kServerStarts && number_ < 0; ++start) {
    int pipeFds[2];
    // Close-on-exec keeps both ends out of other programs started from here; spawn lifts it for
    // the write end in the server's child only.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      fail("no pipe for the X server's display number");
      return;
    }
    server_ = spawn("Xvfb", {"-displayfd", std::to_string(pipeFds[1]), "-nolisten", "tcp", "-screen", "0", screen},
                    QProcessEnvironment::systemEnvironment(), pipeFds[1]);
    // The parent must drop its copy of the write end: while any copy is open, reading the pipe
    // never reports its end, even when the server has closed its own.
    close(pipeFds[1]);
    if (server_ < 0) {
      close(pipeFds[0]);
      fail("Xvfb is not installed (scripts/setup test installs it)");
      return;
    }
    number_ = readDisplayNumber(pipeFds[0], server_);
    close(pipeFds[0]);
    if (number_ >= 0) break;
    // Ended (reaped already) or closed its end of the pipe (ending).
    if (waitpid(server_, nullptr, WNOHANG) == 0) end(server_);
    // A reaped number may be given to another process, so it must not stay here for the destructor
    // to signal.
    server_ = -1;
  }
  if (number_ < 0) {
    fail("Xvfb ended before it took connections, " + std::to_string(kServerStarts) + " times");
    return;
  }
  x_ = XOpenDisplay(display().c_str());
  if (!x_) {
    fail("cannot open the display " + display());
    return;
  }
  // DISPLAY is changed in a copy handed to the manager; the test program's own environment stays
  // as it was.
  QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
  variables.insert("DISPLAY", QString::fromStdString(display()));
  manager_ = spawn("openbox", {"--sm-disable"}, variables);
  if (manager_ < 0) {
    fail("openbox is not installed (scripts/setup test installs it)");
    return;
  }
  // The manager has taken the screen once the root names its check window and that window names itself; waited
  // for as long as the manager runs: on a busy machine its start takes what it takes.
  const Window root = DefaultRootWindow(x_);
  bool ended = false;
  waitUntil(
      [&] {
        // The work area is waited for as well, since workArea() would give an empty rectangle
        // until the manager has set it.
        const auto check = longs(x_, root, "_NET_SUPPORTING_WM_CHECK");
        if (!check.empty() && longs(x_, check[0], "_NET_SUPPORTING_WM_CHECK") == check &&
            !longs(x_, root, "_NET_WORKAREA").empty())
          return true;
        // The assignment is intended: it stops the wait and records why, as waitUntil alone could
        // not tell a dead manager from a ready one. The process is reaped here, hence the reset of
        // manager_ below.
        return ended = waitpid(manager_, nullptr, WNOHANG) == manager_;
      },
      std::numeric_limits<int>::max());
  if (ended) {
    manager_ = -1;
    fail("openbox ended before it took the screen");
  }
}

// The connection closes while the server still runs, because Xlib ends the program when it finds a
// connection broken. Members that an early return in the constructor left unset are passed over.
Desktop::~Desktop() {
  if (x_) XCloseDisplay(x_);
  end(manager_);
  end(server_);
}

void Desktop::fail(const std::string& why) { failure_ = why; }

std::string Desktop::display() const { return ":" + std::to_string(number_); }

// The platform must be replaced, not just added: application() may have put "offscreen" in this
// process's environment, and a program inheriting it would show no window on this display.
QProcessEnvironment Desktop::environment(QProcessEnvironment base) const {
  base.insert("DISPLAY", QString::fromStdString(display()));
  base.insert("QT_QPA_PLATFORM", "xcb");
  return base;
}

QSize Desktop::screenSize() const {
  if (!x_) return {};
  return {DisplayWidth(x_, DefaultScreen(x_)), DisplayHeight(x_, DefaultScreen(x_))};
}

QRect Desktop::workArea() const {
  if (!x_) return {};
  // The property holds x, y, width and height for each virtual desktop in turn; the first four
  // values are those of the first desktop.
  const auto area = longs(x_, DefaultRootWindow(x_), "_NET_WORKAREA");
  if (area.size() < 4) return {};
  return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]), static_cast<int>(area[3])};
}

// Lists the managed windows from the bottom of the stack to the top, so callers that want the
// topmost first walk the result backwards.
std::vector<DesktopWindow> Desktop::windows() const {
  std::vector<DesktopWindow> found;
  if (!x_) return found;
  const Window root = DefaultRootWindow(x_);
  for (const unsigned long id : longs(x_, root, "_NET_CLIENT_LIST_STACKING")) {
    XWindowAttributes attributes;
    // The window may have closed since the list was read; the call then returns 0 and the window
    // is left out.
    if (!XGetWindowAttributes(x_, id, &attributes)) continue;
    DesktopWindow window;
    window.id = id;
    window.title = title(x_, id);
    const auto pid = longs(x_, id, "_NET_WM_PID");
    window.pid = pid.empty() ? 0 : static_cast<long>(pid[0]);
    int left = 0, top = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be the manager's frame,
    // so the client's own corner is translated to root coordinates instead.
    XTranslateCoordinates(x_, id, root, 0, 0, &left, &top, &child);
    window.client = QRect(left, top, attributes.width, attributes.height);
    const auto extents = longs(x_, id, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    // A 400x300 client at 101,121 with extents 1, 1, 21, 1 gets a frame at 100,100 of 402x322.
    // Without the property the frame equals the client area.
    window.frame = extents.size() == 4
                       ? window.client.adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]),
                                                static_cast<int>(extents[1]), static_cast<int>(extents[3]))
                       : window.client;
    window.shown = attributes.map_state == IsViewable;
    found.push_back(std::move(window));
  }
  return found;
}

// Walks from the top of the stack, so of several matches the topmost shown one wins. The title
// need only begin with the text: "VEXA" finds "VEXA - Results".
std::optional<DesktopWindow> Desktop::window(const std::string& title) const {
  const auto all = windows();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->shown && it->title.starts_with(title)) return *it;
  return std::nullopt;
}

std::optional<DesktopWindow> Desktop::waitForWindow(const std::string& title, int limitMs) const {
  std::optional<DesktopWindow> found;
  // The window that ended the wait is the one returned; a second lookup might find it already
  // gone.
  waitUntil([&] { return (found = window(title)).has_value(); }, limitMs);
  return found;
}

unsigned long Desktop::activeWindow() const {
  if (!x_) return 0;
  const auto active = longs(x_, DefaultRootWindow(x_), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active[0];
}

// Puts the shown windows on one line, topmost first, such as "Open" (active) at 100,80 400x300 |
// "VEXA - Results" at 0,0 900x560.
std::string Desktop::describe() const {
  std::ostringstream text;
  const auto all = windows();
  const unsigned long active = activeWindow();
  bool first = true;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!it->shown) continue;
    const QRect& f = it->frame;
    text << (first ? "" : " | ") << '"' << it->title << '"' << (it->id == active ? " (active)" : "") << " at "
         << f.x() << ',' << f.y() << ' ' << f.width() << 'x' << f.height();
    first = false;
  }
  return text.str();
}

void Desktop::moveMouse(QPoint at) const {
  if (!x_) return;
  XTestFakeMotionEvent(x_, -1, at.x(), at.y(), CurrentTime);
  // XSync returns once the server has handled the motion; the program under the pointer may still
  // have the event waiting.
  XSync(x_, False);
}

void Desktop::click(QPoint at, int button) const {
  if (!x_) return;
  moveMouse(at);
  XTestFakeButtonEvent(x_, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(x_, static_cast<unsigned>(button), False, CurrentTime);
  XSync(x_, False);
}

void Desktop::drag(QPoint from, QPoint to) const {
  if (!x_) return;
  moveMouse(from);
  XTestFakeButtonEvent(x_, 1, True, CurrentTime);
  XSync(x_, False);
  constexpr int kSteps = 10;
  // Intermediate positions let a program see movement while the button is down. Multiplying before
  // dividing makes the tenth step land exactly on `to`: from 0,0 to 100,50 the third step is
  // 30,15.
  for (int step = 1; step <= kSteps; ++step) moveMouse(from + (to - from) * step / kSteps);
  XTestFakeButtonEvent(x_, 1, False, CurrentTime);
  XSync(x_, False);
}

bool Desktop::waitUntilInputFree(int limitMs) const {
  if (!x_) return false;
  const Window root = DefaultRootWindow(x_);
  // The server tells of another program's grab only by refusing one: each taken here is let go at once.
  return waitUntil(
      [&] {
        const bool pointer =
            XGrabPointer(x_, root, False, 0, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
        if (pointer) XUngrabPointer(x_, CurrentTime);
        const bool keyboard = XGrabKeyboard(x_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (keyboard) XUngrabKeyboard(x_, CurrentTime);
        // The release of the keyboard may still sit in Xlib's buffer; without this the test itself
        // would hold the grab while it waits for the next try.
        XSync(x_, False);
        return pointer && keyboard;
      },
      limitMs);
}

// Presses the keys in the order named and releases them in reverse, so "ctrl+c" holds Control_L
// around the whole stroke of c. Other names are X keysym names, and one without a key on this
// keyboard is left out. "A" and "a" share a key, so a capital needs "shift" in the chord.
void Desktop::key(const std::string& chord) const {
  if (!x_) return;
  std::vector<KeyCode> codes;
  std::istringstream names(chord);
  for (std::string name; std::getline(names, name, '+');) {
    if (name == "ctrl") name = "Control_L";
    if (name == "shift") name = "Shift_L";
    if (name == "alt") name = "Alt_L";
    const KeyCode code = XKeysymToKeycode(x_, XStringToKeysym(name.c_str()));
    if (code) codes.push_back(code);
  }
  for (const KeyCode code : codes) XTestFakeKeyEvent(x_, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(x_, *it, False, CurrentTime);
  XSync(x_, False);
}

QImage Desktop::grab() const {
  if (!x_) return {};
  const QSize size = screenSize();
  XImage* shot = XGetImage(x_, DefaultRootWindow(x_), 0, 0, static_cast<unsigned>(size.width()),
                           static_cast<unsigned>(size.height()), AllPlanes, ZPixmap);
  if (!shot) return {};
  QImage image(size, QImage::Format_RGB32);
  // At depth 24 the top byte of a pixel carries no colour; it is set to 0xff, as Format_RGB32
  // expects.
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)) | 0xff000000u);
  XDestroyImage(shot);
  return image;
}

// An empty path tells the caller that nothing was saved, which includes the null image grab()
// gives without a connection.
std::filesystem::path Desktop::grabToPng(const std::string& name) const {
  const auto path = screenshotDirectory() / (name + ".png");
  return grab().save(QString::fromStdString(path.string())) ? path : std::filesystem::path{};
}

}  // namespace vexa::ui::testing
