/*
 * Shows a hand-drawn curve and lets the user edit it. The canvas converts mouse positions to
 * points and values and passes them to the ArtistCurve, whose state decides whether a press starts
 * a curve or picks a marker. WinArtist builds the form, copies settings between its controls and
 * the curve, runs the commands and saves and loads the window. Edits end in Changed(), which marks
 * the project as altered and repaints. While silenced_ is set, the handlers of the controls leave
 * the curve alone.
 */
#include "artist_window.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <array>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/controls.h>

#include "binary_record.h"
#include "commands.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "messages.h"
#include "new_windows.h"
#include "number_text.h"
#include "project.h"
#include "window_file.h"
#include "window_layout.h"

namespace vxkmodel {
namespace {

// The wider left and bottom margins hold the axis labels.
constexpr int kMarginLeft = 56, kMarginRight = 16, kMarginTop = 12, kMarginBottom = 34;

}  // namespace

ArtistCanvas::ArtistCanvas(WinArtist& window) : window_(window) {
  setObjectName("GraphArtist");
  // This minimum leaves plotBox() at least 228 by 174 pixels, so the divisions in PointAt and
  // ValueAt never meet a zero.
  setMinimumSize(300, 220);
  setMouseTracking(false);
  // A click gives the drawing the keys (Delete clears the curve).
  setFocusPolicy(Qt::ClickFocus);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
}

QRect ArtistCanvas::plotBox() const {
  return QRect(kMarginLeft, kMarginTop, width() - kMarginLeft - kMarginRight, height() - kMarginTop - kMarginBottom);
}

int ArtistCanvas::PointAt(QPoint at) const {
  const QRect box = plotBox();
  // In a box 500 pixels wide, a press 250 pixels from its left edge gives 1 + 125 = 126. Positions
  // outside the box give points below 1 or above 250, which the curve refuses or caps.
  return 1 + static_cast<int>(std::lround(double(at.x() - box.left()) / box.width() * ArtistCurve::kPoints));
}

double ArtistCanvas::ValueAt(QPoint at) const {
  const QRect box = plotBox();
  // Screen y grows downwards, so the value is measured up from the bottom edge. Outside the box it
  // is below 0 or above 1; drawing refuses that and MoveMarker clamps it.
  return double(box.bottom() - at.y()) / box.height();
}

QPointF ArtistCanvas::Place(int point, double value) const {
  const QRect box = plotBox();
  // Divides by the same number as PointAt, so a drawn point appears where the mouse put it. Change
  // the two together.
  return {box.left() + double(point - 1) * box.width() / ArtistCurve::kPoints, box.bottom() - value * box.height()};
}

void ArtistCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect box = plotBox();
  const ArtistCurve& curve = window_.curve();
  const QFontMetrics metrics(font());
  painter.setPen(QColor(220, 220, 220));
  for (int i = 0; i <= 4; ++i) {
    const int x = box.left() + box.width() * i / 4, y = box.bottom() - box.height() * i / 4;
    painter.drawLine(x, box.top(), x, box.bottom());
    painter.drawLine(box.left(), y, box.right(), y);
  }
  painter.setPen(Qt::black);
  painter.drawRect(box);
  for (int i = 0; i <= 4; ++i) {
    const double x = curve.xMin + (curve.xMax - curve.xMin) * i / 4;
    // X() gives kNotAvailable for a bad range, as when a limit can't be read; the axis then has no
    // labels.
    const QString label = curve.X(1) == kNotAvailable
                              ? QString()
                              : QString::fromStdString(FormatNumber(x, 2, curve.xMax - curve.xMin, 3));
    const int at = box.left() + box.width() * i / 4;
    const int labelWidth = metrics.horizontalAdvance(label);
    // Labels are centred on their grid lines, but the outer ones are pushed inwards to stay on the
    // canvas.
    painter.drawText(std::clamp(at - labelWidth / 2, 0, width() - labelWidth), box.bottom() + metrics.height() + 2,
                     label);
    const QString value = QString::number(i / 4.0, 'f', 2);
    painter.drawText(box.left() - metrics.horizontalAdvance(value) - 6,
                     box.bottom() - box.height() * i / 4 + metrics.ascent() / 2, value);
  }
  // A frame round the drawing while it has the keys, so that the user sees where Delete goes.
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
  if (curve.state() == ArtistCurve::kEmpty) return;
  painter.setPen(QPen(QColor(0, 0, 160), 2));
  // A segment needs both ends, so the blanked stretches beside a dragged marker stay open.
  for (int i = 1; i < ArtistCurve::kPoints; ++i)
    if (curve.Value(i) != kNotAvailable && curve.Value(i + 1) != kNotAvailable)
      painter.drawLine(Place(i, curve.Value(i)), Place(i + 1, curve.Value(i + 1)));
  painter.setPen(Qt::black);
  painter.setBrush(QColor(200, 0, 0));
  for (int i = 1; i <= ArtistCurve::kPoints; ++i)
    if (curve.Marked(i) && curve.Value(i) != kNotAvailable) {
      const QPointF at = Place(i, curve.Value(i));
      // The end markers are square because PickMarker doesn't accept them; the round ones can be
      // dragged.
      if (i == 1 || i == ArtistCurve::kPoints)
        painter.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
      else
        painter.drawEllipse(at, 3, 3);
    }
}

void ArtistCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !window_.TakesClicks()) return;
  ArtistCurve& curve = window_.curve();
  const int point = PointAt(event->position().toPoint());
  const double value = ValueAt(event->position().toPoint());
  // A refused press leaves the curve as it was, so the results needn't be looked at.
  if (curve.state() == ArtistCurve::kEmpty)
    curve.StartDrawing(point, value);
  else if (curve.state() == ArtistCurve::kComplete)
    curve.PickMarker(point, value);
  update();
}

void ArtistCanvas::mouseMoveEvent(QMouseEvent* event) {
  // Moves also arrive while another button is held; only the left one draws or drags.
  if (!(event->buttons() & Qt::LeftButton)) return;
  ArtistCurve& curve = window_.curve();
  if (curve.state() == ArtistCurve::kDrawing)
    curve.ContinueDrawing(PointAt(event->position().toPoint()), ValueAt(event->position().toPoint()));
  else if (curve.state() == ArtistCurve::kDragging)
    curve.MoveMarker(ValueAt(event->position().toPoint()));
  update();
}

void ArtistCanvas::mouseReleaseEvent(QMouseEvent* event) {
  ArtistCurve& curve = window_.curve();
  if (event->button() == Qt::LeftButton) {
    // Has to be noted first, because the two calls below reset the state. Each of them acts only
    // in its own state, so both can be called without a test.
    const bool changed = curve.state() == ArtistCurve::kDrawing || curve.state() == ArtistCurve::kDragging;
    curve.FinishDrawing();
    curve.FinishDragging();
    if (changed) {
      window_.Changed();
      window_.ConfigureMenus();
    }
  } else if (event->button() == Qt::RightButton) {
    window_.ShowPopupMenu(mapToGlobal(event->position().toPoint()));
  }
}

WinArtist::WinArtist() = default;

WinArtist::~WinArtist() {
  // The sub-window owns the form once it has been added, so deleting it deletes both. The form is
  // deleted alone only when Init ended before that step.
  if (sub_)
    delete sub_.data();
  else
    delete form_.data();
}

// The outermost widget: the form itself until it has a sub-window around it.
QWidget* WinArtist::Form() { return sub_ ? static_cast<QWidget*>(sub_.data()) : form_.data(); }

ErrorCode WinArtist::Init(Windows& parent, const std::filesystem::path& inputFile, Distribution* initDist,
                          int32_t initCurveType) {
  parent_ = &parent;
  // Stays set until the last step of Init. A return with an error leaves it set, and the caller is
  // expected to close the window.
  silenced_ = true;
  form_ = new WindowForm([this] { CloseWindow(); });
  form_->setObjectName("FormArtist");
  auto* layout = new QHBoxLayout(form_.data());
  canvas_ = new ArtistCanvas(*this);
  layout->addWidget(canvas_, 1);
  auto* panelControls = new QWidget;
  auto* panel = new QVBoxLayout(panelControls);
  panel->setContentsMargins(0, 0, 0, 0);
  const auto edit = [&](const char* caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setMaximumWidth(110);
    panel->addWidget(box);
    return box;
  };
  xMin_ = edit("X Min", "TextXMin");
  xMax_ = edit("X Max", "TextXMax");
  marks_ = edit("# Markers", "TextNumMarks");
  auto* types = new QGroupBox("Curve Type");
  auto* typesLayout = new QVBoxLayout(types);
  const char* typeNames[] = {"Density", "Cumulative Asc.", "Cumulative Des."};
  for (int i = 0; i < 3; ++i) {
    types_[i] = new QRadioButton(typeNames[i]);
    typesLayout->addWidget(types_[i]);
    // The form is the context object, so the connection ends with it. clicked comes from the
    // user's click and not from setChecked.
    QObject::connect(types_[i], &QRadioButton::clicked, form_.data(), [this, i] {
      if (!silenced_) SetCurveType(i);
    });
  }
  panel->addWidget(types);
  auto* styles = new QGroupBox("Marker Drag Style");
  auto* stylesLayout = new QVBoxLayout(styles);
  const char* styleNames[] = {"Straight", "Curved"};
  for (int i = 0; i < 2; ++i) {
    styles_[i] = new QRadioButton(styleNames[i]);
    stylesLayout->addWidget(styles_[i]);
    QObject::connect(styles_[i], &QRadioButton::clicked, form_.data(), [this, i] {
      if (silenced_) return;
      curve_.MarkerDragStyle = i;
      Changed();
    });
  }
  panel->addWidget(styles);
  panel->addStretch(1);
  layout->addWidget(vexa::ui::scrollingPanel(panelControls));
  // textEdited isn't sent for setText, so filling the boxes in ShowSettings doesn't come back here
  // as typing.
  QObject::connect(xMin_, &QLineEdit::textEdited, form_.data(), [this] { ReadText(xMin_, curve_.xMin); });
  QObject::connect(xMax_, &QLineEdit::textEdited, form_.data(), [this] { ReadText(xMax_, curve_.xMax); });
  QObject::connect(marks_, &QLineEdit::textEdited, form_.data(), [this] {
    double n = 0;
    const bool number = TextToDouble(marks_->text().toStdString(), n);
    // The range is tested before the cast, which would be undefined for a larger number. Unusable
    // text becomes -1 and so removes the markers, while 25.7 is cut to 25.
    curve_.SetNumMarks(number && n >= -32768 && n <= 32767 ? static_cast<int16_t>(n) : int16_t(-1));
    Changed();
  });

  if (!inputFile.empty()) {
    RecordReader file = RecordReader::Open(inputFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    // From here the reads follow the order of the writes in SaveToDisk.
    ReadWindowPosition(file, *form_);
    setUniqueCaptionID(file.I16());
    curve_.xMin = file.FiniteF64();
    curve_.xMax = file.FiniteF64();
    const int16_t marks = file.I16();
    const int32_t type = file.I32();
    curve_.MarkerDragStyle = file.I32() == 1 ? 1 : 0;
    const int32_t state = file.I32();
    std::array<double, ArtistCurve::kPoints> values{};
    // An empty curve was saved without values, so there is nothing to read for it.
    if (state != ArtistCurve::kEmpty)
      for (double& v : values) v = file.FiniteF64();
    // One test covers all the reads above, and it comes before the values are put into the curve.
    if (file.failed()) return errors::ReadError;
    curve_.Restore(state, values);
    curve_.SetCurveType(type >= 0 && type <= 2 ? type : 0);
    curve_.SetNumMarks(marks);
  } else {
    curve_.InitFromDistribution(initDist, initCurveType);
    form_->resize(560, 320);
  }
  QMdiArea& area = parent.Parent().Parent().Parent().frame().clientArea();
  sub_ = area.addSubWindow(form_.data());
  // Closing the sub-window must not delete it, because the destructor does that.
  sub_->setAttribute(Qt::WA_DeleteOnClose, false);
  // The press that brings the window forward only does that; the drawing takes the presses after it.
  QObject::connect(&area, &QMdiArea::subWindowActivated, form_.data(), [this](QMdiSubWindow* activated) {
    if (activated != sub_ || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    activatingPress_ = true;
    // A zero timer fires only once control is back in the event loop, after the current press has
    // been handled. With the form as its context it is dropped if the form goes first.
    QTimer::singleShot(0, form_.data(), [this] { activatingPress_ = false; });
  });
  ShowSettings();
  DrawWindowCaption();
  silenced_ = false;
  return 0;
}

void WinArtist::ReadText(QLineEdit* edit, double& target) {
  if (silenced_) return;
  double value = kNotAvailable;
  // Unreadable text, even halfway through typing, makes the limit unavailable. The box isn't
  // rewritten, so the user can go on typing.
  if (!TextToDouble(edit->text().toStdString(), value)) value = kNotAvailable;
  target = value;
  Changed();
}

void WinArtist::ShowSettings() {
  // The former value is put back at the end, not false, because Init calls this while it still
  // wants silence.
  const bool was = silenced_;
  silenced_ = true;
  xMin_->setText(QString::fromStdString(DoubleToText(curve_.xMin)));
  xMax_->setText(QString::fromStdString(DoubleToText(curve_.xMax)));
  marks_->setText(QString::number(curve_.NumMarks()));
  // The curve type is the index of its button, so the types must stay 0 to 2 in the order of the
  // buttons.
  types_[curve_.CurveType()]->setChecked(true);
  styles_[curve_.MarkerDragStyle == 1 ? 1 : 0]->setChecked(true);
  silenced_ = was;
  canvas_->update();
}

void WinArtist::Changed() {
  // parent_ is null after closing, so a late call no longer reaches the project.
  if (parent_) parent_->Parent().Parent().Parent().SetDirt();
  canvas_->update();
}

void WinArtist::ConfigureMenus() {
  if (parent_) Commands::ConfigureAllInterfaceElements(parent_->Parent().Parent().Parent().Parent(), false);
}

void WinArtist::SetCurveType(int32_t type) {
  curve_.SetCurveType(type);
  // The controls are refreshed because the type may also be changed by a caller other than the
  // buttons.
  ShowSettings();
  Changed();
}

void WinArtist::SetNumMarks(int16_t n) {
  curve_.SetNumMarks(n);
  ShowSettings();
  Changed();
}

int WinArtist::ClearCurve(bool showConfirmDlg) {
  // An empty curve is cleared without asking. A declined question returns -1 and leaves everything
  // unchanged.
  if (curve_.state() != ArtistCurve::kEmpty && showConfirmDlg &&
      !AskQuestion("Are you sure you want to erase this curve?", true))
    return -1;
  curve_.ClearCurve();
  Changed();
  ConfigureMenus();
  return 0;
}

void WinArtist::SmoothCurve() {
  if (!ToolsEnabled()) return;
  curve_.SmoothCurve();
  Changed();
}

void WinArtist::CopyPoints(bool onlyMarkedPoints) {
  if (!ToolsEnabled()) return;
  vexa::ui::clearClipboard();
  vexa::ui::setClipboardText(curve_.PointsText(onlyMarkedPoints));
}

bool WinArtist::CopyGraph() {
  if (!ToolsEnabled() || !canvas_) return false;
  QBuffer picture;
  picture.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&picture);
  svg.setSize(canvas_->size());
  svg.setViewBox(canvas_->rect());
  svg.setTitle("Distribution Artist");
  // Runs the canvas's own painting into an SVG held in memory, so the picture shows what
  // paintEvent draws, at the current size.
  canvas_->render(&svg);
  vexa::ui::clearClipboard();
  vexa::ui::setClipboardPicture(picture.data().toStdString());
  return true;
}

int16_t WinArtist::DoEditOperation(int op, QWidget* control, bool& wasHandled) {
  // Only operation 1 on the canvas is taken. Anything else returns 0 with wasHandled false, so the
  // caller must look at the flag and not just at the result.
  wasHandled = op == 1 && canvas_ && control == canvas_;
  if (!wasHandled) return 0;
  return CopyGraph() ? 0 : errors::InvalidSelection;
}

std::shared_ptr<WinDistribution> WinArtist::CreateDistribution() {
  if (!ToolsEnabled() || !parent_) return nullptr;
  auto window = NewDistributionWindow(parent_->Parent(), 2);
  if (!window) return nullptr;
  CurveDefinition& curve = window->Curve(1);
  // Makes the curve show its own distribution, which is filled on the next line.
  curve.SourceType = kSourceFunction;
  if (const ErrorCode code = curve_.MakeDistribution(*curve.dist); code != 0) {
    ReportCode(code);
    // The new window is already open at this point, so it is returned even though the curve
    // couldn't be converted.
    return window;
  }
  window->SetRedraw(true);
  return window;
}

ErrorCode WinArtist::FitCurve() {
  if (!ToolsEnabled() || !parent_) return 0;
  PTab* tab = &parent_->Parent();
  if (tab->tabType() != kFitTab) {
    // AddTab gets the address of the pointer, and the rest of the method works on the tab it then
    // points to.
    if (const ErrorCode code = tab->Parent().AddTab(kFitTab, &tab, true, 0, true); code != 0) return code;
  } else if (!tab->inputData()->IsBlank() &&
             !AskQuestion("This action will overwrite the data in the input grid.  Proceed?", true)) {
    return errors::Cancelled;
  }
  std::vector<double> pairs;
  // Builds x and value in turn, 500 numbers for the 250 points.
  for (int i = 1; i <= ArtistCurve::kPoints; ++i) {
    pairs.push_back(curve_.X(i));
    // Cumulative data is passed on ascending, so a descending value of 0.3 goes in as 0.7.
    pairs.push_back(curve_.CurveType() == ArtistCurve::kDescending ? 1 - curve_.Value(i) : curve_.Value(i));
  }
  InputData& input = *tab->inputData();
  const int32_t type = curve_.CurveType() == ArtistCurve::kDensity ? kDensityCurve : kCumulativeCurve;
  // The curve is scaled to a maximum of 1 and not to an area of 1, so the input data has to
  // normalise it.
  if (type == kDensityCurve) input.settings.normalizeDensityCurve = true;
  if (const ErrorCode code = input.SetData(type, pairs, false, true); code != 0) return code;
  return tab->RunFit(4);
}

void WinArtist::ShowPopupMenu(QPoint globalAt) {
  QMenu menu(form_.data());
  menu.setObjectName("mnuArtist");
  const bool on = ToolsEnabled();
  const auto add = [&](QMenu& into, const char* caption, const char* name, std::function<void()> command) {
    QAction* action = into.addAction(caption);
    action->setObjectName(name);
    action->setEnabled(on);
    // The menu is the context object, so these connections end when it leaves scope.
    QObject::connect(action, &QAction::triggered, &menu, std::move(command));
  };
  add(menu, "Clear Curve", "mnuArtist_ClearCurve", [this] { ClearCurve(true); });
  add(menu, "Smooth Curve", "mnuArtist_SmoothCurve", [this] { SmoothCurve(); });
  QMenu* copy = menu.addMenu("Copy");
  copy->setObjectName("mnuArtist_CopyPopup");
  copy->setEnabled(on);
  add(*copy, "All Points", "mnuArtist_Copy_AllPoints", [this] { CopyPoints(false); });
  add(*copy, "Marked Points", "mnuArtist_Copy_MarkedPoints", [this] { CopyPoints(true); });
  add(*copy, "Graph", "mnuArtist_Copy_Graph", [this] { CopyGraph(); });
  menu.addSeparator();
  add(menu, "Create Distribution", "mnuArtist_CreateDistribution", [this] { CreateDistribution(); });
  add(menu, "Fit Curve", "mnuArtist_FitCurve", [this] { ReportCode(FitCurve()); });
  // Waits until the menu closes, which lets the menu and its submenu live in this function.
  menu.exec(globalAt);
}

void WinArtist::DrawWindowCaption() {
  std::string caption = "Distribution Artist";
  // The first window has the bare title; number 2 is shown as "Distribution Artist:2".
  if (UniqueCaptionID() > 1) caption += ":" + std::to_string(UniqueCaptionID());
  if (form_) form_->setWindowTitle(QString::fromStdString(caption));
  if (sub_) sub_->setWindowTitle(QString::fromStdString(caption));
}

ErrorCode WinArtist::SaveToDisk(const std::filesystem::path& outputFile) {
  // A half-finished stroke or drag isn't saved, since Restore can bring back only complete or
  // empty curves.
  if (curve_.state() == ArtistCurve::kDrawing || curve_.state() == ArtistCurve::kDragging) return errors::UnknownError;
  RecordWriter file;
  WriteWindowPosition(file, *form_);
  file.I16(UniqueCaptionID());
  file.F64(curve_.xMin);
  file.F64(curve_.xMax);
  file.I16(curve_.NumMarks());
  file.I32(curve_.CurveType());
  file.I32(curve_.MarkerDragStyle);
  file.I32(curve_.state());
  // Init decides by the saved state whether values follow, so this condition must match the one
  // there.
  if (curve_.state() != ArtistCurve::kEmpty)
    for (double v : curve_.values()) file.F64(v);
  return file.Save(outputFile) ? 0 : errors::WriteError;
}

void WinArtist::CloseWindow() {
  // Closing can be asked for more than once, by the form or by Joined; only the first call does
  // the work.
  if (closed_) return;
  closed_ = true;
  // Comes before RemoveWindow because the lines after it still use this object's members.
  KeepUntilIdle(weak_from_this());
  if (parent_) {
    parent_->RemoveWindow(*this);
    parent_->Parent().Parent().Parent().SetDirt();
  }
  silenced_ = true;
  if (Form()) Form()->hide();
  // Cleared last, since the steps above need it. Methods that test parent_ then skip their work on
  // the tab and project.
  parent_ = nullptr;
}

}  // namespace vxkmodel
