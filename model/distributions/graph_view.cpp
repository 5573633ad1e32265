/*
 * Shows one graph definition in a widget and carries the user's input to it. The definition
 * redraws its chart control at the widget's size when it is attached or the widget is resized;
 * painting only renders that control. Mouse events, spin clicks and the Autoscale button go to the
 * definition, and without one they do nothing. Requests about tools, menus, the spreadsheet and
 * the like go out through optional hooks, some of which fall back on the functions of the shared
 * frame.
 */
#include "graph_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/windows.h>

#include "graph_delimiter_defaults.h"
#include "graph_delimiters.h"
#include "graph_options_form.h"
#include "graph_util.h"

namespace vxkmodel {

GraphView::GraphView(QWidget* parent) : QWidget(parent), autoscale_(new QPushButton("Autoscale", this)) {
  // Moves must arrive with no button held as well; mouse() then reports button 0.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  autoscale_->setObjectName("CommandAutoscale");
  autoscale_->hide();
  connect(autoscale_, &QPushButton::clicked, this, [this] {
    if (!definition_) return;
    // Both axes must be automatic before the update, which is what puts the new ranges on show.
    definition_->XAxisIsAuto = definition_->YAxisIsAuto = true;
    definition_->UpdateGraph(false);
  });
  for (int i = 0; i < 2; ++i) {
    spin_[i] = new QWidget(this);
    spin_[i]->setObjectName(QString("SpinDelimiter%1").arg(i + 1));
    auto* layout = new QVBoxLayout(spin_[i]);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_[i] = new QToolButton(spin_[i]);
    down_[i] = new QToolButton(spin_[i]);
    up_[i]->setArrowType(Qt::UpArrow);
    down_[i]->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_[i], down_[i]}) {
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      layout->addWidget(button);
    }
    // Up raises the delimiter's probability, down lowers it.
    connect(up_[i], &QToolButton::clicked, this, [this, i] {
      if (definition_) definition_->Delimiters().Nudge(i + 1, 0);
    });
    connect(down_[i], &QToolButton::clicked, this, [this, i] {
      if (definition_) definition_->Delimiters().Nudge(i + 1, 1);
    });
    spin_[i]->hide();
  }
}

GraphView::~GraphView() = default;

// The index is 1 or 2, as for the delimiters, and is not checked.
QToolButton& GraphView::spinUp(int index) const { return *up_[index - 1]; }
QToolButton& GraphView::spinDown(int index) const { return *down_[index - 1]; }
QWidget& GraphView::spinButton(int index) const { return *spin_[index - 1]; }

void GraphView::setDefinition(GraphDefinition* definition) {
  definition_ = definition;
  // The control is redrawn at the present size before the repaint is requested, so the first paint
  // already fits the widget. Null detaches the graph and leaves a white area.
  if (definition_) definition_->RedrawControl(width(), height());
  update();
}

void GraphView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!definition_) return;
  const vexa::charts::GraphControl& control = definition_->GraphControl();
  control.server().render(control.viewId(), painter, QRectF(0, 0, control.pixelWidth(), control.pixelHeight()));
}

void GraphView::resizeEvent(QResizeEvent*) {
  if (definition_) definition_->RedrawControl(width(), height());
  autoscale_->move(4, height() - autoscale_->sizeHint().height() - 4);
  // The new width may make or take away room for the button, so the last wish is applied again.
  ShowAutoscaleButton(autoscaleWanted_);
}

void GraphView::mouse(int kind, QMouseEvent* event) {
  if (!definition_) return;
  // On release Qt no longer lists the released button in buttons(), so it is taken from button().
  // Kinds are 0 for press, 1 for move and 2 for release.
  const Qt::MouseButtons buttons = kind == 2 ? Qt::MouseButtons(event->button()) : event->buttons();
  // With both buttons held the left one counts; a middle button alone is reported as 0.
  const int button = buttons & Qt::LeftButton ? 1 : buttons & Qt::RightButton ? 2 : 0;
  definition_->MouseEvent(kind, button, event->position().x(), event->position().y());
}

void GraphView::mousePressEvent(QMouseEvent* event) {
  // Updated before the event is passed on, so whatever the definition does in response finds the
  // new state.
  if (event->button() == Qt::LeftButton) leftDown_ = true;
  setFocus();
  mouse(0, event);
}

void GraphView::mouseMoveEvent(QMouseEvent* event) { mouse(1, event); }

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftDown_ = false;
  mouse(2, event);
}

void GraphView::keyPressEvent(QKeyEvent* event) {
  if (definition_ && event->matches(QKeySequence::Copy)) {
    CopyGraphToClipboard(definition_->GraphControl());
    // Returning without the base class keeps the key event accepted, so it does not travel on to
    // the parent. Without a graph the copy key takes the ordinary path below.
    return;
  }
  QWidget::keyPressEvent(event);
}

// Places one spin button to the left of minX and one to the right of maxX, both as tall as the
// span from minY to maxY. The arguments are in the definition's view units, with y growing
// upwards, and are scaled to widget pixels.
void GraphView::SetDelimiterSpinButtonPositions(bool visible, double minX, double minY, double maxX, double maxY) {
  if (!definition_ || !visible) {
    spin_[0]->hide();
    spin_[1]->hide();
    return;
  }
  const double vx = definition_->ViewXExtent(), vy = definition_->ViewYExtent();
  const double k = width() / vx;
  // Pixels count from the top, so y is flipped. With a height of 300 and an extent of 600, a span
  // from 150 to 450 gives a top of 74 and a height of 152: the 150 pixels plus one at each end.
  const int top = static_cast<int>((1 - maxY / vy) * height()) - 1;
  const int h = static_cast<int>(height() / vy * (maxY - minY)) + 2;
  const int left1 = static_cast<int>(k * minX) - kSpinButtonWidth - kSpinButtonGap,
            left2 = static_cast<int>(k * maxX) + kSpinButtonGap;
  // The pair is shown or hidden together: if either would stick out of the widget, neither
  // appears.
  const bool fits = left1 >= 0 && left2 + kSpinButtonWidth <= width();
  spin_[0]->setGeometry(left1, top, kSpinButtonWidth, h);
  spin_[1]->setGeometry(left2, top, kSpinButtonWidth, h);
  spin_[0]->setVisible(fits);
  spin_[1]->setVisible(fits);
}

void GraphView::ShowAutoscaleButton(bool visible) {
  // The wish is kept apart from the actual visibility, so that a button hidden for lack of width
  // returns when the widget grows.
  autoscaleWanted_ = visible;
  autoscale_->setVisible(visible && autoscale_->sizeHint().width() < width());
}

void GraphView::ConfigureGraphTools(const GraphToolStates& states) {
  if (hooks_.configureTools) hooks_.configureTools(states);
}

void GraphView::UpdateDisplay() {
  if (hooks_.updateDisplay) hooks_.updateDisplay();
}

void GraphView::SetDirt() {
  if (hooks_.setDirt) hooks_.setDirt();
}

// Without a hook the type is 0.
int32_t GraphView::FitInputDataType() const { return hooks_.fitInputDataType ? hooks_.fitInputDataType() : 0; }

bool GraphView::BusyDoingSomething() { return hooks_.busy && hooks_.busy(); }

void GraphView::BringToFront() { vexa::ui::setForegroundWindow(*window()); }

void GraphView::BringSpreadsheetForward() {
  if (GraphDefinition::Frame().bringSpreadsheetForward) GraphDefinition::Frame().bringSpreadsheetForward();
}

void GraphView::SetSizingPointer(bool sizing) {
  if (sizing) setCursor(Qt::SizeHorCursor);
  else unsetCursor();
}

void GraphView::ShowGraphPopupMenu() {
  // The view's own hook comes first; the frame's menu is used only when there is none.
  if (hooks_.showPopupMenu) hooks_.showPopupMenu();
  else if (GraphDefinition::Frame().showPopupMenu) GraphDefinition::Frame().showPopupMenu();
}

bool GraphView::ControlKeyDown() const {
  // Asks for the keyboard's state at this moment, not the one recorded with the last event
  // received.
  return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

std::shared_ptr<vexa::automation::Dispatch> GraphView::Spreadsheet() {
  if (hooks_.spreadsheet) return hooks_.spreadsheet();
  // Null when neither the view nor the frame supplies a spreadsheet, so callers have to test the
  // result.
  return GraphDefinition::Frame().spreadsheet ? GraphDefinition::Frame().spreadsheet() : nullptr;
}

std::string GraphView::AddinWorkbookName() const {
  if (hooks_.addinWorkbookName) return hooks_.addinWorkbookName();
  return GraphDefinition::Frame().addinWorkbookName ? GraphDefinition::Frame().addinWorkbookName() : "";
}

bool GraphView::ShowGraphOptionsDialog(GraphOptionsEntries& entries) { return ShowGraphOptionsForm(this, entries); }

// The namespace is needed: inside the class the bare name finds this method, which takes no
// argument, and hides the free function.
ErrorCode GraphView::ShowDelimiterDefaultsDialog() { return vxkmodel::ShowDelimiterDefaultsDialog(this); }

std::filesystem::path GraphView::ChoosePrinterFile() {
  const std::filesystem::path& set = vexa::charts::graphicsServer().printerFile();
  // A file already set on the graphics server is used without asking. Otherwise the user chooses,
  // and cancelling gives an empty path.
  if (!set.empty()) return set;
  vexa::ui::FileDialogRequest request;
  request.save = true;
  request.title = "Print";
  request.filter = "PDF Files (*.pdf)|*.pdf|";
  request.fileName = "*.pdf";
  const auto chosen = vexa::ui::showFileDialog(this, request);
  return chosen ? std::filesystem::path(*chosen) : std::filesystem::path();
}

}  // namespace vxkmodel
