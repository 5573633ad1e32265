/*
 * Shows a tab's valid fits side by side in a grid, with the input data in column 1 and the fits
 * after it in rank order. Init and the message about a new fit both go through FillRankByList and
 * SetRankBy to UpdateDisplay, which rewrites the whole grid, while an edited target goes through
 * SetTargetValue to WriteTargetColumns, which rewrites that target alone. targets_ holds what was
 * entered, and each column solves its own copy. silenced_ is raised around the program's own
 * writes so that they are not taken for edits by the user.
 */
#include "fit_summary.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/automation/errors.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>

#include "binary_record.h"
#include "catalogue.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "frame_window.h"
#include "number_text.h"
#include "project.h"
#include "spread_util.h"
#include "window_file.h"
#include "window_layout.h"

namespace vxkmodel {
namespace {

// The least size of the window (twips): the "Rank by" list and a few rows of the grid.
constexpr double kMinWidth = 3000, kMinHeight = 3210;

// The spread between two entries of the input's record. The fits' columns are written with this
// same scale, so figures in one row are treated alike across the grid.
double DataScale(const DistStatsRecord& record) { return record.entries[9].value - record.entries[8].value; }

}  // namespace

WinFitSummary::WinFitSummary() = default;

// The sub-window takes the form with it; without one, as after an early return from Init, the form
// is deleted alone. Both pointers turn null if the frame deletes the widgets first.
WinFitSummary::~WinFitSummary() {
  if (sub_)
    delete sub_.data();
  else
    delete form_.data();
}

QWidget* WinFitSummary::Form() { return sub_ ? static_cast<QWidget*>(sub_.data()) : form_.data(); }

ErrorCode WinFitSummary::Init(Windows& parent, const std::filesystem::path& inputFile) {
  parent_ = &parent;
  tab_ = &parent.Parent();
  results_ = tab_->fit() ? &tab_->fit()->Results() : nullptr;
  if (!results_) return errors::InvalidTabType;
  // Stays raised until the sub-window exists, so the handlers connected below ignore the signals
  // that building and loading set off.
  silenced_ = true;
  form_ = new WindowForm([this] { CloseWindow(); });
  form_->setObjectName("FormSummary");
  auto* layout = new QVBoxLayout(form_.data());
  layout->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Rank by"));
  rankByList_ = new QComboBox;
  rankByList_->setObjectName("ComboRankBy");
  top->addWidget(rankByList_);
  top->addStretch(1);
  layout->addLayout(top);
  error_ = new QLabel;
  error_->setObjectName("LabelError");
  error_->hide();
  layout->addWidget(error_);
  grid_ = new vexa::ui::Grid;
  grid_->setObjectName("GridSummary");
  layout->addWidget(grid_, 1);
  QObject::connect(rankByList_, &QComboBox::textActivated, form_.data(), [this](const QString& text) {
    if (silenced_) return;
    // Looks for the code whose text was chosen and stays with ranking by name if none matches.
    int32_t chosen = kByName;
    for (int32_t s = kChiSq; s <= kByName; ++s)
      if (FitStatisticToText(s, false) == text.toStdString()) chosen = s;
    SetRankBy(chosen);
  });
  QObject::connect(grid_, &vexa::ui::Grid::cellEdited, form_.data(), [this](int col, int row) {
    if (!silenced_) TargetCellEdited(row, col, grid_->text(col, row));
  });
  QObject::connect(grid_, &vexa::ui::Grid::mouseReleased, form_.data(), [this](Qt::MouseButton button, QPoint at) {
    if (button == Qt::RightButton) tab_->Parent().Parent().frame().GridReleased(*grid_, at);
  });
  InitGrid();
  SpreadUtil::ResetColors(*grid_, false);
  if (!inputFile.empty()) {
    RecordReader file = RecordReader::Open(inputFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    ReadWindowPosition(file, *form_);
    setUniqueCaptionID(file.I16());
    rankBy_ = file.I32();
    // Each target is stored as XGiven, X and P, the order in which SaveToDisk writes them.
    for (TargetRecord& target : targets_) {
      target.XGiven = file.Bool();
      target.X = file.FiniteF64();
      target.P = file.FiniteF64();
    }
    if (file.failed()) return errors::ReadError;
  } else {
    // New targets are given by probability, 0.1 for the first, 0.2 for the second and so on. X is
    // not available yet and is left for each column to solve.
    for (int k = 1; k <= DisplayStats::kTargetCount; ++k)
      targets_[static_cast<std::size_t>(k - 1)] = TargetRecord{false, kNotAvailable, k / 10.0};
    rankBy_ = kByName;
  }
  sub_ = tab_->Parent().Parent().frame().clientArea().addSubWindow(form_.data());
  // Closing only hides the window, so Qt's delete-on-close, which it sets on a sub-window it makes
  // itself, has to be off.
  sub_->setAttribute(Qt::WA_DeleteOnClose, false);
  sub_->setMinimumSize(vexa::ui::twipsToPixels(kMinWidth), vexa::ui::twipsToPixels(kMinHeight));
  // Left to itself the sub-window opens at its least size, the fits out of sight.
  if (inputFile.empty()) sub_->resize(QSize(7000 / 15, 5000 / 15).grownBy(sub_->contentsMargins()));
  silenced_ = false;
  // This also makes the first draw, by way of SetRankBy and UpdateDisplay. It comes last because
  // it needs the grid, the targets and a settled rankBy_.
  FillRankByList();
  DrawWindowCaption();
  return 0;
}

// Field order is shared with Init, so the two have to change together. Targets are saved as
// entered; the values solved for the columns are made on copies and are not kept.
ErrorCode WinFitSummary::SaveToDisk(const std::filesystem::path& outputFile) {
  RecordWriter file;
  WriteWindowPosition(file, *form_);
  file.I16(UniqueCaptionID());
  file.I32(rankBy_);
  for (const TargetRecord& target : targets_) {
    file.Bool(target.XGiven);
    file.F64(target.X);
    file.F64(target.P);
  }
  return file.Save(outputFile) ? 0 : errors::WriteError;
}

// Writes the names in column 0, which do not depend on the fits. There are no data columns until
// UpdateDisplay knows how many fits are valid.
void WinFitSummary::InitGrid() {
  vexa::ui::Grid& grid = *grid_;
  grid.setMaxRows(kGridRows);
  grid.setMaxCols(0);
  grid.setEditable(true);
  DisplayStats::WriteFunctionRowNames(grid, 1);
  DisplayStats::WriteStatRowNames(grid, kStatsRow);
  DisplayStats::WriteTargetRowNames(grid, kTargetsRow);
  grid.setText(0, kRMSRow, "RMS Error");
  grid.setText(0, kRMSRow + 1, "RMS Rank");
  DisplayStats::WriteGOFRowNames(grid, kADRow, "A-D Test Value");
  DisplayStats::WriteGOFRowNames(grid, kKSRow, "K-S Test Value");
  DisplayStats::WriteGOFRowNames(grid, kChiSqRow, "Chi-Sq Test Value");
  grid.setColWidth(0, 14.0);
}

// Offers the statistics that suit the data and ends with a full redraw through SetRankBy, which
// also replaces a ranking no longer on offer. It leaves silenced_ false instead of restoring it,
// so a caller cannot count on its own silence lasting past this call.
void WinFitSummary::FillRankByList() {
  const int32_t type = results_->InputDataType();
  const bool discrete = results_->IsDiscrete();
  silenced_ = true;
  rankByList_->clear();
  rankByList_->addItem("Name");
  if (type == 0) {
    rankByList_->addItem("Chi-Sq");
    if (!discrete) rankByList_->addItems({"K-S", "A-D"});
  } else {
    rankByList_->addItem("RMS Err");
  }
  silenced_ = false;
  SetRankBy(rankBy_);
}

void WinFitSummary::SetRankBy(int32_t statistic) {
  // The list decides what is allowed: with discrete samples A-D is not in it, so a request for A-D
  // ranks by name instead.
  if (rankByList_->findText(QString::fromStdString(FitStatisticToText(statistic, false))) < 0) statistic = kByName;
  if (statistic != rankBy_) SetDirt();
  rankBy_ = statistic;
  silenced_ = true;
  rankByList_->setCurrentText(QString::fromStdString(FitStatisticToText(rankBy_, false)));
  silenced_ = false;
  UpdateDisplay();
}

// Rewrites the grid from the results: sizes first, then "N/A" in the cells, then the input column,
// then one column for each valid fit. An error message is shown above the grid, which then keeps
// its former content.
void WinFitSummary::UpdateDisplay() {
  if (closed_) return;
  vexa::ui::Grid& grid = *grid_;
  if (!results_->ErrorMessage().empty()) {
    error_->setText(QString::fromStdString("Error fitting data: \n" + results_->ErrorMessage()));
    error_->show();
    return;
  }
  error_->hide();
  error_->clear();
  const bool wasSilenced = silenced_;
  silenced_ = true;
  grid.setRedraw(false);
  // Each return from here on has to call this first, or the grid would stay frozen and edits by
  // the user would go on being ignored.
  const auto finish = [&] {
    grid.setRedraw(true);
    silenced_ = wasSilenced;
  };
  if (results_->Count() == 0) {
    grid.setMaxCols(0);
    finish();
    return;
  }
  const int valid = results_->ValidFitCount();
  grid.setMaxRows(kGridRows);
  // Three valid fits make four columns: the input, then ranks 1 to 3 in columns 2 to 4.
  grid.setMaxCols(valid + 1);
  const int32_t handle = results_->fitInputPtr();
  const int32_t type = handle ? Tailrix().InputGetDataType(handle) : results_->InputDataType();
  const bool discrete = handle ? Tailrix().InputIsDiscrete(handle) > 0 : results_->IsDiscrete();
  int maxBins = 0;
  // Fits can differ in their number of bins, so there are rows for the one with the most.
  if (type == 0)
    for (int i = 1; i <= valid; ++i) maxBins = std::max<int>(maxBins, results_->RankedFit(i, rankBy_)->ChiSqNumBins());
  DisplayStats::WriteBinRowNames(grid, kBinsRow, maxBins);
  for (int col = 1; col <= grid.maxCols(); ++col)
    for (int row = 1; row <= grid.maxRows(); ++row) grid.setText(col, row, "N/A");
  grid.setText(1, 0, "Input");
  grid.setColWidth(1, 12.0);
  // Without a library handle neither the statistics nor the targets of the input can be worked
  // out, so the cells keep their "N/A".
  if (handle == 0) {
    finish();
    return;
  }
  DistStatsRecord data{};
  Tailrix().InputGetStats(handle, &data);
  const double scale = DataScale(data);
  DisplayStats::WriteStatColumn(data, scale, grid, kStatsRow, 1);
  for (int k = 1; k <= DisplayStats::kTargetCount; ++k) {
    // Works on a copy: solving fills in the half of the target that was not given, and the stored
    // target must keep just what the user entered for the next column.
    TargetRecord target = targets_[static_cast<std::size_t>(k - 1)];
    DisplayStats::SolveTargetFromInput(handle, target);
    DisplayStats::WriteTarget(k, target, scale, grid, kTargetsRow, 1);
  }
  // Rows that do not apply are hidden, not removed, so the row constants hold for each kind of
  // data. The A-D and K-S blocks are hidden as one range, which relies on both lying between
  // kADRow and kChiSqRow.
  const bool curves = type != 0, continuousSamples = type == 0 && !discrete;
  grid.setRowHidden(kRMSRow, !curves);
  grid.setRowHidden(kRMSRow + 1, !curves);
  for (int row = kADRow; row < kChiSqRow; ++row) grid.setRowHidden(row, !continuousSamples);
  for (int row = kChiSqRow; row <= grid.maxRows(); ++row) grid.setRowHidden(row, type != 0);
  for (int i = 1; i <= valid; ++i) {
    fitResult* fit = results_->RankedFit(i, rankBy_);
    const int col = i + 1;
    grid.setText(col, 0, fit->Dist().Name);
    grid.setColWidth(col, 12.0);
    DisplayStats::WriteFunctionColumn(grid, &fit->Dist(), false, 1, col);
    DisplayStats::WriteStatColumn(fit->Dist().Stats(), scale, grid, kStatsRow, col);
    for (int k = 1; k <= DisplayStats::kTargetCount; ++k) {
      TargetRecord target = targets_[static_cast<std::size_t>(k - 1)];
      DisplayStats::SolveTargetFromDistribution(&fit->Dist(), target);
      DisplayStats::WriteTarget(k, target, scale, grid, kTargetsRow, col);
    }
    if (curves) {
      grid.setText(col, kRMSRow, DoubleToText(fit->testValue(kRMSErr)));
      grid.setText(col, kRMSRow + 1, fit->Valid() ? std::to_string(fit->Rank(kRMSErr)) : "N/A");
    }
    if (continuousSamples) {
      DisplayStats::WriteGOFColumn(grid, fit, kAD, kADRow, col);
      DisplayStats::WriteGOFColumn(grid, fit, kKS, kKSRow, col);
    }
    if (type == 0) {
      DisplayStats::WriteGOFColumn(grid, fit, kChiSq, kChiSqRow, col);
      DisplayStats::WriteBinColumn(grid, kBinsRow, col, fit);
    }
  }
  DisplayStats::WriteTargetRowNames(grid, kTargetsRow);
  // Columns as wide as their texts: a fitted function is shown whole.
  for (int col = 1; col <= grid.maxCols(); ++col) grid.setColWidth(col, 0);
  // Target rows can be edited in the input's column and in those of the fits; the rest is locked.
  // This follows the sizing of the grid, so it reaches the columns and bin rows just added.
  for (int col = 1; col <= grid.maxCols(); ++col)
    for (int row = 1; row <= grid.maxRows(); ++row)
      grid.setCellEditable(col, row, row >= kTargetsRow && row < kTargetsRow + DisplayStats::kTargetRows);
  finish();
}

// Solves target k, counted from 1, again for the input and for each fit without redrawing the
// rest. It does nothing if the grid has no columns or there is no handle.
void WinFitSummary::WriteTargetColumns(int k) {
  vexa::ui::Grid& grid = *grid_;
  const int32_t handle = results_->fitInputPtr();
  if (grid.maxCols() == 0 || handle == 0) return;
  DistStatsRecord data{};
  Tailrix().InputGetStats(handle, &data);
  const double scale = DataScale(data);
  const bool wasSilenced = silenced_;
  silenced_ = true;
  TargetRecord target = targets_[static_cast<std::size_t>(k - 1)];
  DisplayStats::SolveTargetFromInput(handle, target);
  DisplayStats::WriteTarget(k, target, scale, grid, kTargetsRow, 1);
  // If the number of valid fits no longer agrees with the columns drawn, the fits' columns are
  // left to the next full UpdateDisplay, since i + 1 could point at another fit or past the last
  // column.
  if (grid.maxCols() == results_->ValidFitCount() + 1)
    for (int i = 1; i <= results_->ValidFitCount(); ++i) {
      TargetRecord fitted = targets_[static_cast<std::size_t>(k - 1)];
      DisplayStats::SolveTargetFromDistribution(&results_->RankedFit(i, rankBy_)->Dist(), fitted);
      DisplayStats::WriteTarget(k, fitted, scale, grid, kTargetsRow, i + 1);
    }
  silenced_ = wasSilenced;
}

// Records which half of the target was given. Entering 0.95 as a probability sets P to 0.95 and
// XGiven to false, and each column then solves for its own X. Marking the project changed is left
// to the caller, as TargetCellEdited does.
void WinFitSummary::SetTargetValue(int index, bool isPValue, double value) {
  if (index < 1 || index > DisplayStats::kTargetCount)
    throw vexa::automation::AutomationError(errors::IndexOutOfRange, "Index out of range");
  TargetRecord& target = targets_[static_cast<std::size_t>(index - 1)];
  target.XGiven = !isPValue;
  (isPValue ? target.P : target.X) = value;
  WriteTargetColumns(index);
}

// The column is not used because a target belongs to the whole row: a value typed under one fit
// applies to the input and the other fits too. Text that ParseTargetCell turns down leaves the
// stored targets alone.
void WinFitSummary::TargetCellEdited(int row, int column, const std::string& text) {
  (void)column;
  SetDirt();
  int k = 0;
  bool isP = false;
  double value = kNotAvailable;
  if (DisplayStats::ParseTargetCell(text, row, kTargetsRow, k, isP, value)) SetTargetValue(k, isP, value);
}

void WinFitSummary::DrawWindowCaption() {
  std::string caption = "Fit Summary";
  if (UniqueCaptionID() > 1) caption += ":" + std::to_string(UniqueCaptionID());
  if (results_ && !results_->Current()) caption += " (Not Current)";
  if (form_) form_->setWindowTitle(QString::fromStdString(caption));
  if (sub_) sub_->setWindowTitle(QString::fromStdString(caption));
}

// Acts on messages that carry this tab's ID. A new fit may change the kind of data, so the "Rank
// by" list is filled again, which redraws the grid as well.
void WinFitSummary::WinMsg(int32_t message, const vexa::automation::Variant& param1, const vexa::automation::Variant&) {
  if (!tab_ || !param1.isNumeric() || param1.toInt32() != tab_->UniqueID()) return;
  if (message == kFitResultsState) DrawWindowCaption();
  if (message == kTabFitted) {
    FillRankByList();
    DrawWindowCaption();
  }
}

// A second call does nothing. KeepUntilIdle has to come before RemoveWindow, which may release the
// last owner while this method still runs. The widgets are only hidden here and are deleted with
// the window.
void WinFitSummary::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  KeepUntilIdle(weak_from_this());
  if (parent_) parent_->RemoveWindow(*this);
  if (Form()) Form()->hide();
  if (tab_) tab_->Parent().Parent().SetDirt();
  parent_ = nullptr;
}

void WinFitSummary::SetDirt() {
  if (!silenced_ && tab_) tab_->Parent().Parent().SetDirt();
}

}  // namespace vxkmodel
