/*
 * Builds a graph window, with the chart and its overlaid buttons on the left of a splitter and the
 * statistics pane on the right, and passes user actions on through callbacks. The drawing belongs
 * to a graph control whose view the chart area renders at its own size, so mouse positions and
 * button places are converted between pixels and view units. A resize of the chart only records
 * the time and starts a polling timer; onResizeSettled is called once the size has been quiet long
 * enough. Code that replaces the control must also renew the pointer in core.
 */
#include "graph_window.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/ui/windows.h>
#include <vexa/win/key_state.h>

namespace vxkrslts {
namespace {

constexpr int kStatsRows = 21;
constexpr int kResizeCheckMs = 100;
constexpr int kSpinRedrawMs = 100;
constexpr int kSpinWidth = 14, kLeastSpinHeight = 22;

}  // namespace

// Answers true once for each settled resize: the recorded time is cleared on success, so later
// calls return false until another resize is recorded. While no resize is pending it returns false
// as well.
bool DeferredRedraw::takeIfDue(Clock::time_point now) {
  if (!resizedAt_ || now - *resizedAt_ < kDelay) return false;
  resizedAt_.reset();
  return true;
}

// The chart area: the view of the window's control, fitted to the area, and the mouse over it.
class GraphWindow::ChartArea : public QWidget {
 public:
  explicit ChartArea(GraphWindow& window) : QWidget(&window), window_(window) {
    // Without tracking, Qt sends mouse moves only while a button is held, and onChartMouse would
    // not hear of the pointer passing over the chart.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("Graph_Control");
  }
  bool framed = false;  // the focus frame shown

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The view is looked up through the control at each paint, since resizeControl can replace the
    // control between two paints. Rendering to the full rectangle stretches the last drawing until
    // a new one is made.
    window_.server_.render(window_.control_->viewId(), painter, QRectF(rect()));
    if (!framed) return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.setBrush(Qt::NoBrush);
    // The inset keeps the whole 3 pixel pen inside the widget. At a width of 100 the lines lie at
    // x = 1 and x = 98 and cover pixels 0 to 2 and 97 to 99.
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    framed = true;
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    framed = false;
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Key events count as accepted unless ignored, and the base class is not called, so keys
    // pressed on the chart do not travel on to the parent widget.
    if (window_.onChartKey) window_.onChartKey(event->key(), event->modifiers());
  }
  void resizeEvent(QResizeEvent*) override { window_.chartResized(); }
  void mousePressEvent(QMouseEvent* event) override { forward(ChartMouse::Down, *event); }
  void mouseMoveEvent(QMouseEvent* event) override { forward(ChartMouse::Move, *event); }
  void mouseReleaseEvent(QMouseEvent* event) override { forward(ChartMouse::Up, *event); }
  // The sizing pointer shown over a line is the whole program's: it stays over the chart only, unless a line
  // is being dragged.
  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    if (vexa::ui::screenPointer() == vexa::ui::Pointer::SizeWestEast &&
        !QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
      vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  }

 private:
  void forward(ChartMouse::Kind kind, const QMouseEvent& event) {
    // An empty area is refused because its width and height are divisors below.
    if (!window_.onChartMouse || width() <= 0 || height() <= 0) return;
    const vexa::charts::View* view = window_.server_.view(window_.control_->viewId());
    if (!view) return;
    ChartMouse mouse;
    mouse.kind = kind;
    mouse.button = event.button();
    mouse.buttons = event.buttons();
    mouse.ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    mouse.viewX = event.position().x() / width() * view->width;
    // View coordinates grow upward while widget coordinates grow downward. On an area of 400 by
    // 300 showing a view of 200 by 100, the pixel (100, 75) becomes x = 50 and y = 100 - 25 = 75.
    mouse.viewY = view->height - event.position().y() / height() * view->height;
    mouse.global = event.globalPosition().toPoint();
    window_.onChartMouse(mouse);
  }

  GraphWindow& window_;
};

GraphWindow::GraphWindow(vexa::charts::GraphicsServer& server, int32_t graphIndex, QWidget* parent)
    : QWidget(parent),
      server_(server),
      graphIndex_(graphIndex),
      control_(std::make_unique<vexa::charts::GraphControl>(server, kDesignWidth, kDesignHeight)),
      graphTabs_(new vexa::ui::TabStrip(this)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      chartArea_(new ChartArea(*this)),
      autoScale_(new QPushButton("AutoScale", chartArea_)),
      spin_{new vexa::ui::SpinButton(chartArea_), new vexa::ui::SpinButton(chartArea_)},
      spinnerGraphRedrawTimer_(new QTimer(this)),
      statsTabs_(new vexa::ui::TabStrip),
      statsGrid_(new vexa::ui::Grid),
      sensitivityPage_(new QWidget),
      scenarioPage_(new QWidget),
      sensitivityModes_(new QComboBox(sensitivityPage_)),
      scenarioModes_(new QComboBox(scenarioPage_)),
      resizeTimer_(new QTimer(this)) {
  // A plain pointer to the control owned by control_; resizeControl has to set it again whenever
  // it replaces the control.
  core.control = control_.get();
  graphTabs_->setObjectName("graphTab");
  for (const char* tab : {"Distribution", "Tornado", "Range Summary"}) graphTabs_->addTab(tab);
  statsTabs_->setObjectName("statsTab");
  for (const char* tab : {"Stats", "Data", "Sens.", "Scen."}) statsTabs_->addTab(tab);
  statsGrid_->setObjectName("statsGrid");
  statsGrid_->setMaxCols(2);
  statsGrid_->setMaxRows(kStatsRows);

  auto* pane = new QWidget;
  auto* paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  paneLayout->setSpacing(0);
  paneLayout->addWidget(statsTabs_);
  // Each page's label over its list.
  const auto pageList = [&](QWidget* page, const char* label, const char* labelName, QComboBox* list,
                            const char* listName, std::initializer_list<const char*> items) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* text = new QLabel(label, page);
    text->setObjectName(labelName);
    layout->addWidget(text);
    list->setObjectName(listName);
    for (const char* item : items) list->addItem(item);
    layout->addWidget(list);
    paneLayout->addWidget(page);
    page->hide();
  };
  // The order of the items is part of the contract: ChooseSensitivityMode takes item + 1 as the
  // display mode and treats item 2 as both measures. The scenario items likewise serve as indexes
  // into a table of modes.
  pageList(sensitivityPage_, "Display Significant Inputs Using:", "SensLabel", sensitivityModes_, "DisplayMode",
           {"Regression", "Correlation", "Regression & Correlation"});
  pageList(scenarioPage_, "Display Groups of Inputs using:", "scenarioLabel", scenarioModes_, "scenarioDisplayMode",
           {"Percentile Medians", "Actual Medians", "Ratios: Median to Std Deviation",
            "All - Percentiles, Actuals and Ratios"});
  paneLayout->addWidget(statsGrid_, 1);
  splitter_->setObjectName("separatorBar");
  splitter_->addWidget(chartArea_);
  splitter_->addWidget(pane);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->installEventFilter(this);
  // The graph never collapses; the pane only when the window shows the graph alone (showPane).
  chartArea_->setMinimumWidth(vexa::ui::twipsToPixels(kLeastGraphTwips) + 1);
  pane->setMinimumWidth(vexa::ui::twipsToPixels(kLeastPaneTwips) + 1);
  splitter_->setChildrenCollapsible(false);
  // The panes are resized only when the user lets go of the separator, so a drag does not resize
  // the chart, and restart its redraw delay, at each step.
  splitter_->setOpaqueResize(false);
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int, int) {
    if (onSeparatorMoved) onSeparatorMoved(separatorTwips());
  });
  autoScale_->setObjectName("cmdAutoScale");
  // A click on the button leaves the keyboard focus, and with it the focus frame, on the chart.
  autoScale_->setFocusPolicy(Qt::NoFocus);
  QFont small = autoScale_->font();
  small.setPointSizeF(6);
  autoScale_->setFont(small);
  autoScale_->adjustSize();
  autoScale_->hide();
  connect(autoScale_, &QPushButton::clicked, this, [this] {
    if (onAutoScale) onAutoScale();
  });

  // Callbacks know the two buttons as 1 and 2, while the array counts from 0.
  for (int d = 1; d <= 2; ++d) {
    vexa::ui::SpinButton* spin = spin_[d - 1];
    spin->setObjectName(d == 1 ? "SpinP1" : "SpinP2");
    spin->hide();
    connect(spin, &vexa::ui::SpinButton::spun, this, [this, d](bool up, bool ctrl) {
      if (onSpin) onSpin(d, up, ctrl);
    });
  }
  spinnerGraphRedrawTimer_->setObjectName("spinnerGraphRedrawTimer");
  // One start gives one redraw, and starting it again within the interval postpones that redraw,
  // so a quick run of spins can share one.
  spinnerGraphRedrawTimer_->setSingleShot(true);
  spinnerGraphRedrawTimer_->setInterval(kSpinRedrawMs);
  connect(spinnerGraphRedrawTimer_, &QTimer::timeout, this, [this] {
    if (onSpinRedraw) onSpinRedraw();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(graphTabs_);
  layout->addWidget(splitter_, 1);

  // This timer repeats, since a single tick may come before the delay has passed. It is stopped
  // before the callback, so a resize caused by onResizeSettled can start it again.
  resizeTimer_->setInterval(kResizeCheckMs);
  connect(resizeTimer_, &QTimer::timeout, this, [this] {
    if (!deferred_.takeIfDue(DeferredRedraw::Clock::now())) return;
    resizeTimer_->stop();
    if (onResizeSettled) onResizeSettled();
  });
}

GraphWindow::~GraphWindow() = default;

bool GraphWindow::eventFilter(QObject* watched, QEvent* event) {
  // The splitter gives a width change to the graph (its stretch); with Ctrl held the graph's width is put back
  // once the splitter has laid itself out.
  if (watched == splitter_ && event->type() == QEvent::Resize && paneShown() &&
      (vexa::win::keyDown(vexa::win::Key::Control) ||
       QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier))) {
    // Read before the splitter handles the event, so it is still the old width. If 600 and 200
    // grow by 100, the stretch gives 700 and 200, and the queued call makes it 600 and 300. When
    // the new total is no larger than the old graph width, the splitter's own layout stands.
    const int graph = splitter_->sizes().value(0);
    QTimer::singleShot(0, this, [this, graph] {
      const QList<int> sizes = splitter_->sizes();
      const int total = sizes.value(0) + sizes.value(1);
      if (total > graph) splitter_->setSizes({graph, total - graph});
    });
  }
  // The base class lets the event through, which the queued correction relies on: the splitter
  // must lay itself out first.
  return QWidget::eventFilter(watched, event);
}

QWidget& GraphWindow::chartArea() { return *chartArea_; }

// Replaces the control by one of the new pixel size, at least 1 by 1, and carries over the
// properties listed here. Others start at the new control's defaults, so a property that must
// survive a resize needs its own line.
void GraphWindow::resizeControl(int pixelWidth, int pixelHeight) {
  auto resized =
      std::make_unique<vexa::charts::GraphControl>(server_, std::max(1, pixelWidth), std::max(1, pixelHeight));
  vexa::charts::GraphControl& from = *control_;
  vexa::charts::GraphControl& to = *resized;
  to.backgroundColor = from.backgroundColor;
  to.foregroundColor = from.foregroundColor;
  to.setCount = from.setCount;
  to.pointCount = from.pointCount;
  to.xTickCount = from.xTickCount;
  to.yTickCount = from.yTickCount;
  to.yMin = from.yMin;
  to.yMax = from.yMax;
  to.bottomReserve = from.bottomReserve;
  to.mainTitle = from.mainTitle;
  to.xAxisTitle = from.xAxisTitle;
  to.yAxisTitle = from.yAxisTitle;
  to.values = from.values;
  to.xValues = from.xValues;
  to.pointLabels = from.pointLabels;
  // The move destroys the old control, after which the reference named from must not be used.
  // Until the next line core still points to the destroyed one.
  control_ = std::move(resized);
  core.control = control_.get();
}

// Ratio of areas, not of lengths: twice the design width and one and a half times its height give
// 3.
double GraphWindow::sizeRatio() const {
  return (double(control_->pixelWidth()) / kDesignWidth) * (double(control_->pixelHeight()) / kDesignHeight);
}

// Measured from the window's left edge, so the splitter's own offset is included; placeSeparator
// takes it off again.
int GraphWindow::separatorTwips() const {
  return static_cast<int>(vexa::ui::pixelsToTwips(splitter_->x() + splitter_->sizes().value(0)));
}

void GraphWindow::placeSeparator(int twips) {
  paneFitted_ = true;  // a separator placed on purpose stays where it was put
  const int total = splitter_->width() - splitter_->handleWidth();
  const int graph = vexa::ui::twipsToPixels(twips) - splitter_->x();
  // Nothing can be placed before the splitter has a width, and a hidden pane is not opened by
  // moving the separator.
  if (total <= 0 || graph <= 0 || !paneShown()) return;
  splitter_->setSizes({graph, std::max(0, total - graph)});  // the splitter keeps both within their least widths
}

// Sets the two buttons just outside a bar given in view units, at its middle height. With an area
// of 400 by 300 and a view of 200 by 100 the scales are 2 and 3; a bar from 20 to 40 gives a
// height of 64, a middle at 300 - 90 = 210 and a top of 178. A left edge at 50 puts the first
// button at 100 - 14 - 3 = 83.
void GraphWindow::placeSpinButtons(bool shown, double left, double right, double barBottom, double barTop) {
  const vexa::charts::View* view = server_.view(control_->viewId());
  if (!shown || !view || view->width <= 0 || view->height <= 0) {
    spin_[0]->hide();
    spin_[1]->hide();
    return;
  }
  const double kx = chartArea_->width() / view->width, ky = chartArea_->height() / view->height;
  const int height = std::max(kLeastSpinHeight, static_cast<int>((barTop - barBottom) * ky) + 4);
  const int middle = static_cast<int>(chartArea_->height() - (barBottom + barTop) / 2 * ky);
  // The inner maximum keeps the upper bound from falling below 0 in an area lower than the button;
  // std::clamp requires ordered bounds.
  const int top = std::clamp(middle - height / 2, 0, std::max(0, chartArea_->height() - height));
  // Inside the chart area even where its margins are narrow.
  const int rightmost = std::max(0, chartArea_->width() - kSpinWidth);
  const auto place = [&](QWidget& spin, int x) {
    spin.setGeometry(std::clamp(x, 0, rightmost), top, kSpinWidth, height);
  };
  place(*spin_[0], static_cast<int>(left * kx) - kSpinWidth - 3);
  place(*spin_[1], static_cast<int>(right * kx) + 3);
  spin_[0]->show();
  spin_[1]->show();
}

void GraphWindow::showPane(bool shown) {
  // Must precede setSizes: the pane has a least width, so it can go to 0 only while it is
  // collapsible. When shown it takes the last quarter, such as 200 of 800.
  splitter_->setCollapsible(1, !shown);
  const int total = std::max(1, splitter_->width());
  splitter_->setSizes(shown ? QList<int>{total * 3 / 4, total - total * 3 / 4} : QList<int>{total, 0});
}

// Runs the column widths through setColWidth on each call but widens the pane at most once, and
// not after placeSeparator has been used. A hidden pane does not use up that one fitting.
void GraphWindow::fitPane() {
  vexa::ui::Grid& grid = *statsGrid_;
  const double unit = std::max(1, QFontMetrics(grid.font()).averageCharWidth());
  int columns = 0;
  for (int32_t col = 1; col <= grid.maxCols(); ++col) {
    // colWidth is read in pixels while setColWidth takes average character widths: 64 pixels at 7
    // per character become (64 - 8) / 7 = 8.
    grid.setColWidth(col, std::max(0.0, (grid.colWidth(col) - 8) / unit));  // at least as wide as before
    columns += grid.colWidth(col);
  }
  if (paneFitted_ || !paneShown()) return;
  paneFitted_ = true;
  const int wanted = std::max(columns + grid.colWidth(0) + 24, statsTabs_->sizeHint().width() + 4);
  const QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  // The pane gets what its columns or tabs need, but the graph keeps its least width. The next
  // line only ever enlarges the pane.
  const int pane = std::min(wanted, total - vexa::ui::twipsToPixels(kLeastGraphTwips) - 1);
  if (pane > sizes.value(1)) splitter_->setSizes({total - pane, pane});
}

void GraphWindow::showPageLists(bool sensitivity, bool scenarios) {
  sensitivityPage_->setVisible(sensitivity);
  scenarioPage_->setVisible(scenarios);
}

bool GraphWindow::paneShown() const { return splitter_->sizes().value(1) > 0; }

bool GraphWindow::focusFrameShown() const { return chartArea_->framed; }

// Brings back the frame that chartResized took away, provided the chart still has the focus. The
// request is dropped either way, so that it cannot bring up a frame later for a focus that has
// moved on.
void GraphWindow::resetGraphFocus() {
  if (resetGraphFocusRequired_ && chartArea_->hasFocus()) {
    chartArea_->framed = true;
    chartArea_->update();
  }
  resetGraphFocusRequired_ = false;
}

void GraphWindow::chartResized() {
  autoScale_->move(chartArea_->width() - autoScale_->width(), 0);
  // A resize hides the focus frame until the graph is drawn again at its size.
  if (chartArea_->framed) {
    chartArea_->framed = false;
    resetGraphFocusRequired_ = true;
  }
  // Each resize overwrites the recorded time, so the delay counts from the last one. Starting a
  // running timer only restarts its interval.
  deferred_.resized(DeferredRedraw::Clock::now());
  resizeTimer_->start();
}

}  // namespace vxkrslts
