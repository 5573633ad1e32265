#include "graph_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <vexa/win/message_box.h>
#include <vxkrslts/graphs/graph_options.h>

#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

using graphs::GraphOptionsEntries;

constexpr const char* kPalette[16] = {"Black", "Blue",   "Green",  "Cyan",  "Red",         "Magenta",
                                      "Brown", "Light Gray", "Dark Gray", "Light Blue", "Light Green",
                                      "Light Cyan", "Light Red", "Light Magenta", "Yellow", "White"};
constexpr const char* kFontStyles[8] = {"Regular",    "Italic",           "Bold",           "Bold Italic",
                                        "Underlined", "Underlined Italic", "Underline Bold", "Underline Bold Italic"};

// The dialog's controls, each named as the user sees it, over the entries.
class GraphOptionsDialog : public QDialog {
 public:
  GraphOptionsDialog(const graphs::ResultGraphRecord& record, QWidget* owner) : QDialog(owner), record_(record) {
    setWindowTitle("Graph Format");
    setObjectName("dlgGraphOptions");
    const bool summary = record.graphType == graphs::kSummaryGraph;
    const bool distribution = record.graphType <= graphs::kCumulativeDescending;
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("TabMain");

    // Type.
    auto* type = new QWidget;
    auto* typeLayout = new QVBoxLayout(type);
    if (summary) {
      for (int band = 0; band < 2; ++band) {
        auto* box = new QGroupBox(band == 0 ? "Inner Band" : "Outer Band");
        auto* form = new QFormLayout(box);
        percent_[band] = new QRadioButton(band == 0 ? "&Percentiles" : "P&ercentiles");
        deviation_[band] = new QRadioButton(band == 0 ? "&Standard Deviations" : "St&andard Deviations");
        percent_[band]->setObjectName(band == 0 ? "Inner_Perc" : "Outer_Perc");
        deviation_[band]->setObjectName(band == 0 ? "Inner_SD" : "Outer_SD");
        top_[band] = line(band == 0 ? "Inner_Top" : "Outer_Top");
        bottom_[band] = line(band == 0 ? "Inner_Bottom" : "Outer_Bottom");
        form->addRow(percent_[band]);
        form->addRow(deviation_[band]);
        form->addRow("Top=", top_[band]);
        form->addRow("Bottom=", bottom_[band]);
        // The bounds that each kind starts from.
        connect(percent_[band], &QRadioButton::clicked, this, [this, band] {
          top_[band]->setText(band == 0 ? "75" : "95");
          bottom_[band]->setText(band == 0 ? "25" : "5");
        });
        connect(deviation_[band], &QRadioButton::clicked, this, [this, band] {
          top_[band]->setText(band == 0 ? "1" : "2");
          bottom_[band]->setText(band == 0 ? "1" : "2");
        });
        typeLayout->addWidget(box);
      }
    } else {
      auto* displayAs = new QGroupBox("Display As");
      auto* displayLayout = new QVBoxLayout(displayAs);
      const char* names[3] = {"Histogram", "Cumulative Ascending", "Cumulative Descending"};
      const char* objects[3] = {"OptionDensity", "OptionCumulativeAscending", "OptionCumulativeDescending"};
      for (int k = 0; k < 3; ++k) {
        displayAs_[k] = new QRadioButton(names[k]);
        displayAs_[k]->setObjectName(objects[k]);
        displayLayout->addWidget(displayAs_[k]);
      }
      typeLayout->addWidget(displayAs);
      auto* histogram = new QGroupBox("Histogram Options");
      auto* form = new QFormLayout(histogram);
      bins_ = line("ComboBins");
      form->addRow("# Bins", bins_);
      typeLayout->addWidget(histogram);
    }
    typeLayout->addStretch();
    tabs->addTab(type, "&Type");

    // Scaling.
    auto* scaling = new QWidget;
    auto* scalingLayout = new QHBoxLayout(scaling);
    for (int axis = 0; axis < 2; ++axis) {
      auto* box = new QGroupBox(axis == 0 ? "X-Axis" : "Y-Axis");
      auto* form = new QFormLayout(box);
      const QString a = axis == 0 ? "X" : "Y";
      auto_[axis] = check("Automatically Scale", "CheckAuto" + a);
      min_[axis] = line("Text" + a + "Min");
      max_[axis] = line("Text" + a + "Max");
      ticks_[axis] = line("Combo" + a + "Ticks");
      scaleLabel_[axis] = check("Show Scale Factor Label", "CheckShow" + a + "scaleFactorLabel");
      grid_[axis] = check("Show Grid Lines", "CheckGridLines" + a);
      form->addRow(auto_[axis]);
      form->addRow("Minimum", min_[axis]);
      form->addRow("Maximum", max_[axis]);
      form->addRow("# of Ticks", ticks_[axis]);
      form->addRow(scaleLabel_[axis]);
      form->addRow(grid_[axis]);
      connect(auto_[axis], &QCheckBox::toggled, this, [this] { enable(); });
      scalingLayout->addWidget(box);
    }
    tabs->addTab(scaling, "&Scaling");

    // Style: the colours as palette entries and the curve's format.
    auto* style = new QWidget;
    auto* styleForm = new QFormLayout(style);
    foreground_ = colours("PictForegroundColor");
    background_ = colours("PictBackgroundColor");
    curveColour_ = colours("PictCurveColor");
    format_ = new QComboBox;
    format_->setObjectName("ComboCurveStyle");
    format_->addItems({"Points", "Line", "Bars", "Solid"});
    styleForm->addRow("Foreground Color", foreground_);
    styleForm->addRow("Background Color", background_);
    styleForm->addRow(summary ? "Inner Band Color" : "Result Color", curveColour_);
    styleForm->addRow("Format", format_);
    tabs->addTab(style, "St&yle");

    // Titles.
    auto* titles = new QWidget;
    auto* titleForm = new QFormLayout(titles);
    mainTitle_ = line("textMainTitle");
    xTitle_ = line("TextXAxisTitle");
    yTitle_ = line("TextYAxisTitle");
    xTitle_->setMaxLength(40);
    yTitle_->setMaxLength(40);
    mainFont_ = fontStyles("ComboMainTitleFontStyle");
    axisFont_ = fontStyles("ComboAxisTitleFontStyle");
    titleForm->addRow("Main Graph Title", mainTitle_);
    titleForm->addRow("Main Title Font Style", mainFont_);
    titleForm->addRow("X-Axis Title", xTitle_);
    titleForm->addRow("Y-Axis Title", yTitle_);
    titleForm->addRow("Axis Title Font Style", axisFont_);
    if (summary) {
      units_ = new QComboBox;
      units_->setObjectName("SummXTicksUnits");
      units_->addItems({"Cell", "Name", "Year", "Month"});
      tickStart_ = line("SummXTicksStart");
      tickStep_ = line("SummXTicksIncrement");
      titleForm->addRow("X-Axis Tick Labels: Units", units_);
      titleForm->addRow("Start", tickStart_);
      titleForm->addRow("Increment", tickStep_);
      connect(units_, &QComboBox::currentTextChanged, this, [this] { enable(); });
    } else {
      means_ = check("Mean Values of Distributions", "CheckDisplayExpectedValue");
      titleForm->addRow(means_);
    }
    tabs->addTab(titles, "T&itles");

    // Delimiters, for distribution graphs.
    auto* delimiters = new QWidget;
    auto* delimiterLayout = new QVBoxLayout(delimiters);
    const char* modes[3] = {"Off", "Lines only", "Lines and Shading"};
    const char* modeNames[3] = {"OptionDelimitersOff", "OptionDelimitersLinesOnly", "OptionDelimitersLinesAndShading"};
    for (int k = 0; k < 3; ++k) {
      delimiters_[k] = new QRadioButton(modes[k]);
      delimiters_[k]->setObjectName(modeNames[k]);
      delimiterLayout->addWidget(delimiters_[k]);
    }
    shading_ = colours("PictShadingColor");
    auto* shadingForm = new QFormLayout;
    shadingForm->addRow("Delimiter Color", shading_);
    delimiterLayout->addLayout(shadingForm);
    delimiterLayout->addStretch();
    tabs->addTab(delimiters, "&Delimiters");
    tabs->setTabEnabled(4, distribution);

    saveAsDefault_ = check("Save As Default", "CheckSaveAsDefault");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("CommandOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CommandCancel");
    buttons->button(QDialogButtonBox::Apply)->setObjectName("CommandApply");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      if (takeEntries()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
      if (takeEntries() && onApply) onApply(entries_, saveAsDefault_->isChecked());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(saveAsDefault_);
    layout->addWidget(buttons);
    show(graphs::FillGraphOptions(record));
  }

  // Writes checked entries: OK (after the dialog closes) and Apply (while it stays open).
  std::function<void(const GraphOptionsEntries&, bool saveAsDefault)> onApply;
  const GraphOptionsEntries& entries() const { return entries_; }
  bool saveAsDefault() const { return saveAsDefault_->isChecked(); }

 private:
  QLineEdit* line(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
  }
  QCheckBox* check(const QString& caption, const QString& name) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    return box;
  }
  QComboBox* colours(const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const char* colour : kPalette) box->addItem(colour);
    return box;
  }
  QComboBox* fontStyles(const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const char* style : kFontStyles) box->addItem(style);
    return box;
  }
  static QString qs(const std::string& text) { return QString::fromStdString(text); }

  void show(const GraphOptionsEntries& e) {
    entries_ = e;
    for (int band = 0; band < 2 && top_[band]; ++band) {
      const int16_t kind = band == 0 ? e.innerBandKind : e.outerBandKind;
      (kind == 2 ? deviation_[band] : percent_[band])->setChecked(true);
      top_[band]->setText(qs(band == 0 ? e.innerTop : e.outerTop));
      bottom_[band]->setText(qs(band == 0 ? e.innerBottom : e.outerBottom));
    }
    if (bins_) {
      displayAs_[std::clamp<int>(e.displayAs, 0, 2)]->setChecked(true);
      bins_->setText(qs(e.bins));
    }
    const bool autos[2] = {e.autoX, e.autoY}, labels[2] = {e.showXScaleLabel, e.showYScaleLabel},
               grids[2] = {e.gridLinesX, e.gridLinesY};
    const std::string* texts[2][3] = {{&e.xMin, &e.xMax, &e.xTicks}, {&e.yMin, &e.yMax, &e.yTicks}};
    for (int axis = 0; axis < 2; ++axis) {
      auto_[axis]->setChecked(autos[axis]);
      min_[axis]->setText(qs(*texts[axis][0]));
      max_[axis]->setText(qs(*texts[axis][1]));
      ticks_[axis]->setText(qs(*texts[axis][2]));
      scaleLabel_[axis]->setChecked(labels[axis]);
      grid_[axis]->setChecked(grids[axis]);
    }
    foreground_->setCurrentIndex(std::clamp(e.foreground, 0, 15));
    background_->setCurrentIndex(std::clamp(e.background, 0, 15));
    curveColour_->setCurrentIndex(std::clamp(e.curveColour, 0, 15));
    shading_->setCurrentIndex(std::clamp(e.shading, 0, 15));
    // 0 bars, 1 points, 2 line, 4 solid.
    format_->setCurrentIndex(e.curveStyle == 1 ? 0 : e.curveStyle == 2 ? 1 : e.curveStyle == 4 ? 3 : 2);
    mainTitle_->setText(qs(e.mainTitle));
    xTitle_->setText(qs(e.xAxisTitle));
    yTitle_->setText(qs(e.yAxisTitle));
    mainFont_->setCurrentIndex(std::clamp<int>(e.mainTitleFontStyle, 0, 7));
    axisFont_->setCurrentIndex(std::clamp<int>(e.axisTitleFontStyle, 0, 7));
    if (means_) means_->setChecked(e.showMeans);
    if (units_) {
      units_->setCurrentText(qs(e.tickUnits));
      tickStart_->setText(qs(e.tickStart));
      tickStep_->setText(qs(e.tickStep));
    }
    delimiters_[std::clamp<int>(e.delimiters, 0, 2)]->setChecked(true);
    enable();
  }

  void enable() {
    for (int axis = 0; axis < 2; ++axis) {
      const bool typed = !auto_[axis]->isChecked() && !(axis == 0 && record_.graphType == graphs::kSummaryGraph);
      min_[axis]->setEnabled(typed);
      max_[axis]->setEnabled(typed);
    }
    if (units_) {
      const bool series = units_->currentText() == "Year" || units_->currentText() == "Month";
      tickStart_->setEnabled(series);
      tickStep_->setEnabled(series);
    }
  }

  // The entries from the controls, checked as a whole: false (told, entry reset) when one is refused.
  bool takeEntries() {
    GraphOptionsEntries e = entries_;
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    for (int band = 0; band < 2 && top_[band]; ++band) {
      (band == 0 ? e.innerBandKind : e.outerBandKind) = deviation_[band]->isChecked() ? 2 : 1;
      (band == 0 ? e.innerTop : e.outerTop) = text(top_[band]);
      (band == 0 ? e.innerBottom : e.outerBottom) = text(bottom_[band]);
    }
    if (bins_) {
      for (int16_t k = 0; k < 3; ++k)
        if (displayAs_[k]->isChecked()) e.displayAs = k;
      e.bins = text(bins_);
    }
    e.autoX = auto_[0]->isChecked();
    e.autoY = auto_[1]->isChecked();
    e.xMin = text(min_[0]);
    e.xMax = text(max_[0]);
    e.xTicks = text(ticks_[0]);
    e.yMin = text(min_[1]);
    e.yMax = text(max_[1]);
    e.yTicks = text(ticks_[1]);
    e.showXScaleLabel = scaleLabel_[0]->isChecked();
    e.showYScaleLabel = scaleLabel_[1]->isChecked();
    e.gridLinesX = grid_[0]->isChecked();
    e.gridLinesY = grid_[1]->isChecked();
    e.foreground = foreground_->currentIndex();
    e.background = background_->currentIndex();
    e.curveColour = curveColour_->currentIndex();
    e.shading = shading_->currentIndex();
    const int16_t styles[4] = {1, 2, 0, 4};
    e.curveStyle = styles[std::clamp(format_->currentIndex(), 0, 3)];
    e.mainTitle = text(mainTitle_);
    e.xAxisTitle = text(xTitle_);
    e.yAxisTitle = text(yTitle_);
    e.mainTitleFontStyle = static_cast<int16_t>(mainFont_->currentIndex());
    e.axisTitleFontStyle = static_cast<int16_t>(axisFont_->currentIndex());
    if (means_) e.showMeans = means_->isChecked();
    if (units_) {
      e.tickUnits = units_->currentText().toStdString();
      e.tickStart = text(tickStart_);
      e.tickStep = text(tickStep_);
    }
    for (int16_t k = 0; k < 3; ++k)
      if (delimiters_[k]->isChecked()) e.delimiters = k;
    if (const auto refusal = graphs::CheckGraphOptions(e, record_)) {
      show(e);
      const std::string title = kProgramTitle;
      if (refusal->plainBox)
        vexa::win::messageBox(refusal->message, title, vexa::win::MB_OK);
      else
        vexa::win::messageBox(refusal->message, title + " Error", vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONERROR);
      return false;
    }
    entries_ = e;
    return true;
  }

  const graphs::ResultGraphRecord& record_;
  GraphOptionsEntries entries_;
  QRadioButton* percent_[2] = {}, *deviation_[2] = {}, *displayAs_[3] = {}, *delimiters_[3] = {};
  QLineEdit* top_[2] = {}, *bottom_[2] = {}, *bins_ = nullptr, *min_[2] = {}, *max_[2] = {}, *ticks_[2] = {};
  QLineEdit *mainTitle_ = nullptr, *xTitle_ = nullptr, *yTitle_ = nullptr, *tickStart_ = nullptr, *tickStep_ = nullptr;
  QCheckBox* auto_[2] = {}, *scaleLabel_[2] = {}, *grid_[2] = {}, *means_ = nullptr, *saveAsDefault_ = nullptr;
  QComboBox *foreground_ = nullptr, *background_ = nullptr, *curveColour_ = nullptr, *shading_ = nullptr,
            *format_ = nullptr, *mainFont_ = nullptr, *axisFont_ = nullptr, *units_ = nullptr;
};

// The applied graph's settings as the display defaults of new graphs, written to the defaults file.
void StoreAsDisplayDefaults(ResultsProgram& program, const graphs::ResultGraphRecord& r) {
  DisplayDefaults& d = program.defaults;
  d.GraphColour[0] = r.backgroundColor;
  d.GraphColour[1] = r.foregroundColor;
  d.GraphColour[3] = r.curveColor;
  d.GraphColour6 = r.shadingColor;
  if (r.graphType == graphs::kSummaryGraph) {
    // The defaults keep whole bounds.
    d.SummaryInnerKind = r.innerBandKind;
    d.SummaryInnerUpper = static_cast<int16_t>(r.innerBandUpper);
    d.SummaryInnerLower = static_cast<int16_t>(r.innerBandLower);
    d.SummaryOuterKind = r.outerBandKind;
    d.SummaryOuterUpper = static_cast<int16_t>(r.outerBandUpper);
    d.SummaryOuterLower = static_cast<int16_t>(r.outerBandLower);
  } else {
    d.DefaultGraphType = r.graphType <= graphs::kCumulativeDescending ? r.graphType : d.DefaultGraphType;
    d.DefaultBins = r.binCount;
    d.AutoBins = r.autoBins;
    d.ShowMeans = r.showMeans;
    d.DelimiterDisplay = r.delimiterDisplay;
    d.AutoScaleX = r.autoScaleX;
  }
  d.AutoScaleY = r.autoScaleY;
  d.MainTitleFontStyle = r.mainTitleFontStyle;
  d.AxisTitleFontStyle = r.axisTitleFontStyle;
  d.AutoMainTitle = r.autoMainTitle;
  d.ShowYScaleLabel = r.showYScaleLabel;
  d.ShowXScaleLabel = r.showXScaleLabel;
  d.GridLinesX = r.gridLinesX;
  d.GridLinesY = r.gridLinesY;
  SaveDisplayDefaults(program);
}

}  // namespace

bool ShowGraphOptionsDialog(ResultsProgram& program, int32_t graph, QWidget* owner) {
  GraphWindows& windows = program.graphWindows();
  if (!windows.window(graph)) return false;
  graphs::ResultGraphRecord& record = windows.definitions().record(graph);
  GraphOptionsDialog dialog(record, owner);
  bool written = false;
  const auto apply = [&](const GraphOptionsEntries& entries, bool saveAsDefault) {
    windows.applyGraphOptions(graph, entries);
    if (saveAsDefault) StoreAsDisplayDefaults(program, record);
    program.SavedFlag = 0;
    written = true;
  };
  dialog.onApply = apply;
  if (dialog.exec() == QDialog::Accepted) apply(dialog.entries(), dialog.saveAsDefault());
  return written;
}

}  // namespace vxkrslts
