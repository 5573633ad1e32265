/*
 * Builds and runs a sub-window that lists a tab's fits by rank beside a graph and a page of
 * figures. Init lays out the controls, restores a saved state or takes defaults, and passes it
 * through the setters while redraw_ is off, so that one draw follows at the end. Later, clicks and
 * outside calls share those setters: each stores its value, brings its control into step under a
 * Silence and ends in UpdateDisplay, which feeds the selected fit to the active graph and the
 * visible grid. silenced_ mutes the control handlers and SetDirt alike, so a setter marks the
 * project changed before it raises the flag.
 */
#include "fit_results_window.h"

#include <algorithm>
#include <functional>

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>

#include <vexa/automation/errors.h>
#include <vexa/ui/grid.h>

#include "binary_record.h"
#include "catalogue.h"
#include "fit_tab.h"
#include "fitting_library.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_delimiters.h"
#include "graph_view.h"
#include "input_data.h"
#include "project.h"
#include "spread_util.h"
#include "statistics_display.h"
#include "window_file.h"
#include "window_layout.h"

namespace vxkmodel {
namespace {

// Raises a flag for its scope and puts back the value it found rather than false, so scopes can
// nest: when FillResultsList runs inside Init, silenced_ is still true after the inner scope ends.
class Silence {
 public:
  explicit Silence(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Silence() { flag_ = was_; }

 private:
  bool& flag_;
  bool was_;
};

// Calls back with the old and new widths when the form is resized, after its layout has placed the splitter.
class ResizeWatch : public QObject {
 public:
  // The form is the parent and deletes the watch with itself, so the caller can create one with a
  // bare new and keep no pointer.
  ResizeWatch(QObject& form, std::function<void(int, int)> resized) : QObject(&form), resized_(std::move(resized)) {
    form.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      resized_(resize->oldSize().width(), resize->size().width());
    }
    // False lets the event go on to the form, which still does its own resize handling.
    return false;
  }

 private:
  std::function<void(int, int)> resized_;
};

// Reverses FitStatisticToText by trying the codes from kChiSq up to kByName, so a statistic has to
// lie in that range to be found. Text that matches none of them counts as ranking by name.
int32_t TextToFitStatistic(const std::string& text) {
  for (int32_t s = kChiSq; s <= kByName; ++s)
    if (FitStatisticToText(s, false) == text) return s;
  return kByName;
}

}  // namespace

WinFitResults::WinFitResults() = default;

// Once framed, the form is a child of the sub-window and goes with it; a form that never got that
// far, as after an early return from Init, is deleted alone. If the frame has already deleted them
// the QPointers are null, and deleting null does nothing. This body runs before graphs_ is
// destroyed, so the view is gone before the definitions it shows.
WinFitResults::~WinFitResults() {
  if (sub_)
    delete sub_.data();
  else
    delete form_.data();
}

// Gives the outermost widget: the sub-window once there is one, before that the bare form, and
// null when both are gone.
QWidget* WinFitResults::Form() { return sub_ ? static_cast<QWidget*>(sub_.data()) : form_.data(); }

void WinFitResults::BuildForm() {
  form_ = new WindowForm([this] { CloseWindow(); });
  form_->setObjectName("FormResults");
  auto* whole = new QVBoxLayout(form_.data());
  whole->setContentsMargins(4, 4, 4, 4);
  error_ = new QLabel;
  error_->setObjectName("LabelError");
  error_->setWordWrap(true);
  error_->hide();
  whole->addWidget(error_);
  splitter_ = new QSplitter(Qt::Horizontal);
  whole->addWidget(splitter_, 1);

  auto* left = new QWidget;
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget;
  list_->setObjectName("ListResults");
  leftLayout->addWidget(list_, 1);
  invalid_ = new QLabel;
  invalid_->setObjectName("PanelInvalidFits");
  leftLayout->addWidget(invalid_);
  leftLayout->addWidget(new QLabel("Rank by"));
  rankByList_ = new QComboBox;
  rankByList_->setObjectName("ComboRankBy");
  leftLayout->addWidget(rankByList_);
  left->setMinimumWidth(140);
  splitter_->addWidget(left);

  auto* middle = new QWidget;
  auto* middleLayout = new QVBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  graphTabs_ = new QTabBar;
  graphTabs_->setObjectName("TabsGraph");
  for (const char* caption : {"Comparison", "Difference", "P-P", "Q-Q"}) graphTabs_->addTab(caption);
  middleLayout->addWidget(graphTabs_);
  graph_ = new GraphView;
  graph_->setObjectName("Graph");
  graph_->setMinimumSize(260, 200);
  middleLayout->addWidget(graph_, 1);
  splitter_->addWidget(middle);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  pageTabs_ = new QTabBar;
  pageTabs_->setObjectName("TabsPage");
  pageTabs_->addTab("Statistics");
  pageTabs_->addTab("Goodness of Fit");
  rightLayout->addWidget(pageTabs_);
  stats_ = new vexa::ui::Grid;
  stats_->setObjectName("GridStats");
  gof_ = new vexa::ui::Grid;
  gof_->setObjectName("GridGOF");
  rightLayout->addWidget(stats_, 1);
  rightLayout->addWidget(gof_, 1);
  right->setMinimumWidth(150);
  splitter_->addWidget(right);
  // Pane 1, the graph, is the one with a stretch factor, so it takes up spare width.
  splitter_->setStretchFactor(1, 1);
  // Where the user leaves the separator is kept with the window, as its distance from the form's right edge.
  QObject::connect(splitter_, &QSplitter::splitterMoved, form_.data(), [this] {
    // Positions are kept in twips, at 15 to the pixel: a right pane 420 pixels wide is stored as
    // 6300. The floor of 150 is the same as in SetSeparatorPosition.
    separatorPosition_ = std::max(150.0f, static_cast<float>(splitter_->sizes().at(2)) * 15.0f);
    SetDirt();
  });

  // A resized form gives the change to the graph and keeps the statistics' width; with Ctrl held the separator
  // stays where it stands and the statistics take the change.
  new ResizeWatch(*form_, [this](int oldWidth, int newWidth) {
    // An old width of zero or less gives nothing to measure a change from, and a change of height
    // alone does not move the separator.
    if (oldWidth <= 0 || oldWidth == newWidth) return;
    float twips = separatorPosition_;
    // With Ctrl held, a form widened by 20 pixels adds 20 * 15 = 300 twips, so 6300 becomes 6600
    // and the panes to the left keep their width. Shrinking stops at 200.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
      twips = std::max(200.0f, separatorPosition_ + static_cast<float>(newWidth - oldWidth) * 15.0f);
    // Needed even when the twips are unchanged: the position counts from the right edge, so the
    // splitter has to be laid out again for the new form width.
    SetSeparatorPosition(twips);
  });

  // An index outside 1 to 3, such as the -1 Qt reports for a click beside the tabs, becomes 0,
  // because the type is used as an index into graphs_.
  QObject::connect(graphTabs_, &QTabBar::tabBarClicked, form_.data(), [this](int index) {
    if (!silenced_) SetActiveGraphType(index >= 1 && index <= 3 ? index : 0);
  });
  QObject::connect(pageTabs_, &QTabBar::tabBarClicked, form_.data(), [this](int index) {
    if (!silenced_) SetActiveStatsPage(index == 1 ? 1 : 0);
  });
  // Rows count from 0 and ranks from 1, so row 0 is rank 1. Clearing and refilling the list also
  // emits this signal, and row -1 means no current row; the two tests keep both from changing the
  // selection.
  QObject::connect(list_, &QListWidget::currentRowChanged, form_.data(), [this](int row) {
    if (!silenced_ && row >= 0) SetSelectedResultRank(static_cast<int16_t>(row + 1));
  });
  // Qt sends textActivated for a choice by the user, not for setCurrentText, so SetRankBy does not
  // call itself through the list.
  QObject::connect(rankByList_, &QComboBox::textActivated, form_.data(), [this](const QString& text) {
    if (!silenced_) SetRankBy(TextToFitStatistic(text.toStdString()));
  });
  // Rows 8 to 13, between the fitted function and the statistics, belong to the delimiters of the
  // active graph. Edits reported for other rows are ignored.
  QObject::connect(stats_, &vexa::ui::Grid::cellEdited, form_.data(), [this](int col, int row) {
    if (!silenced_ && row >= kFirstDelimiterRow && row < kStatsFirstRow)
      ActiveGraph().Delimiters().SetFromGridText(row, col, stats_->text(col, row));
  });
  // The handlers take the grid pointer by value, since the loop variable no longer exists when a
  // signal arrives.
  for (vexa::ui::Grid* grid : {stats_, gof_}) {
    SpreadUtil::ResetColors(*grid, false);
    QObject::connect(grid, &vexa::ui::Grid::cellsResized, form_.data(),
                     [grid] { SpreadUtil::FitColumnsToPaneKeepingTexts(*grid); });
    QObject::connect(grid, &vexa::ui::Grid::colWidthChanged, form_.data(),
                     [grid](int col) { SpreadUtil::AdjustColumnsAfterResize(*grid, col); });
    QObject::connect(grid, &vexa::ui::Grid::mouseReleased, form_.data(), [this, grid](Qt::MouseButton button, QPoint at) {
      if (button == Qt::RightButton) tab_->Parent().Parent().frame().GridReleased(*grid, at);
    });
  }
  // The first size is given in twips and comes to 1050 by 560 pixels.
  form_->resize(15750 / 15, 8400 / 15);
}

// Sets the window up from a saved file, or with defaults when the path is empty. The order
// matters: the form comes before the pages and graphs that write into it, and the "Rank by" list
// before the results list, because filling the former may change rankBy_, which orders the latter.
// After an error the window is incomplete, and the destructor frees whatever form was built.
ErrorCode WinFitResults::Init(Windows& parent, const std::filesystem::path& inputFile) {
  parent_ = &parent;
  tab_ = &parent.Parent();
  // Null for a tab that holds no fit; the methods below use results_ mostly without a test, so
  // Init ends here in that case.
  results_ = tab_->fit() ? &tab_->fit()->Results() : nullptr;
  if (!results_) return errors::InvalidTabType;
  selected_ = nullptr;
  redraw_ = false;
  Silence silence(silenced_);
  BuildForm();
  InitBasicStatsPage();
  InitGOFStatsPage();
  EnableGraphTabs();
  int16_t savedRank = 0;
  if (!inputFile.empty()) {
    // The fields are read in the order in which SaveToDisk writes them, the graphs last. The rank
    // is held aside because it means nothing until the list has been filled.
    RecordReader file = RecordReader::Open(inputFile);
    if (!file.opened()) return errors::CouldNotOpenFile;
    ReadWindowPosition(file, *form_);
    setUniqueCaptionID(file.I16());
    activeGraphType_ = file.I32();
    activeStatsPage_ = file.I32();
    separatorPosition_ = ReadSingle(file);
    rankBy_ = file.I32();
    savedRank = file.I16();
    if (file.failed()) return errors::ReadError;
    if (const ErrorCode code = InitGraphs(&file); code != 0) return code;
  } else {
    // A new window ranks samples by chi-square and other kinds of data by RMS error.
    rankBy_ = InputDataType() != kSamples ? kRMSErr : kChiSq;
    if (const ErrorCode code = InitGraphs(nullptr); code != 0) return code;
  }
  FillRankByList();
  FillResultsList();
  FrameWindow& frame = tab_->Parent().Parent().frame();
  sub_ = frame.clientArea().addSubWindow(form_.data());
  // Qt marks a sub-window that it makes for a widget to delete itself on close. That is turned off
  // because CloseWindow only hides the window and the destructor deletes it.
  sub_->setAttribute(Qt::WA_DeleteOnClose, false);
  if (inputFile.empty()) frame.KeepChildWindowInClientArea(*sub_);
  SetSeparatorPosition(separatorPosition_);
  // Ranking is settled before the rank is chosen, since a rank has meaning only under one
  // statistic. With selected_ still null this call selects rank 0. UpdateDisplay returns at once
  // in these setters, as redraw_ is off.
  SetRankBy(rankBy_);
  SetActiveGraphType(activeGraphType_ >= 0 && activeGraphType_ <= 3 ? activeGraphType_ : 0);
  SetActiveStatsPage(activeStatsPage_ == 1 ? 1 : 0);
  // A new window starts on the best fit if there is a valid one. A saved rank may no longer exist:
  // rank 5 with three valid fits left becomes 0, no selection.
  const int16_t rank = !inputFile.empty() ? savedRank : int16_t(results_->ValidFitCount() > 0 ? 1 : 0);
  SetSelectedResultRank(rank >= 0 && rank <= results_->ValidFitCount() ? rank : int16_t(0));
  DrawWindowCaption();
  silenced_ = false;
  SetRedraw(true);
  return 0;
}

// Ties the view's hooks to this window, then makes one definition for each graph type. With a
// file, each definition reads its own part in turn, so the loop has to follow the order of graphs_
// that SaveToDisk writes.
ErrorCode WinFitResults::InitGraphs(RecordReader* file) {
  graph_->hooks().updateDisplay = [this] { UpdateDisplay(); };
  graph_->hooks().setDirt = [this] { SetDirt(); };
  graph_->hooks().fitInputDataType = [this] { return InputDataType(); };
  // "Graph in Excel" reaches the spreadsheet through the tab's host.
  if (FitTab* fit = tab_->fit()) {
    // The two hooks hold the host by reference, so it has to outlive their use by the view.
    FitTabHost& host = fit->host();
    graph_->hooks().spreadsheet = [&host] { return host.Spreadsheet(); };
    graph_->hooks().addinWorkbookName = [&host] { return host.AddinWorkbookName(); };
  }
  for (int32_t type = kComparisonGraph; type <= kQQGraph; ++type) {
    auto graph = std::make_unique<GraphDefinition>();
    // The definitions share the same rows of the statistics grid for their delimiters. They are
    // given a size of at least 300 by 200, even if the view has not been laid out that large yet.
    if (const ErrorCode code = graph->Init(*graph_, type, stats_, kFirstDelimiterRow, file,
                                           std::max(graph_->width(), 300), std::max(graph_->height(), 200));
        code != 0)
      return code;
    // The type doubles as the index, which ties the graph constants to the four places of the
    // array and to the order of the tabs.
    graphs_[static_cast<std::size_t>(type)] = std::move(graph);
  }
  return 0;
}

// Writes the layout that Init reads; a field added, dropped or moved here needs the same change
// there. The path is first used by Save, so an error from a graph returns before the output file
// is touched.
ErrorCode WinFitResults::SaveToDisk(const std::filesystem::path& outputFile) {
  RecordWriter file;
  WriteWindowPosition(file, *form_);
  file.I16(UniqueCaptionID());
  file.I32(activeGraphType_);
  file.I32(activeStatsPage_);
  WriteSingle(file, separatorPosition_);
  file.I32(rankBy_);
  file.I16(selectedRank_);
  for (const auto& graph : graphs_)
    if (const ErrorCode code = graph->WriteToFile(file); code != 0) return code;
  return file.Save(outputFile) ? 0 : errors::WriteError;
}

// Asks the fitting library about the data the results were made from, so that the window goes on
// describing those fits. With no results or a handle of 0 it falls back to the tab's present
// input. A zero or negative answer on discreteness reads as not discrete.
void WinFitResults::GetInputDataInfo(int32_t& dataType, bool& isDiscrete) const {
  if (const int32_t handle = results_ ? results_->fitInputPtr() : 0; handle != 0) {
    dataType = Tailrix().InputGetDataType(handle);
    isDiscrete = Tailrix().InputIsDiscrete(handle) > 0;
    return;
  }
  InputData& input = tab_->fit()->Input();
  dataType = input.dataType();
  isDiscrete = input.settings.discrete;
}

int32_t WinFitResults::InputDataType() const {
  int32_t type = kSamples;
  bool discrete = false;
  GetInputDataInfo(type, discrete);
  return type;
}

void WinFitResults::DrawWindowCaption() {
  std::string caption = "Fit Results";
  // The number is shown from 2 upwards, so a second window of outdated results reads "Fit
  // Results:2 (Not Current)".
  if (UniqueCaptionID() > 1) caption += ":" + std::to_string(UniqueCaptionID());
  if (results_ && !results_->Current()) caption += " (Not Current)";
  if (form_) form_->setWindowTitle(QString::fromStdString(caption));
  if (sub_) sub_->setWindowTitle(QString::fromStdString(caption));
}

void WinFitResults::EnableGraphTabs() {
  int32_t type = kSamples;
  bool discrete = false;
  GetInputDataInfo(type, discrete);
  // P-P is offered for samples, Q-Q for continuous samples alone. An active graph whose tab has
  // just been disabled falls back to 0, the comparison.
  graphTabs_->setTabEnabled(2, type == kSamples);
  graphTabs_->setTabEnabled(3, type == kSamples && !discrete);
  if (!graphTabs_->isTabEnabled(activeGraphType_)) activeGraphType_ = 0;
}

// Offers the statistics that suit the kind of data, then makes rankBy_ one of them. It assigns
// rankBy_ directly, without marking a change or refilling the results list, so a caller has to run
// FillResultsList afterwards.
void WinFitResults::FillRankByList() {
  int32_t type = kSamples;
  bool discrete = false;
  GetInputDataInfo(type, discrete);
  Silence silence(silenced_);
  rankByList_->clear();
  if (type == kSamples) {
    rankByList_->addItem("Chi-Sq");
    if (!discrete) rankByList_->addItems({"A-D", "K-S"});
  } else {
    rankByList_->addItem("RMS Err");
  }
  rankByList_->addItem("Name");
  // A ranking missing from the new list gives way to the first entry of that list: A-D becomes
  // chi-square for discrete samples, and RMS error for data other than samples. Ranking by name
  // suits each kind and stays.
  if (type == kSamples && discrete && rankBy_ != kChiSq && rankBy_ != kByName) rankBy_ = kChiSq;
  if (type == kSamples && !discrete && rankBy_ == kRMSErr) rankBy_ = kChiSq;
  if (type != kSamples && rankBy_ != kRMSErr && rankBy_ != kByName) rankBy_ = kRMSErr;
  rankByList_->setCurrentText(QString::fromStdString(FitStatisticToText(rankBy_, false)));
}

// Puts the valid fits in the list so that row r holds rank r + 1 under rankBy_, which has to be
// settled beforehand. The current entry is found again by its text, so it follows its distribution
// to a new place. Silence keeps the clearing and refilling from selecting fits.
void WinFitResults::FillResultsList() {
  Silence silence(silenced_);
  const QString remembered = list_->currentItem() ? list_->currentItem()->text() : QString();
  list_->clear();
  const int valid = results_->ValidFitCount();
  for (int i = 1; i <= valid; ++i) list_->addItem(QString::fromStdString(results_->RankedFit(i, rankBy_)->Dist().Name));
  list_->setEnabled(valid > 0);
  // The notice goes into a disabled list; SetSelectedResultRank tests isEnabled, so this row is
  // not made current as if it were a fit.
  if (valid == 0) list_->addItem("No Valid Fits");
  const auto found = list_->findItems(remembered, Qt::MatchExactly);
  if (valid > 0 && !found.isEmpty()) list_->setCurrentItem(found.front());
  // Of five fits with three valid, the label reads "2 Invalid Fits" and the tooltip names those
  // two, separated by a comma. They are gathered by going through the full count in name order,
  // since the list above stops at the valid ones.
  const int invalidCount = results_->Count() - valid;
  invalid_->setText(QString::number(invalidCount) + " Invalid Fits");
  std::string names;
  for (int i = 1; i <= results_->Count(); ++i) {
    fitResult* fit = results_->RankedFit(i, kByName);
    if (fit && !fit->Valid()) names += (names.empty() ? "" : ",") + fit->Dist().Name;
  }
  invalid_->setToolTip(invalidCount == 0 ? QString() : QString::fromStdString("Invalid Fits : " + names));
}

// Changes the order but keeps the same fit selected: the fit is asked for its rank under the new
// statistic, so one at rank 1 may move to rank 3. With nothing selected the rank is 0. The list is
// refilled first because the rank is then turned into a row of it.
void WinFitResults::SetRankBy(int32_t statistic) {
  if (statistic != rankBy_) SetDirt();
  rankBy_ = statistic;
  {
    Silence silence(silenced_);
    rankByList_->setCurrentText(QString::fromStdString(FitStatisticToText(rankBy_, false)));
  }
  FillResultsList();
  int16_t rank = 0;
  if (selected_) rank = selected_->Rank(rankBy_);
  SetSelectedResultRank(rank);
}

// Rank 0 clears the selection. The range is tested before anything is stored, so a throw leaves
// the window as it was.
void WinFitResults::SetSelectedResultRank(int16_t rank) {
  if (rank < 0 || rank > results_->Count())
    throw vexa::automation::AutomationError(errors::IndexOutOfRange, "Index out of range");
  if (rank != selectedRank_) SetDirt();
  selectedRank_ = rank;
  fitResult* chosen = rank == 0 ? nullptr : results_->RankedFit(rank, rankBy_);
  // Takes a share in the fit through shared_from_this, which requires that the results hold it in
  // a shared_ptr.
  selected_ = chosen ? chosen->shared_from_this() : nullptr;
  {
    Silence silence(silenced_);
    // Rank 3 is row 2; rank 0 or a disabled list gives -1, no current row.
    list_->setCurrentRow(rank >= 1 && list_->isEnabled() ? rank - 1 : -1);
  }
  UpdateDisplay();
}

// The type has to be 0 to 3, or ActiveGraph throws from at(). It is stored before the view is
// switched because ActiveGraph reads it. The delimiter rows are then set up anew, since the four
// graphs take turns using them.
void WinFitResults::SetActiveGraphType(int32_t type) {
  if (type != activeGraphType_) SetDirt();
  activeGraphType_ = type;
  {
    Silence silence(silenced_);
    graphTabs_->setCurrentIndex(type);
  }
  graph_->setDefinition(&ActiveGraph());
  ActiveGraph().Delimiters().SetUpGrid();
  UpdateDisplay();
}

// The two grids share one pane, and exactly one shows for page 0 or 1. UpdateDisplay fills the
// page in view alone, so the page just uncovered needs the call at the end.
void WinFitResults::SetActiveStatsPage(int32_t page) {
  if (page != activeStatsPage_) SetDirt();
  activeStatsPage_ = page;
  {
    Silence silence(silenced_);
    pageTabs_->setCurrentIndex(page);
  }
  stats_->setVisible(page == 0);
  gof_->setVisible(page == 1);
  UpdateDisplay();
}

// Switching redraw off lets several setters run without drawing; switching it on draws the outcome
// once.
void WinFitResults::SetRedraw(bool on) {
  redraw_ = on;
  if (on) UpdateDisplay();
}

void WinFitResults::SetSeparatorPosition(float twips) {
  separatorPosition_ = std::max(150.0f, twips);
  LaySplitter(*splitter_, form_->width(), separatorPosition_);
}

void WinFitResults::InitBasicStatsPage() {
  vexa::ui::Grid& grid = *stats_;
  grid.setMaxCols(2);
  grid.setMaxRows(kStatsRows);
  DisplayStats::LockAll(grid);
  grid.setText(1, 0, "Fit");
  grid.setText(2, 0, "Input");
  DisplayStats::WriteFunctionRowNames(grid, kFunctionRow);
  DisplayStats::WriteStatRowNames(grid, kStatsFirstRow);
  grid.setColWidth(0, 8.5);
}

void WinFitResults::InitGOFStatsPage() {
  vexa::ui::Grid& grid = *gof_;
  grid.setMaxCols(3);
  grid.setMaxRows(DisplayStats::kGOFRows);
  DisplayStats::LockAll(grid);
  grid.setText(1, 0, "Chi-Sq");
  grid.setText(2, 0, "A-D");
  grid.setText(3, 0, "K-S");
  DisplayStats::WriteGOFRowNames(grid, 1, "Test Value");
  grid.setColWidth(0, 8.5);
  for (int col = 1; col <= 3; ++col) grid.setColWidth(col, 10.0);
}

// Setters end here, and nothing happens while redraw is off or once the window is closed. An error
// message from the fitting takes the place of the graph and leaves the grids as they were.
void WinFitResults::UpdateDisplay() {
  if (!redraw_ || closed_) return;
  if (!results_->ErrorMessage().empty()) {
    graph_->hide();
    error_->setText(QString::fromStdString("Error fitting data: \n" + results_->ErrorMessage()));
    error_->show();
    return;
  }
  error_->hide();
  error_->clear();
  graph_->show();
  // The data and the selected fit, each curve in the form its graph shows them.
  GraphCurveInfo info{kSourceNone, nullptr, selected_ && selected_->Valid() ? selected_ : nullptr,
                      results_->fitInputPtr(), 0};
  GraphDefinition& graph = ActiveGraph();
  static constexpr int32_t kFirstCurveSource[] = {kSourceInputData, kSourceFitDifference, kSourcePPResult,
                                                  kSourceQQResult};
  info.SourceType = kFirstCurveSource[activeGraphType_];
  // The comparison starts with the input data, which can be shown without a fit. The first curve
  // of the other three graphs depends on a fit, so without a valid one it is marked blank.
  if (!info.FitResult && info.SourceType != kSourceInputData) info.Status = errors::BlankCurve;
  graph.Curves(1).SetCurveInfo(info);
  // Where there is a second curve it is the fit itself. The same record is reused, so Status is
  // set again rather than carried over from the first curve.
  if (graph.NumCurves() > 1) {
    info.SourceType = kSourceFitResults;
    info.Status = info.FitResult ? 0 : errors::BlankCurve;
    graph.Curves(2).SetCurveInfo(info);
  }
  (void)graph.UpdateGraph(true);
  if (activeStatsPage_ == 0)
    UpdateBasicStatsPage();
  else
    UpdateGOFStatsPage();
}

// Resets the cells to "N/A" and then overwrites what is known, so a missing fit, a missing handle
// or a failed library call leaves "N/A" standing. The reset also covers the delimiter rows, which
// is why their texts are written back afterwards.
void WinFitResults::UpdateBasicStatsPage() {
  vexa::ui::Grid& grid = *stats_;
  grid.setRedraw(false);
  for (int row = 1; row <= grid.maxRows(); ++row)
    for (int col = 1; col <= 2; ++col) grid.setText(col, row, "N/A");
  fitResult* fit = selected_ && selected_->Valid() ? selected_.get() : nullptr;
  DisplayStats::WriteFunctionColumn(grid, fit ? &fit->Dist() : nullptr, true, kFunctionRow, 1);
  if (const int32_t handle = results_->fitInputPtr(); handle != 0) {
    DistStatsRecord record{};
    if (Tailrix().InputGetStats(handle, &record) == 0)
      DisplayStats::WriteStatColumn(record, record.entries[9].value - record.entries[8].value, grid, kStatsFirstRow, 2);
  }
  if (fit)
    DisplayStats::WriteStatColumn(fit->Dist().Stats(), CharacteristicScale(fit->Dist()), grid, kStatsFirstRow, 1);
  ActiveGraph().Delimiters().UpdateGridTexts();
  // The fit's and the input's figures side by side, alike in width unless a full-precision function needs more.
  SpreadUtil::FitColumnsToPaneKeepingTexts(grid, true);
  grid.setRedraw(true);
}

// Lays the page out for the kind of data before filling it. Continuous samples show three test
// columns, discrete samples chi-square alone, and other data a single RMS column.
void WinFitResults::UpdateGOFStatsPage() {
  vexa::ui::Grid& grid = *gof_;
  int32_t type = kSamples;
  bool discrete = false;
  GetInputDataInfo(type, discrete);
  const bool continuousSamples = type == kSamples && !discrete;
  grid.setRedraw(false);
  fitResult* fit = selected_ && selected_->Valid() ? selected_.get() : nullptr;
  const int bins = type == kSamples && fit ? fit->ChiSqNumBins() : 0;
  // Going back to the fixed row count drops the bin rows of the fit shown before. The reset to
  // "N/A" reads maxRows after the bin names are written, so it takes in the new bin rows.
  grid.setMaxRows(DisplayStats::kGOFRows);
  DisplayStats::WriteBinRowNames(grid, kBinsFirstRow, bins);
  for (int row = 1; row <= grid.maxRows(); ++row)
    for (int col = 1; col <= 3; ++col) grid.setText(col, row, "N/A");
  grid.setColHidden(2, !continuousSamples);
  grid.setColHidden(3, !continuousSamples);
  grid.setText(1, 0, type == kSamples ? "Chi-Sq" : "RMS Error");
  grid.setRowHidden(2, type != kSamples);
  for (int row = 4; row <= DisplayStats::kGOFRows; ++row) grid.setRowHidden(row, type != kSamples);
  if (fit) {
    DisplayStats::WriteGOFColumn(grid, fit, type == kSamples ? kChiSq : kRMSErr, 1, 1);
    if (continuousSamples) {
      DisplayStats::WriteGOFColumn(grid, fit, kAD, 1, 2);
      DisplayStats::WriteGOFColumn(grid, fit, kKS, 1, 3);
    }
    if (bins > 0) DisplayStats::WriteBinColumn(grid, kBinsFirstRow, 1, fit);
  }
  SpreadUtil::FitColumnsToPaneKeepingTexts(grid, true);
  grid.setRedraw(true);
}

// The first parameter carries the ID of the tab concerned, and messages about other tabs are
// ignored. A change of state touches the caption alone; a new fit rebuilds the lists and the
// selection.
void WinFitResults::WinMsg(int32_t message, const vexa::automation::Variant& param1, const vexa::automation::Variant&) {
  if (!tab_ || !param1.isNumeric() || param1.toInt32() != tab_->UniqueID()) return;
  if (message == kFitResultsState) {
    DrawWindowCaption();
  } else if (message == kTabFitted) {
    // Drawing stays off until the lists and the selection match the new results. The old selection
    // is dropped directly, as its rank belongs to the previous fits and could be out of range now.
    redraw_ = false;
    selected_ = nullptr;
    selectedRank_ = 0;
    // The statistics offered follow the data's kind first, so that the list is in the order it names.
    EnableGraphTabs();
    FillRankByList();
    FillResultsList();
    SetSelectedResultRank(results_->ValidFitCount() > 0 ? 1 : 0);
    DrawWindowCaption();
    SetRedraw(true);
  }
}

// Runs once, as closed_ turns later calls away. KeepUntilIdle comes before RemoveWindow, which may
// give up the last owner while this method is still running. The project is marked changed
// directly, because silenced_ has just muted this window's own SetDirt.
void WinFitResults::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  KeepUntilIdle(weak_from_this());
  if (parent_) parent_->RemoveWindow(*this);
  silenced_ = true;
  if (Form()) Form()->hide();
  if (tab_) tab_->Parent().Parent().SetDirt();
  parent_ = nullptr;
}

void WinFitResults::SetDirt() {
  if (!silenced_ && tab_) tab_->Parent().Parent().SetDirt();
}

}  // namespace vxkmodel
