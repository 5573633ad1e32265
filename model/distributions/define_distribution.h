// The Define Distribution window: a formula box with a cell's formula (its selected distribution function
// follows every edit), a left panel that defines the Primary or the Overlay curve as a distribution function,
// a fit tab's data or one of its fits, a graph of both curves and a statistics grid. Window mode 0 edits a
// spreadsheet cell for the add-in (a pop-up window), mode 1 a cell of the model, mode 2 is a free-standing
// window of a tab that is saved with it (".dst"). Apply writes the formula into the cell.
#pragma once

#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "curve_definition.h"
#include "define_distribution_form.h"
#include "define_distribution_text.h"
#include "error_codes.h"
#include "input_definition.h"
#include "sheet_evaluation.h"
#include "window_list.h"

namespace vxkmodel {

class GraphDefinition;
class ModelCell;
class Project;
class RecordReader;

class WinDistribution : public ModelWindow, public std::enable_shared_from_this<WinDistribution> {
 public:
  static constexpr int kFunctionRow = 1, kStatsFirstRow = 2, kFirstDelimiterRow = 11, kStatsRows = 16;
  // Pixels a statistics column takes at most for its text (a table's long function text).
  static constexpr int kWidestColumn = 320;
  // The graph's width for its delimiter bar's texts, which it gives up only for the statistics' texts.
  static constexpr int kOpeningGraphWidth = 240;
  static constexpr int kRedrawDelayMs = 500;
  // The window class a cell's window has in the window registry.
  static constexpr char kFormClass[] = "ThunderRT6FormDC";

  explicit WinDistribution(Project& project);
  ~WinDistribution() override;

  // `parent` the tab's window list (none in mode 0); the formula and the caret's 1-based place in it (-2: the
  // first distribution function); the model cell edited (modes 1) or the cell's reference (mode 0).
  ErrorCode Init(Windows* parent, int32_t windowMode, const std::filesystem::path& inputFile,
                 const std::string& initialFormula, int selStart, ModelCell* modelCell,
                 const std::string& xlCellReference);
  ErrorCode SaveToDisk(const std::filesystem::path& outputFile);

  WindowKind Kind() const override { return WindowKind::Distribution; }
  QWidget* Form() override;
  void DrawWindowCaption() override;
  void WinMsg(int32_t message, const vexa::automation::Variant& param1,
              const vexa::automation::Variant& param2) override;
  void CloseWindow() override;
  int32_t WindowMode() const override { return windowMode_; }

  int16_t ActiveCurve() const { return activeCurve_; }
  // 1 Primary, 2 Overlay; -4002 raised for another curve.
  void SetActiveCurve(int16_t curve);
  CurveDefinition& Curve(int curve);
  bool Redraw() const { return redraw_; }
  void SetRedraw(bool on);
  bool DistributionMode() const { return distributionMode_; }
  float SeparatorPosition() const { return separatorPosition_; }
  void SetSeparatorPosition(float twips);
  // Lays the three panes across the form's visible width; the pop-up keeps the statistics' label column and
  // first value column in view.
  void LayPanes(int width);
  const std::string& CellReference() const { return cellReference_; }
  FormDistribution& form() { return *form_; }
  GraphDefinition& ActiveGraph() { return *graph_; }

  // Reads the panel, draws both curves and lists their statistics; the formula follows curve 1.
  void UpdateDisplay();
  // -2 the first distribution function, -1 the caret's place, else a 0-based place in the formula.
  void SelectFormulaElement(int formulaStartPos, bool update);
  // A left click into the formula box: its text is the user's to edit.
  void LeaveDistributionMode() { SetDistributionMode(false); }
  // Puts curve 1's function in place of the formula's selection.
  void InsertDistribution(bool resetProperties);
  // "Properties...": the input properties dialog on the selected function's name, collect and lock; what it
  // changes reaches the formula. -4003 when cancelled.
  ErrorCode ShowInputFunctionOptionsDlg();
  // The Lock and Collect toggles ("mnuDistWindow_Lock", "mnuDistWindow_Collect") of the selected function.
  void SetLocked(bool locked);
  void SetCollect(bool collect);
  const InputDefinition& SelectedInput() const { return cellInput_; }
  // Validates the formula and writes it into the cell; closes the window on success. The code is shown.
  ErrorCode Apply();
  void UnlinkFitEvent();
  // "Fit Details...": the model window with the tab of the active curve's fit (a pop-up window applies and
  // closes first, when the user agrees).
  void ShowFitDetails();
  // The panel's events.
  void SourceChosen(const std::string& text);
  void FitTabChosen(const std::string& name);
  void RankByChosen(const std::string& text);
  void FamilyChosen(const std::string& name);
  void ParameterEdited();
  // The step of a parameter's spin arrow from its text (up or down); 0 when there is none.
  static double SpinStep(const std::string& text, bool integer, bool up);
  void Spin(int parameter, bool up);
  // The window's "New Fit..." hand-over: false starts waiting, true ends it.
  void AwaitNewFit(bool done);
  bool WaitingForFit() const { return waitingForFit_; }
  // The window waiting for a new fit from the spreadsheet; null when none waits.
  static WinDistribution* WaitingForNewFit();
  bool Closed() const { return closed_; }
  // In front of the model window's other windows, and the active one.
  void BringForward();

 private:
  ErrorCode InitGraph(RecordReader* file);
  void ConfigureCurvePanel();
  void ReadCurveFromForm();
  void FillStatsGrid();
  // The statistics grid's columns fitted to its width; the pop-up's pane at least as wide as its row titles and
  // first curve's figures.
  void KeepStatisticsReadable();
  // The pane's width that shows the row titles and the first shown curve's texts from that row on whole.
  int StatisticsWidth(int firstRow) const;
  void ConfigureButtons();
  void SetDistributionMode(bool on);
  void ShowPropertyToggles();
  void SetDirt();
  std::string CurveFunctionText(bool resetProperties);
  // Every fit tab that a distribution function of the formula is linked to updates the workbook's fit
  // functions after its next fit.
  void MarkLinkedTabsForRescan(const std::string& formula);
  std::vector<PTab*> FitTabs() const;
  PTab* HomeFitTab() const;

  Project& project_;
  Windows* parent_ = nullptr;
  int32_t windowMode_ = 2;
  ModelCell* modelCell_ = nullptr;
  std::string cellReference_;
  // Wide enough for a function's text at the program's font.
  float separatorPosition_ = 6300;
  int16_t activeCurve_ = 1;
  // The worksheet of the cell, on which the curves' cell arguments are evaluated.
  std::unique_ptr<SheetEvaluation> sheet_;
  std::array<CurveDefinition, 2> curves_;
  // The distribution function of the formula that curve 1 edits, with its properties.
  InputDefinition cellInput_;
  // That function as the user wrote it, and what curve 1 and the properties wrote of it when it was
  // selected; invalid once the function was replaced as a whole.
  WrittenFunction written_;
  FunctionArguments writtenArguments_;
  // The formula box as it opened: Apply writes nothing while it is so.
  QString initialText_;
  bool redraw_ = false;
  bool distributionMode_ = false;
  bool silenced_ = false;
  bool waitingForFit_ = false;
  bool closed_ = false;
  QTimer redrawTimer_;
  // The function text last put into the formula box and where: the box drops its selection when it loses the
  // focus, and the next edit must still replace that function rather than add one beside it.
  QString insertedText_;
  int insertedStart_ = -1;
  // Before the form, whose graph view shows it: the view goes first.
  std::unique_ptr<GraphDefinition> graph_;
  // Owned by the sub-window once it is in the frame's area; the frame may delete both before the window.
  QPointer<FormDistribution> form_;
  QPointer<QWidget> frameForm_;
};

}  // namespace vxkmodel
