/*
 * Shows the graph format dialog and the small picture palettes it uses. The constructor builds the
 * pages, then loads the entries into the controls; while the user edits, handlers rescale axis
 * bounds and switch controls on and off. OK runs TryAccept, which collects the controls into the
 * entries, validates them and either points at the refused control or lets the dialog close.
 * Colours, symbols, lines and patterns live as an index on their tool button, written by
 * SetStylePicture and read back by StyleIndex. ShowGraphOptionsForm edits a copy, so a cancelled
 * dialog changes nothing for its caller.
 */
#include "graph_options_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vexa/charts/graphics_server.h>

#include "graph_curve.h"
#include "messages.h"

namespace vxkmodel {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The object name is more than a label: TryAccept finds the control of a refused entry by it, so
// names here must match those Validate returns.
QComboBox* EditableList(QWidget* parent, const char* name, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->addItems(items);
  return combo;
}

// A click opens the palette for the given mode, and ShowPopUp stores the choice on the button
// itself. The button is also the connection's context, so the handler ends with it. Its picture
// and index are not set here; the form's constructor does that when it loads the entries.
QToolButton* Picture(QWidget* parent, const QString& name, int mode) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIconSize(mode == kPickColour ? QSize(18, 18) : QSize(60, 18));
  QObject::connect(button, &QToolButton::clicked, button, [button, mode] { ShowPopUp(mode, *button); });
  return button;
}

}  // namespace

QPixmap StylePicture(int mode, int index, QSize size) {
  // Drawn by the charting library itself, so that the picture shows what a graph draws for the index.
  vexa::charts::GraphicsServer gs;
  // The view has the picture's pixel size, and its extents are read back so that the shapes below
  // can be placed as fractions of it.
  const int view = gs.openView(size.width(), size.height());
  const double w = gs.GSGetVXExt(), h = gs.GSGetVYExt();
  switch (mode) {
    case kPickColour: gs.GSBox2D(0, 0, w, h, vexa::charts::kBoxFilledNoBorder, index); break;
    // A margin of 5% at each side and 15% at top and bottom: in a picture 60 pixels wide, 3 pixels
    // stay free left and right.
    case kPickPattern: gs.GSBox2D(w * 0.05, h * 0.15, w * 0.9, h * 0.7, index, 0); break;
    case kPickSymbol:
      gs.GSSizeSymbol(h * 0.6);
      gs.GSSymbol(w / 2, h / 2, index, 0);
      break;
    default: break;
  }
  QPixmap pixmap(size);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  // Lines are painted directly on the pixmap and return early; the other modes are drawn into the
  // library's view and rendered at the end.
  if (mode == kPickLineStyle) {
    // The thin styles' dashes, or a solid line as heavy as the style (the library's line codes).
    int first = 0, second = 0;
    LineCodes(static_cast<int16_t>(index), true, first, second);
    static const Qt::PenStyle kDashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    // A first code of 0 means a thin line whose second code picks the dashes, with the remainder
    // keeping it inside the five-entry table: 7 gives entry 2, the dotted line. Otherwise the
    // second code is the width of a solid line.
    painter.setPen(first == 0 ? QPen(Qt::black, 1, kDashes[second % 5]) : QPen(Qt::black, second, Qt::SolidLine));
    painter.drawLine(QPointF(size.width() * 0.05, size.height() / 2.0), QPointF(size.width() * 0.95, size.height() / 2.0));
    return pixmap;
  }
  gs.render(view, painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// Sets picture and index together, so what the user sees and what Collect reads cannot drift
// apart. The picture is drawn at the button's icon size, which must therefore be set beforehand.
void SetStylePicture(QToolButton& button, int mode, int index) {
  button.setIcon(QIcon(StylePicture(mode, index, button.iconSize())));
  button.setProperty("index", index);
}

// A button that never got an index reads as 0.
int StyleIndex(const QToolButton& button) { return button.property("index").toInt(); }

FormGSPopup::FormGSPopup(int mode, QWidget* parent) : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName("FormGSPopup");
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  // How many choices a palette offers: 16 colours, 8 patterns, 14 symbols, and 9 line styles for
  // the remaining mode.
  const int count = mode == kPickColour ? 16 : mode == kPickPattern ? 8 : mode == kPickSymbol ? 14 : 9;
  const QSize picture = mode == kPickColour ? QSize(18, 18) : mode == kPickPattern ? QSize(100, 18) : QSize(50, 18);
  for (int i = 0; i < count; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString("Picture%1").arg(i));
    button->setIconSize(picture);
    SetStylePicture(*button, mode, i);
    // The index is captured by value, since the loop variable is gone by the time of the click. It
    // is stored before accept ends the popup's exec, so ShowPopUp can read it afterwards.
    connect(button, &QToolButton::clicked, this, [this, i] {
      selection_ = i;
      accept();
    });
    choices_.push_back(button);
    // Colours in a 4 x 4 grid; patterns one a row; symbols in two columns; line style 0 alone, then 1-4 and 5-8.
    int row = 0, column = 0;
    // Examples: colour 6 lands in row 1, column 2; symbol 9 in row 2, column 1; line style 7 in
    // row 1 + 6 % 4 = 3, column 1.
    if (mode == kPickColour) row = i / 4, column = i % 4;
    else if (mode == kPickPattern) row = i;
    else if (mode == kPickSymbol) row = i % 7, column = i / 7;
    else row = i == 0 ? 0 : 1 + (i - 1) % 4, column = i <= 4 ? 0 : 1;
    layout->addWidget(button, row, column);
  }
}

// An index outside the palette throws instead of returning a wrong button.
QToolButton& FormGSPopup::choice(int index) const { return *choices_.at(static_cast<std::size_t>(index)); }

void FormGSPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // ShowPopUp judges by the selection and not by exec's result, so Escape has to set it to -1
    // before closing.
    selection_ = -1;
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ShowPopUp(int mode, QToolButton& source) {
  FormGSPopup popup(mode, &source);
  // The popup takes its final size now, because the placement below needs its width and height
  // before it is shown.
  popup.adjustSize();
  // Right of the picture, kept 500 twips (about 33 pixels) inside the screen.
  QPoint at = source.mapToGlobal(QPoint(source.width(), 0));
  if (const QScreen* screen = source.screen()) {
    const QRect area = screen->availableGeometry();
    // With the area's right edge at 1919 and a popup 100 wide, x is at most 1919 - 33 - 100 =
    // 1786. The outer max is applied last, so a popup too wide for the screen starts at its left
    // edge.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - 33 - popup.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - 33 - popup.height())));
  }
  popup.move(at);
  popup.exec();
  // Without a choice the button keeps its picture and index, and false tells the caller that
  // nothing changed.
  if (popup.selection() < 0) return false;
  SetStylePicture(source, mode, popup.selection());
  return true;
}

FormGraphOptions::FormGraphOptions(GraphOptionsEntries& e, QWidget* parent) : QDialog(parent), entries_(e) {
  setObjectName("FormGraphOptions");
  setWindowTitle("Graph Format");
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("TabMain");
  layout->addWidget(tabs_);

  // Type.
  auto* type = new QWidget(tabs_);
  auto* typeLayout = new QHBoxLayout(type);
  auto* display = new QGroupBox("Display As", type);
  auto* displayLayout = new QVBoxLayout(display);
  curveType_ = new QButtonGroup(this);
  const char* typeNames[] = {"OptionDensity", "OptionCumulativeAscending", "OptionCumulativeDescending", "OptionAutoCurveType"};
  const char* typeTexts[] = {"Density", "Cumulative Ascending", "Cumulative Descending", "Auto"};
  for (int i = 0; i < 4; ++i) {
    auto* option = new QRadioButton(typeTexts[i], display);
    option->setObjectName(typeNames[i]);
    // The button's id is the value of curveTypeOption, so loading and Collect use it without a
    // translation table; the order of the names and texts above has to follow it.
    curveType_->addButton(option, i);
    displayLayout->addWidget(option);
  }
  typeLayout->addWidget(display);
  auto* histogram = new QGroupBox("Histogram Options", type);
  histogram->setObjectName("FrameHistogram");
  auto* histogramLayout = new QFormLayout(histogram);
  bins_ = EditableList(histogram, "ComboBins", {"auto"});
  histMin_ = EditableList(histogram, "ComboMinimum", {"auto"});
  histMax_ = EditableList(histogram, "ComboMaximum", {"auto"});
  histogramLayout->addRow("# Bins", bins_);
  histogramLayout->addRow("Minimum", histMin_);
  histogramLayout->addRow("Maximum", histMax_);
  typeLayout->addWidget(histogram);
  tabs_->addTab(type, "&Type");

  // Scaling.
  auto* scaling = new QWidget(tabs_);
  auto* scalingLayout = new QHBoxLayout(scaling);
  // Both axes share this code, with X or Y built into the object names. Validate refers to names
  // such as TextXMin and ComboYTicks, so the pattern has to stay in step with it.
  for (int axis = 0; axis < 2; ++axis) {
    const QString a = axis == 0 ? "X" : "Y";
    auto* frame = new QGroupBox(a + "-Axis", scaling);
    auto* form = new QFormLayout(frame);
    auto_[axis] = new QCheckBox("Automatically Scale", frame);
    auto_[axis]->setObjectName("CheckAuto" + a);
    min_[axis] = new QLineEdit(frame);
    min_[axis]->setObjectName("Text" + a + "Min");
    max_[axis] = new QLineEdit(frame);
    max_[axis]->setObjectName("Text" + a + "Max");
    factor_[axis] = new QComboBox(frame);
    factor_[axis]->setObjectName("Combo" + a + "ScaleFactor");
    // Editable, so that a whole-number exponent can be typed instead of one of the named factors.
    factor_[axis]->setEditable(true);
    factor_[axis]->addItems({"none", "thousands", "millions", "billions", "thousandths", "millionths", "billionths"});
    ticks_[axis] = EditableList(frame, "", {"auto"});
    ticks_[axis]->setObjectName("Combo" + a + "Ticks");
    showFactor_[axis] = new QCheckBox("Show Scale Factor Label", frame);
    showFactor_[axis]->setObjectName("CheckShow" + a + "ScaleFactorLabel");
    grid_[axis] = new QCheckBox("Show Grid Lines", frame);
    grid_[axis]->setObjectName("CheckGridLines" + a);
    form->addRow(auto_[axis]);
    form->addRow("Minimum", min_[axis]);
    form->addRow("Maximum", max_[axis]);
    form->addRow("Scale Factor", factor_[axis]);
    form->addRow("# of Ticks", ticks_[axis]);
    form->addRow(showFactor_[axis]);
    form->addRow(grid_[axis]);
    scalingLayout->addWidget(frame);
    connect(auto_[axis], &QCheckBox::toggled, this, [this] { Enable(); });
    // Fires on each change of the text, typed characters included. The bounds are first copied
    // from the boxes, so that edits not yet collected are rescaled too, then written back: going
    // from exponent 0 to 3 turns 5000 into 5. The entry's exponent records the unit the boxes now
    // show.
    connect(factor_[axis], &QComboBox::currentTextChanged, this, [this, axis] {
      GraphAxisEntries& entry = entries_.axes[static_cast<std::size_t>(axis)];
      entry.minimum = S(min_[axis]->text());
      entry.maximum = S(max_[axis]->text());
      entry.scaleFactor = S(factor_[axis]->currentText());
      entries_.ScaleFactorChanged(axis);
      min_[axis]->setText(Q(entry.minimum));
      max_[axis]->setText(Q(entry.maximum));
    });
  }
  tabs_->addTab(scaling, "&Scaling");

  // Style.
  auto* style = new QWidget(tabs_);
  auto* styleLayout = new QVBoxLayout(style);
  auto* colours = new QFormLayout;
  foreground_ = Picture(style, "PictForegroundColor", kPickColour);
  background_ = Picture(style, "PictBackgroundColor", kPickColour);
  colours->addRow("Foreground Color", foreground_);
  colours->addRow("Background Color", background_);
  styleLayout->addLayout(colours);
  auto* curves = new QGroupBox("Curve Style", style);
  auto* curvesLayout = new QGridLayout(curves);
  curvesLayout->addWidget(new QLabel("Color", curves), 0, 1);
  curvesLayout->addWidget(new QLabel("Format", curves), 0, 2);
  curvesLayout->addWidget(new QLabel("Pattern", curves), 0, 3);
  curvesLayout->addWidget(new QLabel("Options", curves), 0, 4);
  for (int i = 0; i < 2; ++i) {
    const CurveStyleEntries& row = e.curves[static_cast<std::size_t>(i)];
    const QString n = QString::number(i + 1);
    auto* label = new QLabel(Q(row.label), curves);
    label->setObjectName("LabelCurveStyle" + n);
    curveColour_[i] = Picture(curves, "PictCurveColor" + n, kPickColour);
    curveStyle_[i] = new QComboBox(curves);
    curveStyle_[i]->setObjectName("ComboCurveStyle" + n);
    pointStyle_[i] = Picture(curves, "PictCurvePointStyle" + n, kPickSymbol);
    lineStyle_[i] = Picture(curves, "PictCurveLineStyle" + n, kPickLineStyle);
    fillPattern_[i] = Picture(curves, "PictCurveFillPattern" + n, kPickPattern);
    auto* options = new QComboBox(curves);
    options->addItem("None");
    options->setEnabled(false);
    auto* pattern = new QHBoxLayout;
    // The three pictures share one cell; CurveStyleChanged shows at most one of them, the one that
    // suits the chosen format.
    for (QToolButton* picture : {pointStyle_[i], lineStyle_[i], fillPattern_[i]}) pattern->addWidget(picture);
    curvesLayout->addWidget(label, i + 1, 0);
    curvesLayout->addWidget(curveColour_[i], i + 1, 1);
    curvesLayout->addWidget(curveStyle_[i], i + 1, 2);
    curvesLayout->addLayout(pattern, i + 1, 3);
    curvesLayout->addWidget(options, i + 1, 4);
    // The row of a missing curve is built but hidden, so later loops can run over both rows
    // without testing for null. The pictures are left out here because CurveStyleChanged decides
    // on them.
    for (QWidget* w : std::initializer_list<QWidget*>{label, curveColour_[i], curveStyle_[i], options})
      w->setVisible(row.visible);
    // Connected before the list is filled, so adding its first item already runs the handler; the
    // list and the three pictures must exist by then.
    connect(curveStyle_[i], &QComboBox::currentTextChanged, this, [this, i] { CurveStyleChanged(i); });
  }
  styleLayout->addWidget(curves);
  tabs_->addTab(style, "St&yle");

  // Titles.
  auto* titles = new QWidget(tabs_);
  auto* titlesLayout = new QFormLayout(titles);
  QStringList fontStyles;
  // The position in this list is the stored font style number, for loading and collecting alike,
  // so the order of the texts must not change.
  for (const std::string& text : FontStyleTexts()) fontStyles << Q(text);
  mainTitle_ = EditableList(titles, "ComboMainTitle", {"auto"});
  mainTitleStyle_ = new QComboBox(titles);
  mainTitleStyle_->setObjectName("ComboMainTitleFontStyle");
  mainTitleStyle_->addItems(fontStyles);
  xTitle_ = new QLineEdit(titles);
  xTitle_->setObjectName("TextXAxisTitle");
  // The limit also applies when a title is loaded: the box takes no more than its first 40
  // characters.
  xTitle_->setMaxLength(40);
  yTitle_ = new QLineEdit(titles);
  yTitle_->setObjectName("TextYAxisTitle");
  yTitle_->setMaxLength(40);
  axisTitleStyle_ = new QComboBox(titles);
  axisTitleStyle_->setObjectName("ComboAxisTitleFontStyle");
  axisTitleStyle_->addItems(fontStyles);
  auto* show = new QGroupBox("Display", titles);
  auto* showLayout = new QVBoxLayout(show);
  legend_ = new QCheckBox("Graph Legend", show);
  legend_->setObjectName("CheckDisplayLegend");
  // The box shows the graph's setting but cannot be changed; Collect hands it back as it came.
  legend_->setEnabled(false);
  mean_ = new QCheckBox("Mean Values of Distributions", show);
  mean_->setObjectName("CheckDisplayMean");
  showLayout->addWidget(legend_);
  showLayout->addWidget(mean_);
  titlesLayout->addRow("Main Graph Title", mainTitle_);
  titlesLayout->addRow("Main Title Font Style", mainTitleStyle_);
  titlesLayout->addRow("X-Axis Title", xTitle_);
  titlesLayout->addRow("Y-Axis Title", yTitle_);
  titlesLayout->addRow("Axis Title Font Style", axisTitleStyle_);
  titlesLayout->addRow(show);
  tabs_->addTab(titles, "T&itles");

  // Delimiters.
  auto* delimiters = new QWidget(tabs_);
  auto* delimitersLayout = new QVBoxLayout(delimiters);
  auto* modes = new QGroupBox("Graph Delimiters", delimiters);
  auto* modesLayout = new QVBoxLayout(modes);
  delimiters_ = new QButtonGroup(this);
  const char* modeNames[] = {"OptionDelimitersOff", "OptionDelimitersLinesOnly", "OptionDelimitersLinesAndShading"};
  const char* modeTexts[] = {"Off", "Lines only", "Lines and Shading"};
  for (int i = 0; i < 3; ++i) {
    auto* option = new QRadioButton(modeTexts[i], modes);
    option->setObjectName(modeNames[i]);
    // Here too the id is the stored value, delimiterOption: 0 off, 1 lines only, 2 lines and
    // shading.
    delimiters_->addButton(option, i);
    modesLayout->addWidget(option);
  }
  delimitersLayout->addWidget(modes);
  auto* shadingRow = new QFormLayout;
  shading_ = Picture(delimiters, "PictShadingColor", kPickColour);
  shadingRow->addRow("Delimiter Color", shading_);
  delimitersLayout->addLayout(shadingRow);
  delimitersLayout->addStretch();
  tabs_->addTab(delimiters, "&Delimiters");

  auto* bottom = new QHBoxLayout;
  saveDefault_ = new QCheckBox("Save as Default", this);
  saveDefault_->setObjectName("CheckSaveAsDefault");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("CommandOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CommandCancel");
  bottom->addWidget(saveDefault_);
  bottom->addWidget(buttons);
  layout->addLayout(bottom);
  // OK does not close the dialog by itself: it stays open, with the user's entries in place, until
  // TryAccept agrees.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (TryAccept()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This signal comes from user clicks and not from setChecked, so loading the entries does not
  // trigger it and the constructor has to call Enable once at its end.
  connect(curveType_, &QButtonGroup::idClicked, this, [this] { Enable(); });

  // The entries.
  tabs_->setTabEnabled(kTypePage, e.typePageEnabled);
  // For P-P and Q-Q graphs the type page is disabled and the first page is the scaling page.
  tabs_->setCurrentIndex(e.firstPage);
  curveType_->button(e.curveTypeOption)->setChecked(true);
  bins_->setCurrentText(Q(e.bins));
  histMin_->setCurrentText(Q(e.histogramMinimum));
  histMax_->setCurrentText(Q(e.histogramMaximum));
  for (int axis = 0; axis < 2; ++axis) {
    const GraphAxisEntries& a = e.axes[static_cast<std::size_t>(axis)];
    auto_[axis]->setChecked(a.autoScale);
    min_[axis]->setText(Q(a.minimum));
    max_[axis]->setText(Q(a.maximum));
    // The bounds just loaded are already expressed in this factor, so the handler that rescales
    // them is kept quiet while its text is set.
    factor_[axis]->blockSignals(true);
    factor_[axis]->setCurrentText(Q(a.scaleFactor));
    factor_[axis]->blockSignals(false);
    ticks_[axis]->setCurrentText(Q(a.ticks));
    showFactor_[axis]->setChecked(a.showScaleFactorLabel);
    grid_[axis]->setChecked(a.gridLines);
  }
  for (int i = 0; i < 2; ++i) {
    const CurveStyleEntries& row = e.curves[static_cast<std::size_t>(i)];
    // A missing curve has no styles, so its list stays empty.
    for (const std::string& text : row.styles) curveStyle_[i]->addItem(Q(text));
    curveStyle_[i]->setCurrentText(Q(row.style));
    SetStylePicture(*curveColour_[i], kPickColour, row.color);
    SetStylePicture(*pointStyle_[i], kPickSymbol, row.pointStyle);
    SetStylePicture(*lineStyle_[i], kPickLineStyle, row.lineStyle);
    SetStylePicture(*fillPattern_[i], kPickPattern, row.fillPattern);
    // Called explicitly because no change is signalled when the wanted style is already the
    // current one, as after adding the first item.
    CurveStyleChanged(i);
  }
  SetStylePicture(*foreground_, kPickColour, e.foregroundColor);
  SetStylePicture(*background_, kPickColour, e.backgroundColor);
  mainTitle_->setCurrentText(Q(e.mainTitle));
  mainTitleStyle_->setCurrentIndex(e.mainTitleFontStyle);
  xTitle_->setText(Q(e.xAxisTitle));
  yTitle_->setText(Q(e.yAxisTitle));
  axisTitleStyle_->setCurrentIndex(e.axisTitleFontStyle);
  legend_->setChecked(e.displayLegend);
  mean_->setChecked(e.displayMean);
  mean_->setEnabled(e.displayMeanEnabled);
  // Disabling the shading choice does not uncheck it, so a stored option 2 stays selected and is
  // collected unchanged even where the user cannot pick it.
  delimiters_->button(2)->setEnabled(e.shadingOptionEnabled);
  // The clamp guards the lookup: an id outside 0 to 2 has no button and would give a null pointer.
  delimiters_->button(std::clamp(e.delimiterOption, 0, 2))->setChecked(true);
  SetStylePicture(*shading_, kPickColour, e.shadingColor);
  Enable();
}

// Matches the row's picture button to its format. A hidden button keeps its index, so switching
// from Points to Line and back restores the earlier symbol. The row's visible flag is tested as
// well, or a picture of a missing curve would appear.
void FormGraphOptions::CurveStyleChanged(int row) {
  const bool visible = entries_.curves[static_cast<std::size_t>(row)].visible;
  const int picture = GraphOptionsEntries::StylePictureOf(S(curveStyle_[row]->currentText()));
  pointStyle_[row]->setVisible(visible && picture == 0);
  lineStyle_[row]->setVisible(visible && picture == 1);
  fillPattern_[row]->setVisible(visible && picture == 2);
}

// Works from the controls, since the entries are not updated until Collect. The histogram rule
// repeats HistogramEnabled (options 0 and 3), so a change to one has to be made in the other.
void FormGraphOptions::Enable() {
  const int option = curveType_->checkedId();
  findChild<QGroupBox*>("FrameHistogram")->setEnabled(option == 0 || option == 3);
  for (int axis = 0; axis < 2; ++axis) {
    const bool manual = !auto_[axis]->isChecked();
    // The scale factor label and grid line boxes are left out because they apply to an automatic
    // axis too.
    for (QWidget* w : std::initializer_list<QWidget*>{min_[axis], max_[axis], ticks_[axis], factor_[axis]})
      w->setEnabled(manual);
  }
}

// Copies what the user can edit. Row visibility, labels, style lists and the exponents are not
// touched: the first three do not change in the dialog, and the factor handler keeps the exponents
// current. Nothing is checked here, so the entries may be invalid until Validate has run.
void FormGraphOptions::Collect() {
  GraphOptionsEntries& e = entries_;
  e.curveTypeOption = curveType_->checkedId();
  e.bins = S(bins_->currentText());
  e.histogramMinimum = S(histMin_->currentText());
  e.histogramMaximum = S(histMax_->currentText());
  for (int axis = 0; axis < 2; ++axis) {
    GraphAxisEntries& a = e.axes[static_cast<std::size_t>(axis)];
    a.autoScale = auto_[axis]->isChecked();
    a.minimum = S(min_[axis]->text());
    a.maximum = S(max_[axis]->text());
    a.scaleFactor = S(factor_[axis]->currentText());
    a.ticks = S(ticks_[axis]->currentText());
    a.showScaleFactorLabel = showFactor_[axis]->isChecked();
    a.gridLines = grid_[axis]->isChecked();
  }
  for (int i = 0; i < 2; ++i) {
    CurveStyleEntries& row = e.curves[static_cast<std::size_t>(i)];
    row.style = S(curveStyle_[i]->currentText());
    // All four indices are read whatever the format, so the settings behind hidden pictures
    // survive as well.
    row.color = static_cast<int16_t>(StyleIndex(*curveColour_[i]));
    row.pointStyle = static_cast<int16_t>(StyleIndex(*pointStyle_[i]));
    row.lineStyle = static_cast<int16_t>(StyleIndex(*lineStyle_[i]));
    row.fillPattern = static_cast<int16_t>(StyleIndex(*fillPattern_[i]));
  }
  e.foregroundColor = static_cast<int16_t>(StyleIndex(*foreground_));
  e.backgroundColor = static_cast<int16_t>(StyleIndex(*background_));
  e.shadingColor = static_cast<int16_t>(StyleIndex(*shading_));
  e.mainTitle = S(mainTitle_->currentText());
  e.mainTitleFontStyle = mainTitleStyle_->currentIndex();
  e.xAxisTitle = S(xTitle_->text());
  e.yAxisTitle = S(yTitle_->text());
  e.axisTitleFontStyle = axisTitleStyle_->currentIndex();
  e.displayLegend = legend_->isChecked();
  e.displayMean = mean_->isChecked();
  e.delimiterOption = delimiters_->checkedId();
  e.saveAsDefault = saveDefault_->isChecked();
}

// Collects, validates, then asks about saving defaults, in that order, so the question comes up
// only for entries that can be used. False keeps the dialog open.
bool FormGraphOptions::TryAccept() {
  Collect();
  if (const auto invalid = entries_.Validate()) {
    // The page is switched before the focus is set, since a control on a hidden page could not
    // show it. A name that matches no control still leaves the right page and the message.
    tabs_->setCurrentIndex(invalid->page);
    if (QWidget* w = findChild<QWidget*>(Q(invalid->control))) w->setFocus();
    ShowMessage(invalid->message);
    return false;
  }
  // A refused entry of a disabled list became "auto".
  bins_->setCurrentText(Q(entries_.bins));
  histMin_->setCurrentText(Q(entries_.histogramMinimum));
  histMax_->setCurrentText(Q(entries_.histogramMaximum));
  // Answering no does not drop the option; it returns to the dialog, where the box can be cleared.
  if (entries_.saveAsDefault &&
      !AskQuestion("Are you sure you want to save the current graph settings as the default settings for graphs of "
                   "this type?",
                   true))
    return false;
  return true;
}

bool ShowGraphOptionsForm(QWidget* owner, GraphOptionsEntries& entries) {
  // TryAccept collects into the entries even when it then refuses them, so the work is done on a
  // copy, and the caller's entries are replaced only after acceptance.
  GraphOptionsEntries edited = entries;
  FormGraphOptions form(edited, owner);
  if (form.exec() != QDialog::Accepted) return false;
  entries = edited;
  return true;
}

}  // namespace vxkmodel
