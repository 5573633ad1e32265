/*
 * Runs the modal format dialog of one result graph and can keep the outcome as the defaults of new
 * graphs. The record is turned into a set of entries that fills the controls; controls that a
 * graph type lacks stay null and are tested for before use. Edits to the second curve row and to
 * the variables list go straight into the entries, while the other controls are read when OK or
 * Apply is pressed. Checked entries then reach the graph through one callback shared by both
 * buttons. A filling flag keeps the program's own changes to the controls from being taken for the
 * user's.
 */
#include "graph_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include <vexa/win/message_box.h>
#include <vxkrslts/graphs/basic_numbers.h>
#include <vxkrslts/graphs/graph_options.h>

#include "graph_style_picker.h"
#include "result_windows.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

using graphs::GraphOptionsEntries;

// The rows of the "Variables to Graph" list, and the outputs' cells and names that the overlay list shows.
struct GraphOptionsLists {
  // Runs parallel to the next list: one index gives a row's text here and its output and
  // simulation there, so the two must be filled together.
  std::vector<std::string> outputRows;
  std::vector<std::pair<int32_t, int32_t>> outputRowVariables;  // each row's output (from 1) and simulation (from 0)
  std::vector<std::string> tornadoRows;
  // Entry 0 stays empty, so that an output's number serves directly as the index.
  std::vector<std::string> cells, names;  // by output from 1
  // A number outside the list gives an empty text instead of a read past the end.
  std::string outputCell(int32_t o) const { return o >= 1 && o < int32_t(cells.size()) ? cells[o] : std::string(); }
  std::string outputName(int32_t o) const { return o >= 1 && o < int32_t(names.size()) ? names[o] : std::string(); }
};

// A distribution graph's list has a row per output and simulation (outputs in order, simulations inner); a
// tornado graph's a row per candidate input.
GraphOptionsLists ListsOf(const ResultsProgram& program, const graphs::ResultGraphRecord& record) {
  GraphOptionsLists lists;
  const ResultLists& l = program.lists;
  // A simulation count of 0 still gives each output one row.
  const int32_t simulations = std::max(1, program.SimulationCount);
  lists.cells.resize(static_cast<std::size_t>(l.OutputCount) + 1);
  lists.names.resize(static_cast<std::size_t>(l.OutputCount) + 1);
  // Bounded by the vector as well as by the count, in case the two differ. With two outputs and
  // three simulations the rows stand for (1,0), (1,1), (1,2), (2,0), (2,1), (2,2).
  for (int32_t o = 1; o <= l.OutputCount && static_cast<std::size_t>(o) < l.outputs.size(); ++o) {
    const OutputResultRecord& out = l.outputs[static_cast<std::size_t>(o)];
    lists.cells[static_cast<std::size_t>(o)] = out.Cell;
    lists.names[static_cast<std::size_t>(o)] = out.Name;
    for (int32_t s = 0; s < simulations; ++s) {
      // The prefix counts simulations from 1, while the stored pair counts them from 0: the pair
      // (2,1) shows as "(Sim#2)". A single simulation gets no prefix.
      const std::string sim = simulations > 1 ? "(Sim#" + std::to_string(s + 1) + ") " : "";
      lists.outputRows.push_back(sim + out.Name + "/" + out.Cell);
      lists.outputRowVariables.emplace_back(o, s);
    }
  }
  for (const std::string& item : graphs::FillGraphOptions(record).tornadoInputs) {
    // An item is read as an input's number. Text without a leading number gives 0, which is no
    // input, and the item's own text is then shown in place of a name and cell.
    const auto input = static_cast<std::size_t>(std::max(0, std::atoi(item.c_str())));
    lists.tornadoRows.push_back(input >= 1 && input < l.inputs.size() ? l.inputs[input].Name + "/" + l.inputs[input].Cell
                                                                      : item);
  }
  return lists;
}

// A style's place in this array is the code kept in the entries, from 0 for "Regular" to 7, so the
// order must not change.
constexpr const char* kFontStyles[8] = {"Regular",    "Italic",           "Bold",           "Bold Italic",
                                        "Underlined", "Underlined Italic", "Underline Bold", "Underline Bold Italic"};

// A curve format as the format lists show it and its style code (0 bars, 1 points, 2 line, 4 solid).
int16_t FormatCode(const QString& text) {
  // Text that matches none of the three, an empty one included, counts as solid.
  if (text == "Points") return 1;
  if (text == "Line") return 2;
  if (text == "Bars") return 0;
  return 4;
}
// Not a full inverse of FormatCode: code 0 outside a histogram shows as "Solid", which would read
// back as 4. The row's shown style and format make up for that.
QString FormatText(int16_t code, bool histogram) {
  if (code == 1) return "Points";
  if (code == 2) return "Line";
  return code == 0 && histogram ? "Bars" : "Solid";
}

// One line of "Curve Style": colour, format, the three detail pickers of which the format's shows, options.
struct CurveRow {
  // The pointers are null until stylePage makes the widgets. The dialog's widget tree owns them,
  // the row does not.
  QLabel* label = nullptr;
  StylePicker* colour = nullptr;
  QComboBox* format = nullptr;
  StylePicker* pattern = nullptr;
  StylePicker* symbol = nullptr;
  StylePicker* line = nullptr;
  QComboBox* options = nullptr;
  // The curve style the row was last given and the format the list showed for it.
  int16_t shownStyle = 0;
  QString shownFormat;

  // The picker of the format's detail.
  StylePicker* detail() const {
    // "Bars", "Solid" and an empty format all fall to the pattern picker.
    const QString f = format->currentText();
    return f == "Points" ? symbol : f == "Line" ? line : pattern;
  }
  // The three pickers share one grid cell, so at most one of them may be visible.
  void showDetailPicker() {
    const QString f = format->currentText();
    symbol->setVisible(f == "Points");
    line->setVisible(f == "Line");
    pattern->setVisible(f == "Bars" || f == "Solid");
  }
  // Leaves out the options list, whose state depends on the format and the graph type and is set
  // by activateOptionsCombo.
  void setEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{label, colour, format, pattern, symbol, line}) w->setEnabled(enabled);
  }
};

// The dialog's controls, each named as the user sees it, over the entries.
class GraphOptionsDialog : public QDialog {
 public:
  // The record is kept by reference and must outlive the dialog; the lists are moved in.
  GraphOptionsDialog(const graphs::ResultGraphRecord& record, GraphOptionsLists lists, QWidget* owner)
      : QDialog(owner), record_(record), lists_(std::move(lists)) {
    setWindowTitle("Graph Format");
    setObjectName("dlgGraphOptions");
    // The page builders below read these three flags, so they have to be set before the first page
    // is made.
    summary_ = record.graphType == graphs::kSummaryGraph;
    tornado_ = record.graphType == graphs::kSensitivityGraph;
    distribution_ = record.graphType <= graphs::kCumulativeDescending;
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("TabMain");
    tabs_->addTab(typePage(), "&Type");
    tabs_->addTab(scalingPage(), "&Scaling");
    tabs_->addTab(stylePage(), "St&yle");
    tabs_->addTab(titlesPage(), "T&itles");
    tabs_->addTab(delimitersPage(), "&Delimiters");
    tabs_->addTab(variablesPage(), "Variables to Graph");
    // A graph of an input has no overlays; a summary graph neither delimiters nor variables.
    tabs_->setTabEnabled(0, !tornado_);
    // The numbers are the tabs' places in the order they were added, counted from 0: 4 is
    // "Delimiters" and 5 "Variables to Graph".
    tabs_->setTabEnabled(4, distribution_);
    tabs_->setTabEnabled(5, tornado_ || (distribution_ && record.variableKind == graphs::kOutputVariable));

    saveAsDefault_ = check("Save As Default", "CheckSaveAsDefault");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("CommandOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CommandCancel");
    buttons->button(QDialogButtonBox::Apply)->setObjectName("CommandApply");
    // A refusal keeps the dialog open. Acceptance writes nothing here; the caller does so once
    // exec has returned.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      if (takeEntries()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The callback is assigned after construction, hence the test that it is set.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
      if (takeEntries() && onApply) onApply(entries_, saveAsDefault_->isChecked());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(saveAsDefault_);
    layout->addWidget(buttons);
    // Must follow the building of all pages, because it fills controls on each of them.
    show(graphs::FillGraphOptions(record));
    // A tornado graph's "Type" tab is disabled, so the dialog opens on "Scaling" instead.
    tabs_->setCurrentIndex(tornado_ ? 1 : 0);
  }

  // Writes checked entries: OK (after the dialog closes) and Apply (while it stays open).
  std::function<void(const GraphOptionsEntries&, bool saveAsDefault)> onApply;
  // Checked as a whole once takeEntries has returned true. Between checks, the second curve row
  // and the variables list write their edits here unchecked.
  const GraphOptionsEntries& entries() const { return entries_; }
  bool saveAsDefault() const { return saveAsDefault_->isChecked(); }

 private:
  // Builds either the two bands of a summary graph or the display type and histogram controls of
  // the other graphs. The set not built stays null, and later code uses top_ and bins_ to tell
  // which one exists.
  QWidget* typePage() {
    auto* type = new QWidget;
    auto* typeLayout = new QVBoxLayout(type);
    if (summary_) {
      for (int band = 0; band < 2; ++band) {
        auto* box = new QGroupBox(band == 0 ? "Inner Band" : "Outer Band");
        box->setObjectName(band == 0 ? "summInnerBand" : "summOuterBand");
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
          // Bound to clicked, which setChecked does not raise, so filling the dialog from a record
          // keeps its stored bounds and just a user's click brings in these starting values.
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
      displayAs->setObjectName("frameDisplayAs");
      auto* displayLayout = new QVBoxLayout(displayAs);
      const char* names[3] = {"Histogram", "Cumulative Ascending", "Cumulative Descending"};
      const char* objects[3] = {"OptionDensity", "OptionCumulativeAscending", "OptionCumulativeDescending"};
      for (int k = 0; k < 3; ++k) {
        displayAs_[k] = new QRadioButton(names[k]);
        displayAs_[k]->setObjectName(objects[k]);
        displayLayout->addWidget(displayAs_[k]);
        // A change of type toggles two buttons, one off and one on; reacting to the one going on
        // runs enable once.
        connect(displayAs_[k], &QRadioButton::toggled, this, [this](bool on) {
          if (on) enable();
        });
      }
      typeLayout->addWidget(displayAs);
      histogram_ = new QGroupBox("Histogram Options");
      histogram_->setObjectName("FrameHistogram");
      auto* form = new QFormLayout(histogram_);
      bins_ = line("ComboBins");
      histogramMin_ = line("ComboMinimum");
      histogramMax_ = line("ComboMaximum");
      form->addRow("# Bins", bins_);
      form->addRow("Minimum", histogramMin_);
      form->addRow("Maximum", histogramMax_);
      typeLayout->addWidget(histogram_);
    }
    typeLayout->addStretch();
    return type;
  }

  // In each array of this page index 0 is the X axis and 1 the Y axis, an order that show, enable
  // and takeEntries rely on.
  QWidget* scalingPage() {
    auto* scaling = new QWidget;
    auto* scalingLayout = new QHBoxLayout(scaling);
    for (int axis = 0; axis < 2; ++axis) {
      auto* box = new QGroupBox(axis == 0 ? "X-Axis" : "Y-Axis");
      auto* form = new QFormLayout(box);
      const QString a = axis == 0 ? "X" : "Y";
      auto_[axis] = check("Automatically Scale", "CheckAuto" + a);
      min_[axis] = line("Text" + a + "Min");
      max_[axis] = line("Text" + a + "Max");
      scale_[axis] = new QComboBox;
      scale_[axis]->setObjectName("Combo" + a + "ScaleFactor");
      scale_[axis]->setEditable(true);
      for (const char* word : graphs::kScaleFactorWords) scale_[axis]->addItem(word);
      ticks_[axis] = line("Combo" + a + "Ticks");
      scaleLabel_[axis] = check("Show Scale Factor Label", "CheckShow" + a + "scaleFactorLabel");
      grid_[axis] = check("Show Grid Lines", "CheckGridLines" + a);
      form->addRow(auto_[axis]);
      form->addRow("Minimum", min_[axis]);
      form->addRow("Maximum", max_[axis]);
      form->addRow("Scale Factor", scale_[axis]);
      form->addRow("# of Ticks", ticks_[axis]);
      form->addRow(scaleLabel_[axis]);
      form->addRow(grid_[axis]);
      connect(auto_[axis], &QCheckBox::toggled, this, [this] { enable(); });
      // The shown range follows a new scale factor.
      connect(scale_[axis], &QComboBox::currentTextChanged, this, [this, axis](const QString& text) {
        // While filling, show sets the range and the power itself. An empty text, as in the middle
        // of retyping the factor, gives nothing to convert to.
        if (filling_ || text.isEmpty()) return;
        const float power = graphs::ScaleFactorPower(text.toStdString());
        // Text that stands for the power already shown must leave the typed range as it is.
        if (power == shownPower_[axis]) return;
        for (QLineEdit* edit : {min_[axis], max_[axis]})
          edit->setText(qs(graphs::Rescaled(edit->text().toStdString(), shownPower_[axis], power)));
        // The next conversion starts from this power. Left at the old value, a second change of
        // factor would rescale the range from the wrong base.
        shownPower_[axis] = power;
      });
      scalingLayout->addWidget(box);
    }
    return scaling;
  }

  // Grid row n is rows_[n - 1]: the first is the graphed curve, the second whichever overlay or
  // summary item the list below it has chosen.
  QWidget* stylePage() {
    auto* style = new QWidget;
    auto* layout = new QVBoxLayout(style);
    auto* colours = new QFormLayout;
    foreground_ = new StylePicker(StyleMode::Colour, "PictForegroundColor");
    background_ = new StylePicker(StyleMode::Colour, "PictBackgroundColor");
    colours->addRow("Foreground Color", foreground_);
    colours->addRow("Background Color", background_);
    layout->addLayout(colours);
    auto* frame = new QGroupBox("Curve Style");
    frame->setObjectName("FrameCurveStyle");
    auto* grid = new QGridLayout(frame);
    const char* headings[] = {"", "Color", "Format", "Pattern", "Options"};
    for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(headings[c]), 0, c);
    for (int n = 1; n <= 2; ++n) {
      CurveRow& row = rows_[n - 1];
      const QString k = QString("(%1)").arg(n);
      row.label = new QLabel(summary_ ? (n == 1 ? "Inner Band" : "Outer Band") : (n == 1 ? "Result" : "Overlay"));
      row.label->setObjectName("LabelCurveStyle" + k);
      row.colour = new StylePicker(StyleMode::Colour, "PictCurveColor" + k);
      row.format = new QComboBox;
      row.format->setObjectName("ComboCurveStyle" + k);
      row.pattern = new StylePicker(StyleMode::Pattern, "PictCurveFillPattern" + k);
      row.symbol = new StylePicker(StyleMode::Symbol, "PictCurvePointStyle" + k);
      row.line = new StylePicker(StyleMode::Line, "PictCurveLineStyle" + k);
      row.options = new QComboBox;
      row.options->setObjectName("ComboHistoOptions" + k);
      // The place in this list plus 1 is the histogram line code: "None" is 1, "Link Midpoints" 2
      // and "Spline Fit" 3.
      row.options->addItems({"None", "Link Midpoints", "Spline Fit"});
      auto* details = new QHBoxLayout;
      for (StylePicker* p : {row.pattern, row.symbol, row.line}) details->addWidget(p);
      grid->addWidget(row.label, n, 0);
      grid->addWidget(row.colour, n, 1);
      grid->addWidget(row.format, n, 2);
      grid->addLayout(details, n, 3);
      grid->addWidget(row.options, n, 4);
      connect(row.format, &QComboBox::currentTextChanged, this, [this, n] { formatChosen(n); });
      // Connected after the items are added: the first item selects itself and raises this signal,
      // which for the second row would reach rowChanged before overlayList_ exists.
      connect(row.options, &QComboBox::currentIndexChanged, this, [this, n] { rowChanged(n); });
      for (StylePicker* p : {row.colour, row.pattern, row.symbol, row.line})
        p->onPicked = [this, n](int) { rowChanged(n); };
    }
    overlayLabel_ = new QLabel(summary_ ? "Selected Item:" : "Selected Overlay:");
    overlayLabel_->setObjectName("LabelOverlayList");
    overlayList_ = new QComboBox;
    overlayList_->setObjectName("ComboOverlayList");
    grid->addWidget(overlayLabel_, 3, 0, 1, 2);
    grid->addWidget(overlayList_, 3, 2, 1, 3);
    // Loads the chosen entry's curve into the second row. showRow raises the filling flag
    // meanwhile, so the load is not written back as an edit.
    connect(overlayList_, &QComboBox::currentIndexChanged, this, [this] { showRow2(); });
    layout->addWidget(frame);
    layout->addStretch();
    return style;
  }

  QWidget* titlesPage() {
    auto* titles = new QWidget;
    auto* titleForm = new QFormLayout(titles);
    mainTitle_ = line("textMainTitle");
    xTitle_ = line("TextXAxisTitle");
    yTitle_ = line("TextYAxisTitle");
    // The limit holds for text set from the entries as well as for typed text.
    xTitle_->setMaxLength(40);
    yTitle_->setMaxLength(40);
    mainFont_ = fontStyles("ComboMainTitleFontStyle");
    axisFont_ = fontStyles("ComboAxisTitleFontStyle");
    titleForm->addRow("Main Graph Title", mainTitle_);
    titleForm->addRow("Main Title Font Style", mainFont_);
    titleForm->addRow("X-Axis Title", xTitle_);
    titleForm->addRow("Y-Axis Title", yTitle_);
    titleForm->addRow("Axis Title Font Style", axisFont_);
    // units_ and the two tick fields exist for a summary graph, means_ for the others. The null
    // pointers tell show, enable and takeEntries which controls to skip.
    if (summary_) {
      units_ = new QComboBox;
      units_->setObjectName("SummXTicksUnits");
      units_->addItems({"Cell", "Name", "Year", "Month"});
      tickStart_ = line("SummXTicksStart");
      tickStep_ = line("SummXTicksIncrement");
      tickStart_->setMaxLength(60);
      tickStep_->setMaxLength(60);
      titleForm->addRow("X-Axis Tick Labels: Units", units_);
      titleForm->addRow("Start", tickStart_);
      titleForm->addRow("Increment", tickStep_);
      // The start and increment are open for "Year" and "Month" alone, so a change of units has to
      // run enable again.
      connect(units_, &QComboBox::currentTextChanged, this, [this] { enable(); });
    } else {
      means_ = check("Mean Values of Distributions", "CheckDisplayExpectedValue");
      titleForm->addRow(means_);
    }
    return titles;
  }

  // Built for each graph type, even where the tab is disabled, because show and takeEntries use
  // its controls without testing for null. The place of a button, 0 to 2, is the delimiter code in
  // the entries.
  QWidget* delimitersPage() {
    auto* delimiters = new QWidget;
    auto* delimiterLayout = new QVBoxLayout(delimiters);
    const char* modes[3] = {"Off", "Lines only", "Lines and Shading"};
    const char* modeNames[3] = {"OptionDelimitersOff", "OptionDelimitersLinesOnly", "OptionDelimitersLinesAndShading"};
    for (int k = 0; k < 3; ++k) {
      delimiters_[k] = new QRadioButton(modes[k]);
      delimiters_[k]->setObjectName(modeNames[k]);
      delimiterLayout->addWidget(delimiters_[k]);
    }
    shading_ = new StylePicker(StyleMode::Colour, "PictShadingColor");
    auto* shadingForm = new QFormLayout;
    shadingForm->addRow("Delimiter Color", shading_);
    delimiterLayout->addLayout(shadingForm);
    delimiterLayout->addStretch();
    return delimiters;
  }

  // List row i belongs to entry i of the texts, and through it to outputRowVariables or to
  // tornadoChosen. Sorting or filtering the list would break that match.
  QWidget* variablesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(tornado_ ? "&Select Input Variables to Include in Tornado Graph:"
                                        : "&Select Individual Variables to Overlay on Graph:");
    heading->setObjectName(tornado_ ? "Units_Text(9)" : "Units_Text(10)");
    variables_ = new QListWidget;
    variables_->setObjectName("Spider_Input_List");
    heading->setBuddy(variables_);
    layout->addWidget(heading);
    layout->addWidget(variables_);
    const std::vector<std::string>& texts = tornado_ ? lists_.tornadoRows : lists_.outputRows;
    for (const std::string& text : texts) {
      auto* item = new QListWidgetItem(qs(text), variables_);
      // The items are not selectable, so a row's check mark is the whole of its choice.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    // Connected after the rows are in place, so that setting them up is not taken for clicks.
    connect(variables_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { variableClicked(item); });
    return page;
  }

  // Made without a parent: the layout that the field is added to hands it to the page, which then
  // owns it.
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
  QComboBox* fontStyles(const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const char* style : kFontStyles) box->addItem(style);
    return box;
  }
  static QString qs(const std::string& text) { return QString::fromStdString(text); }

  // False on a summary graph, which has no display type buttons and so null pointers here.
  bool histogramChosen() const { return displayAs_[0] && displayAs_[0]->isChecked(); }

  // The format list of a row: four entries on a histogram, three otherwise; a summary's mean line two.
  void fillFormats(int n) {
    QComboBox* format = rows_[n - 1].format;
    QStringList items{"Points", "Line", "Solid"};
    if (histogramChosen()) items = {"Points", "Line", "Bars", "Solid"};
    // Entry 1 of the overlay list is the summary's mean line, which cannot be filled and so gets
    // no "Solid".
    if (summary_ && n == 2 && overlayList_->currentIndex() == 1) items = {"Points", "Line"};
    QStringList present;
    for (int i = 0; i < format->count(); ++i) present << format->itemText(i);
    // A list that already fits is left alone, since rebuilding it would drop the current choice.
    if (present == items) return;
    // Clearing and refilling would otherwise raise format changes that look like the user's. The
    // rebuilt list stands at its first entry, and showRow then sets the right one.
    const QSignalBlocker block(format);
    format->clear();
    format->addItems(items);
  }

  // A row shows a curve: its colour, format, the three details and the options list.
  void showRow(int n, const graphs::CurveEntry& curve, int16_t histogramLine) {
    CurveRow& row = rows_[n - 1];
    // Saved and put back instead of simply cleared, because this also runs inside show, which is
    // still filling when it returns.
    const bool was = filling_;
    filling_ = true;
    // Has to come before the format is set: a list that is not editable ignores a text it does not
    // hold.
    fillFormats(n);
    row.colour->setIndex(curve.colour);
    // All three pickers get the one detail number, although just the picker of the current format
    // is shown and read back.
    for (StylePicker* p : {row.pattern, row.symbol, row.line}) p->setIndex(curve.detail);
    const QString text =
        summary_ && n == 2
            ? QString(std::array<const char*, 3>{"Points", "Line", "Solid"}[std::clamp<int>(curve.style, 1, 3) - 1])
            : FormatText(curve.style, histogramChosen());
    row.format->setCurrentText(text);
    row.shownStyle = curve.style;
    // Read back from the list and not taken from the text above, because the list keeps its
    // earlier choice when it does not hold that text.
    row.shownFormat = row.format->currentText();
    row.showDetailPicker();
    // Decides whether the options list is open, which the next line tests, so the two cannot
    // change places.
    activateOptionsCombo(n);
    // Codes 1 to 3 become places 0 to 2. A code outside that range goes to the nearest end, so 0
    // shows as "None".
    if (row.options->isEnabled()) row.options->setCurrentIndex(std::clamp<int>(histogramLine, 1, 3) - 1);
    filling_ = was;
  }

  // The curve a row shows.
  graphs::CurveEntry rowCurve(int n) const {
    const CurveRow& row = rows_[n - 1];
    // Mirrors showRow: the second row of a summary takes its style from the list place plus 1, so
    // "Line" at place 1 gives 2.
    int16_t style = summary_ && n == 2 ? static_cast<int16_t>(row.format->currentIndex() + 1)
                                       : FormatCode(row.format->currentText());
    // The format as it was shown keeps the style it was shown for: a style the list names otherwise (a curve
    // style 0 of a graph other than a histogram shows as "Solid") is not changed by an unchanged row.
    if (row.format->currentText() == row.shownFormat) style = row.shownStyle;
    // With a cumulative graph of style 0 the list says "Solid", which alone would give 4; left
    // untouched, the row returns 0 again. The detail comes from the picker of the format now
    // chosen.
    return {row.colour->index(), style, static_cast<int16_t>(row.detail()->index())};
  }

  // activateOptionsCombo: the options list only for a line or solid curve of a histogram.
  void activateOptionsCombo(int n) {
    CurveRow& row = rows_[n - 1];
    const QString f = row.format->currentText();
    const bool open = (f == "Line" || f == "Solid") && histogramChosen();
    // Blocked so that this change does not run rowChanged by itself; formatChosen calls it once
    // the whole row is settled.
    const QSignalBlocker block(row.options);
    // A list that has just opened starts at "Link Midpoints", one that was open already keeps its
    // choice, and a closed one goes back to "None". Hence the enabled state is changed after this
    // line, not before.
    if (!open || !row.options->isEnabled()) row.options->setCurrentIndex(open ? 1 : 0);
    row.options->setEnabled(open);
  }

  // A new format: its detail picker, reset to the format's first style when the user chose it.
  void formatChosen(int n) {
    CurveRow& row = rows_[n - 1];
    // Done even while filling, since the visible picker must match the format whoever set it.
    row.showDetailPicker();
    if (filling_) return;
    const QString f = row.format->currentText();
    // "Points" has no reset: its symbol picker stays where it is.
    if (f == "Line") row.line->setIndex(5);
    if (f == "Bars" || f == "Solid") row.pattern->setIndex(0);
    // Comes before rowChanged, which stores the option that this call may just have changed.
    activateOptionsCombo(n);
    rowChanged(n);
  }

  // Row 2 edits the chosen overlay, or the chosen summary item.
  void rowChanged(int n) {
    // The first row is not stored here, as takeEntries reads it from the controls. While filling,
    // the row may hold a mix of old and new values and must not be stored.
    if (filling_ || n != 2) return;
    const int chosen = overlayList_->currentIndex();
    if (chosen < 0) return;
    const graphs::CurveEntry curve = rowCurve(2);
    // Entry 0 of the summary's list is the outer band and entry 1 the mean line, the order in
    // which showOverlayControls adds them.
    if (summary_) {
      (chosen == 0 ? entries_.outerBand : entries_.meanLine) = curve;
    } else if (static_cast<std::size_t>(chosen) < entries_.overlays.size()) {
      graphs::OverlayChoice& o = entries_.overlays[static_cast<std::size_t>(chosen)];
      o.curve = curve;
      // List places 0 to 2 are stored as codes 1 to 3, the reverse of the step in showRow.
      o.histogramLine = static_cast<int16_t>(rows_[1].options->currentIndex() + 1);
    }
  }

  // initializeOverlayControls / the overlay list's click: row 2 shows the chosen overlay or item.
  void showOverlayControls() {
    const bool was = filling_;
    filling_ = true;
    // The choice is remembered by its place, not by its variable, because the list is about to be
    // rebuilt. If the fourth entry was chosen and two remain, the last of the two is chosen below.
    const int keep = std::max(0, overlayList_->currentIndex());
    overlayList_->clear();
    if (summary_) {
      overlayList_->addItems({"Outer Band", "ExpVal Line"});
    } else {
      for (const graphs::OverlayChoice& o : entries_.overlays)
        overlayList_->addItem(qs(lists_.outputCell(o.output) + "/ " + lists_.outputName(o.output)));
    }
    const bool any = overlayList_->count() > 0;
    rows_[1].setEnabled(any);
    // setEnabled leaves the options list out, so it is closed here when there is nothing to edit.
    // This line can close the list but not open it.
    rows_[1].options->setEnabled(any && rows_[1].options->isEnabled());
    overlayList_->setVisible(any);
    overlayLabel_->setVisible(any);
    overlayList_->setCurrentIndex(any ? std::min(keep, overlayList_->count() - 1) : -1);
    filling_ = was;
    // Called outright, because setting an index that is already current raises no signal, and the
    // entry at that place may now be another overlay.
    showRow2();
  }

  void showRow2() {
    const int chosen = overlayList_->currentIndex();
    if (chosen < 0) return;
    if (summary_) {
      // On a summary graph the row's label names the item being edited; on other graphs it stays
      // "Overlay".
      rows_[1].label->setText(overlayList_->currentText());
      // The 1 stands for "None"; a summary graph keeps its options list closed anyway.
      showRow(2, chosen == 0 ? entries_.outerBand : entries_.meanLine, 1);
    } else if (static_cast<std::size_t>(chosen) < entries_.overlays.size()) {
      const graphs::OverlayChoice& o = entries_.overlays[static_cast<std::size_t>(chosen)];
      showRow(2, o.curve, o.histogramLine);
    }
  }

  // The variables list: the rows of the overlays (or the tornado's chosen inputs) checked.
  void showVariables() {
    // Setting a check mark raises itemChanged, and variableClicked would then rebuild the overlays
    // from a list that is half updated.
    const QSignalBlocker block(variables_);
    for (int i = 0; i < variables_->count(); ++i) {
      bool checked = false;
      if (tornado_) {
        // A row beyond the tornado's choices shows as unchecked.
        checked = static_cast<std::size_t>(i) < entries_.tornadoChosen.size() && entries_.tornadoChosen[i];
      } else if (static_cast<std::size_t>(i) < lists_.outputRowVariables.size()) {
        const auto [output, simulation] = lists_.outputRowVariables[static_cast<std::size_t>(i)];
        // The graphed output's own row is checked along with those of its overlays, although it is
        // not one of them.
        checked = (record_.variableKind == graphs::kOutputVariable && output == record_.variableNumber &&
                   simulation == record_.simIndex) ||
                  std::ranges::any_of(entries_.overlays, [&](const graphs::OverlayChoice& o) {
                    return o.output == output && o.simulation == simulation;
                  });
      }
      variables_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
  }

  void variableClicked(QListWidgetItem* item) {
    const int row = variables_->row(item);
    if (tornado_) {
      // Set by any click on a tornado's list, even one that restores the earlier choice.
      entries_.inputListTouched = true;
      if (static_cast<std::size_t>(row) < entries_.tornadoChosen.size())
        entries_.tornadoChosen[static_cast<std::size_t>(row)] = item->checkState() == Qt::Checked;
      return;
    }
    // The graphed variable's row stays chosen.
    const auto [output, simulation] = lists_.outputRowVariables.at(static_cast<std::size_t>(row));
    // This tab opens for distribution graphs of outputs alone, so the variable number is an
    // output's number here.
    if (output == record_.variableNumber && simulation == record_.simIndex && item->checkState() != Qt::Checked) {
      // Checking the row again would otherwise call this method a second time.
      const QSignalBlocker block(variables_);
      item->setCheckState(Qt::Checked);
      return;
    }
    // Gathered anew from the whole list at each click, so the pairs come in list order and include
    // the graphed output's own.
    std::vector<std::pair<int32_t, int32_t>> chosen;
    for (int i = 0; i < variables_->count(); ++i)
      if (variables_->item(i)->checkState() == Qt::Checked) chosen.push_back(lists_.outputRowVariables.at(i));
    // The present overlays go in along with the checked rows, and the result replaces them. The
    // second row's list must be rebuilt afterwards, as its places refer to the new overlays.
    entries_.overlays = graphs::OverlaysOfRows(record_, entries_.overlays, chosen);
    showOverlayControls();
  }

  // How many rows besides the graphed variable's are chosen.
  int chosenOverlayRows() const {
    // Stays 0 for a tornado graph, whose rows are inputs and not overlays.
    int count = 0;
    for (int i = 0; !tornado_ && i < variables_->count(); ++i)
      if (variables_->item(i)->checkState() == Qt::Checked) ++count;
    // With an output graphed and four rows checked the result is 3, its own row being one of the
    // four. A graph of an input has no such row, so nothing is taken off.
    return std::max(0, count - (record_.variableKind == graphs::kOutputVariable ? 1 : 0));
  }

  // Shares its name with QWidget::show but fills the controls and does not display the dialog. It
  // runs at construction and again when takeEntries refuses, and replaces entries_ with what it is
  // given.
  void show(const GraphOptionsEntries& e) {
    filling_ = true;
    entries_ = e;
    // The loop ends at once where the band controls were not made. A band kind of 2 means standard
    // deviations; any other is shown as percentiles.
    for (int band = 0; band < 2 && top_[band]; ++band) {
      const int16_t kind = band == 0 ? e.innerBandKind : e.outerBandKind;
      (kind == 2 ? deviation_[band] : percent_[band])->setChecked(true);
      top_[band]->setText(qs(band == 0 ? e.innerTop : e.outerTop));
      bottom_[band]->setText(qs(band == 0 ? e.innerBottom : e.outerBottom));
    }
    if (bins_) {
      // Set before the curve rows are shown, since their format lists depend on whether the
      // histogram button is checked.
      displayAs_[std::clamp<int>(e.displayAs, 0, 2)]->setChecked(true);
      bins_->setText(qs(e.bins));
      histogramMin_->setText(qs(e.histogramMin));
      histogramMax_->setText(qs(e.histogramMax));
    }
    const bool autos[2] = {e.autoX, e.autoY}, labels[2] = {e.showXScaleLabel, e.showYScaleLabel},
               grids[2] = {e.gridLinesX, e.gridLinesY};
    // By axis, then minimum, maximum, ticks and scale factor; the loop below picks the texts by
    // these places.
    const std::string* texts[2][4] = {{&e.xMin, &e.xMax, &e.xTicks, &e.xScale}, {&e.yMin, &e.yMax, &e.yTicks, &e.yScale}};
    for (int axis = 0; axis < 2; ++axis) {
      auto_[axis]->setChecked(autos[axis]);
      min_[axis]->setText(qs(*texts[axis][0]));
      max_[axis]->setText(qs(*texts[axis][1]));
      ticks_[axis]->setText(qs(*texts[axis][2]));
      scale_[axis]->setCurrentText(qs(*texts[axis][3]));
      // The scale list's handler does nothing while filling, so the power that goes with the range
      // just shown is recorded here.
      shownPower_[axis] = graphs::ScaleFactorPower(*texts[axis][3]);
      scaleLabel_[axis]->setChecked(labels[axis]);
      grid_[axis]->setChecked(grids[axis]);
    }
    foreground_->setIndex(e.foreground);
    background_->setIndex(e.background);
    shading_->setIndex(e.shading);
    showRow(1, {e.curveColour, e.curveStyle, e.curveStyleDetail}, e.histogramLine);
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
    // Uses entries_, which was set at the top, as does the overlay list that follows.
    showVariables();
    showOverlayControls();
    // Lowered before enable, which refreshes the curve rows only when no filling is under way.
    filling_ = false;
    enable();
  }

  // Enable: the histogram options with "Histogram", the typed ranges without automatic scaling; the format
  // lists follow the type.
  void enable() {
    // There is no histogram box on a summary graph.
    if (histogram_) histogram_->setEnabled(histogramChosen());
    if (!filling_ && distribution_) {
      // The rows keep their curves in the other type's list.
      const graphs::CurveEntry first = rowCurve(1);
      // Read before showRow, which may close the options list and put it back to "None".
      const int16_t line = static_cast<int16_t>(rows_[0].options->currentIndex() + 1);
      showRow(1, first, line);
      // The second row is reloaded from the entries and not from its controls, since rowChanged
      // has kept them up to date.
      showRow2();
    }
    for (int axis = 0; axis < 2; ++axis) {
      // The X axis of a summary graph and the Y axis of a tornado graph take no ticks, scale
      // factor or scale label from the user.
      const bool fixedAxis = (axis == 0 && summary_) || (axis == 1 && tornado_);
      const bool typed = !auto_[axis]->isChecked() && !(axis == 0 && summary_);
      min_[axis]->setEnabled(typed);
      max_[axis]->setEnabled(typed);
      // A tornado graph's scale factor stays closed on both axes, even when the range is typed.
      scale_[axis]->setEnabled(typed && !fixedAxis && !tornado_);
      ticks_[axis]->setEnabled(!fixedAxis);
      scaleLabel_[axis]->setEnabled(!fixedAxis);
      auto_[axis]->setEnabled(!(axis == 1 && tornado_));
    }
    if (summary_) scale_[1]->setEnabled(!auto_[1]->isChecked());
    yTitle_->setEnabled(!tornado_);
    if (units_) {
      // "Cell" and "Name" label the ticks without a start or increment, so those fields close.
      const bool series = units_->currentText() == "Year" || units_->currentText() == "Month";
      tickStart_->setEnabled(series);
      tickStep_->setEnabled(series);
    }
  }

  // The entries from the controls, checked as a whole: false (told, entry reset) when one is refused.
  bool takeEntries() {
    // Starts from entries_, which already holds the overlay, band and variable edits made as they
    // happened; the controls read below supply the rest.
    GraphOptionsEntries e = entries_;
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    for (int band = 0; band < 2 && top_[band]; ++band) {
      (band == 0 ? e.innerBandKind : e.outerBandKind) = deviation_[band]->isChecked() ? 2 : 1;
      (band == 0 ? e.innerTop : e.outerTop) = text(top_[band]);
      (band == 0 ? e.innerBottom : e.outerBottom) = text(bottom_[band]);
    }
    if (bins_) {
      // If no button were checked, the earlier display type would stand.
      for (int16_t k = 0; k < 3; ++k)
        if (displayAs_[k]->isChecked()) e.displayAs = k;
      e.bins = text(bins_);
      e.histogramMin = text(histogramMin_);
      e.histogramMax = text(histogramMax_);
    }
    e.autoX = auto_[0]->isChecked();
    e.autoY = auto_[1]->isChecked();
    e.xMin = text(min_[0]);
    e.xMax = text(max_[0]);
    e.xTicks = text(ticks_[0]);
    e.xScale = scale_[0]->currentText().toStdString();
    e.yMin = text(min_[1]);
    e.yMax = text(max_[1]);
    e.yTicks = text(ticks_[1]);
    e.yScale = scale_[1]->currentText().toStdString();
    e.showXScaleLabel = scaleLabel_[0]->isChecked();
    e.showYScaleLabel = scaleLabel_[1]->isChecked();
    e.gridLinesX = grid_[0]->isChecked();
    e.gridLinesY = grid_[1]->isChecked();
    e.foreground = foreground_->index();
    e.background = background_->index();
    e.shading = shading_->index();
    // Goes through rowCurve, so that a style shown under another format name survives an untouched
    // row.
    const graphs::CurveEntry first = rowCurve(1);
    e.curveColour = first.colour;
    e.curveStyle = first.style;
    e.curveStyleDetail = first.detail;
    // A closed options list stands at "None" and is stored as 1.
    e.histogramLine = static_cast<int16_t>(rows_[0].options->currentIndex() + 1);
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
      // The checked entries go back into the controls before the message appears, so the dialog
      // behind the box already shows them.
      show(e);
      const std::string title = kProgramTitle;
      // A plain refusal gets a simple box under the program's title; the others get an error icon
      // and " Error" added to the title.
      if (refusal->plainBox)
        vexa::win::messageBox(refusal->message, title, vexa::win::MB_OK);
      else
        vexa::win::messageBox(refusal->message, title + " Error", vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONERROR);
      return false;
    }
    // More than ten chosen: the first ten are overlaid.
    if (chosenOverlayRows() > graphs::kMaxOverlays)
      vexa::win::messageBox(graphs::kTooManyOverlays, kProgramTitle, vexa::win::MB_SYSTEMMODAL);
    // Reached after the notice about too many overlays too, which informs the user but refuses
    // nothing.
    entries_ = e;
    return true;
  }

  // The caller's own record and not a copy, so changes made to it while the dialog is open are
  // seen by later checks.
  const graphs::ResultGraphRecord& record_;
  // Fixed for the life of the dialog: list rows are matched to these vectors by index.
  const GraphOptionsLists lists_;
  bool summary_ = false, tornado_ = false, distribution_ = false;
  // True while code sets the controls. The change handlers test it before they store or convert
  // anything, and fillers that run inside others save it and put it back.
  bool filling_ = false;
  GraphOptionsEntries entries_;
  // For each axis, the power of ten in which its minimum and maximum texts now stand.
  float shownPower_[2] = {0, 0};
  QTabWidget* tabs_ = nullptr;
  QGroupBox* histogram_ = nullptr;
  // Buttons that the graph's type does not use stay null.
  QRadioButton* percent_[2] = {}, *deviation_[2] = {}, *displayAs_[3] = {}, *delimiters_[3] = {};
  QLineEdit* top_[2] = {}, *bottom_[2] = {}, *bins_ = nullptr, *histogramMin_ = nullptr, *histogramMax_ = nullptr;
  QLineEdit* min_[2] = {}, *max_[2] = {}, *ticks_[2] = {};
  QLineEdit *mainTitle_ = nullptr, *xTitle_ = nullptr, *yTitle_ = nullptr, *tickStart_ = nullptr, *tickStep_ = nullptr;
  QCheckBox* auto_[2] = {}, *scaleLabel_[2] = {}, *grid_[2] = {}, *means_ = nullptr, *saveAsDefault_ = nullptr;
  QComboBox* scale_[2] = {}, *mainFont_ = nullptr, *axisFont_ = nullptr, *units_ = nullptr;
  StylePicker *foreground_ = nullptr, *background_ = nullptr, *shading_ = nullptr;
  CurveRow rows_[2];
  QLabel* overlayLabel_ = nullptr;
  QComboBox* overlayList_ = nullptr;
  QListWidget* variables_ = nullptr;
};

// The applied graph's settings as the display defaults of new graphs, written to the defaults file.
void StoreAsDisplayDefaults(ResultsProgram& program, const graphs::ResultGraphRecord& r) {
  DisplayDefaults& d = program.defaults;
  // The five colours are stored by position, so their order must match what readers of the
  // defaults expect.
  d.GraphColour = {r.backgroundColor, r.foregroundColor, r.auxColor, r.curveColor, r.labelFillColor};
  d.GraphColour6 = r.shadingColor;
  d.AutoMainTitle = r.autoMainTitle;
  d.MainTitle = r.mainTitle;
  d.XAxisTitle = r.xAxisTitle;
  d.YAxisTitle = r.yAxisTitle;
  // The file's style codes of a histogram (1 bars, 2 area) and a cumulative graph (2 line, 4 area) take the
  // curve style they can express; a new graph of another type keeps its own type.
  if (r.graphType == graphs::kHistogram) {
    d.DefaultGraphType = r.graphType;
    // Style 0 becomes code 1 and style 4 becomes 2. A histogram drawn as points or a line leaves
    // the stored code as it was.
    if (r.curveStyle == 0 || r.curveStyle == 4) d.DefaultHistogramStyle = r.curveStyle == 0 ? 1 : 2;
  } else if (r.graphType <= graphs::kCumulativeDescending) {
    d.DefaultGraphType = r.graphType;
    // A line is stored as 2, styles 0 and 4 both as 4. Points have no code, so the stored one
    // stays.
    if (r.curveStyle != 1) d.DefaultCumulativeStyle = r.curveStyle == 2 ? 2 : 4;
  }
  if (r.graphType == graphs::kSummaryGraph) {
    // The defaults keep whole bounds, halves going to the even one.
    d.SummaryInnerKind = r.innerBandKind;
    // A bound of 2.5 is kept as 2 and one of 3.5 as 4.
    d.SummaryInnerUpper = graphs::CInt(r.innerBandUpper);
    d.SummaryInnerLower = graphs::CInt(r.innerBandLower);
    d.SummaryOuterKind = r.outerBandKind;
    d.SummaryOuterUpper = graphs::CInt(r.outerBandUpper);
    d.SummaryOuterLower = graphs::CInt(r.outerBandLower);
  } else {
    // A summary graph has no bins, and its axes count cells: a distribution graph's defaults keep theirs.
    d.XScalePower = r.xScalePower;
    // This branch also runs for a tornado graph, whose scales then become the defaults like those
    // of a distribution graph.
    d.XMin = r.xMin;
    d.XMax = r.xMax;
    d.YMin = r.yMin;
    d.YMax = r.yMax;
    d.YScalePower = r.yScalePower;
    d.DefaultBins = r.binCount;
    d.AutoBins = r.autoBins;
    d.AutoMinimum = r.autoHistogramMin;
    d.AutoMaximum = r.autoHistogramMax;
    d.HistogramMin = r.histogramMin;
    d.HistogramMax = r.histogramMax;
    d.AutoScaleX = r.autoScaleX;
    d.AutoScaleY = r.autoScaleY;
    d.DelimiterDisplay = r.delimiterDisplay;
  }
  d.MainTitleFontStyle = r.mainTitleFontStyle;
  d.AxisTitleFontStyle = r.axisTitleFontStyle;
  d.ShowYScaleLabel = r.showYScaleLabel;
  d.ShowXScaleLabel = r.showXScaleLabel;
  d.GridLinesX = r.gridLinesX;
  d.GridLinesY = r.gridLinesY;
  d.ShowMeans = r.showMeans;
  // Comes last, so that the file receives all the fields set above.
  SaveDisplayDefaults(program);
}

}  // namespace

// Returns whether settings were written at least once: Apply followed by Cancel still gives true,
// since Cancel takes nothing back. Blocks until the dialog closes.
bool ShowGraphOptionsDialog(ResultsProgram& program, int32_t graph, QWidget* owner) {
  GraphWindows& windows = program.graphWindows();
  // Tested first, so that a graph without a window gets no dialog.
  if (!windows.window(graph)) return false;
  graphs::ResultGraphRecord& record = windows.definitions().record(graph);
  GraphOptionsDialog dialog(record, ListsOf(program, record), owner);
  bool written = false;
  // Captures the locals by reference, which holds because the dialog that keeps a copy of it is
  // itself a local of this function.
  const auto apply = [&](const GraphOptionsEntries& entries, bool saveAsDefault) {
    // The graph takes the settings before the defaults are stored, because StoreAsDisplayDefaults
    // reads them from the record and not from the entries.
    windows.applyGraphOptions(graph, entries);
    if (saveAsDefault) StoreAsDisplayDefaults(program, record);
    program.SavedFlag = 0;
    written = true;
  };
  dialog.onApply = apply;
  // OK writes here, after the dialog has closed, through the same function as Apply. Pressing
  // Apply and then OK therefore writes twice.
  if (dialog.exec() == QDialog::Accepted) apply(dialog.entries(), dialog.saveAsDefault());
  return written;
}

}  // namespace vxkrslts
