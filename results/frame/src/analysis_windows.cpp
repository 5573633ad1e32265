/*
 * Connects the sensitivity and scenario calculations to their report windows and to the tornado
 * graphs. A fill function runs an analysis through the engine adapter, then the analysis's own
 * text grid is copied to the window's grid. Drop-down lists and edited cells lead back into
 * ranking or recalculation. The selected entry, display mode and graph measure live in one shared
 * sensitivity analysis, so ranking for a graph also changes what the sensitivity window shows.
 * Sensitivities must therefore be current before an output is ranked, and ranked before its bars
 * are prepared and drawn.
 */
#include "analysis_windows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>
#include <vxkrslts/graphs/tornado_graph.h>

#include "error_reporter.h"
#include "graph_data_adapter.h"
#include "live_graph_refresh.h"
#include "main_window.h"
#include "output_list.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "statistics_windows.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// Item order matters: the item index plus one is stored as `sensDisplayMode`, so "Regression" is
// 1, "Correlation" 2 and both together 3.
constexpr const char* kSensitivityModes[] = {"Regression", "Correlation", "Regression & Correlation"};
constexpr char kTooFewSignificant[] = "Can't graph...\r\rToo few significant variables!!";
// A run that kept no input samples has no sensitivities at all: the user is told how to keep them.
constexpr char kNoInputsKeptNote[] =
    "This run kept no input samples, so there are no sensitivities to show. Mark the inputs to analyse with "
    "VexaCollect(), as in =VexaNormal(10,2,VexaCollect()), and run the simulation again.";
constexpr char kNoInputsKept[] =
    "Can't graph...\r\rThe run kept no input samples, so there are no sensitivities. Mark the inputs to analyse "
    "with VexaCollect(), as in =VexaNormal(10,2,VexaCollect()), or have every input collected in the simulation "
    "settings, and run the simulation again.";

// The program's engine instance as the analyses call it.
class AnalysisEngine : public SensitivityEngine, public ScenarioEngine {
 public:
  // Keeps a reference, so the program must outlive the adapter. The fill functions build one on
  // the stack for the length of a single calculation.
  explicit AnalysisEngine(ResultsProgram& program) : p_(program) {}

  int32_t inputsUsed() override {
    return RESULTS_ENGINE(p_.engine, VXK4_SensitivitiesGetNumInputsUsed, int32_t(0), p_.EngineHandle, int32_t(-1));
  }
  int16_t stepwiseRegression(int32_t simulation, int32_t output, int32_t count, int32_t* order, double* coefficients,
                             double* rSquared) override {
    // The null pointer fills an engine argument that the `SensitivityEngine` interface has no
    // counterpart for.
    return RESULTS_ENGINE(p_.engine, VXK4_StepwiseRegression2, int16_t(-1), p_.EngineHandle, simulation, output, count,
                          order, static_cast<double*>(nullptr), coefficients, rSquared);
  }
  int16_t rankCorrelations(int32_t simulation, int32_t output, int32_t count, const int32_t* inputs,
                           double* coefficients) override {
    // The engine takes the simulation and output as 16-bit numbers here, while the interface
    // passes 32-bit ones, so both must fit in an `int16_t`.
    return RESULTS_ENGINE(p_.engine, VXK4_CalcInputOrOutputToInputsCorrCoeffs, int16_t(-1), p_.EngineHandle, int16_t(1),
                          static_cast<int16_t>(simulation), static_cast<int16_t>(output), count, inputs, coefficients);
  }
  bool outputValueAt(int32_t simulation, int32_t output, double probability, double& value) override {
    return Views(p_).engine.valueAt(1, simulation, output, probability, value);
  }
  int16_t findSignificance(int32_t simulation, int32_t output, int32_t k, const double* lows, const double* highs,
                           double* distances, double* medians, double* percentiles) override {
    return RESULTS_ENGINE(p_.engine, VXK4_FindSignif, int16_t(-1), p_.EngineHandle, simulation, output, k, lows, highs,
                          distances, medians, percentiles);
  }

 private:
  ResultsProgram& p_;
};

// Gives null when the window is no report window or has no list of that name, so callers test the
// result before using it.
QComboBox* List(ResultWindow& window, const char* name) {
  return window.report() ? window.report()->findChild<QComboBox*>(name) : nullptr;
}

// A label on one line where its row has room, broken over lines where not (a plain label that breaks prefers
// a few short lines even where one would fit).
class BreakingLabel : public QLabel {
 public:
  BreakingLabel(const char* text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
  // Asks for the width of the whole text on one line, plus margins, frame and two spare pixels,
  // and for the height the label needs at that width. A layout with less room can still shrink it,
  // and word wrap then breaks the text.
  QSize sizeHint() const override {
    const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * (margin() + frameWidth()) + 2;
    return {oneLine, heightForWidth(oneLine)};
  }
};

// A labelled drop-down list above the window's grid.
QComboBox* AddList(ReportWindow& report, const char* label, const char* name) {
  // The cast is unchecked: the report window must have been given a `QVBoxLayout` that already
  // holds the grid, because the row is inserted at the grid's position.
  auto* layout = static_cast<QVBoxLayout*>(report.layout());
  auto* row = new QWidget(&report);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(4, 2, 4, 2);
  // A window too narrow for the label and the list on one line breaks the label, never cuts it.
  rowLayout->addWidget(new BreakingLabel(label, row));
  auto* list = new QComboBox(row);
  list->setObjectName(name);
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  rowLayout->addWidget(list);
  rowLayout->addStretch(1);
  // Each list in its own row, the rows in the order made, all above the grid.
  layout->insertWidget(layout->indexOf(&report.grid()), row);
  return list;
}

// Counted as the grid counts its columns, with 0 for the row headings. The table view underneath
// counts from 0 without them, so grid column 3 is view column 2.
constexpr int32_t kDistributionColumn = 3;

// Copies the analysis's grid to the window and brings the lists and the note in line with the
// analysis's state. It calculates nothing, so it can be called again whenever the ranking, mode or
// entry changes.
void ShowSensitivityGrid(ResultsProgram& program) {
  ResultWindow* window = program.windows.reports[kSensitivityWindow];
  if (!window) return;
  SensitivityAnalysis& a = Views(program).sensitivity;
  vexa::ui::Grid& grid = window->grid();
  ShowTextGrid(a.grid, grid);
  grid.setEditable(false);
  auto* table = grid.findChild<QTableView*>();
  // The distribution column keeps at most the width the analysis gave it (25 characters), a longer formula
  // shortened with an ellipsis, so that an output's columns find room beside the inputs' names.
  if (table && kDistributionColumn <= grid.maxCols())
    table->setColumnWidth(
        kDistributionColumn - 1,
        std::min(table->columnWidth(kDistributionColumn - 1),
                 static_cast<int>(a.grid.colWidth(kDistributionColumn) * table->fontMetrics().averageCharWidth()) + 8));
  // The chosen output's two value columns are highlighted and scrolled into sight once the window has its size,
  // no further than they need, so that the inputs' names stay in sight where there is room for both.
  const int32_t first = 2 * a.selectedEntry + 4;
  // An entry owns two neighbouring columns after the first three: entry 0 has columns 4 and 5,
  // entry 2 has 8 and 9. The test skips a grid that has no such columns or no rows.
  if (first + 1 <= grid.maxCols() && grid.maxRows() >= 1) {
    grid.selectBlock(first, -1, first + 1, -1);
    if (table) {
      // Runs from the event loop, after the current layout work. The table is the timer's context
      // object, so the call is dropped if the table is destroyed first, and `first` is captured by
      // value because this function has returned by then.
      QTimer::singleShot(0, table, [table, first] {
        table->horizontalScrollBar()->setValue(0);
        // Starting from the left edge, the right column is scrolled into view first and the left
        // one second. If both don't fit, the left one wins.
        for (const int32_t col : {first + 1, first})
          table->scrollTo(table->model()->index(0, col - 1), QAbstractItemView::EnsureVisible);
      });
    }
  }
  if (QComboBox* outputs = List(*window, "OutputList")) {
    // Clearing and refilling the list would emit `currentIndexChanged`, whose handler ranks the
    // entry and comes back here. The blocker prevents that loop.
    const QSignalBlocker quiet(outputs);
    outputs->clear();
    for (const std::string& entry : a.outputList) outputs->addItem(QString::fromStdString(entry));
    outputs->setCurrentIndex(a.selectedEntry);
    window->report()->outputListText = outputs->currentText().toStdString();
  }
  if (QComboBox* modes = List(*window, "DisplayMode")) {
    const QSignalBlocker quiet(modes);
    // Modes run from 1 and items from 0, so mode 3 selects item 2. The signal is blocked for the
    // same reason as for the outputs.
    modes->setCurrentIndex(a.sensDisplayMode - 1);
    window->report()->displayModeText = modes->currentText().toStdString();
  }
  // An empty text hides the note. The notes are fitted afterwards because both the text and the
  // visibility change the room they need.
  if (auto* note = window->findChild<QLabel*>("SignificanceNote")) {
    const std::string text = a.significanceNote(program.lists, a.selectedEntry);
    note->setText(QString::fromStdString(text));
    note->setVisible(!text.empty());
    window->report()->fitNotes();
  }
}

void ShowScenarioGrid(ResultsProgram& program) {
  ResultWindow* window = program.windows.reports[kScenariosWindow];
  if (!window) return;
  ScenarioAnalysis& a = Views(program).scenarios;
  vexa::ui::Grid& grid = window->grid();
  ShowTextGrid(a.grid, grid);
  grid.setEditable(true);
  // Opens just row 1 from column 3 on for typing, the same cells that `EditScenarioDefinition`
  // accepts. The two conditions must change together.
  for (int32_t row = 0; row <= grid.maxRows(); ++row)
    for (int32_t col = 0; col <= grid.maxCols(); ++col) grid.setCellEditable(col, row, row == 1 && col > 2);
  if (QComboBox* modes = List(*window, "DisplayMode")) {
    const QSignalBlocker quiet(modes);
    // `kScenarioModeOfItem` leads from list item to mode, so the item for the current mode is
    // found by searching it backwards.
    const auto item = std::find(std::begin(kScenarioModeOfItem), std::end(kScenarioModeOfItem), a.scenDisplayMode);
    modes->setCurrentIndex(static_cast<int>(item - std::begin(kScenarioModeOfItem)));
    window->report()->displayModeText = modes->currentText().toStdString();
  }
}

// An entry typed into the scenario grid's definition row.
void EditScenarioDefinition(ResultsProgram& program, int32_t col, int32_t row) {
  ResultWindow* window = program.windows.reports[kScenariosWindow];
  // Edits outside the definition cells are ignored, as is an edit that arrives when the window is
  // gone.
  if (!window || row != 1 || col <= 2) return;
  ScenarioAnalysis& a = Views(program).scenarios;
  const std::string text = window->grid().text(col, row);
  // The update has three outcomes: a warning rejects the entry, no warning with `taken` false
  // leaves everything as it is, and `taken` true means that the results depending on the
  // definition must be refreshed.
  bool taken = false;
  const std::string warning =
      a.updateScenarioResults(program.lists, text, col, std::max(1, program.SimulationCount), taken);
  if (!warning.empty()) {
    vexa::win::messageBox(warning, program.ProgramTitle,
                          vexa::win::MB_OK | vexa::win::MB_ICONWARNING | vexa::win::MB_SYSTEMMODAL);
    // The rejected text is still in the window's cell, so the text held by the analysis's own grid
    // is put back over it.
    window->grid().setText(col, row, a.grid.text(col, row));
    return;
  }
  if (!taken) return;
  program.SavedFlag = 0;
  // The detailed grid's scenario rows show the new definition too.
  if (ResultWindow* detailed = program.windows.reports[kDetailedWindow]; detailed && detailed->shown()) {
    RecalcOpenResults(program);
    FillDetailedWindow(program, *detailed);
  }
  // Runs the whole scenario calculation again and redraws the grid, with errors reported in the
  // usual way.
  ScenariosCommand(program);
}

void SetUpSensitivityLists(ResultsProgram& program, ResultWindow& window) {
  ReportWindow& report = *window.report();
  QComboBox* outputs = AddList(report, "Rank Inputs for Output:", "OutputList");
  QComboBox* modes = AddList(report, "Display Significant Inputs Using:", "DisplayMode");
  // The items are added before the signals are connected. The first item added to an empty list
  // becomes current, which would otherwise start a ranking while the window is still being set up.
  for (const char* mode : kSensitivityModes) modes->addItem(mode);
  // Why the window is empty when the run kept no input samples, and which inputs count as significant.
  auto* layout = static_cast<QVBoxLayout*>(report.layout());
  for (const char* name : {"NoInputsNote", "SignificanceNote"}) {
    auto* note = new QLabel(&report);
    note->setObjectName(name);
    note->setWordWrap(true);
    note->setContentsMargins(6, 4, 6, 4);
    note->hide();
    // Inserting before the last layout item keeps the notes in the order of their names: the
    // second insertion finds the count one higher and so lands after the first note.
    layout->insertWidget(layout->count() - 1, note);
  }
  report.findChild<QLabel*>("NoInputsNote")->setText(kNoInputsKeptNote);
  // The window is the context object, so the connection ends with it. The program is captured by
  // reference and must outlive the window. An index of -1 means that nothing is selected.
  QObject::connect(outputs, &QComboBox::currentIndexChanged, &window, [&program](int entry) {
    if (entry >= 0) RankSensitivities(program, entry);
  });
  QObject::connect(modes, &QComboBox::currentIndexChanged, &window, [&program](int item) {
    if (item < 0) return;
    SensitivityAnalysis& a = Views(program).sensitivity;
    a.sensDisplayMode = static_cast<int16_t>(item + 1);
    // The columns are laid out for the new mode before ranking, because ranking ends by copying
    // the grid to the window.
    a.SetSensitivityColumns(a.sensDisplayMode);
    RankSensitivities(program, a.selectedEntry);
  });
}

void SetUpScenarioLists(ResultsProgram& program, ResultWindow& window) {
  QComboBox* modes =
      AddList(*window.report(), "Display Groups of Input Values causing Output Scenarios, using:", "DisplayMode");
  for (const char* mode : kScenarioModeItems) modes->addItem(mode);
  QObject::connect(modes, &QComboBox::currentIndexChanged, &window, [&program](int item) {
    // Keeps the index within `kScenarioModeOfItem`, -1 for no selection included.
    if (item < 0 || item >= 4) return;
    ScenarioAnalysis& a = Views(program).scenarios;
    a.scenDisplayMode = kScenarioModeOfItem[item];
    a.SetScenarioColumns(a.scenDisplayMode);
    // A change of mode shows results already calculated in other columns, so no engine call is
    // made.
    ShowScenarioGrid(program);
  });
  QObject::connect(&window.grid(), &vexa::ui::Grid::cellEdited, &window,
                   [&program](int col, int row) { EditScenarioDefinition(program, col, row); });
}

// The window of a new tornado graph: shown, current and sized, ready to draw.
void ShowNewGraphWindow(ResultsProgram& program, int32_t index) {
  GraphWindows& graphs = program.graphWindows();
  GraphWindow* graph = graphs.window(index);
  // Shows the frame and makes it active before measuring the chart area, so that the size passed
  // on is the one the window has on screen. Callers must do this before `DrawTornado`, which reads
  // the window's size.
  ResultWindow* frame = ChildFrame(*graph);
  frame->show();
  graphs.definitions().setCurrentGraph(index);
  program.windows.currentGraph = index;
  // Index 0 is shown but not activated in the main window's child area.
  if (index > 0) program.window().childArea().setActiveSubWindow(frame);
  const QSize area = graph->chartArea().size();
  // The control keeps its size when `GraphServerSizing` is set, or when either side of the chart
  // area is 20 pixels or less.
  if (program.GraphServerSizing == 0 && area.width() > 20 && area.height() > 20)
    graph->resizeControl(area.width(), area.height());
}

void DrawTornado(ResultsProgram& program, GraphWindow& graph, bool newGraph,
                 const std::vector<std::vector<float>>& values) {
  graphs::ResultGraphRecord& r = GraphDefinition(program, graph.graphIndex());
  graphs::GraphWindow& core = graph.core;
  // The drawing core has its own copy of the size, in twips, and it must be brought up to date
  // before drawing.
  core.sizeRatio = graph.sizeRatio();
  core.width = static_cast<float>(vexa::ui::pixelsToTwips(graph.width()));
  core.height = static_cast<float>(vexa::ui::pixelsToTwips(graph.height()));
  const graphs::GraphData data = GraphDataOf(program);
  graphs::DrawSensitivityGraph(r, core, data, newGraph, values);
  ResultWindow* frame = ChildFrame(graph);
  // The title and properties are taken from the record after drawing. `SwitchTornadoMeasure`
  // relies on this order, since it clears the caption before preparing the new bars.
  frame->setWindowTitle(QString::fromStdString(r.windowCaption));
  frame->setProperty(kGraphTypeProperty, graphs::kSensitivityGraph);
  frame->setProperty(kGraphVariableProperty, r.variableNumber);
  graph.chartArea().update();
}

// The tornado bars of the current ranking.
graphs::TornadoSource RankingSource(ResultsProgram& program, int32_t output, int32_t simulation) {
  const SensitivityAnalysis& a = Views(program).sensitivity;
  graphs::TornadoSource source;
  source.bars.resize(a.tornadoBars.size());
  // Bars are counted from 1 and slot 0 stays at its default. With four elements, bars 1 to 3 are
  // copied; with none, the loop doesn't run.
  for (std::size_t k = 1; k < a.tornadoBars.size(); ++k)
    source.bars[k] = {a.tornadoBars[k].inputIndex, a.tornadoBars[k].positivePart, a.tornadoBars[k].negativePart};
  source.measure = a.sensGraphMeasure;
  source.displayMode = a.sensDisplayMode;
  source.output = output;
  source.simulation = simulation;
  source.labelModeDefault = program.defaults.TornadoSetting1;
  source.valueModeDefault = program.defaults.TornadoSetting2;
  source.defaults = GraphDefaultsOf(program.defaults);
  return source;
}

// Ranks the output's entry by the measure, falling back to correlation when the regression finds fewer than
// two significant inputs and `fallBack` allows it.
bool RankForMeasure(ResultsProgram& program, int32_t entry, int16_t measure, bool fallBack) {
  SensitivityAnalysis& a = Views(program).sensitivity;
  // The ranking and the graph must use the same measure, so both fields are set together. The
  // sensitivity window changes with them, and callers read back the measure that was used in the
  // end.
  a.sensGraphMeasure = measure;
  a.sensDisplayMode = measure;
  a.SetSensitivityColumns(a.sensDisplayMode);
  RankSensitivities(program, entry);
  // With measure 1, too few significant inputs and `fallBack` true, the entry is ranked again with
  // measure 2. The analysis stays on 2 even if that fails as well.
  if (!a.sensSignificant && measure == 1 && fallBack) {
    a.sensGraphMeasure = a.sensDisplayMode = 2;
    a.SetSensitivityColumns(a.sensDisplayMode);
    RankSensitivities(program, entry);
  }
  return a.sensSignificant;
}

// The refusal of a tornado graph; when no input is significant by either measure, also why.
void TellTooFewSignificant(ResultsProgram& program) {
  const SensitivityAnalysis& a = Views(program).sensitivity;
  std::string text = kTooFewSignificant;
  if (const std::string note = a.significanceNote(program.lists, a.selectedEntry);
      !note.empty() && !a.anySignificant(a.selectedEntry))
    text += "\r\r" + note;
  vexa::win::messageBox(text, program.ProgramTitle, vexa::win::MB_ICONEXCLAMATION);
}

}  // namespace

// A run without a simulation count is treated as one simulation, and a program without views as
// having no developer kit.
AnalysisShape ShapeOfResults(const ResultsProgram& program) {
  return {.simulations = std::max(1, program.SimulationCount),
          .severalSheets = program.lists.SeveralSheets != 0,
          .severalWorkbooks = program.lists.SeveralWorkbooks != 0,
          .developerKit = program.views && program.views->developerKit};
}

// Makes the window's grid a full copy of the text grid. Row 0 and column 0 hold the headings,
// which is why the loops start at 0 and include the maximum.
void ShowTextGrid(const TextGrid& from, vexa::ui::Grid& grid) {
  grid.setRedraw(false);
  // Drops the old rows before the column count changes, so that no earlier content remains in the
  // resized grid.
  grid.setMaxRows(0);
  grid.setMaxCols(from.maxCols());
  grid.setMaxRows(from.maxRows());
  for (int32_t row = 0; row <= from.maxRows(); ++row)
    for (int32_t col = 0; col <= from.maxCols(); ++col) grid.setText(col, row, from.text(col, row));
  for (int32_t col = 0; col <= from.maxCols(); ++col) {
    grid.setColHidden(col, from.colHidden(col));
    grid.setColWidth(col, from.colWidth(col));
  }
  // Redrawing was off while the cells were filled and must be turned on again at the end, or the
  // window would keep its old picture.
  grid.setRedraw(true);
}

void SetUpAnalysisWindow(ResultsProgram& program, ResultWindow& window) {
  // A window without a report has no layout to put lists in. Windows of other kinds also pass
  // through unchanged.
  if (!window.report()) return;
  if (window.kind() == kSensitivityWindow) SetUpSensitivityLists(program, window);
  if (window.kind() == kScenariosWindow) SetUpScenarioLists(program, window);
}

// Calculates the sensitivities, shows them and ranks the selected entry. `sensOutputRequest`
// chooses the extent: -1 means every output, another value the one output asked for.
void FillSensitivityWindow(ResultsProgram& program, ResultWindow& window) {
  SensitivityAnalysis& a = Views(program).sensitivity;
  const AnalysisShape shape = ShapeOfResults(program);
  if (auto* note = window.findChild<QLabel*>("NoInputsNote"))
    note->setVisible(program.lists.OutputCount > 0 && program.lists.InputCount == 0);
  window.report()->fitNotes();
  // Without outputs or inputs there is nothing to calculate, so just the formatted grid is shown.
  // This path returns before the window is marked current.
  if (program.lists.OutputCount == 0 || program.lists.InputCount == 0) {
    a.FormatSensitivityGrid(program.lists, shape);
    ShowSensitivityGrid(program);
    return;
  }
  // A live update computes quietly: the run's status stays in the status bar.
  const bool quiet = program.runInProgress != 0;
  if (!quiet) SetStatusBar(program, "Calculating Sensitivities...", false, false);
  AnalysisEngine engine(program);
  // Progress needs a main window to show it and is left out during a live update.
  const bool shown = program.mainWindow != nullptr && !quiet;
  int32_t simulation = 0, stored = 0;
  RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &stored);
  // Uses no more sample pairs than are stored: 1000 iterations with 600 stored give 600. The inner
  // `max` keeps the upper limit from falling below 0, which `std::clamp` doesn't allow.
  a.samplePairs = std::clamp(program.IterationCount, 0, std::max(0, stored));
  a.CalcSensitivities(program.lists, engine, shape, quiet, [&](double share) {
    if (shown) ShowProgress(program, true, share);
  });
  // Puts the new figures in the window first. The ranking that follows orders the selected entry
  // and shows the grid once more.
  ShowSensitivityGrid(program);
  RankSensitivities(program, a.selectedEntry);
  Views(program).currentResultsView = 2;
  // A pass over a single output leaves the others as they were, so the window counts as current
  // only after a full pass.
  if (a.sensOutputRequest == -1) {
    program.windows.ReportWindowCurrent[kSensitivityWindow] = true;
    // A pass over every output starts the summary window's lists on their first row again.
    ResetOutputListRow(program);
    SelectFirstSummaryRow(program);
  }
  // A request holds for one calculation; the next fill covers every output unless a caller asks
  // again.
  a.sensOutputRequest = -1;
  if (shown) ShowProgress(program, false, 0);
  if (!quiet) SetStatusBar(program, "", true, false);
}

void FillScenarioWindow(ResultsProgram& program, ResultWindow&) {
  ScenarioAnalysis& a = Views(program).scenarios;
  // Status and progress are shown only with a main window and no run in progress, so a live update
  // leaves the run's own status alone.
  const bool shown = program.mainWindow != nullptr && program.runInProgress == 0;
  if (shown) SetStatusBar(program, "Calculating Scenarios...", false, false);
  AnalysisEngine engine(program);
  a.CalcScenarios(program.lists, engine, ShapeOfResults(program), [&](double share) {
    if (shown) ShowProgress(program, true, share);
  });
  ShowScenarioGrid(program);
  Views(program).currentResultsView = 3;
  program.windows.ReportWindowCurrent[kScenariosWindow] = true;
  ResetOutputListRow(program);
  SelectFirstSummaryRow(program);
  if (shown) {
    ShowProgress(program, false, 0);
    SetStatusBar(program, "", true, false);
  }
}

// Returns false when there is no scenario window. Otherwise the result is that of
// `RunReportingErrors`, which runs the calculation under the scenario command's place.
bool ScenariosCommand(ResultsProgram& program) {
  ResultWindow* window = program.windows.reports[kScenariosWindow];
  return window && RunReportingErrors(program, kScenariosPlace, [&] { FillScenarioWindow(program, *window); });
}

// Returns early if the output's figures are marked current and the grid has the expected rows, one
// more than there are inputs: 5 inputs need 6 rows. Otherwise it recalculates every output,
// provided the sensitivity window exists. `outputs` is counted from 1.
void EnsureSensitivities(ResultsProgram& program, int32_t output) {
  const auto& outputs = program.lists.outputs;
  if (output >= 1 && output < static_cast<int32_t>(outputs.size()) &&
      outputs[static_cast<std::size_t>(output)].sensCurrent == -1 &&
      Views(program).sensitivity.grid.maxRows() == program.lists.InputCount + 1)
    return;
  Views(program).sensitivity.sensOutputRequest = -1;
  if (ResultWindow* window = program.windows.reports[kSensitivityWindow]) FillSensitivityWindow(program, *window);
}

// Clears the current marks of both windows and of each output, without calculating.
// `EnsureSensitivities` then sees 0 instead of -1 and recalculates when a graph next needs the
// output.
void MarkAnalysesStale(ResultsProgram& program) {
  ResultWindowState& state = program.windows;
  state.ReportWindowCurrent[kSensitivityWindow] = state.ReportWindowCurrent[kScenariosWindow] = false;
  for (int32_t o = 1; o < static_cast<int32_t>(program.lists.outputs.size()); ++o)
    program.lists.outputs[static_cast<std::size_t>(o)].sensCurrent = 0;
}

void RefillSensitivityWindow(ResultsProgram& program, ResultWindow& window) {
  // Overrides a leftover request for a single output, so that the refill covers all of them.
  Views(program).sensitivity.sensOutputRequest = -1;
  FillSensitivityWindow(program, window);
}

void RefreshAnalysisWindows(ResultsProgram& program) {
  // Everything is marked stale first. Windows that are shown are refilled at once, while the
  // others stay marked as not current.
  MarkAnalysesStale(program);
  ResultWindowState& state = program.windows;
  if (ResultWindow* window = state.reports[kSensitivityWindow]; window && window->shown())
    RefillSensitivityWindow(program, *window);
  if (ResultWindow* window = state.reports[kScenariosWindow]; window && window->shown())
    FillScenarioWindow(program, *window);
}

// Ranks one entry in the current display mode and redraws the grid whether or not the ranking
// succeeded. Entries count from 0, with the simulations of an output next to each other.
bool RankSensitivities(ResultsProgram& program, int32_t entry) {
  SensitivityAnalysis& a = Views(program).sensitivity;
  ResultWindow* window = program.windows.reports[kSensitivityWindow];
  // The two-measure layout is requested only for a visible window in mode 3, "Regression &
  // Correlation".
  const bool bothShown = window && window->shown() && a.sensDisplayMode == 3;
  const bool ranked = a.ShowSensitivityRanking(program.lists, entry, ShapeOfResults(program), bothShown);
  ShowSensitivityGrid(program);
  return ranked;
}

// Remembers the window's ranking and selection for the lifetime of the object, so that code in
// that scope can rank other outputs for graphs. The destructor puts them back.
KeptSensitivityRanking::KeptSensitivityRanking(ResultsProgram& program)
    : program_(program),
      entry_(Views(program).sensitivity.selectedEntry),
      displayMode_(Views(program).sensitivity.sensDisplayMode),
      graphMeasure_(Views(program).sensitivity.sensGraphMeasure) {
  if (ResultWindow* window = program.windows.reports[kSensitivityWindow]) {
    selection_ = window->grid().selectedBlock();
    // The grid's size is stored with the selection, because column and row numbers are meaningful
    // only in a grid of the same shape.
    columns_ = window->grid().maxCols();
    rows_ = window->grid().maxRows();
  }
}

KeptSensitivityRanking::~KeptSensitivityRanking() {
  SensitivityAnalysis& a = Views(program_).sensitivity;
  // Ranks again only if the entry or mode has changed. The mode and its columns are restored first
  // because the ranking uses them.
  if (a.selectedEntry != entry_ || a.sensDisplayMode != displayMode_) {
    a.sensDisplayMode = displayMode_;
    a.SetSensitivityColumns(a.sensDisplayMode);
    RankSensitivities(program_, entry_);
    // The tornado data follow the window again, in the measure they had.
    a.sensGraphMeasure = graphMeasure_;
  }
  // Showing a ranking highlights its output's columns; the user's choice there, which the pop-up's graph
  // commands read, comes back.
  if (ResultWindow* window = program_.windows.reports[kSensitivityWindow];
      window && window->grid().maxCols() == columns_ && window->grid().maxRows() == rows_) {
    // Reached only if the grid has the same size as before, so the stored block still lies inside
    // it.
    const vexa::ui::GridBlock& b = selection_;
    window->grid().selectBlock(b.col, b.row, b.col2, b.row2);
  }
}

void RecalcAllOpenResults(ResultsProgram& program) {
  int32_t output = 0, simulation = 0;
  // Stops unless the output list has a selection and its output lies between 1 and the output
  // count.
  if (!OutputListSelection(program, output, simulation) || output < 1 || output > program.lists.OutputCount) return;
  RunReportingErrors(program, kRecalcOpenResultsPlace, [&] {
    ResultViews& views = Views(program);
    // The values match those set by the fill functions: 2 after sensitivities, 3 after scenarios.
    // With another view nothing is recalculated.
    if (views.currentResultsView == 2) {
      ResultWindow* window = program.windows.reports[kSensitivityWindow];
      if (!window) return;
      SensitivityAnalysis& a = views.sensitivity;
      a.sensGraphMeasure = 1;
      a.sensDisplayMode = 1;
      // Asks for the selected output alone and, with the two lines above, by regression. The fill
      // clears the request afterwards.
      a.sensOutputRequest = output;
      FillSensitivityWindow(program, *window);
      const int32_t simulations = std::max(1, program.SimulationCount);
      // Turns output and simulation, both counted from 1, into an entry counted from 0. With 3
      // simulations, output 2 and simulation 1 give (2 - 1) * 3 + 1 - 1 = 3. A simulation of 0 is
      // clamped to 1.
      RankSensitivities(program, (output - 1) * simulations + std::clamp(simulation, 1, simulations) - 1);
    } else if (views.currentResultsView == 3) {
      if (ResultWindow* window = program.windows.reports[kScenariosWindow]) FillScenarioWindow(program, *window);
    }
  });
}

bool ShowTornadoGraph(ResultsProgram& program, int32_t index, int32_t output, int32_t simulation, int16_t graphKind,
                      bool quiet, bool fallBack) {
  // Returns false in every case, but shows the message only if the caller isn't quiet and no
  // server graphing is active.
  const auto refuse = [&] {
    if (!quiet && program.serverGraphingActive == 0) TellTooFewSignificant(program);
    return false;
  };
  GraphWindows& graphs = program.graphWindows();
  // A run that kept no inputs gets its own message, which tells the user how to collect them. It
  // is tested before the general refusal, which would blame too few significant variables.
  if (program.lists.InputCount == 0 && program.lists.OutputCount > 0) {
    if (!quiet && program.serverGraphingActive == 0)
      vexa::win::messageBox(kNoInputsKept, program.ProgramTitle, vexa::win::MB_ICONEXCLAMATION);
    return false;
  }
  if (output < 1 || output > program.lists.OutputCount || !graphs.window(index)) return refuse();
  // The sensitivities must be current before the entry is ranked, since ranking only orders
  // figures already there.
  EnsureSensitivities(program, output);
  const int32_t simulations = std::max(1, program.SimulationCount);
  simulation = std::clamp(simulation, 1, simulations);
  const int32_t entry = (output - 1) * simulations + simulation - 1;
  // Kind 2 asks for correlation and has nothing to fall back to. Any other kind starts with
  // regression and may fall back to correlation if the caller allows it.
  if (!RankForMeasure(program, entry, graphKind == 2 ? 2 : 1, graphKind != 2 && fallBack)) return refuse();

  graphs::ResultGraphRecord& r = graphs.definitions().record(index);
  const SensitivityAnalysis& a = Views(program).sensitivity;
  // Ranked inputs are counted from 1, so the copy skips element 0: a count of 3 takes elements 1
  // to 3.
  r.selectedInputs = graphs::SelectionList(
      std::vector<int32_t>(a.rankedInputs.begin() + 1, a.rankedInputs.begin() + 1 + a.rankedInputCount));
  // The full set is kept beside the selection, so that `SwitchTornadoMeasure` can return to it.
  r.candidateInputs = r.selectedInputs;
  r.mainTitle.clear();
  // Tells the preparation what the bars are for: 1 here for a new graph, 0 when bars are restored
  // in `RedrawTornadoGraph` and 3 when the measure is switched.
  int mode = 1;
  std::vector<std::vector<float>> values;
  if (!graphs::PrepareTornadoGraph(mode, r, RankingSource(program, output, simulation), GraphDataOf(program), values))
    return refuse();
  GraphWindow& graph = *graphs.window(index);
  graph.statsTab = kSensitivityPage;
  graph.statsTabs().setActiveTab(kSensitivityPage);
  graph.graphTabs().setActiveTab(1);  // "Tornado"
  // The graph counts display modes from 0 and the analysis from 1. The value is read after
  // ranking, so it includes a fallback to correlation.
  graph.displayMode = a.sensDisplayMode - 1;
  ShowNewGraphWindow(program, index);
  DrawTornado(program, graph, true, values);
  graphs.fillGraphStatsTab(index, -1);
  return true;
}

// Takes a new graph slot, tries to draw in it and returns its index, or -1 after a refusal. The
// slot is committed only once the graph has been drawn.
int32_t OpenTornadoGraph(ResultsProgram& program, int32_t output, int32_t simulation, int16_t graphKind, bool quiet,
                         bool fallBack) {
  GraphWindows& graphs = program.graphWindows();
  const int32_t index = graphs.createGraphWindow(-1);
  if (!ShowTornadoGraph(program, index, output, simulation, graphKind, quiet, fallBack)) {
    // A refused graph gives its slot back.
    graphs.unloadGraphWindow(index);
    RebuildWindowMenu(program);
    return -1;
  }
  graphs.definitions().commitGraph(index);
  ResultWindow* frame = ChildFrame(*graphs.window(index));
  PushWindowActivation(program, frame, true);
  program.windows.activeWindowIsGraph = true;
  ShowActiveGraphTools(program, index);
  RebuildWindowMenu(program);
  return index;
}

void RedrawTornadoGraph(ResultsProgram& program, GraphWindow& graph) {
  program.graphWindows().sizeControl(graph);
  // A graph restored or copied without its bars takes them from its output's ranking again.
  std::vector<std::vector<float>> values;
  graphs::ResultGraphRecord& r = GraphDefinition(program, graph.graphIndex());
  // With fewer than 3 sets of values in the control, the bars are rebuilt from the ranking.
  // Otherwise `values` stays empty and the graph is redrawn from what it holds.
  if (graph.control().values.size() < 3 && r.variableNumber >= 1 && r.variableNumber <= program.lists.OutputCount) {
    const int32_t simulations = std::max(1, program.SimulationCount);
    EnsureSensitivities(program, r.variableNumber);
    const int16_t measure = r.sensitivityMeasure == 2 ? 2 : 1;
    // `simIndex` counts from 0, so nothing is subtracted: output 2, index 1 and 3 simulations give
    // entry 4. Fallback is off, so a restored graph keeps its own measure.
    RankForMeasure(program, (r.variableNumber - 1) * simulations + r.simIndex, measure, false);
    int mode = 0;
    if (!graphs::PrepareTornadoGraph(mode, r, RankingSource(program, r.variableNumber, r.simIndex + 1),
                                     GraphDataOf(program), values))
      values.clear();
    // The point count and the axis maximum follow the bars prepared, and both become 0 if there
    // are none.
    r.pointCount = values.empty() ? 0 : static_cast<int32_t>(values[0].size());
    r.yMax = static_cast<float>(r.pointCount);
  }
  DrawTornado(program, graph, false, values);
}

// Ranks the graph's output by the other measure and draws it again in the same window. Returns
// false, with a message, if that measure gives too few significant inputs.
bool SwitchTornadoMeasure(ResultsProgram& program, GraphWindow& graph, int16_t measure) {
  graphs::ResultGraphRecord& r = GraphDefinition(program, graph.graphIndex());
  const int32_t simulations = std::max(1, program.SimulationCount);
  const int32_t entry = (r.variableNumber - 1) * simulations + r.simIndex;
  EnsureSensitivities(program, r.variableNumber);
  // Ranking comes before any change to the record, so a refusal here leaves the graph's inputs,
  // title and caption as they were.
  if (!RankForMeasure(program, entry, measure, false)) {
    TellTooFewSignificant(program);
    return false;
  }
  r.selectedInputs = r.candidateInputs;
  // Clears the title only when it is marked as automatic, so another title survives the switch.
  // The caption is cleared in either case.
  if (r.autoMainTitle == -1) r.mainTitle.clear();
  r.windowCaption.clear();
  int mode = 3;
  std::vector<std::vector<float>> values;
  if (!graphs::PrepareTornadoGraph(mode, r, RankingSource(program, r.variableNumber, r.simIndex + 1),
                                   GraphDataOf(program), values)) {
    TellTooFewSignificant(program);
    return false;
  }
  DrawTornado(program, graph, true, values);
  RebuildWindowMenu(program);
  return true;
}

}  // namespace vxkrslts
