#include "main_window.h"

#include <QMenuBar>

#include <vexa/ui/windows.h>

namespace vxkrslts {

MainWindow::MainWindow() {
  setObjectName("MDIfrmVexa");
  for (const char* title : {"&File", "&Edit", "&Settings", "&Variables", "E&xecute", "&Results", "&Window", "&Help"})
    menuBar()->addMenu(title);
  auto* buttonBar = new QWidget(this);
  buttonBar->setObjectName("Button_Bar");
  setCentralWidget(buttonBar);
  resize(900, 600);
  handle_ = vexa::ui::registerWindow(*this, "ThunderRT6MDIForm");
}

void MainWindow::applyProductLayout() {
  if (QWidget* buttonBar = findChild<QWidget*>("Button_Bar")) buttonBar->hide();
  for (QAction* entry : menuBar()->actions()) entry->setVisible(false);
  menuBar()->hide();
}

}  // namespace vxkrslts
