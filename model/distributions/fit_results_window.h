// The Fit Results window of a fit tab: the valid fits listed in the order of a chosen statistic, the graph of
// the selected fit against the data (comparison, difference, P-P or Q-Q), and beside it the statistics page
// (the fitted function and the statistics of fit and data) or the goodness-of-fit page (test values,
// p-values, ranks, critical values and chi-square bins). Saved with the tab (".res").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <QMdiSubWindow>
#include <QPointer>
#include <string>

#include "error_codes.h"
#include "fit_results.h"
#include "window_list.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMdiSubWindow;
class QSplitter;
class QTabBar;
class QWidget;

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class FitTab;
class GraphDefinition;
class GraphView;
class RecordReader;
class PTab;

class WinFitResults : public ModelWindow, public std::enable_shared_from_this<WinFitResults> {
 public:
  static constexpr int kFunctionRow = 1, kFirstDelimiterRow = 8, kStatsFirstRow = 14, kStatsRows = 22;
  static constexpr int kBinsFirstRow = 14;

  WinFitResults();
  ~WinFitResults() override;

  ErrorCode Init(Windows& parent, const std::filesystem::path& inputFile);
  ErrorCode SaveToDisk(const std::filesystem::path& outputFile);

  WindowKind Kind() const override { return WindowKind::FitResults; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t message, const vexa::automation::Variant& param1,
              const vexa::automation::Variant& param2) override;
  void CloseWindow() override;

  int32_t RankBy() const { return rankBy_; }
  void SetRankBy(int32_t statistic);
  int16_t SelectedResultRank() const { return selectedRank_; }
  // 0..ValidFitCount; -4002 raised outside 0..Count.
  void SetSelectedResultRank(int16_t rank);
  fitResult* SelectedResult() const { return selected_.get(); }
  int32_t ActiveGraphType() const { return activeGraphType_; }
  void SetActiveGraphType(int32_t type);
  int32_t ActiveStatsPage() const { return activeStatsPage_; }
  void SetActiveStatsPage(int32_t page);
  bool Redraw() const { return redraw_; }
  void SetRedraw(bool on);
  float SeparatorPosition() const { return separatorPosition_; }
  void SetSeparatorPosition(float twips);
  void GetInputDataInfo(int32_t& dataType, bool& isDiscrete) const;
  int32_t InputDataType() const;

  void UpdateDisplay();
  void UpdateBasicStatsPage();
  void UpdateGOFStatsPage();

  // The form's controls.
  QWidget& form() { return *form_; }
  QListWidget& resultsList() { return *list_; }
  QComboBox& rankByList() { return *rankByList_; }
  QLabel& invalidFits() { return *invalid_; }
  QTabBar& graphTabs() { return *graphTabs_; }
  QTabBar& pageTabs() { return *pageTabs_; }
  vexa::ui::Grid& statsGrid() { return *stats_; }
  vexa::ui::Grid& gofGrid() { return *gof_; }
  QLabel& errorBox() { return *error_; }
  GraphView& graphView() { return *graph_; }
  // The graph of the active type.
  GraphDefinition& ActiveGraph() { return *graphs_.at(static_cast<std::size_t>(activeGraphType_)); }
  GraphDefinition& Graph(int32_t type) { return *graphs_.at(static_cast<std::size_t>(type)); }

 private:
  void BuildForm();
  ErrorCode InitGraphs(RecordReader* file);
  void InitBasicStatsPage();
  void InitGOFStatsPage();
  void FillResultsList();
  void FillRankByList();
  void EnableGraphTabs();
  void SetDirt();

  Windows* parent_ = nullptr;
  PTab* tab_ = nullptr;
  FitResults* results_ = nullptr;
  bool redraw_ = false;
  bool silenced_ = false;
  bool closed_ = false;
  int32_t rankBy_ = kChiSq;
  int32_t activeGraphType_ = 0;
  int32_t activeStatsPage_ = 0;
  int16_t selectedRank_ = 0;
  // Kept by this window until it selects another: a new run of the tab drops the fits it replaces.
  std::shared_ptr<fitResult> selected_;
  // Wide enough for a fitted function's text at the program's font.
  float separatorPosition_ = 6300;

  // Comparison, difference, P-P and Q-Q; before the form, whose view shows one of them.
  std::array<std::unique_ptr<GraphDefinition>, 4> graphs_;
  // Owned by the sub-window once it is in the frame's area; the frame may delete both before the window.
  QPointer<QWidget> form_;
  QPointer<QMdiSubWindow> sub_;
  QListWidget* list_ = nullptr;
  QLabel* invalid_ = nullptr;
  QComboBox* rankByList_ = nullptr;
  QTabBar* graphTabs_ = nullptr;
  QTabBar* pageTabs_ = nullptr;
  QSplitter* splitter_ = nullptr;
  GraphView* graph_ = nullptr;
  vexa::ui::Grid* stats_ = nullptr;
  vexa::ui::Grid* gof_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace vxkmodel
