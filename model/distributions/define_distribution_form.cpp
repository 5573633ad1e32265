/*
 * Builds the whole widget tree of the distribution editor once, in the constructor: a formula row
 * on top, then a splitter holding the curve panel, the graph and the statistics grid, then a row
 * of buttons. It keeps no editing state of its own. What the user does goes through connected
 * lambdas or the event filter straight to the WinDistribution it refers to, which must therefore
 * outlive the form's handlers. Apart from the Lock and Collect toggles, the signals connected here
 * are ones Qt does not send when code merely sets a value, so filling the controls does not come
 * back as an edit.
 */
#include "define_distribution_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <vexa/ui/controls.h>
#include <vexa/ui/grid.h>

#include "catalogue.h"
#include "distribution.h"
#include "define_distribution.h"
#include "graph_view.h"

namespace vxkmodel {
namespace {

constexpr int kParameterSpinWidth = 18;

// Sets the object name and hands back the same pointer with its own type, so a control is created,
// named and assigned in one expression. The name is copied into a QString, so a temporary's
// c_str() is good enough as the argument.
template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(name);
  return control;
}

}  // namespace

// Most controls are made without a parent; the layouts and the splitter adopt them, and the form's
// tree then deletes them. All of the public control pointers are assigned here in both variants,
// because the single ones have no initialiser in the header: a free-standing window hides controls
// instead of leaving them out.
FormDistribution::FormDistribution(WinDistribution& window, bool freeStanding) : window_(window) {
  setObjectName("FormDistribution");
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(4, 4, 4, 4);

  auto* formulaRow = new QHBoxLayout;
  formula = Named(new QLineEdit, "TextFormula");
  insertButton = Named(new QPushButton("Insert"), "ButtonInsert");
  insertButton->setToolTip("Replaces the selected formula text with the distribution shown below");
  propertiesButton = Named(new QPushButton("Properties..."), "ButtonProperties");
  propertiesButton->setToolTip("Edit Properties of the Selected Input");
  formulaRow->addWidget(new QLabel("Formula :"));
  formulaRow->addWidget(formula, 1);
  formulaRow->addWidget(insertButton);
  formulaRow->addWidget(propertiesButton);
  // The check state lives in the action and the button merely shows it, so code that reads or sets
  // the state goes through defaultAction(). The caption also forms the button's name: "Lock" gives
  // "ToggleLock".
  const auto toggle = [&](const char* caption, const char* tool, const char* tip) {
    auto* action = new QAction(caption, this);
    action->setObjectName(tool);
    action->setCheckable(true);
    action->setToolTip(tip);
    auto* button = Named(new QToolButton, (std::string("Toggle") + caption).c_str());
    button->setDefaultAction(action);
    formulaRow->addWidget(button);
    return button;
  };
  lockToggle = toggle("Lock", "mnuDistWindow_Lock", "The selected input returns its expected value in a simulation");
  collectToggle =
      toggle("Collect", "mnuDistWindow_Collect", "The selected input's samples are collected in a simulation");
  whole->addLayout(formulaRow);

  splitter = Named(new QSplitter(Qt::Horizontal), "Splitter");
  whole->addWidget(splitter, 1);

  auto* panel = Named(new QWidget, "PanelCurve");
  auto* panelLayout = new QGridLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  // The next free grid row. The last widget placed in a row advances it with row++, so a new line
  // of controls must do the same or the following one lands on top of it.
  int row = 0;
  curveButton = Named(new QToolButton, "ButtonCurve");
  curveButton->setPopupMode(QToolButton::InstantPopup);
  auto* curveMenu = Named(new QMenu(curveButton), "mnuSelectCurvePopup");
  auto* primary = curveMenu->addAction("Primary");
  primary->setObjectName("mnuDistWindow_Primary");
  auto* overlay = curveMenu->addAction("Overlay");
  overlay->setObjectName("mnuDistWindow_Overlay");
  primary->setCheckable(true);
  overlay->setCheckable(true);
  curveButton->setMenu(curveMenu);
  // QAction sends triggered for a user's choice but not for setChecked(), so ticking the entry of
  // the active curve from code does not switch the curve again.
  connect(primary, &QAction::triggered, this, [this] { window_.SetActiveCurve(1); });
  connect(overlay, &QAction::triggered, this, [this] { window_.SetActiveCurve(2); });
  panelLayout->addWidget(new QLabel("Curve :"), row, 0);
  panelLayout->addWidget(curveButton, row++, 1, 1, 3);
  source = Named(new QComboBox, "ComboSource");
  panelLayout->addWidget(new QLabel("Source :"), row, 0);
  panelLayout->addWidget(source, row++, 1, 1, 3);
  distributionLabel = new QLabel("Distribution :");
  distributions = Named(new QComboBox, "ComboDistributions");
  // Entries follow the order of the ids, but a choice is reported by its text: FamilyChosen() gets
  // the name, not the index.
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id)
    distributions->addItem(QString::fromStdString(DistNameFromID(id)));
  panelLayout->addWidget(distributionLabel, row, 0);
  panelLayout->addWidget(distributions, row++, 1, 1, 3);
  // The index is 0-based here, while control names and the number given to Spin() are 1-based: i =
  // 0 makes "TextParam1" and calls Spin(1, ...), i = 5 makes the shift's "TextParam6".
  for (int i = 0; i < kParameterRows; ++i) {
    const std::string n = std::to_string(i + 1);
    parameterLabels[static_cast<std::size_t>(i)] = Named(new QLabel, ("LabelParam" + n).c_str());
    parameters[static_cast<std::size_t>(i)] = Named(new QLineEdit, ("TextParam" + n).c_str());
    spinUp[static_cast<std::size_t>(i)] = Named(new QToolButton, ("SpinUp" + n).c_str());
    spinDown[static_cast<std::size_t>(i)] = Named(new QToolButton, ("SpinDown" + n).c_str());
    spinUp[static_cast<std::size_t>(i)]->setArrowType(Qt::UpArrow);
    spinDown[static_cast<std::size_t>(i)]->setArrowType(Qt::DownArrow);
    // Narrow arrows leave the parameter's box its width in a panel as narrow as the distribution combo.
    for (QToolButton* spin : {spinUp[static_cast<std::size_t>(i)], spinDown[static_cast<std::size_t>(i)]})
      spin->setFixedWidth(kParameterSpinWidth);
    panelLayout->addWidget(parameterLabels[static_cast<std::size_t>(i)], row, 0);
    panelLayout->addWidget(parameters[static_cast<std::size_t>(i)], row, 1);
    panelLayout->addWidget(spinUp[static_cast<std::size_t>(i)], row, 2);
    panelLayout->addWidget(spinDown[static_cast<std::size_t>(i)], row++, 3);
    // textEdited is sent for typing but not for setText(), so the window can write a parameter's
    // text, as after a spin, without this handler running.
    connect(parameters[static_cast<std::size_t>(i)], &QLineEdit::textEdited, this, [this] { window_.ParameterEdited(); });
    connect(spinUp[static_cast<std::size_t>(i)], &QToolButton::clicked, this, [this, i] { window_.Spin(i + 1, true); });
    connect(spinDown[static_cast<std::size_t>(i)], &QToolButton::clicked, this, [this, i] { window_.Spin(i + 1, false); });
  }
  table = Named(new vexa::ui::Grid, "GridTable");
  table->setMaxCols(2);
  // Row 1 takes the table's reference and the values start at row 2, hence the extra row. The
  // labels run one behind the grid's rows: row 2 is labelled 1, and the last row is labelled
  // kLongestTableReference.
  table->setMaxRows(kLongestTableReference + 1);
  table->setText(1, 0, "X");
  table->setText(2, 0, "P");
  table->setText(0, 1, "Ref :");
  for (int r = 2; r <= table->maxRows(); ++r) table->setText(0, r, std::to_string(r - 1));
  table->setEditable(true);
  table->setMinimumHeight(90);
  panelLayout->addWidget(table, row++, 0, 1, 4);
  connect(table, &vexa::ui::Grid::cellEdited, this, [this] { window_.ParameterEdited(); });
  fitTabLabel = new QLabel("Tab :");
  fitTab = Named(new QComboBox, "ComboFitTab");
  panelLayout->addWidget(fitTabLabel, row, 0);
  panelLayout->addWidget(fitTab, row++, 1, 1, 3);
  rankByLabel = new QLabel("Rank By :");
  rankBy = Named(new QComboBox, "ComboRankBy");
  panelLayout->addWidget(rankByLabel, row, 0);
  panelLayout->addWidget(rankBy, row++, 1, 1, 3);
  results = Named(new QListWidget, "ListResults");
  panelLayout->addWidget(results, row++, 0, 1, 4);
  inputFrom = Named(new QGroupBox("Take Input Values From"), "FrameInputFrom");
  auto* inputLayout = new QVBoxLayout(inputFrom);
  currentData = Named(new QRadioButton("Input Spreadsheet"), "OptionCurrentData");
  lastFit = Named(new QRadioButton("Last Fit Performed"), "OptionLastFit");
  inputLayout->addWidget(currentData);
  inputLayout->addWidget(lastFit);
  panelLayout->addWidget(inputFrom, row++, 0, 1, 4);
  // After the last row++ this is the empty row below all controls. It takes the spare height, so
  // the rows above stay together at the top.
  panelLayout->setRowStretch(row, 1);
  splitter->addWidget(vexa::ui::scrollingPanel(panel));

  graph = Named(new GraphView, "Graph");
  graph->setMinimumSize(200, 200);
  splitter->addWidget(graph);

  stats = Named(new vexa::ui::Grid, "GridStats");
  stats->setMinimumWidth(150);
  splitter->addWidget(stats);
  // Splitter indexes follow the order of the addWidget() calls: 0 the curve panel, 1 the graph, 2
  // the statistics. Extra width therefore goes to the graph; another order of the panes needs
  // another index here.
  splitter->setStretchFactor(1, 1);

  bottomPanel = Named(new QWidget, "PanelButtons");
  auto* buttons = new QHBoxLayout(bottomPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  fitDetails = Named(new QPushButton("Fit Details..."), "ButtonFitDetails");
  unlinkFit = Named(new QPushButton("Unlink Fit"), "ButtonUnlinkFit");
  newFit = Named(new QPushButton("New Fit..."), "ButtonNewFit");
  apply = Named(new QPushButton("Apply"), "ButtonApply");
  cancel = Named(new QPushButton("Cancel"), "ButtonCancel");
  buttons->addWidget(fitDetails);
  buttons->addWidget(unlinkFit);
  buttons->addWidget(newFit);
  buttons->addStretch(1);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  whole->addWidget(bottomPanel);
  // A free-standing window has no cell to write to, so the formula row and the buttons go. An
  // explicit hide() holds when the form itself is shown later.
  if (freeStanding) {
    for (QWidget* hidden :
         {static_cast<QWidget*>(formula), static_cast<QWidget*>(insertButton), static_cast<QWidget*>(propertiesButton),
          static_cast<QWidget*>(lockToggle), static_cast<QWidget*>(collectToggle), bottomPanel})
      hidden->hide();
    // The "Formula :" label has no member; it is found as the first item added to the row and must
    // stay first.
    formulaRow->itemAt(0)->widget()->hide();
  }

  // textActivated is sent for a choice by the user, even of the entry already shown, and not when
  // code changes the current entry.
  connect(source, &QComboBox::textActivated, this, [this](const QString& text) { window_.SourceChosen(text.toStdString()); });
  connect(fitTab, &QComboBox::textActivated, this, [this](const QString& text) { window_.FitTabChosen(text.toStdString()); });
  connect(rankBy, &QComboBox::textActivated, this, [this](const QString& text) { window_.RankByChosen(text.toStdString()); });
  connect(distributions, &QComboBox::textActivated, this, [this](const QString& text) { window_.FamilyChosen(text.toStdString()); });
  connect(results, &QListWidget::itemClicked, this, [this] { window_.UpdateDisplay(); });
  connect(currentData, &QRadioButton::clicked, this, [this] { window_.UpdateDisplay(); });
  connect(lastFit, &QRadioButton::clicked, this, [this] { window_.UpdateDisplay(); });
  connect(insertButton, &QPushButton::clicked, this, [this] { window_.InsertDistribution(true); });
  connect(propertiesButton, &QPushButton::clicked, this, [this] { (void)window_.ShowInputFunctionOptionsDlg(); });
  // Unlike the other signals here, toggled is also sent when setChecked() changes the state from
  // code. Showing another function's lock or collect state therefore reaches SetLocked() or
  // SetCollect() too, unless signals are held back meanwhile.
  connect(lockToggle->defaultAction(), &QAction::toggled, this, [this](bool on) { window_.SetLocked(on); });
  connect(collectToggle->defaultAction(), &QAction::toggled, this, [this](bool on) { window_.SetCollect(on); });
  formula->installEventFilter(this);
  connect(unlinkFit, &QPushButton::clicked, this, [this] { window_.UnlinkFitEvent(); });
  connect(fitDetails, &QPushButton::clicked, this, [this] { window_.ShowFitDetails(); });
  // False starts the wait for a new fit; the call with true that ends it does not come from this
  // form.
  connect(newFit, &QPushButton::clicked, this, [this] { window_.AwaitNewFit(false); });
  connect(apply, &QPushButton::clicked, this, [this] { (void)window_.Apply(); });
  connect(cancel, &QPushButton::clicked, this, [this] { window_.CloseWindow(); });
  // Opens at 980 by 560 pixels.
  resize(14700 / 15, 8400 / 15);
}

// Returning true consumes the event before the line edit sees it; false lets the edit handle it as
// usual. The constructor installs this filter on the formula box alone.
bool FormDistribution::eventFilter(QObject* watched, QEvent* event) {
  if (watched != formula) return false;
  // A right click selects a function here, so the line edit's standard context menu is kept from
  // opening.
  if (event->type() == QEvent::ContextMenu) return true;
  if (event->type() != QEvent::MouseButtonPress) return false;
  const auto* press = static_cast<QMouseEvent*>(event);
  if (press->button() == Qt::LeftButton) {
    // The mode is left before the line edit gets the press, which then places the caret in the
    // usual way.
    window_.LeaveDistributionMode();
    return false;
  }
  if (press->button() != Qt::RightButton) return false;
  // The press is consumed below, so the focus and the caret that the line edit would have set are
  // set by hand. The caret must be moved before SelectFormulaElement(), because -1 tells it to
  // start from the caret's place.
  formula->setFocus(Qt::MouseFocusReason);
  formula->deselect();
  formula->setCursorPosition(formula->cursorPositionAt(press->position().toPoint()));
  window_.SelectFormulaElement(-1, true);
  return true;
}

void FormDistribution::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the form by itself. CloseWindow() decides what
  // happens, the same path that the Cancel button takes.
  event->ignore();
  window_.CloseWindow();
}

}  // namespace vxkmodel
