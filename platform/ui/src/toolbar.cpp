#include "vexa/ui/toolbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <functional>

#include "vexa/ui/toolbar_layout.h"

namespace vexa::ui {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A caption as a list shows it: without its accelerator's mark ("&&" stands for "&").
QString withoutAccelerator(const std::string& caption) { return qs(caption).remove(QRegularExpression("&(?!&)")); }

constexpr int kToolBarSpacing = 8;

Qt::ToolBarArea toolBarArea(DockArea area) {
  switch (area) {
    case DockArea::Bottom: return Qt::BottomToolBarArea;
    case DockArea::Left: return Qt::LeftToolBarArea;
    case DockArea::Right: return Qt::RightToolBarArea;
    case DockArea::Top: break;
  }
  return Qt::TopToolBarArea;
}

// A combo box that says when its list closes.
class ToolCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onClosed;
  // Qt also hides the list when the combo itself is hidden (its window closing): only a list that was open
  // closes.
  void hidePopup() override {
    const bool open = view() && view()->isVisible();
    QComboBox::hidePopup();
    if (open && onClosed) onClosed();
  }
};

// Tells when an edit field gets the keyboard focus.
class FocusWatch : public QObject {
 public:
  FocusWatch(QObject* parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) onFocus_();
    return false;
  }

 private:
  std::function<void()> onFocus_;
};

}  // namespace

// The least width of a combo tool, in characters.
constexpr int kComboLeastCharacters = 6;

// The action of a combo, edit or label tool: one widget per band that shows it.
class Toolbar::ToolAction : public QWidgetAction {
 public:
  ToolAction(Toolbar& owner, const Tool& tool)
      : QWidgetAction(&owner), owner_(owner), name_(tool.name), kind_(tool.kind) {}
  QList<QWidget*> widgets() const { return createdWidgets(); }

  void show(const Tool& tool) {
    for (QWidget* widget : widgets()) {
      if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QSignalBlocker quiet(combo);
        QStringList entries;
        for (const std::string& entry : tool.list) entries << qs(entry);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
        if (shown != entries) {
          combo->clear();
          combo->addItems(entries);
          // Wide enough for its longest entry: the entries come after the combo was first laid out.
          qsizetype longest = kComboLeastCharacters;
          for (const QString& entry : entries) longest = std::max(longest, entry.size());
          combo->setMinimumContentsLength(int(longest));
        }
        combo->setCurrentIndex(tool.listIndex);
        if (combo->currentText() != qs(tool.text)) combo->setEditText(qs(tool.text));
        combo->setToolTip(qs(tool.tip));
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != qs(tool.text)) edit->setText(qs(tool.text));
        edit->setToolTip(qs(tool.tip));
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(qs(tool.caption));
      }
    }
  }

 protected:
  QWidget* createWidget(QWidget* parent) override {
    const QString name = qs(name_);
    QWidget* widget = nullptr;
    if (kind_ == ToolKind::Combo) {
      auto* combo = new ToolCombo(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      // Sized by its characters, not by the entries it held when first shown (none yet).
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(kComboLeastCharacters);
      connect(combo, &QComboBox::activated, this, [this, name](int index) {
        owner_.model_.setListIndex(name_, index);
        emit owner_.comboChanged(name);
      });
      combo->onClosed = [this, name] { emit owner_.comboClosed(name); };
      watchEditing(combo->lineEdit(), name);
      widget = combo;
    } else if (kind_ == ToolKind::Edit) {
      auto* edit = new QLineEdit(parent);
      edit->setMaximumWidth(90);
      watchEditing(edit, name);
      widget = edit;
    } else {
      widget = new QLabel(parent);
    }
    widget->setObjectName(name);
    if (const Tool* tool = owner_.model_.tool(name_)) {
      widget->setEnabled(tool->enabled);
      // A label takes its width from its text at once: the toolbar's rows are measured before the queued fill.
      if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(qs(tool->caption));
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (const Tool* tool = owner_.model_.tool(name_)) show(*tool);
        },
        Qt::QueuedConnection);
    return widget;
  }

 private:
  void watchEditing(QLineEdit* edit, const QString& name) {
    edit->installEventFilter(new FocusWatch(edit, [this, name] { emit owner_.textEntered(name); }));
    connect(edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { owner_.model_.setText(name_, text.toStdString()); });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
      owner_.model_.setText(name_, edit->text().toStdString());
      emit owner_.textCommitted(name);
    });
  }

  Toolbar& owner_;
  std::string name_;
  ToolKind kind_;
};

Toolbar::Toolbar(QMainWindow& window) : QObject(&window), window_(window) {
  setObjectName("Toolbar");
  model_.setObserver(this);
  window_.installEventFilter(this);
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == waitedPopup_ && event->type() == QEvent::Hide) {
    watched->removeEventFilter(this);
    waitedPopup_ = nullptr;
    // After the pop-up's own handling of the choice that closed it.
    QTimer::singleShot(0, this, [this] { placeToolBars(); });
    return false;
  }
  if (watched != &window_) return false;
  if (event->type() == QEvent::Resize) placeToolBars();
  // A new font reaches the tools after the window: their widths are known from the next turn of the loop.
  if (event->type() == QEvent::FontChange) QTimer::singleShot(0, this, [this] { placeToolBars(); });
  return false;
}

Toolbar::~Toolbar() { model_.setObserver(nullptr); }

void Toolbar::registerPicture(const std::string& key, const QIcon& picture) {
  pictures_[key] = std::make_unique<QIcon>(picture);
  for (const Tool& tool : model_.tools()) {
    if (tool.picture == key) applyTool(tool);
  }
}

QAction* Toolbar::makeAction(const Tool& tool) {
  QAction* action = tool.kind == ToolKind::Button ? new QAction(this) : new ToolAction(*this, tool);
  action->setObjectName(qs(tool.name));
  const QString name = qs(tool.name);
  connect(action, &QAction::triggered, this, [this, name] {
    // The tick mark is the program's: undo Qt's own toggle before telling it.
    if (const Tool* tool = model_.tool(name.toStdString())) applyTool(*tool);
    emit toolClicked(name);
  });
  connect(action, &QAction::hovered, this, [this, name] { emit toolHighlighted(name); });
  return action;
}

void Toolbar::applyTool(const Tool& tool) {
  auto found = actions_.find(tool.name);
  if (found == actions_.end()) return;
  QAction* action = found->second;
  applied_[tool.name] = tool;
  // A menu shows the text after a tab as the entry's key; the key itself is the control's (forwardKey).
  const QString key =
      QKeySequence::fromString(qs(tool.shortcut), QKeySequence::PortableText).toString(QKeySequence::NativeText);
  // A button shows the caption alone, as Qt makes a button's text from it, never the menu's key.
  action->setIconText(QString());
  action->setText(qs(tool.caption));
  const QString buttonText = action->iconText();
  action->setText(key.isEmpty() ? qs(tool.caption) : qs(tool.caption) + '\t' + key);
  action->setIconText(buttonText);
  action->setToolTip(qs(tool.tip.empty() ? tool.caption : tool.tip));
  action->setEnabled(tool.enabled);
  action->setVisible(tool.visible);
  action->setCheckable(tool.checked);
  action->setChecked(tool.checked);
  auto picture = pictures_.find(tool.picture);
  action->setIcon(picture == pictures_.end() ? QIcon() : *picture->second);
  if (auto* toolAction = dynamic_cast<ToolAction*>(action)) {
    toolAction->show(tool);
    for (QWidget* widget : toolAction->widgets()) widget->setEnabled(tool.enabled);
  }
  const Band* subBand = tool.subBand.empty() ? nullptr : model_.band(tool.subBand);
  QMenu* subMenu = subBand ? menuFor(*subBand) : nullptr;
  if (action->menu() != subMenu) action->setMenu(subMenu);
}

QMenu* Toolbar::menuFor(const Band& band) {
  if (band.kind != BandKind::Menu && band.kind != BandKind::Popup) return nullptr;
  auto& menu = menus_[band.name];
  if (!menu) {
    menu = new QMenu(&window_);
    menu->setObjectName(qs(band.name));
    const QString name = qs(band.name);
    connect(menu, &QMenu::aboutToShow, this, [this, name] {
      const std::string band = name.toStdString();
      for (const Tool& tool : model_.tools()) {
        if (tool.subBand == band) {
          emit subBandShowing(qs(tool.name));
          break;
        }
      }
      emit bandOpened(name);
    });
    connect(menu, &QMenu::aboutToHide, this, [this, name] { emit bandClosed(name); });
  }
  // No title: the menu shows as the entry of the tool that opens it, whose action Qt makes the menu's own, so a
  // title would replace that tool's caption with the band's.
  return menu;
}

// Fills a menu, menu bar or toolbar with the band's tools (a separator before a tool that begins a group)
// unless it shows them already, so that an open menu is left alone.
void Toolbar::fill(QWidget& target, const Band& band) { fill(target, bandActions(band)); }

QList<QAction*> Toolbar::bandActions(const Band& band) const {
  QList<QAction*> wanted;  // null for a separator
  for (const std::string& name : band.tools) {
    if (model_.tool(name)->beginGroup && !wanted.isEmpty()) wanted << nullptr;
    wanted << actions_.at(name);
  }
  return wanted;
}

void Toolbar::fill(QWidget& target, const QList<QAction*>& wanted) {
  QList<QAction*> shown;
  for (QAction* action : target.actions()) shown << (action->isSeparator() ? nullptr : action);
  if (shown == wanted) return;
  for (QAction* action : target.actions()) {
    target.removeAction(action);
    if (action->isSeparator()) delete action;
  }
  for (QAction* action : wanted) {
    if (!action) {
      action = new QAction(&target);
      action->setSeparator(true);
    }
    target.addAction(action);
  }
}

void Toolbar::rebuild() {
  if (rebuilding_) return;
  rebuilding_ = true;
  // Actions follow the tool collection.
  for (auto it = actions_.begin(); it != actions_.end();) {
    if (!model_.tool(it->first)) {
      delete it->second;
      applied_.erase(it->first);
      it = actions_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Tool& tool : model_.tools()) {
    if (!actions_.count(tool.name)) actions_[tool.name] = makeAction(tool);
  }
  // Menus and toolbars of bands that are gone.
  for (auto it = menus_.begin(); it != menus_.end();) {
    const Band* band = model_.band(it->first);
    if (!band || (band->kind != BandKind::Menu && band->kind != BandKind::Popup)) {
      delete it->second;
      it = menus_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = toolBars_.begin(); it != toolBars_.end();) {
    const Band* band = model_.band(it->first);
    if (!band || band->kind != BandKind::Toolbar) {
      window_.removeToolBar(it->second);
      delete it->second;
      it = toolBars_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Band& band : model_.bands()) {
    if (QMenu* menu = menuFor(band)) fill(*menu, band);
  }
  for (const Tool& tool : model_.tools()) applyTool(tool);
  for (const Band& band : model_.bands()) {
    if (band.kind == BandKind::MenuBar) {
      fill(*window_.menuBar(), band);
      window_.menuBar()->setVisible(band.visible);
      break;
    }
  }
  for (const Band& band : model_.bands()) {
    if (band.kind != BandKind::Toolbar) continue;
    QToolBar*& bar = toolBars_[band.name];
    if (!bar) {
      bar = new QToolBar(qs(band.caption), &window_);
      bar->setObjectName(qs(band.name));
      bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
  }
  rebuilding_ = false;
  placeToolBars();
}

// The band's tools in rows that each fit `width`: a toolbar as wide as the window holds the first row, each
// further row goes on a bar of its own below it. The widths are measured on a bar of every tool, never shown.
QList<QList<QAction*>> Toolbar::rowsOf(const Band& band, int width) {
  const QList<QAction*> all = bandActions(band);
  QToolBar measure;
  measure.setAttribute(Qt::WA_DontShowOnScreen);
  measure.setFont(window_.font());
  measure.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (QAction* action : all) {
    if (action)
      measure.addAction(action);
    else
      measure.addSeparator();
  }
  measure.resize(QWIDGETSIZE_MAX / 2, measure.sizeHint().height());
  measure.show();
  measure.layout()->activate();
  // Room for the handle and the margins on every row.
  const int room = width - measure.style()->pixelMetric(QStyle::PM_ToolBarHandleExtent) -
                   2 * measure.style()->pixelMetric(QStyle::PM_ToolBarFrameWidth) -
                   2 * measure.style()->pixelMetric(QStyle::PM_ToolBarItemMargin) - kToolBarSpacing;
  QList<QList<QAction*>> rows(1);
  int start = 0;
  const QList<QAction*> placed = measure.actions();
  for (qsizetype i = 0; i < placed.size(); ++i) {
    const QWidget* widget = measure.widgetForAction(placed[i]);
    if (!widget) continue;
    const QRect at = widget->geometry();
    // A tool that would pass the row's end begins the next row; a separator there is dropped. A label that ends
    // the row goes along with the tool it names.
    if (at.right() - start > room && !rows.back().isEmpty()) {
      QList<QAction*> next;
      start = at.left();
      if (QAction* last = rows.back().back(); rows.back().size() > 1 && last && !placed[i]->isSeparator() &&
                                              qobject_cast<const QLabel*>(measure.widgetForAction(last))) {
        next << last;
        rows.back().removeLast();
        start = measure.widgetForAction(last)->geometry().left();
      }
      rows.append(next);
      if (placed[i]->isSeparator()) continue;
    }
    rows.back() << (placed[i]->isSeparator() ? nullptr : placed[i]);
  }
  measure.hide();
  for (QAction* action : all)
    if (action) measure.removeAction(action);
  return rows;
}

void Toolbar::placeToolBars() {
  // Measuring and docking bars shows and hides widgets, which closes an open pop-up (and pulls the action of a
  // sub-menu that is opening from under Qt): the toolbars are placed once the pop-up has closed.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    if (waitedPopup_ != popup) {
      if (waitedPopup_) waitedPopup_->removeEventFilter(this);
      waitedPopup_ = popup;
      popup->installEventFilter(this);
    }
    return;
  }
  std::vector<const Band*> order;
  for (const Band& band : model_.bands()) {
    if (band.kind == BandKind::Toolbar) order.push_back(&band);
  }
  std::stable_sort(order.begin(), order.end(), [](const Band* a, const Band* b) {
    return a->dockArea != b->dockArea ? a->dockArea < b->dockArea : a->dockOffset < b->dockOffset;
  });
  // The bars to dock in order: each band's, and for a band of the top or bottom area wider than the window by
  // itself, the bars that go on with its tools, each on a row of its own.
  struct Piece {
    const Band* band;
    QList<QAction*> actions;  // the band's share; empty for a band that is not split
    bool breakBefore = false;
  };
  std::vector<Piece> pieces;
  int rowWidth = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Band& band = *order[i];
    if (i > 0 && order[i - 1]->dockArea != band.dockArea) rowWidth = 0;
    const bool horizontal = band.dockArea == DockArea::Top || band.dockArea == DockArea::Bottom;
    if (!band.visible || !horizontal) {
      pieces.push_back({&band, {}});
      continue;
    }
    const QList<QList<QAction*>> rows =
        window_.width() > 0 ? rowsOf(band, window_.width()) : QList<QList<QAction*>>{bandActions(band)};
    if (rows.size() > 1) {
      // A band of several rows starts on a row of its own, and so does what follows it.
      for (qsizetype k = 0; k < rows.size(); ++k) pieces.push_back({&band, rows[k], rowWidth > 0 || k > 0});
      rowWidth = window_.width() + 1;
      continue;
    }
    // A visible toolbar starts a new row where the row would pass the window's width.
    const int width = bandWidth(band.name) + kToolBarSpacing;
    const bool breakBefore = rowWidth > 0 && rowWidth + width > window_.width();
    if (breakBefore) rowWidth = 0;
    rowWidth += width;
    pieces.push_back({&band, {}, breakBefore});
  }
  // Every piece's bar holds its tools, whether or not the bars are docked again.
  std::map<std::string, std::size_t> used;  // the continuation bars of each band taken so far
  std::vector<QToolBar*> bars;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const Band* band = piece.band;
    QToolBar* bar = toolBars_.at(band->name);
    if (i > 0 && pieces[i - 1].band == band) {
      auto& more = continuations_[band->name];
      const std::size_t k = used[band->name]++;
      if (k == more.size()) {
        more.push_back(new QToolBar(qs(band->caption), &window_));
        more.back()->setObjectName(qs(band->name + "_" + std::to_string(k + 2)));
        more.back()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      }
      bar = more[k];
    }
    fill(*bar, piece.actions.isEmpty() ? bandActions(*band) : piece.actions);
    bars.push_back(bar);
  }
  std::string placement;
  for (const Piece& piece : pieces) {
    const Band* band = piece.band;
    placement += band->name + '/' + std::to_string(static_cast<int>(band->dockArea)) + '/' +
                 (band->visible ? "1" : "0") + '/' + std::to_string(band->width) + '/' +
                 std::to_string(piece.actions.size()) + (piece.breakBefore ? "/|;" : ";");
  }
  if (placement != placement_) {  // re-docking the same would only make the toolbars flicker
    placement_ = placement;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const Band* band = pieces[i].band;
      QToolBar* bar = bars[i];
      bar->setWindowTitle(qs(band->caption));
      if (window_.toolBarBreak(bar)) window_.removeToolBarBreak(bar);
      window_.removeToolBar(bar);
      if (pieces[i].breakBefore) window_.addToolBarBreak(toolBarArea(band->dockArea));
      window_.addToolBar(toolBarArea(band->dockArea), bar);
      bar->setMinimumWidth(band->width > 0 && pieces[i].actions.isEmpty() ? band->width : 0);
      bar->setVisible(band->visible);
    }
  }
  // Continuation bars no longer needed go.
  for (auto& [name, more] : continuations_) {
    while (more.size() > used[name]) {
      window_.removeToolBar(more.back());
      delete more.back();
      more.pop_back();
    }
  }
}

void Toolbar::toolChanged(const Tool& tool) {
  // Enabling a tool or setting its tick mark moves no tool: a run's start and end set dozens of them. Nor does
  // a field's text, whose width does not follow it: a live graph sets its fields at every update.
  const auto applied = applied_.find(tool.name);
  const bool placed = applied != applied_.end() && [&] {
    Tool before = applied->second;
    before.enabled = tool.enabled;
    before.checked = tool.checked;
    before.tag = tool.tag;
    before.text = tool.text;
    before.listIndex = tool.listIndex;
    return before == tool;
  }();
  applyTool(tool);
  // Otherwise the tool may begin a group now, or no longer (the separators of its bands), or be wider.
  if (!placed) rebuild();
}

void Toolbar::bandChanged(const Band& band) {
  if (band.kind == BandKind::MenuBar) window_.menuBar()->setVisible(band.visible);
  if (band.kind == BandKind::Toolbar) {
    toolBars_.at(band.name)->setWindowTitle(qs(band.caption));
    placeToolBars();
  }
}

void Toolbar::structureChanged() { rebuild(); }

void Toolbar::recalcLayout() {
  placement_.clear();
  placeToolBars();
  for (auto& [name, bar] : toolBars_) bar->adjustSize();
}

int Toolbar::bandWidth(const std::string& band) const {
  const Band* found = model_.band(band);
  if (!found || !found->visible) return 0;
  // A band's width is at least what its tools take.
  auto bar = toolBars_.find(band);
  return std::max(found->width, bar == toolBars_.end() ? 0 : bar->second->sizeHint().width());
}

bool Toolbar::popUp(const std::string& band, QPoint screenPosition) {
  auto menu = menus_.find(band);
  if (menu == menus_.end()) return false;
  menu->second->popup(screenPosition);
  return true;
}

const Tool* Toolbar::menuBarToolOfAccelerator(int key, Qt::KeyboardModifiers modifiers) const {
  if (modifiers != Qt::AltModifier || key < Qt::Key_A || key > Qt::Key_Z) return nullptr;
  for (const Band& band : model_.bands()) {
    if (band.kind != BandKind::MenuBar || !band.visible) continue;
    for (const std::string& name : band.tools) {
      const Tool* tool = model_.tool(name);
      const auto amp = tool->caption.find('&');
      if (!tool->visible || !tool->enabled || amp == std::string::npos || amp + 1 >= tool->caption.size()) continue;
      if (QChar(tool->caption[amp + 1]).toUpper().unicode() == key) return tool;
    }
  }
  return nullptr;
}

const Tool* Toolbar::toolOfShortcut(int key, Qt::KeyboardModifiers modifiers) const {
  const QKeySequence pressed(QKeyCombination(modifiers & ~Qt::KeypadModifier, static_cast<Qt::Key>(key)));
  for (const Tool& tool : model_.tools()) {
    if (tool.shortcut.empty() || !tool.visible || !tool.enabled) continue;
    if (QKeySequence::fromString(qs(tool.shortcut), QKeySequence::PortableText) == pressed) return &tool;
  }
  return nullptr;
}

bool Toolbar::forwardKey(int key, Qt::KeyboardModifiers modifiers) {
  if (const Tool* tool = menuBarToolOfAccelerator(key, modifiers)) {
    window_.menuBar()->setActiveAction(actions_.at(tool->name));
    return true;
  }
  if (const Tool* tool = toolOfShortcut(key, modifiers)) {
    emit toolClicked(qs(tool->name));
    return true;
  }
  return false;
}

bool Toolbar::usesKey(int key, Qt::KeyboardModifiers modifiers) const {
  return menuBarToolOfAccelerator(key, modifiers) || toolOfShortcut(key, modifiers);
}

void Toolbar::setBandVisibleByUser(const std::string& band, bool visible) {
  const Band* found = model_.band(band);
  if (!found || found->visible == visible) return;
  model_.setBandVisible(band, visible);
  recalcLayout();
  emit bandVisibilitySetByUser(qs(band), visible);
}

// The control's own Customize dialog: the toolbars to show or hide, and the commands of each menu with their
// pictures and tips. It changes nothing but the toolbars' visibility, and only when a box is clicked.
void Toolbar::showCustomizeDialog() {
  auto* dialog = new QDialog(&window_);
  dialog->setObjectName("ToolbarCustomize");
  dialog->setWindowTitle("Customize");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  auto* pages = new QTabWidget(dialog);
  pages->setObjectName("CustomizePages");
  layout->addWidget(pages);

  auto* toolbars = new QWidget;
  auto* toolbarsLayout = new QVBoxLayout(toolbars);
  toolbarsLayout->addWidget(new QLabel("Toolbars:"));
  auto* boxes = new QGroupBox;
  auto* boxesLayout = new QVBoxLayout(boxes);
  for (const Band& band : model_.bands()) {
    if (band.kind != BandKind::Toolbar) continue;
    auto* box = new QCheckBox(withoutAccelerator(band.caption), boxes);
    box->setObjectName(qs(band.name));
    box->setChecked(band.visible);
    const std::string name = band.name;
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) { setBandVisibleByUser(name, on); });
    boxesLayout->addWidget(box);
  }
  boxesLayout->addStretch(1);
  toolbarsLayout->addWidget(boxes, 1);
  pages->addTab(toolbars, "Toolbars");

  // The menu bar's menus are the categories; a category lists its menu's commands.
  auto* commands = new QWidget;
  auto* commandsLayout = new QGridLayout(commands);
  auto* categories = new QListWidget;
  categories->setObjectName("CustomizeCategories");
  auto* listed = new QListWidget;
  listed->setObjectName("CustomizeCommands");
  auto* description = new QLabel;
  description->setObjectName("CustomizeDescription");
  description->setWordWrap(true);
  commandsLayout->addWidget(new QLabel("Categories:"), 0, 0);
  commandsLayout->addWidget(new QLabel("Commands:"), 0, 1);
  commandsLayout->addWidget(categories, 1, 0);
  commandsLayout->addWidget(listed, 1, 1);
  commandsLayout->addWidget(description, 2, 0, 1, 2);
  commandsLayout->setColumnStretch(1, 2);
  for (const Band& band : model_.bands()) {
    if (band.kind != BandKind::MenuBar) continue;
    for (const std::string& name : band.tools)
      if (const Tool* menu = model_.tool(name); menu && !menu->subBand.empty() && model_.band(menu->subBand)) {
        auto* item = new QListWidgetItem(withoutAccelerator(menu->caption), categories);
        item->setData(Qt::UserRole, qs(menu->subBand));
      }
  }
  connect(categories, &QListWidget::currentRowChanged, dialog, [this, categories, listed, description](int row) {
    listed->clear();
    description->clear();
    const Band* menu =
        row < 0 ? nullptr : model_.band(categories->item(row)->data(Qt::UserRole).toString().toStdString());
    if (!menu) return;
    for (const std::string& name : menu->tools) {
      const Tool* tool = model_.tool(name);
      if (!tool || tool->caption.empty()) continue;
      auto* item = new QListWidgetItem(withoutAccelerator(tool->caption), listed);
      item->setData(Qt::UserRole, QString::fromStdString(tool->tip));
      if (auto picture = pictures_.find(tool->picture); picture != pictures_.end()) item->setIcon(*picture->second);
    }
  });
  connect(listed, &QListWidget::currentItemChanged, dialog, [description](QListWidgetItem* item) {
    description->setText(item ? item->data(Qt::UserRole).toString() : QString());
  });
  if (categories->count() > 0) categories->setCurrentRow(0);
  pages->addTab(commands, "Commands");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  dialog->resize(540, 380);
  dialog->show();
}

std::vector<std::byte> Toolbar::saveLayout() const { return saveToolbarLayout(model_); }
bool Toolbar::loadLayout(const std::vector<std::byte>& bytes) { return loadToolbarLayout(model_, bytes); }
bool Toolbar::saveLayoutFile(const std::filesystem::path& file) const { return saveToolbarLayoutFile(model_, file); }
bool Toolbar::loadLayoutFile(const std::filesystem::path& file) { return loadToolbarLayoutFile(model_, file); }

QAction* Toolbar::action(const std::string& tool) const {
  auto found = actions_.find(tool);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* Toolbar::menu(const std::string& band) const {
  auto found = menus_.find(band);
  return found == menus_.end() ? nullptr : found->second;
}

QToolBar* Toolbar::toolBar(const std::string& band) const {
  auto found = toolBars_.find(band);
  return found == toolBars_.end() ? nullptr : found->second;
}

}  // namespace vexa::ui
