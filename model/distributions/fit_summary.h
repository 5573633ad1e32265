// The Fit Summary window of a fit tab: every valid fit side by side with the data (column "Input") in the
// order of a chosen statistic: the fitted functions, their statistics, ten targets the user types (a
// probability or a value, the other side solved for the data and each fit) and the goodness-of-fit blocks
// and chi-square bins the data allow. Saved with the tab (".sum").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <QMdiSubWindow>
#include <QPointer>

#include "error_codes.h"
#include "statistics_display.h"
#include "window_list.h"

class QComboBox;
class QLabel;
class QMdiSubWindow;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class FitResults;
class PTab;

class WinFitSummary : public ModelWindow, public std::enable_shared_from_this<WinFitSummary> {
 public:
  static constexpr int kStatsRow = 8, kTargetsRow = 17, kRMSRow = 37, kADRow = 39, kKSRow = 52, kChiSqRow = 65,
                       kBinsRow = 78, kGridRows = 77;

  WinFitSummary();
  ~WinFitSummary() override;

  ErrorCode Init(Windows& parent, const std::filesystem::path& inputFile);
  ErrorCode SaveToDisk(const std::filesystem::path& outputFile);

  WindowKind Kind() const override { return WindowKind::FitSummary; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t message, const vexa::automation::Variant& param1,
              const vexa::automation::Variant& param2) override;
  void CloseWindow() override;

  int32_t RankBy() const { return rankBy_; }
  // A statistic the list does not offer becomes Name.
  void SetRankBy(int32_t statistic);
  const TargetRecord& Target(int index) const { return targets_.at(static_cast<std::size_t>(index - 1)); }
  // -4002 raised for an index outside 1..10.
  void SetTargetValue(int index, bool isPValue, double value);
  void UpdateDisplay();
  // A typed cell of the grid.
  void TargetCellEdited(int row, int column, const std::string& text);

  QWidget& form() { return *form_; }
  vexa::ui::Grid& grid() { return *grid_; }
  QComboBox& rankByList() { return *rankByList_; }
  QLabel& errorBox() { return *error_; }

 private:
  void InitGrid();
  void FillRankByList();
  void WriteTargetColumns(int k);
  void SetDirt();

  Windows* parent_ = nullptr;
  PTab* tab_ = nullptr;
  FitResults* results_ = nullptr;
  int32_t rankBy_ = 4;
  std::array<TargetRecord, DisplayStats::kTargetCount> targets_{};
  bool silenced_ = false;
  bool closed_ = false;
  // Owned by the sub-window once it is in the frame's area; the frame may delete both before the window.
  QPointer<QWidget> form_;
  QPointer<QMdiSubWindow> sub_;
  QComboBox* rankByList_ = nullptr;
  vexa::ui::Grid* grid_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace vxkmodel
