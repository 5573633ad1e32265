// The entries of vexa_host_window_view.so, which the host loads by name when it first shows its window
// (spreadsheet_window.h). One window per process, made by the first show and kept until the program's event
// loop ends; it exists only where the program runs a QApplication.
#include <QApplication>
#include <QPointer>
#include <QThread>

#include <cstdint>

#include "sheet_window.h"
#include "vexa/host/host.h"
#include "vexa/ui/process_probe.h"

namespace {

// The object model's window states.
constexpr int32_t kMaximized = -4137;
constexpr int32_t kMinimized = -4140;
constexpr int32_t kNormal = -4143;

QPointer<vexa::hostwindow::SheetWindow> window;
bool interactive = true;

bool shown() { return window && QThread::currentThread() == window->thread() && window->isVisible(); }

}  // namespace

#define VEXA_VIEW_ENTRY extern "C" __attribute__((visibility("default")))

VEXA_VIEW_ENTRY int VexaShowSpreadsheetWindow(vexa::host::Host* host, vexa::host::Sheet* sheet, int onlyWhenShown) {
  // Windows live on the thread of the program's event loop only.
  if (!host || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
      QThread::currentThread() != QCoreApplication::instance()->thread())
    return 0;
  if (onlyWhenShown && !shown()) return 0;
  if (!window) {
    window = new vexa::hostwindow::SheetWindow(*host);
    window->setEnabled(interactive);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { delete window.data(); });
    // This library's own windows answer the test kit's probe too (the program's probe knows only its own).
    vexa::ui::startProcessProbe();
  }
  // A window that shows already comes forward as it is: the sheet it shows is the one the user or the last
  // activation chose (a chart or report sheet written since), whatever the caller counts as active.
  if (sheet && (onlyWhenShown || !shown()) && !window->model().show(*sheet)) window->model().show(sheet->workbook());
  window->refresh();
  // Activating a sheet changes what the window shows, not which program is in front.
  if (onlyWhenShown) return 1;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  return 1;
}

VEXA_VIEW_ENTRY int VexaSetSpreadsheetWindowState(int32_t state) {
  if (!shown()) return 0;
  if (state == kMaximized)
    window->showMaximized();
  else if (state == kMinimized)
    window->showMinimized();
  else if (state == kNormal)
    window->showNormal();
  else
    return 0;
  return 1;
}

VEXA_VIEW_ENTRY int VexaHideSpreadsheetWindow() {
  if (!shown()) return 0;
  window->hide();
  return 1;
}

// A disabled window takes neither keys nor clicks, and its menus do not open.
VEXA_VIEW_ENTRY int VexaSetSpreadsheetWindowInteractive(int on) {
  interactive = on != 0;
  if (window && QThread::currentThread() == window->thread()) window->setEnabled(interactive);
  return 1;
}

VEXA_VIEW_ENTRY int VexaSpreadsheetWindowShown() { return shown() ? 1 : 0; }
