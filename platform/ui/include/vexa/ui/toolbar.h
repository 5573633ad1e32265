// The toolbar and menu control of a main window: draws a ToolbarModel as the window's menu bar, docked
// toolbars and menus, and reports what the user does with its tools and bands. Tools are addressed by name;
// every change goes through the model (model()) and shows at once.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/toolbar_model.h"

class QAction;
class QIcon;
class QMainWindow;
class QMenu;
class QToolBar;

namespace vexa::ui {

class Toolbar : public QObject, private ToolbarObserver {
  Q_OBJECT

 public:
  // Draws into `window`'s menu bar and tool bar areas.
  explicit Toolbar(QMainWindow& window);
  ~Toolbar() override;

  ToolbarModel& model() { return model_; }
  const ToolbarModel& model() const { return model_; }

  // Pictures are registered once under a key that tools name (Tool::picture).
  void registerPicture(const std::string& key, const QIcon& picture);

  // Lays the toolbars out again (after docking or width changes). Toolbars of the top and bottom areas wrap
  // into another row where the window is too narrow to show all their tools, and again when it is resized.
  void recalcLayout();
  // The band's width on screen in pixels (its set width, else what its tools take); 0 for a band not shown.
  int bandWidth(const std::string& band) const;

  // Shows a menu or pop-up band at a point of the screen; returns at once, the choice arrives as a click.
  bool popUp(const std::string& band, QPoint screenPosition);
  // A key went down and the window passes it to the control: true when it was one of its accelerators (Alt and
  // the underlined letter of a menu bar tool), which then opened that tool's band, or the shortcut of a shown,
  // enabled tool, which then counts as clicked.
  bool forwardKey(int key, Qt::KeyboardModifiers modifiers);
  // The same key going up: true when the control used it going down (nothing happens twice).
  bool usesKey(int key, Qt::KeyboardModifiers modifiers) const;
  // The user showed or hid a toolbar band (the customise dialog, the list of toolbars): reported, unlike the
  // program's own changes through the model.
  void setBandVisibleByUser(const std::string& band, bool visible);
  // The control's own customise dialog: one check box per toolbar band, showing or hiding it.
  void showCustomizeDialog();

  // The whole layout as bytes or in a file (toolbar_layout.h).
  std::vector<std::byte> saveLayout() const;
  bool loadLayout(const std::vector<std::byte>& bytes);
  bool saveLayoutFile(const std::filesystem::path& file) const;
  bool loadLayoutFile(const std::filesystem::path& file);

  // The view's parts, for the test kit.
  QAction* action(const std::string& tool) const;
  QMenu* menu(const std::string& band) const;
  QToolBar* toolBar(const std::string& band) const;

 signals:
  void toolClicked(const QString& tool);
  void bandOpened(const QString& band);
  void bandClosed(const QString& band);
  // The user showed or hid a toolbar band.
  void bandVisibilitySetByUser(const QString& band, bool visible);
  void toolHighlighted(const QString& tool);
  // Just before a tool's sub-band shows (a chance to fill it).
  void subBandShowing(const QString& tool);
  void comboChanged(const QString& tool);
  void comboClosed(const QString& tool);
  // The user entered an edit tool (its text is the one before editing) ...
  void textEntered(const QString& tool);
  // ... and left it with Enter or by moving on.
  void textCommitted(const QString& tool);

 private:
  class ToolAction;

  void toolChanged(const Tool& tool) override;
  void bandChanged(const Band& band) override;
  void structureChanged() override;

  QAction* makeAction(const Tool& tool);
  void applyTool(const Tool& tool);
  void rebuild();
  void fill(QWidget& target, const Band& band);
  void fill(QWidget& target, const QList<QAction*>& wanted);
  QList<QAction*> bandActions(const Band& band) const;
  QList<QList<QAction*>> rowsOf(const Band& band, int width);
  void placeToolBars();
  bool eventFilter(QObject* watched, QEvent* event) override;
  QMenu* menuFor(const Band& band);
  const Tool* menuBarToolOfAccelerator(int key, Qt::KeyboardModifiers modifiers) const;
  const Tool* toolOfShortcut(int key, Qt::KeyboardModifiers modifiers) const;

  QMainWindow& window_;
  ToolbarModel model_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QToolBar*> toolBars_;
  std::map<std::string, std::vector<QToolBar*>> continuations_;  // the rows of a band wider than the window
  std::map<std::string, std::unique_ptr<QIcon>> pictures_;
  bool rebuilding_ = false;
  QPointer<QWidget> waitedPopup_;  // the open pop-up that the toolbars' placing waits for
  std::string placement_;                // the order, areas and states the toolbars were last docked in
  std::map<std::string, Tool> applied_;  // each tool as its action last showed it
};

}  // namespace vexa::ui
