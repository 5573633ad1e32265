// A window for the desktop's own test: titled and filled as the command line says ("plain_window TITLE COLOUR"),
// ended by the Return key with status 0.
#include <QApplication>
#include <QShortcut>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) return 2;
  QWidget window;
  window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(QString::fromLocal8Bit(argv[2])));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.resize(400, 300);
  QShortcut end(Qt::Key_Return, &window, &QApplication::quit);
  window.show();
  return application.exec();
}
