/*
 * The dialog for the chi-square binning options: the general settings on the left, the grid of
 * custom bins on the right. The constructor builds the controls, fills them from the caller's
 * options and connects the signals last. After that, Enable derives from the chosen style and the
 * grid's contents which controls take input, and it runs again after each change that can affect
 * this. Ok goes through TryAccept, which collects the texts, has ApplyBinOptionsEntry check them
 * against a copy and writes the caller's options only when everything has passed.
 */
#include "bin_options_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vexa/ui/grid.h>

#include "fit_tab.h"
#include "number_text.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

// A row is a bin, so the grid's height is what keeps custom bins within kMaxBins;
// ApplyBinOptionsEntry checks their lower limit. Change the two together.
constexpr int32_t kCustomRows = 1000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string EdgeText(const std::vector<double>& edges, std::size_t i) {
  return i < edges.size() ? DoubleToText(edges[i], NumberFormat::BlankNA) : std::string();
}

}  // namespace

FormBinOptions::FormBinOptions(BinOptions& options, FitTabHost& host, QWidget* parent)
    : QDialog(parent), options_(options), host_(host) {
  setObjectName("FormBinOptions");
  setWindowTitle("Chi-Sq Binning Options");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* count = new QFormLayout;
  bins_ = new QComboBox(this);
  bins_->setObjectName("ComboNumBins");
  bins_->setEditable(true);
  bins_->addItem("auto");
  count->addRow("Number of Bins", bins_);
  left->addLayout(count);
  auto* style = new QGroupBox("Bin Style", this);
  auto* styleLayout = new QVBoxLayout(style);
  styles_ = new QButtonGroup(this);
  // The index becomes the button's id and is stored as the bin style, so this order must follow
  // the BinStyle enum.
  const char* names[] = {"Equal Probabilities", "Equal Intervals", "Custom"};
  for (int i = 0; i < 3; ++i) {
    auto* option = new QRadioButton(names[i], style);
    styles_->addButton(option, i);
    styleLayout->addWidget(option);
  }
  left->addWidget(style);
  warning_ = new QCheckBox("Display Warning Message When Fitting Discrete Data", this);
  firstOpen_ = new QCheckBox("Extend First Bin from Minimum to -Infinity", this);
  lastOpen_ = new QCheckBox("Extend Last Bin from Maximum to +Infinity", this);
  autoRange_ = new QCheckBox("Automatic Minimum and Maximum Based on Input Data", this);
  for (QCheckBox* box : {warning_, firstOpen_, lastOpen_, autoRange_}) left->addWidget(box);
  auto* range = new QFormLayout;
  minimum_ = new QLineEdit(this);
  maximum_ = new QLineEdit(this);
  range->addRow("Minimum", minimum_);
  range->addRow("Maximum", maximum_);
  left->addLayout(range);
  saveDefault_ = new QCheckBox("Save as Default", this);
  left->addWidget(saveDefault_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Ok is not wired to accept directly, so the dialog stays open until the entry passes.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  left->addWidget(buttons);
  left->addStretch();
  layout->addLayout(left);

  custom_ = new vexa::ui::Grid(this);
  custom_->setObjectName("SpreadBins");
  custom_->setMaxCols(3);
  custom_->setMaxRows(kCustomRows);
  custom_->setEditable(true);
  custom_->setText(0, 0, "#");
  custom_->setText(1, 0, "Bin Minima");
  custom_->setText(2, 0, "x");
  custom_->setText(3, 0, "Bin Maxima");
  custom_->setColWidth(1, 10);
  custom_->setColWidth(3, 10);
  custom_->setMinimumWidth(custom_->fontMetrics().averageCharWidth() * 56);
  layout->addWidget(custom_, 1);

  {
    SuppressControlEvents(true);
    bins_->setCurrentText(options.NumBins == kAutomaticBins ? "auto" : Q(std::to_string(options.NumBins)));
    // The style may come from a file that was read without a range check. An id outside 0..2 has
    // no button, and button() would return null.
    styles_->button(std::clamp(options.BinStyle, 0, 2))->setChecked(true);
    warning_->setChecked(options.ShowWarningWhenUsingEqualProbableBinsWithDiscreteData);
    autoRange_->setChecked(options.AutoMinMax);
    firstOpen_->setChecked(options.FirstBinOpen);
    lastOpen_->setChecked(options.LastBinOpen);
    minimum_->setText(Q(DoubleToText(options.BinMinimum, NumberFormat::BlankNA)));
    maximum_->setText(Q(DoubleToText(options.BinMaximum, NumberFormat::BlankNA)));
    const auto& edges = options.CustomBinEdges;
    // Inner edges appear twice, as one row's maximum and the next row's minimum: 0, 1, 2, 5 fill
    // the rows 0-1, 1-2 and 2-5. Writing the test as i + 1 < size avoids the unsigned wrap that
    // size - 1 would give for an empty list.
    for (std::size_t i = 0; i + 1 < edges.size() && i < kCustomRows; ++i) {
      custom_->setText(1, static_cast<int32_t>(i + 1), EdgeText(edges, i));
      custom_->setText(3, static_cast<int32_t>(i + 1), EdgeText(edges, i + 1));
    }
    SuppressControlEvents(false);
  }
  // Connected after the controls are filled, so loading does not run these handlers; the Enable
  // call at the end sets the first state.
  connect(styles_, &QButtonGroup::idClicked, this, [this] { Enable(); });
  connect(autoRange_, &QCheckBox::clicked, this, [this] { Enable(); });
  connect(custom_, &vexa::ui::Grid::cellEdited, this, &FormBinOptions::CustomEdited);
  connect(custom_, &vexa::ui::Grid::mouseReleased, this, [this](Qt::MouseButton, QPoint) {
    if (styles_->checkedId() == kCustomBins) return;
    // Checking a button from code does not emit idClicked, so Enable has to be called here by
    // hand.
    styles_->button(kCustomBins)->setChecked(true);
    Enable();
  });
  Enable();
}

// Reports the tick only; the dialog itself does not write the defaults.
bool FormBinOptions::saveAsDefault() const { return saveDefault_->isChecked(); }

BinOptionsEntry FormBinOptions::Collect() const {
  BinOptionsEntry entry;
  entry.numBins = bins_->currentText().toStdString();
  entry.style = styles_->checkedId();
  entry.autoMinMax = autoRange_->isChecked();
  entry.firstOpen = firstOpen_->isChecked();
  entry.lastOpen = lastOpen_->isChecked();
  entry.minimum = minimum_->text().toStdString();
  entry.maximum = maximum_->text().toStdString();
  // Grid row r lands at index r - 1. All rows are taken, blank ones too, since
  // ApplyBinOptionsEntry finds the last used row itself.
  for (int32_t row = 1; row <= kCustomRows; ++row) {
    entry.minima.push_back(custom_->text(1, row));
    entry.maxima.push_back(custom_->text(3, row));
  }
  return entry;
}

void FormBinOptions::CustomEdited(int column, int row) {
  // Typing 5 as row 3's minimum sets row 2's maximum to 5, and clearing that minimum clears the
  // maximum too. This keeps neighbouring bins without gap or overlap. Row 1 has no bin above it.
  if (SuppressControlEvents()) return;
  // A minimum typed into a row ends the bin above it; a click into the grid chooses custom bins.
  if (column == 1 && row > 1) custom_->setText(3, row - 1, custom_->text(1, row));
  styles_->button(kCustomBins)->setChecked(true);
  Enable();
}

void FormBinOptions::Enable() {
  const int style = styles_->checkedId();
  warning_->setEnabled(style == kEqualProbabilities);
  for (QCheckBox* box : {autoRange_, firstOpen_, lastOpen_}) box->setEnabled(style == kEqualIntervals);
  minimum_->setEnabled(style == kEqualIntervals && !autoRange_->isChecked());
  maximum_->setEnabled(style == kEqualIntervals && !autoRange_->isChecked());
  bins_->setEnabled(style != kCustomBins);
  // The custom grid: n rows with a minimum; only their minima, the next row's minimum and row n's maximum
  // take typing, and the maxima below row n are cleared.
  int32_t n = 1;
  // The last row with a minimum counts, even when rows above it are blank. An empty grid counts as
  // n = 1, which leaves rows 1 and 2 open for minima.
  for (int32_t row = 1; row <= kCustomRows; ++row)
    if (!custom_->text(1, row).empty()) n = row;
  // Should the grid report the writes below as edits, CustomEdited returns at once. Otherwise it
  // would switch the style to custom and call Enable again from inside itself.
  SuppressControlEvents(true);
  for (int32_t row = 1; row <= kCustomRows; ++row) {
    // Row 1 includes its minimum and later rows exclude theirs, so a value on a shared edge
    // belongs to one bin: with edges 0, 1, 2, the value 1 falls in the first.
    custom_->setText(2, row, row == 1 ? "<=x<=" : " <x<=");
    if (row > n && !custom_->text(3, row).empty()) custom_->setText(3, row, "");
    // One row beyond the last used one stays open, so the grid grows row by row. Only row n's
    // maximum can be typed, because the others are copies of the next minimum.
    custom_->setCellEditable(1, row, style == kCustomBins && row <= n + 1);
    custom_->setCellEditable(2, row, false);
    custom_->setCellEditable(3, row, style == kCustomBins && row == n);
  }
  SuppressControlEvents(false);
}

void FormBinOptions::TryAccept() {
  const BinOptionsEntry entry = Collect();
  // A copy, because options_ refers to the caller's object, which must stay unchanged if a check
  // fails or the question below is declined.
  BinOptions checked = options_;
  const BinOptionsCheck check = ApplyBinOptionsEntry(entry, checked);
  if (!check.ok) {
    host_.ShowMessage(check.message);
    // The message about too few bins carries row 0, so there is no cell to select for it.
    if (check.field == "Custom" && check.row > 0) {
      // The offending cell shown as the active one, and typing goes to it.
      custom_->selectBlock(check.column, check.row, check.column, check.row);
      custom_->setActiveCell(check.column, check.row);
      custom_->setFocus(Qt::OtherFocusReason);
    }
    else if (check.field == "NumBins") bins_->setFocus();
    else if (check.field == "Minimum") minimum_->setFocus();
    else if (check.field == "Maximum") maximum_->setFocus();
    return;
  }
  // Declining returns to the open dialog with nothing stored, so the tick can be removed and Ok
  // pressed again.
  if (saveDefault_->isChecked() &&
      !host_.AskQuestion("Are you sure you want to save the current chi-squared binning options as the default "
                         "settings for all new fit tabs?"))
    return;
  // The warning box is not part of the entry, so it is copied separately, before the one
  // assignment that changes the caller's options.
  checked.ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = warning_->isChecked();
  options_ = checked;
  accept();
}

}  // namespace vxkmodel
