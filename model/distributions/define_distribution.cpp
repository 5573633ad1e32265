/*
 * Runs the window that defines a distribution, either over a spreadsheet cell or as a window of
 * the project. An edit in the panel reaches UpdateDisplay, which reads the form into the active
 * curve, gives both curves to the graph, fills the statistics grid and, over a cell, rewrites the
 * selected function in the formula box. ConfigureCurvePanel goes the other way, from curve to
 * form. Two flags hold this together: silenced_ stops handlers from taking the program's own
 * changes for the user's, and redraw_ holds back drawing until Init is done.
 */
#include "define_distribution.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include <vexa/automation/errors.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>

#include "application.h"
#include "binary_record.h"
#include "catalogue.h"
#include "define_distribution_form.h"
#include "define_distribution_text.h"
#include "excel_application.h"
#include "fitting_library.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_delimiters.h"
#include "graph_view.h"
#include "internationalization.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "new_windows.h"
#include "number_text.h"
#include "project.h"
#include "properties_dialogs.h"
#include "spread_util.h"
#include "statistics_display.h"
#include "vb_util.h"
#include "vxk_lib.h"
#include "window_file.h"
#include "window_layout.h"

namespace vxkmodel {
namespace {

// Sets a flag for a scope and puts back the value it had, not false. That makes nesting work:
// SelectFormulaElement holds one while ConfigureCurvePanel opens and ends another, and the outer
// scope stays silenced.
class Silence {
 public:
  explicit Silence(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Silence() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

// The timer fires once per start, and ParameterEdited restarts it, so a run of keystrokes leads to
// one redraw after the last of them.
WinDistribution::WinDistribution(Project& project) : project_(project) {
  redrawTimer_.setSingleShot(true);
  redrawTimer_.setInterval(kRedrawDelayMs);
  QObject::connect(&redrawTimer_, &QTimer::timeout, [this] { UpdateDisplay(); });
}

// frameForm_ is either the area's subwindow, which owns the form as its child, or the form itself,
// so exactly one of them is deleted. The other branch serves an Init that returned before a frame
// was set.
WinDistribution::~WinDistribution() {
  if (frameForm_)
    delete frameForm_.data();
  else
    delete form_.data();
}

QWidget* WinDistribution::Form() { return frameForm_.data(); }

// Curves are numbered from 1 for callers: 1 is the primary curve, 2 the overlay. Another number
// throws, so a number read from a file must be checked before it comes here.
CurveDefinition& WinDistribution::Curve(int curve) {
  if (curve != 1 && curve != 2) throw vexa::automation::AutomationError(errors::IndexOutOfRange, "Index out of range");
  return curves_[static_cast<std::size_t>(curve - 1)];
}

// Builds the form, loads or defaults the curves, places the window and draws it once. Mode 0 is
// the pop-up over a cell inside the frame, mode 1 a cell's window of its own, and mode 2 a project
// window without a cell. A non-zero result can come before the frame exists; the destructor then
// deletes the form alone.
ErrorCode WinDistribution::Init(Windows* parent, int32_t windowMode, const std::filesystem::path& inputFile,
                                const std::string& initialFormula, int selStart, ModelCell* modelCell,
                                const std::string& xlCellReference) {
  // Keeps UpdateDisplay from doing anything until SetRedraw(true) near the end, although
  // SetActiveCurve already calls it on the way.
  redraw_ = false;
  parent_ = parent;
  windowMode_ = windowMode;
  modelCell_ = windowMode == 2 ? nullptr : modelCell;
  cellReference_ = windowMode == 2 ? "" : xlCellReference;
  if (modelCell_) {
    modelCell_->BeingEditedInDistributionWindow = true;
    cellReference_ = modelCell_->QualifiedAddress(false);
  }
  Silence silence(silenced_);
  form_ = new FormDistribution(*this, windowMode == 2);
  vexa::ui::Grid& stats = *form_->stats;
  stats.setMaxCols(2);
  stats.setMaxRows(kStatsRows);
  DisplayStats::LockAll(stats);
  stats.setText(1, 0, "Primary");
  stats.setText(2, 0, "Overlay");
  stats.setText(0, kFunctionRow, "Function");
  // The short title of the standard deviation keeps the narrow pane's row titles from crowding its figures.
  DisplayStats::WriteStatRowNames(stats, kStatsFirstRow, true);
  std::string formula = initialFormula;
  if (std::string reformatted; VxkLib::ReformatSpecialFunctionFormula(formula, reformatted, true)) formula = reformatted;
  form_->formula->setText(QString::fromStdString(formula));
  // Taken back from the box after the reformatting, so Apply compares two texts of the same form
  // when it looks for a change by the user.
  initialText_ = form_->formula->text();

  if (!inputFile.empty()) {
    RecordReader file = RecordReader::Open(inputFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    // The fields from here on must follow the order in SaveToDisk: position, caption number,
    // separator, active curve, both curve definitions, then the graph.
    ReadWindowPosition(file, *form_);
    setUniqueCaptionID(file.I16());
    separatorPosition_ = ReadSingle(file);
    activeCurve_ = file.I16();
    for (CurveDefinition& curve : curves_)
      if (const ErrorCode code = ReadCurveDefinition(file, curve, project_); code != 0) return code;
    // One check covers the fields read so far, as the reader's failure is sticky. The active curve
    // is tested too, since SetActiveCurve would throw for a number other than 1 or 2.
    if (file.failed() || (activeCurve_ != 1 && activeCurve_ != 2)) return errors::ReadError;
    if (const ErrorCode code = InitGraph(&file); code != 0) return code;
  } else {
    curves_[0].dist->Default(dist_id::Normal);
    // The overlay starts hidden but already holds a usable distribution: choosing it turns its
    // source from None to Function, and this Triang then appears.
    curves_[1].dist->Default(dist_id::Triang);
    curves_[1].SourceType = kSourceNone;
    if (const ErrorCode code = InitGraph(nullptr); code != 0) return code;
  }
  DrawWindowCaption();
  // Arguments can be evaluated against the cell's sheet only with a spreadsheet attached and a
  // reference that splits. Both distributions borrow the raw pointer, and sheet_ is what keeps the
  // object alive.
  if (const ExcelApplication* excel = project_.Parent().program().excel.get(); excel && !cellReference_.empty()) {
    ExcelRefParts parts;
    if (VxkLib::SplitExcelRef(cellReference_, parts)) {
      sheet_ = std::make_unique<SheetEvaluation>(*excel, parts.Workbook, parts.Sheet);
      for (CurveDefinition& curve : curves_) curve.dist->ExcelEvaluationContext = sheet_.get();
    }
  }
  QMenu* curveMenu = form_->curveButton->menu();
  curveMenu->setEnabled(true);
  stats.setColWidth(0, 7);
  for (vexa::ui::Grid* grid : {form_->stats, form_->table})
    QObject::connect(grid, &vexa::ui::Grid::mouseReleased, form_.data(), [this, grid](Qt::MouseButton button, QPoint at) {
      if (button == Qt::RightButton) project_.frame().GridReleased(*grid, at);
    });

  if ((windowMode == 2 && parent_) || windowMode == 0) {
    // The pop-up over a cell fills the model window, which carries it alone (pop-up mode), without a border.
    QMdiSubWindow* sub = project_.frame().clientArea().addSubWindow(
        form_.data(), windowMode == 0 ? Qt::FramelessWindowHint : Qt::WindowFlags());
    // The destructor deletes the subwindow, so closing it must not do so.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    frameForm_ = sub;
    if (windowMode == 0) vexa::ui::registerWindow(*form_, kFormClass);
  } else {
    // A cell's window stands on its own beside the spreadsheet and the model window.
    form_->setWindowFlag(Qt::Window, true);
    frameForm_ = form_.data();
    vexa::ui::registerWindow(*form_, kFormClass);
    project_.frame().PassUnusedKeys(*form_);
  }
  SetActiveCurve(activeCurve_);
  SetSeparatorPosition(separatorPosition_);
  if (windowMode != 2) {
    if (windowMode == 0) {
      // The pop-up's frame grows to its form's least width: the graph keeps room for its delimiter bar's three
      // probabilities there.
      form_->graph->setMinimumWidth(kOpeningGraphWidth);
      // The spreadsheet waits, untouchable, while its cell's pop-up is open.
      if (ExcelApplication* excel = project_.Parent().program().excel.get()) excel->Enable(false);
      project_.frame().PositionForPopup(true);
    }
    frameForm_->show();
    // Text positions arrive counted from 1 and are passed on counted from 0. A selStart of 5
    // becomes 4, and 0 becomes -1, which stands for the cursor; -2 asks for the first distribution
    // in the formula.
    SelectFormulaElement(windowMode == 0 || selStart < 0 ? -2 : selStart - 1, false);
    if (windowMode == 0) {
      double number = 0;
      // For a plain number such as "5" or "=5" the whole text is selected but stays editable, so
      // typing, or inserting a distribution, replaces it.
      if (TextToDouble(formula.starts_with("=") ? formula.substr(1) : formula, number)) {
        form_->formula->selectAll();
        SetDistributionMode(false);
      }
    }
  }
  // Ends the silence before the scope does, because the drawing in the next call is the first one
  // that should run with the handlers live.
  silenced_ = false;
  SetRedraw(true);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frameForm_.data()); sub && windowMode == 2 && inputFile.empty()) {
    // A new window in the area opens at its panes' least widths, with the graph wide enough for its delimiter
    // bar and the statistics pane as wide as its texts need; where the area has less room the graph gives way.
    const int more = StatisticsWidth(kFunctionRow) - form_->stats->minimumWidth() +
                     std::max(0, kOpeningGraphWidth - form_->graph->minimumWidth());
    sub->resize(std::max(sub->width(), sub->minimumSizeHint().width() + more), sub->height());
    // The form takes the window's width now, so that the panes keep the widths laid out here once it shows.
    form_->resize(sub->width() - (sub->minimumSizeHint().width() - form_->minimumSizeHint().width()), form_->height());
    LayPanes(form_->width());
  }
  return 0;
}

// Connects the graph with the statistics grid: the grid's rows from kFirstDelimiterRow on belong
// to the graph's delimiters. `file` is null for a new window; otherwise it must stand just behind
// the two curve definitions.
ErrorCode WinDistribution::InitGraph(RecordReader* file) {
  graph_ = std::make_unique<GraphDefinition>();
  GraphView& view = *form_->graph;
  view.hooks().updateDisplay = [this] { UpdateDisplay(); };
  view.hooks().setDirt = [this] { SetDirt(); };
  // The view may still be unsized at this point, so the graph is given at least 300 by 200.
  const ErrorCode code =
      graph_->Init(view, kDistributionGraph, form_->stats, kFirstDelimiterRow, file, std::max(view.width(), 300), std::max(view.height(), 200));
  if (code != 0) return code;
  view.setDefinition(graph_.get());
  graph_->Delimiters().SetUpGrid();
  QObject::connect(form_->stats, &vexa::ui::Grid::cellsResized, form_->stats,
                   [stats = form_->stats] { SpreadUtil::FitColumnsToPaneKeepingTexts(*stats, false, kWidestColumn); });
  QObject::connect(form_->stats, &vexa::ui::Grid::cellEdited, form_.data(), [this](int col, int row) {
    // Without the test for silence, text the program writes could be taken for a probability or
    // value typed by the user.
    if (!silenced_) graph_->Delimiters().SetFromGridText(row, col, form_->stats->text(col, row));
  });
  return 0;
}

// Turning drawing on also refreshes the panel and the display, since changes made while it was off
// were not shown. Turning it off touches nothing on screen.
void WinDistribution::SetRedraw(bool on) {
  redraw_ = on;
  if (!on) return;
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::SetSeparatorPosition(float twips) {
  // Positions below 150 twips are raised to 150, so a request for 100 stores 150. The value is
  // stored even without a form, and SaveToDisk writes it.
  separatorPosition_ = std::max(150.0f, twips);
  if (form_) LayPanes(form_->width());
}

void WinDistribution::LayPanes(int width) {
  if (!form_) return;
  // Goes first because it can change the pane's least width, which the splitter has to respect.
  KeepStatisticsReadable();
  // The statistics pane opens wide enough for its row titles and the first curve's texts, as far as the graph
  // can give way.
  LaySplitter(*form_->splitter, width, separatorPosition_, StatisticsWidth(kFunctionRow), kOpeningGraphWidth);
}

// Gives the pane width needed to read the row titles and the first shown column from `firstRow`
// down. With titles of 80 pixels, a widest text of 100, a scroll bar of 17 and a frame of 1, the
// result is 80 + 112 + 17 + 2 = 211, provided that 112 is within kWidestColumn.
int WinDistribution::StatisticsWidth(int firstRow) const {
  const vexa::ui::Grid& stats = *form_->stats;
  // The row titles' column has its width once the grid is laid out; before, its heading asks for it.
  int rowTitles = stats.colWidth(0);
  for (const QHeaderView* header : stats.findChildren<const QHeaderView*>())
    if (header->orientation() == Qt::Vertical && !header->isHidden())
      rowTitles = std::max({rowTitles, header->minimumWidth(), header->sizeHint().width()});
  const QFontMetrics metrics(stats.font());
  int widest = 0;
  for (int col = 1; col <= stats.maxCols(); ++col) {
    if (stats.colHidden(col)) continue;
    for (int row = firstRow; row <= stats.maxRows(); ++row)
      if (!stats.rowHidden(row))
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(stats.text(col, row))));
    // Ends the loop after the first column that is not hidden; a second curve's texts do not widen
    // the pane.
    break;
  }
  constexpr int kCellMargins = 12;
  const QStyle& style = *stats.style();
  return rowTitles + std::min(widest + kCellMargins, kWidestColumn) + style.pixelMetric(QStyle::PM_ScrollBarExtent) +
         2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth);
}

void WinDistribution::KeepStatisticsReadable() {
  vexa::ui::Grid& stats = *form_->stats;
  // The pop-up's frame grows to its form's least width: the pane keeps room for the row titles and the first
  // shown curve's texts, its function among them. A window in the model window's area takes the width the area
  // leaves it.
  if (const int least = StatisticsWidth(kFunctionRow); windowMode_ == 0 && least != stats.minimumWidth()) {
    // Reached only when the needed width differs from the present minimum. FillStatsGrid calls
    // this method on each redraw, and without that test the pop-up would be resized every time.
    stats.setMinimumWidth(least);
    if (project_.frame().popupMode()) project_.frame().ResizePopup();
  }
  // The shown columns share the pane's width; a text wider than its share (a second curve's function in a
  // narrow pane) widens its column, and the columns scroll sideways.
  SpreadUtil::FitColumnsToPaneKeepingTexts(stats, false, kWidestColumn);
}

// Makes curve 1 or 2 the one the panel edits. The lookup comes first so that a wrong number throws
// before any state has changed. The project is marked as changed only if the choice differs from
// the present one.
void WinDistribution::SetActiveCurve(int16_t curve) {
  CurveDefinition& chosen = Curve(curve);  // raises for another curve
  if (curve != activeCurve_) SetDirt();
  activeCurve_ = curve;
  if (curve == 2 && chosen.SourceType == kSourceNone) chosen.SourceType = kSourceFunction;
  const QList<QAction*> actions = form_->curveButton->menu()->actions();
  // Relies on the menu holding Primary as its first action and Overlay as its second.
  actions[0]->setChecked(curve == 1);
  actions[1]->setChecked(curve == 2);
  form_->curveButton->setText(curve == 1 ? "Primary" : "Overlay");
  if (windowMode_ != 2) {
    // Leaves distribution mode, so UpdateDisplay stops writing into the formula. Coming back to
    // the primary curve does not restore the mode; a function must be selected or inserted again.
    SetDistributionMode(false);
    form_->formula->setEnabled(curve == 1);
  }
  ConfigureButtons();
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::DrawWindowCaption() {
  std::string caption;
  if (windowMode_ != 2) {
    ExcelRefParts parts;
    caption = "Define Distribution for " +
              (VxkLib::SplitExcelRef(cellReference_, parts) && !parts.Cell.empty() ? parts.Cell : std::string("????"));
  } else {
    caption = "Distribution";
    if (UniqueCaptionID() > 1) caption += ":" + std::to_string(UniqueCaptionID());
  }
  if (form_) form_->setWindowTitle(QString::fromStdString(caption));
  if (frameForm_ && frameForm_ != form_.data()) frameForm_->setWindowTitle(QString::fromStdString(caption));
}

std::vector<PTab*> WinDistribution::FitTabs() const {
  std::vector<PTab*> tabs;
  for (int i = 1; i <= project_.Tabs().Count(); ++i)
    if (PTab* tab = project_.Tabs().Item(i); tab && tab->tabType() == kFitTab) tabs.push_back(tab);
  return tabs;
}

// The tab proposed when a source needs one: the fit tab that holds this window, otherwise the last
// fit tab of the project, or null when there is none.
PTab* WinDistribution::HomeFitTab() const {
  if (parent_ && parent_->Parent().tabType() == kFitTab) return &parent_->Parent();
  const std::vector<PTab*> tabs = FitTabs();
  return tabs.empty() ? nullptr : tabs.back();
}

// Fills the panel from the active curve, hiding the controls its source does not use. It must run
// silenced, because clearing and refilling the lists would otherwise call handlers such as
// SourceChosen and change the very curve being shown.
void WinDistribution::ConfigureCurvePanel() {
  if (!form_) return;
  Silence silence(silenced_);
  FormDistribution& f = *form_;
  CurveDefinition& curve = Curve(activeCurve_);
  // The primary curve over a cell has to end up as a function in the formula, so "Input Data" and
  // "None" are offered only for the overlay or in a project window.
  const bool everySource = activeCurve_ == 2 || windowMode_ == 2;
  f.source->clear();
  f.source->addItem("Function");
  if (everySource) f.source->addItem("Input Data");
  f.source->addItem("Fit Results");
  if (everySource) f.source->addItem("None");
  f.source->setCurrentText(QString::fromStdString(SourceTypeText(curve.SourceType)));

  const bool function = curve.SourceType == kSourceFunction;
  f.distributionLabel->setVisible(function);
  f.distributions->setVisible(function);
  DistParamInfo info;
  const bool known = function && GetParamInfo(curve.dist->distID(), info);
  if (function) f.distributions->setCurrentText(QString::fromStdString(DistNameFromID(curve.dist->distID())));
  for (int i = 1; i <= FormDistribution::kParameterRows; ++i) {
    const std::size_t at = static_cast<std::size_t>(i - 1);
    bool shown = false;
    std::string label;
    if (known && i <= info.NumParams) {
      shown = true;
      label = ParamDisplayName(info.ParamNames[at]);
    } else if (known && i >= kShiftIndex) {
      // Shift and the two truncation bounds have fixed rows behind the parameters. For Normal,
      // rows 1 and 2 and the rows from kShiftIndex on are shown, those in between are hidden.
      shown = true;
      label = i == kShiftIndex ? "Shift" : i == kTruncMinIndex ? "Trunc. Min" : "Trunc. Max";
    }
    f.parameterLabels[at]->setText(QString::fromStdString(label));
    for (QWidget* control : {static_cast<QWidget*>(f.parameterLabels[at]), static_cast<QWidget*>(f.parameters[at]),
                             static_cast<QWidget*>(f.spinUp[at]), static_cast<QWidget*>(f.spinDown[at])})
      control->setVisible(shown);
    if (!shown) continue;
    std::string text = curve.dist->GetArgText(i);
    const double value = curve.dist->Args(i);
    // An unbounded side is shown as an empty box; ReadCurveFromForm turns the empty box back into
    // the matching infinity.
    if (i >= kTruncMinIndex && (value == kMinusInfinity || value == kPlusInfinity)) text.clear();
    if (i == kShiftIndex && text.empty()) text = "0";
    f.parameters[at]->setText(QString::fromStdString(text));
  }
  const bool tables = known && (info.HasXTable || info.HasPTable);
  f.table->setVisible(tables);
  f.table->setRowHidden(1, windowMode_ == 2);
  if (tables) {
    // Writes one table column: the reference into row 1, the values, split at CR LF, into the rows
    // from 2 on. "1\r\n2\r\n5" fills rows 2 to 4. The rows are emptied first so that a shorter
    // table leaves nothing of a longer one.
    const auto column = [&](int which, int col) {
      const std::string text = curve.dist->GetTableString(which);
      for (int r = 2; r <= f.table->maxRows(); ++r) f.table->setText(col, r, "");
      f.table->setText(col, 1, curve.dist->GetTableReference(which));
      std::size_t start = 0;
      for (int r = 2; r <= f.table->maxRows() && start < text.size(); ++r) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        f.table->setText(col, r, text.substr(start, end - start));
        start = end + 2;
      }
    };
    column(kXTable, 1);
    column(kPTable, 2);
  }

  const bool tabbed = curve.SourceType == kSourceFitResults || curve.SourceType == kSourceInputData;
  f.fitTabLabel->setVisible(tabbed);
  f.fitTab->setVisible(tabbed);
  f.fitTab->clear();
  for (PTab* tab : FitTabs()) f.fitTab->addItem(QString::fromStdString(tab->Name()));
  f.fitTab->setEnabled(f.fitTab->count() > 0);
  f.fitTab->setCurrentIndex(curve.ReferencedTab ? f.fitTab->findText(QString::fromStdString(curve.ReferencedTab->Name())) : -1);

  const bool fits = curve.SourceType == kSourceFitResults;
  f.rankByLabel->setVisible(fits);
  f.rankBy->setVisible(fits);
  f.results->setVisible(fits);
  f.rankBy->clear();
  f.results->clear();
  if (fits) {
    FitResults* results = curve.Results();
    f.rankBy->setEnabled(results != nullptr);
    if (results) {
      // Offers the statistics the data allow, matching ActualFitStat, so that the current choice
      // can be found in the list by its text.
      if (results->InputDataType() != kSamples) {
        f.rankBy->addItem("RMS Err");
      } else {
        f.rankBy->addItem("Chi-Sq");
        if (!results->IsDiscrete()) f.rankBy->addItems({"A-D", "K-S"});
      }
      f.rankBy->addItem("Name");
      f.rankBy->setCurrentText(QString::fromStdString(FitStatisticToText(curve.ActualFitStat(), false)));
      const int32_t statistic = curve.ActualFitStat();
      // The list stands in rank order, best fit first. ReadCurveFromForm depends on this when it
      // reads row 0 as "the best fit".
      for (int i = 1; i <= results->ValidFitCount(); ++i)
        f.results->addItem(QString::fromStdString(results->RankedFit(i, statistic)->Dist().Name));
    }
    // The state is set before the placeholder is added. A disabled list therefore means that its
    // entry is no fit, and ReadCurveFromForm and RankByChosen both test for that.
    f.results->setEnabled(f.results->count() > 0);
    if (f.results->count() == 0) {
      f.results->addItem("No valid fits");
    } else if (fitResult* fit = curve.ResolvedFit()) {
      const auto found = f.results->findItems(QString::fromStdString(fit->Dist().Name), Qt::MatchExactly);
      if (!found.isEmpty()) f.results->setCurrentItem(found.front());
    }
  }
  f.inputFrom->setVisible(curve.SourceType == kSourceInputData);
  f.currentData->setChecked(curve.UseCurrentData);
  f.lastFit->setChecked(!curve.UseCurrentData);
  ConfigureButtons();
}

// Reads the panel into the active curve, the reverse of ConfigureCurvePanel. The status starts at
// 0 and keeps the first error found, but reading goes on, so that the later texts are stored as
// well. The panel must be showing this curve, or another curve's texts would be stored in it.
void WinDistribution::ReadCurveFromForm() {
  FormDistribution& f = *form_;
  CurveDefinition& curve = Curve(activeCurve_);
  curve.status = 0;
  // A text that names no source leaves the stored one as it is.
  if (const int32_t source = TextToCurveSource(f.source->currentText().toStdString()); source >= 0)
    curve.SourceType = source;
  if (curve.SourceType == kSourceFitResults || curve.SourceType == kSourceInputData) {
    const std::string name = f.fitTab->currentText().toStdString();
    for (PTab* tab : FitTabs())
      if (tab->Name() == name) curve.ReferencedTab = tab;
  }
  if (curve.SourceType == kSourceFunction) {
    DistParamInfo info;
    if (!GetParamInfo(curve.dist->distID(), info)) {
      curve.status = errors::InvalidDistributionType;
      return;
    }
    for (int i = 1; i <= FormDistribution::kParameterRows; ++i) {
      // Skips the hidden rows between the family's last parameter and the shift, whose boxes may
      // still hold texts of another family.
      if (i > info.NumParams && i < kShiftIndex) continue;
      const std::string text = Text(f.parameters[static_cast<std::size_t>(i - 1)]);
      if (i >= kTruncMinIndex && text.empty()) {
        curve.dist->SetArgs(i, i == kTruncMinIndex ? kMinusInfinity : kPlusInfinity);
        continue;
      }
      // An empty shift counts as 0, while an empty parameter is stored as it is and left to the
      // check below.
      curve.dist->SetArgText(i, i == kShiftIndex && text.empty() ? "0" : text);
      if (i <= info.NumParams && curve.status == 0)
        curve.status = Distribution::CheckArgValue(text, curve.dist->Args(i), info.ParamIsInteger[static_cast<std::size_t>(i - 1)]);
    }
    const auto table = [&](int which, int col) {
      // A reference in the first row, else the values below it.
      if (const std::string reference = Trim(f.table->text(col, 1)); !reference.empty()) {
        if (const ErrorCode code = curve.dist->SetTableReference(which, reference); code != 0 && curve.status == 0)
          curve.status = code;
        return;
      }
      std::string text;
      int32_t count = 0;
      // The count goes up only after a filled cell, and the first empty cell ends the table. With
      // rows 2 to 4 filled and row 5 empty, the count is 3 and the text has two separators.
      for (int r = 2; r <= f.table->maxRows(); ++r, ++count) {
        const std::string cell = f.table->text(col, r);
        if (cell.empty()) break;
        text += (text.empty() ? "" : "\r\n") + cell;
      }
      if (const ErrorCode code = curve.dist->SetTableString(which, count, text); code != 0 && curve.status == 0)
        curve.status = code;
    };
    if (info.HasXTable) table(kXTable, 1);
    if (info.HasPTable) table(kPTable, 2);
    // The check of the distribution as a whole comes last, so a more exact error from a single
    // argument or table is not covered by the general one.
    if (curve.status == 0 && !curve.dist->Valid()) curve.status = errors::InvalidArgument;
  } else if (curve.SourceType == kSourceFitResults) {
    QListWidgetItem* item = f.results->currentItem();
    const int row = item && f.results->isEnabled() ? f.results->row(item) : -1;
    // By name, the first row is not the best fit but the first in the alphabet or list order, so
    // the name itself is stored for every row. An empty selection leaves the stored name.
    if (curve.ActualFitStat() == kByName) {
      if (row >= 0) curve.FitResultName = item->text().toStdString();
    } else {
      // The top row is stored as an empty name, so the curve follows whichever fit is best after a
      // new fit. A lower row pins that fit by its name.
      curve.FitResultName = row <= 0 ? "" : item->text().toStdString();
    }
  } else if (curve.SourceType == kSourceInputData) {
    curve.UseCurrentData = f.currentData->isChecked();
  }
}

// Does nothing before Init is done or after closing. The form is read first because the steps
// after it work from the curves alone. The function is written back only while one is selected in
// the formula, and its properties are kept.
void WinDistribution::UpdateDisplay() {
  if (!redraw_ || !form_ || closed_) return;
  ReadCurveFromForm();
  for (int i = 1; i <= 2; ++i) graph_->Curves(i).SetCurveInfo(curves_[static_cast<std::size_t>(i - 1)].GraphInfo());
  (void)graph_->UpdateGraph(true);
  FillStatsGrid();
  if (windowMode_ != 2 && activeCurve_ == 1 && distributionMode_) InsertDistribution(false);
}

void WinDistribution::FillStatsGrid() {
  vexa::ui::Grid& stats = *form_->stats;
  stats.setRedraw(false);
  for (int col = 1; col <= 2; ++col) {
    for (int row = kFunctionRow; row < kFirstDelimiterRow; ++row) stats.setText(col, row, "");
    const CurveDefinition& curve = curves_[static_cast<std::size_t>(col - 1)];
    stats.setColHidden(col, curve.SourceType == kSourceNone);
    // The column was emptied above, so a curve with an error shows blank figures and not those of
    // its last good state.
    if (curve.status != 0) continue;
    if (Distribution* dist = curve.Shown()) {
      std::string function;
      dist->GetAtVexaFunctionString(function, true);
      stats.setText(col, kFunctionRow, function);
      DisplayStats::WriteStatColumn(dist->Stats(), CharacteristicScale(*dist), stats, kStatsFirstRow, col);
    } else if (const int32_t handle = curve.InputHandle(); handle != 0) {
      DistStatsRecord record{};
      if (Tailrix().InputGetStats(handle, &record) != 0) continue;
      stats.setText(col, kFunctionRow, "Input Data");
      // Input data have no family to give a scale, so the difference of two of their statistics
      // entries takes its place.
      DisplayStats::WriteStatColumn(record, record.entries[9].value - record.entries[8].value, stats, kStatsFirstRow, col);
    }
  }
  // The loop above stops short of the delimiter rows; the graph's delimiters write those
  // themselves.
  graph_->Delimiters().UpdateGridTexts();
  // Columns in proportion to their texts (a table's long function text does not push the other column away),
  // sharing the pane's width.
  for (int col = 1; col <= 2; ++col) {
    stats.setColWidth(col, 0);
    if (stats.colWidth(col) > kWidestColumn) stats.setColWidth(col, 30);
  }
  KeepStatisticsReadable();
  stats.setRedraw(true);
}

// Inserting and editing exclude each other: Insert is for a formula with no function selected,
// while the properties, lock and collect buttons need a selected one. All four are off for the
// overlay and in a project window.
void WinDistribution::ConfigureButtons() {
  if (!form_) return;
  FormDistribution& f = *form_;
  const bool editing = windowMode_ != 2 && activeCurve_ == 1;
  f.insertButton->setEnabled(editing && !distributionMode_);
  f.propertiesButton->setEnabled(editing && distributionMode_);
  f.lockToggle->setEnabled(editing && distributionMode_);
  f.collectToggle->setEnabled(editing && distributionMode_);
  const bool fits = Curve(activeCurve_).SourceType == kSourceFitResults;
  f.fitDetails->setVisible(fits);
  f.unlinkFit->setVisible(fits);
  f.fitDetails->setEnabled(Curve(activeCurve_).ReferencedTab != nullptr);
  f.newFit->setEnabled(true);
}

void WinDistribution::SetDistributionMode(bool on) {
  QLineEdit& box = *form_->formula;
  // The mode needs a selected text, so callers must set the selection before they turn it on;
  // without one the request ends in the mode being off.
  distributionMode_ = on && box.hasSelectedText();
  QPalette palette = box.palette();
  palette.setColor(QPalette::Highlight, distributionMode_ ? QColor(255, 0, 0) : form_->palette().color(QPalette::Highlight));
  box.setPalette(palette);
  box.setReadOnly(distributionMode_);
  // The selected function is edited in the panel: the box gives it the focus and leaves the tab order.
  box.setFocusPolicy(distributionMode_ ? Qt::ClickFocus : Qt::StrongFocus);
  if (distributionMode_ && box.hasFocus())
    (form_->distributions->isVisible() ? static_cast<QWidget*>(form_->distributions) : form_->results)->setFocus();
  ConfigureButtons();
}

// Finds a distribution function in the formula, selects it and loads it into the primary curve.
// The position counts from 0; -1 takes the cursor's and -2 the first distribution. When nothing is
// found, the selection is dropped, distribution mode ends and the curve is left as it was.
void WinDistribution::SelectFormulaElement(int formulaStartPos, bool update) {
  if (activeCurve_ != 1 || windowMode_ == 2) return;
  Silence silence(silenced_);
  QLineEdit& box = *form_->formula;
  const std::string formula = box.text().toStdString();
  int position = formulaStartPos;
  if (formulaStartPos == -2) {
    FormulaFunctionPositions positions;
    if (VxkLib::LocateFunctionsInFormula(formula, positions, true) != 0 || positions.DistributionCount() == 0) {
      box.deselect();
      SetDistributionMode(false);
      return;
    }
    // The located starts count from 1, the position used below from 0.
    position = positions.DistributionStart.front() - 1;
  } else if (formulaStartPos == -1) {
    position = box.cursorPosition();
  }
  int start = 0, end = 0;
  InputDefinition definition;
  definition.SetProject(&project_);
  if (!VxkLib::FindDistributionAtPosition(formula, position, start, end, definition)) {
    box.deselect();
    SetDistributionMode(false);
    return;
  }
  cellInput_ = definition;
  CurveDefinition& curve = curves_[0];
  LoadDefinition(definition, *curve.dist);
  // A function linked to a fit tab of this project shows that tab's fit.
  const bool linked = definition.SourceType == kSourceFitLink && definition.ReferencedTab;
  curve.SourceType = linked ? kSourceFitResults : kSourceFunction;
  if (linked) {
    curve.ReferencedTab = definition.ReferencedTab;
    curve.PreferredFitStat = definition.PreferredFitStat;
    curve.FitResultName = definition.FitResultName;
  }
  // Both ends count from 1 and are included: a start of 2 and an end of 16 select 15 characters
  // from index 1, as for VexaNormal(0,1) behind an equals sign.
  box.setSelection(start - 1, end - start + 1);
  insertedText_ = box.selectedText();
  insertedStart_ = start - 1;
  SetDistributionMode(true);
  ConfigureCurvePanel();
  // The function as the user wrote it, and what the curve writes of it as the panel shows it: an edit
  // changes only the arguments whose text then differs.
  writtenArguments_.clear();
  if (!linked && written_.Read(formula, start)) {
    // The round trip through the panel matters because it can change texts, such as an empty shift
    // into "0". Arguments taken after it differ later only where the user edits.
    ReadCurveFromForm();
    writtenArguments_ = ArgumentsOf(*curve.dist, cellInput_, true);
  } else {
    // A linked or unreadable function has no text to edit in place, so CurveFunctionText will
    // write it anew.
    written_ = WrittenFunction();
  }
  ShowPropertyToggles();
  if (update) UpdateDisplay();
}

// Builds the text of the primary curve's function. As long as the family is the one the user
// wrote, the written text is edited argument by argument and the rest of it stays. A change of
// family, a reset or a fit as the source leads to a newly written function.
std::string WinDistribution::CurveFunctionText(bool resetProperties) {
  std::string text;
  const CurveDefinition& curve = curves_[0];
  if (!resetProperties && written_.valid() && curve.SourceType == kSourceFunction &&
      curve.dist->distID() == written_.distID()) {
    cellInput_.SourceType = kSourceDistribution;
    return written_.Edited(writtenArguments_, ArgumentsOf(*curve.dist, cellInput_, true),
                           Separators().ListSeparator + " ");
  }
  Distribution* dist = curve.Shown();
  // With no distribution to show, the curve's own one still gives a function to write.
  if (!dist) dist = curve.dist.get();
  dist->GetAtVexaFunctionString(text, true, true);
  // A fit shown in the cell stays linked to its tab, so that a new fit of the tab updates the cell.
  cellInput_.SetProject(&project_);
  if (curve.SourceType == kSourceFitResults && curve.ReferencedTab) {
    cellInput_.SourceType = kSourceFitLink;
    cellInput_.ReferencedTab = curve.ReferencedTab;
    cellInput_.PreferredFitStat = curve.PreferredFitStat;
    cellInput_.FitResultName = curve.FitResultName;
  } else {
    cellInput_.SourceType = kSourceDistribution;
  }
  // A link to a fit tab is itself written among the properties, so it must go out even when they
  // are being reset.
  if (!resetProperties || cellInput_.SourceType == kSourceFitLink) {
    std::string properties = cellInput_.PropertyArguments(true);
    int numArgs = 0;
    std::string ignored;
    dist->GetAtVexaFunctionString(ignored, true, true, &numArgs);
    // The properties begin with a list separator and a space. After a function without arguments
    // that separator has nothing before it, so the text up to and including the first space is
    // dropped.
    if (numArgs == 0 && !properties.empty()) properties = properties.substr(properties.find(' ') + 1);
    text += properties;
  }
  return text + ")";
}

// Silenced because setting a toggle would otherwise come back through SetLocked or SetCollect as
// if the user had clicked it.
void WinDistribution::ShowPropertyToggles() {
  if (!form_) return;
  Silence silence(silenced_);
  form_->lockToggle->setChecked(cellInput_.Locked);
  form_->collectToggle->setChecked(cellInput_.Collect);
}

// Works only on a function selected in the formula. The change is stored in cellInput_, and
// UpdateDisplay then writes the function with it into the box; the cell itself changes at Apply.
void WinDistribution::SetLocked(bool locked) {
  if (silenced_ || !distributionMode_ || activeCurve_ != 1 || windowMode_ == 2) return;
  cellInput_.Locked = locked;
  ShowPropertyToggles();
  UpdateDisplay();
}

void WinDistribution::SetCollect(bool collect) {
  if (silenced_ || !distributionMode_ || activeCurve_ != 1 || windowMode_ == 2) return;
  cellInput_.Collect = collect;
  ShowPropertyToggles();
  UpdateDisplay();
}

// The dialog works on copies, so a non-zero result leaves the function's properties as they were.
// The window may have been closed while the dialog was open, hence the test of closed_ before
// anything is stored or drawn.
ErrorCode WinDistribution::ShowInputFunctionOptionsDlg() {
  if (!distributionMode_ || activeCurve_ != 1 || windowMode_ == 2) return 0;
  std::string name = cellInput_.Name;
  bool collect = cellInput_.Collect, locked = cellInput_.Locked;
  const ErrorCode code = FormInputProperties::ShowDialog(project_.Parent(), name, collect, locked, nullptr);
  if (code != 0 || closed_) return code;
  cellInput_.Name = name;
  cellInput_.Collect = collect;
  cellInput_.Locked = locked;
  ShowPropertyToggles();
  UpdateDisplay();
  return 0;
}

// Writes the primary curve's function into the formula box, over the function that stands there or
// at the cursor. It serves both the Insert command and each redraw in distribution mode. A curve
// with an error writes nothing, so the last good text stays.
void WinDistribution::InsertDistribution(bool resetProperties) {
  if (windowMode_ == 2 || curves_[0].status != 0) return;
  if (resetProperties) {
    // Dropping both the properties and the user's written text makes CurveFunctionText start from
    // a clean function.
    cellInput_ = InputDefinition();
    written_ = WrittenFunction();
    ShowPropertyToggles();
  }
  if (curves_[0].SourceType == kSourceFitResults && !curves_[0].Shown()) return;  // no fit to write
  QLineEdit& box = *form_->formula;
  const std::string text = CurveFunctionText(resetProperties);
  Silence silence(silenced_);
  // Covers a lost selection: if the text last inserted is unchanged and the cursor is at its end,
  // it is replaced and not doubled. A text of 15 characters inserted at index 1 needs the cursor
  // at 16.
  const bool stillStands = insertedStart_ >= 0 && box.cursorPosition() == insertedStart_ + insertedText_.size() &&
                           box.text().mid(insertedStart_, insertedText_.size()) == insertedText_;
  const int start = box.hasSelectedText() ? box.selectionStart() : stillStands ? insertedStart_ : box.cursorPosition();
  const int length = box.hasSelectedText() ? static_cast<int>(box.selectedText().size())
                     : stillStands         ? static_cast<int>(insertedText_.size())
                                           : 0;
  QString formula = box.text();
  insertedText_ = QString::fromStdString(text);
  insertedStart_ = start;
  formula.replace(start, length, insertedText_);
  box.setReadOnly(false);
  box.setText(formula);
  // The new text is selected again, because the next redraw replaces whatever is selected and
  // distribution mode needs a selection.
  box.setSelection(start, static_cast<int>(insertedText_.size()));
  SetDistributionMode(true);
}

// Checks the formula, stores it in the cell and closes the window. Any error returns before the
// closing, so the window stays open with the user's text in it. A project window has no cell and
// returns 0 at once.
ErrorCode WinDistribution::Apply() {
  if (windowMode_ == 2) return 0;
  if (windowMode_ == 1 && modelCell_)
    if (const ErrorCode code = modelCell_->CheckConsistencyWithExcel(1, 0); code != 0) return code;
  // What the user did not change is not written: the cell keeps its formula as it stands.
  const bool unchanged = form_->formula->text() == initialText_;
  std::string formula = form_->formula->text().toStdString();
  if (std::string plain; VxkLib::ReformatSpecialFunctionFormula(formula, plain, true)) formula = plain;
  // Only text that begins with an equals sign goes through this step; a constant goes straight to
  // the cell below.
  if (!cellReference_.empty() && !formula.empty() && formula.front() == '=') {
    const ErrorCode code =
        VxkLib::ApplyCellFormula(formula, cellReference_, project_.Parent().program().excel.get(), false);
    if (code == errors::FormulaSyntaxError || code == errors::FormulaNotParsed) {
      ShowMessage("There is a syntax error in this formula.");
      return errors::FormulaSyntaxError;
    }
    ReportCode(code);
    if (code != 0) return code;
  }
  if (!cellReference_.empty() && !unchanged) {
    Model& model = project_.model();
    // Uses the cell the window was opened for, else the model's cell at that address, and creates
    // one if the model has none yet.
    ModelCell* cell = modelCell_ ? modelCell_ : model.GetCellObject(cellReference_);
    ErrorCode code = cell ? 0 : model.CreateNewCell(cellReference_, cell);
    if (code == 0) code = cell->UpdateFormula(formula, false);
    if (code != 0) {
      ReportCode(code);
      return code;
    }
    MarkLinkedTabsForRescan(formula);
  }
  Project& project = project_;  // closing may release the window
  CloseWindow();
  // Sent after closing, when this window has already left its parent's list and given up its cell.
  project.BroadcastWinMsg(kModelChanged, int32_t(0), int32_t(0));
  return 0;
}

// Shows the tab behind the active curve. The pop-up occupies the model window, so it has to be
// applied and closed first; if the user declines or Apply fails, nothing else happens.
void WinDistribution::ShowFitDetails() {
  PTab* tab = Curve(activeCurve_).ReferencedTab;
  if (!tab) return;
  Project& project = project_;  // applying closes the window
  if (windowMode_ == 0) {
    if (!AskQuestion("To view fit details, you must close this editing window and accept changes.  Proceed?", true))
      return;
    if (Apply() != 0) return;
  }
  (void)project.Parent().ShowWindow();
  tab->Activate();
}

// Sets the rescan mark on each fit tab that a function in the formula links to. One parse serves
// all the functions, and a formula that cannot be parsed marks no tab.
void WinDistribution::MarkLinkedTabsForRescan(const std::string& formula) {
  FormulaParse parse;
  FormulaFunctionPositions positions;
  if (parse.Parse(formula, true) != 0 || VxkLib::LocateFunctionsInFormula(formula, positions, true, &parse) != 0) return;
  for (int start : positions.DistributionStart) {
    InputDefinition definition;
    definition.SetProject(&project_);
    if (definition.ParseVexaFormula(formula, start, true, &parse) == 0 && definition.SourceType == kSourceFitLink &&
        definition.ReferencedTab)
      definition.ReferencedTab->SetScanExcelOnReFit(true);
  }
}

// Turns a primary curve linked to a fit into a plain function with the same distribution. The fit
// is copied into the curve's own distribution, so later fits of the tab no longer change it.
// Without a valid fit the link stays.
void WinDistribution::UnlinkFitEvent() {
  CurveDefinition& curve = curves_[0];
  if (activeCurve_ != 1 || curve.SourceType != kSourceFitResults) return;
  fitResult* fit = curve.ResolvedFit();
  if (!fit) return;
  curve.SourceType = kSourceFunction;
  fit->Dist().Copy(*curve.dist);
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::SourceChosen(const std::string& text) {
  if (silenced_) return;
  CurveDefinition& curve = Curve(activeCurve_);
  curve.SourceType = TextToCurveSource(text);
  // A source that needs a tab gets a proposed one, but a tab chosen earlier is kept.
  if (curve.SourceType == kSourceFitResults && !curve.ReferencedTab) curve.ReferencedTab = HomeFitTab();
  if (curve.SourceType == kSourceInputData && !curve.ReferencedTab) curve.ReferencedTab = HomeFitTab();
  SetDirt();
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::FitTabChosen(const std::string& name) {
  if (silenced_) return;
  CurveDefinition& curve = Curve(activeCurve_);
  if (curve.ReferencedTab && curve.ReferencedTab->Name() == name) return;
  for (PTab* tab : FitTabs())
    if (tab->Name() == name) curve.ReferencedTab = tab;
  // The stored name belongs to the former tab's fits; emptied, it selects the best fit of the new
  // tab.
  curve.FitResultName.clear();
  SetDirt();
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::RankByChosen(const std::string& text) {
  if (silenced_) return;
  CurveDefinition& curve = Curve(activeCurve_);
  int32_t chosen = kByName;
  for (int32_t s = kChiSq; s <= kByName; ++s)
    if (FitStatisticToText(s, false) == text) chosen = s;
  // RMS error is offered only where the data leave no other statistic, so it is not stored as a
  // preference. An earlier choice such as A-D is kept for when the tab holds samples again; "Name"
  // gives way to chi-square, which ActualFitStat then shows as RMS error.
  if (chosen == kRMSErr)
    curve.PreferredFitStat = curve.PreferredFitStat == kByName ? kChiSq : curve.PreferredFitStat;
  else
    curve.PreferredFitStat = chosen;
  // Keeps the fit that was selected under the old order selected after the list is sorted anew.
  if (QListWidgetItem* item = form_->results->currentItem(); item && form_->results->isEnabled())
    curve.FitResultName = item->text().toStdString();
  SetDirt();
  ConfigureCurvePanel();
  UpdateDisplay();
}

void WinDistribution::FamilyChosen(const std::string& name) {
  if (silenced_) return;
  Curve(activeCurve_).dist->Default(DistIDFromName(name, false));
  SetDirt();
  ConfigureCurvePanel();
  UpdateDisplay();
}

// Redraws after a pause and not at once, as a half-typed number would otherwise be drawn and
// written into the formula.
void WinDistribution::ParameterEdited() {
  if (silenced_) return;
  SetDirt();
  redrawTimer_.start();
}

// Gives a step one decimal place below the leading digit: 25 steps by 1, 250 by 10, 0.05 by 0.01.
// A zero value steps by 0.1 and an integer parameter by 1. The result is 0, meaning no step, for
// infinite values and for text that is not a number, such as a formula.
double WinDistribution::SpinStep(const std::string& text, bool integer, bool up) {
  double value = 0;
  if (!TextToDouble(text, value)) return 0;
  if (integer) return 1;
  if (value == 0) return 0.1;
  if (value == kPlusInfinity || value == kMinusInfinity || value == kNotAvailable) return 0;
  // The factor makes steps across a power of ten reversible: 100 goes down by 1 to 99, since 99
  // has one digit less, and 99 goes up by 1 to 100. Upwards, 100 steps by 10.
  const double magnitude = up ? std::fabs(value) : 0.99 * std::fabs(value);
  return std::pow(10.0, std::trunc(std::log10(magnitude)) - 1);
}

void WinDistribution::Spin(int parameter, bool up) {
  if (silenced_) return;
  QLineEdit& edit = *form_->parameters[static_cast<std::size_t>(parameter - 1)];
  DistParamInfo info;
  GetParamInfo(Curve(activeCurve_).dist->distID(), info);
  // The flags cover parameters 1 to 5 only, so the test of the number must come first; the shift
  // and the truncation bounds never count as integers.
  const bool integer = parameter <= 5 && info.ParamIsInteger[static_cast<std::size_t>(parameter - 1)];
  const double step = SpinStep(Text(&edit), integer, up);
  if (step == 0) return;
  double value = 0;
  TextToDouble(Text(&edit), value);
  edit.setText(QString::fromStdString(DoubleToText(value + (up ? step : -step), NumberFormat::GeneralNumber)));
  SetDirt();
  UpdateDisplay();
}

namespace {

// One slot for the whole program: a window that starts waiting replaces the one before it. The
// pointer is weak, so waiting does not keep a closed window alive.
std::weak_ptr<WinDistribution>& WindowWaitingForFit() {
  static std::weak_ptr<WinDistribution> window;
  return window;
}

}  // namespace

WinDistribution* WinDistribution::WaitingForNewFit() { return WindowWaitingForFit().lock().get(); }

// A cell's window steps aside while the user chooses the data in the spreadsheet, and comes back with the fit.
void WinDistribution::AwaitNewFit(bool done) {
  ExcelApplication* excel = project_.Parent().program().excel.get();
  if (!done) {
    waitingForFit_ = true;
    WindowWaitingForFit() = weak_from_this();
    // Over a cell the model window carries this window alone, so the whole model window steps aside and the
    // spreadsheet takes the user's choice of the data.
    if (windowMode_ == 0) {
      project_.frame().hide();
      if (excel) excel->Enable(true);
    }
    if (excel) excel->BringToForeground(true);
    // Without a spreadsheet, or when its macro does not run, no fit will come, so the window is
    // brought back at once through the other half of this method.
    if (!excel || !excel->RunMacro("VexaModelEvent_NewFit_Async", true)) AwaitNewFit(true);
    return;
  }
  waitingForFit_ = false;
  // Clears the slot only if it is this window's own; another window may have begun to wait since.
  if (WaitingForNewFit() == this) WindowWaitingForFit().reset();
  if (!frameForm_ || closed_) return;
  if (windowMode_ == 0) {
    // Restores the pop-up's state: the spreadsheet is blocked again and the model window that
    // carries the pop-up is shown.
    if (excel) excel->Enable(false);
    project_.frame().show();
  }
  BringForward();
}

void WinDistribution::BringForward() {
  if (!frameForm_ || closed_) return;
  // Inside the model window's area a window must also become the area's active one; raising it
  // does not do that.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frameForm_.data()); sub && sub->mdiArea())
    sub->mdiArea()->setActiveSubWindow(sub);
  frameForm_->raise();
  frameForm_->activateWindow();
}

// Reacts to a project message that names a tab by its id. A curve's own reference is looked at
// after the project's list and wins, so the tab is also found when the list no longer holds it.
// Messages without a numeric id use -1.
void WinDistribution::WinMsg(int32_t message, const vexa::automation::Variant& param1, const vexa::automation::Variant&) {
  const int32_t tabId = param1.isNumeric() ? param1.toInt32() : -1;
  PTab* tab = nullptr;
  for (int i = 1; i <= project_.Tabs().Count(); ++i)
    if (PTab* candidate = project_.Tabs().Item(i); candidate && candidate->UniqueID() == tabId) tab = candidate;
  for (const CurveDefinition& curve : curves_)
    if (curve.ReferencedTab && curve.ReferencedTab->UniqueID() == tabId) tab = curve.ReferencedTab;
  const auto uses = [&](bool fits, bool data) {
    for (const CurveDefinition& curve : curves_)
      if (tab && curve.ReferencedTab == tab &&
          ((fits && curve.SourceType == kSourceFitResults) || (data && curve.SourceType == kSourceInputData)))
        return true;
    return false;
  };
  switch (message) {
    case kInputDataChanged:
      if (uses(false, true)) UpdateDisplay();
      break;
    case kTabFitted:
      // The awaited fit has come: the active curve is set to the best fit of that tab and the
      // window returns. The test below is then true for this curve, so the panel and the display
      // are refreshed.
      if (waitingForFit_ && tab) {
        CurveDefinition& curve = Curve(activeCurve_);
        curve.SourceType = kSourceFitResults;
        curve.ReferencedTab = tab;
        curve.FitResultName.clear();
        AwaitNewFit(true);
      }
      if (uses(true, true)) {
        ConfigureCurvePanel();
        UpdateDisplay();
      }
      break;
    case kTabAdded:
    case kTabRenamed:
      ConfigureCurvePanel();
      UpdateDisplay();
      break;
    case kTabRemoved:
      for (CurveDefinition& curve : curves_) {
        if (curve.ReferencedTab != tab) continue;
        // The fit must be resolved before the reference is cleared, because it is reached through
        // the tab. Copied into the curve's own distribution, it stays on show as a function after
        // the tab has gone.
        if (curve.SourceType == kSourceFitResults)
          if (fitResult* fit = curve.ResolvedFit()) {
            fit->Dist().Copy(*curve.dist);
            curve.SourceType = kSourceFunction;
          }
        curve.ReferencedTab = nullptr;
      }
      ConfigureCurvePanel();
      UpdateDisplay();
      break;
    default:
      break;
  }
}

// Takes the window out of use without deleting it. closed_ is set first, so a second call returns
// at once and UpdateDisplay does nothing from here on.
void WinDistribution::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  redrawTimer_.stop();
  if (WaitingForNewFit() == this) WindowWaitingForFit().reset();
  // Holds the object until the program is idle. It must come before RemoveWindow, which may give
  // up the last other owner while this method is still running.
  KeepUntilIdle(weak_from_this());
  if (parent_) parent_->RemoveWindow(*this);
  silenced_ = true;
  if (frameForm_) frameForm_->hide();
  if (modelCell_) modelCell_->BeingEditedInDistributionWindow = false;
  modelCell_ = nullptr;
  parent_ = nullptr;
  if (windowMode_ == 0) {
    FrameWindow& frame = project_.frame();
    // The frame is locked while it changes from the pop-up's layout back to its own.
    frame.LockWindow(true);
    frame.PositionForPopup(false);
    frame.LockWindow(false);
    if (ExcelApplication* excel = project_.Parent().program().excel.get()) {
      excel->Enable(true);
      excel->BringToForeground(false);
    }
    // Kept until idle only: then its form goes from the frame's area with it.
    PopupDistWindowClosed(*this);
  }
  SetDirt();
}

// Only project windows are saved with the project; a cell's window changes it through Apply.
// Changes made while silenced, such as filling the panel, do not count.
void WinDistribution::SetDirt() {
  if (windowMode_ == 2 && !silenced_) project_.SetDirt();
}

// Writes the fields in the order in which Init reads them back, so the two must be changed
// together. The bytes are collected in memory first; an error in a curve or the graph returns
// before the file on disk is touched.
ErrorCode WinDistribution::SaveToDisk(const std::filesystem::path& outputFile) {
  RecordWriter file;
  WriteWindowPosition(file, *form_);
  file.I16(UniqueCaptionID());
  WriteSingle(file, separatorPosition_);
  file.I16(activeCurve_);
  for (const CurveDefinition& curve : curves_)
    if (const ErrorCode code = WriteCurveDefinition(file, curve); code != 0) return code;
  if (const ErrorCode code = graph_->WriteToFile(file); code != 0) return code;
  return file.Save(outputFile) ? 0 : errors::WriteError;
}

}  // namespace vxkmodel
