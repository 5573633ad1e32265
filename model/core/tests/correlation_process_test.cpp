// Correlation matrices over a real host: this test program serves "VEXAModel.Server" itself, so that the host
// (`vexa serve`, a process of its own) creates the model window here as its add-in workbook does. A matrix is
// typed into the correlation window that the explorer's command opens, applied, read back by the add-in's
// scan, simulated by `vexa simulate` and removed again. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>
#include <vexa/win/testing.h>

#include "application.h"
#include "commands.h"
#include "correlation_drag.h"
#include "correlation_form.h"
#include "correlation_matrices.h"
#include "correlation_window.h"
#include "explorer.h"
#include "frame_window.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::waitUntil;

constexpr const char* kBook = "correlated.xlsx";

// The eigenvalues of a symmetric matrix (row by row), by Jacobi rotations.
std::vector<double> Eigenvalues(std::vector<double> a, int n) {
  const auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i * n + j)]; };
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) off += at(i, j) * at(i, j);
    if (off < 1e-22) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (std::fabs(at(p, q)) < 1e-300) continue;
        const double theta = (at(q, q) - at(p, p)) / (2 * at(p, q));
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double kp = at(k, p), kq = at(k, q);
          at(k, p) = c * kp - s * kq;
          at(k, q) = s * kp + c * kq;
        }
        for (int k = 0; k < n; ++k) {
          const double pk = at(p, k), qk = at(q, k);
          at(p, k) = c * pk - s * qk;
          at(q, k) = s * pk + c * qk;
        }
      }
  }
  std::vector<double> values;
  for (int i = 0; i < n; ++i) values.push_back(at(i, i));
  return values;
}

// Every part of a saved workbook in package order, by name, size and SHA-256 of its bytes (read by Python's
// zipfile, another reader than the host's). The package's own write times are left out: a file saved in
// another second differs there whatever it holds.
std::string PackageParts(const std::filesystem::path& file) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import hashlib, sys, zipfile\n"
                "for part in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "    data = zipfile.ZipFile(sys.argv[1]).read(part)\n"
                "    print(part.filename, part.compress_type, len(data), hashlib.sha256(data).hexdigest())\n",
                QString::fromStdString(file.string())});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return python.readAllStandardOutput().toStdString();
}

class CorrelationProcessTest : public testing::ProgramOverHostTest {
 protected:
  // A book of n uniform inputs in A1..An of the sheet "Model" and one output per pair (i, j), the product of
  // the two: its mean gives the pair's rank correlation, 12 E[XY] - 3. Saved under kBook and open.
  std::shared_ptr<vexa::automation::Dispatch> MakeBook(int n) {
    auto book = call(*get(*excel_, "Workbooks").toObject(), "Add").toObject();
    auto sheet = get(*get(*book, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
    put(*sheet, "Name", "Model");
    int row = 1;
    for (int i = 1; i <= n; ++i) {
      put(*get(*sheet, "Range", {"A" + std::to_string(i)}).toObject(), "Formula",
          "=VexaUniform(0,1,VexaName(\"X" + std::to_string(i) + "\"))");
      for (int j = 1; j < i; ++j)
        put(*get(*sheet, "Range", {"C" + std::to_string(row++)}).toObject(), "Formula",
            "=VexaOutput(\"P" + std::to_string(i) + std::to_string(j) + "\")+A" + std::to_string(i) + "*A" +
                std::to_string(j));
    }
    const auto file = folder() / kBook;
    call(*book, "SaveCopyAs", {file.string()});
    call(*book, "Close", {false});
    return call(*get(*excel_, "Workbooks").toObject(), "Open", {file.string()}).toObject();
  }

  std::shared_ptr<vexa::automation::Dispatch> Book() {
    return get(*excel_, "Workbooks", {std::string(kBook)}).toObject();
  }

  std::filesystem::path SaveCopy(const std::string& name) {
    const auto file = folder() / name;
    call(*Book(), "SaveCopyAs", {file.string()});
    return file;
  }

  std::string Formula(const std::string& sheet, const std::string& cell) {
    return get(*get(*get(*Book(), "Worksheets", {sheet}).toObject(), "Range", {cell}).toObject(), "Formula").toString();
  }

  // The host's command, as the model window's "List Outputs and Inputs" runs it: the add-in's scan, then
  // the model rebuilt from what it recorded (the rebuild arrives through the event loop: the model is
  // emptied first, so that the wait ends on the new one).
  Model& ListOutputsAndInputs() {
    if (program_.application && program_.application->project()) program_.application->project()->model().Clear();
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ListOutputsAndInputs"}), Variant(true));
    EXPECT_TRUE(waitUntil(
        [&] {
          Project* project = program_.application ? program_.application->project() : nullptr;
          return project && !project->model().explorer().Nodes().empty();
        },
        60000));
    return program_.application->project()->model();
  }

  void Select(const std::vector<std::string>& keys) {
    vexa::ui::TreeView& tree = program_.frame().explorer();
    for (const std::string& selected : tree.selectedKeys()) tree.setSelected(selected, false);
    for (const std::string& key : keys) ASSERT_TRUE(tree.setSelected(key, true)) << key;
    Commands::ConfigureAllInterfaceElements(*program_.application, false);
  }

  std::vector<std::string> InputKeys(int n) {
    std::vector<std::string> keys;
    for (int i = 1; i <= n; ++i) keys.push_back("input:1:'[" + std::string(kBook) + "]Model'!A" + std::to_string(i));
    return keys;
  }

  // The window the model command opened, in front of the model tab's list.
  WinCorrelation* Window() {
    ModelWindow* window = program_.application->project()->IOTab()->ActiveWindow();
    return window && window->Kind() == WindowKind::Correlation ? static_cast<WinCorrelation*>(window) : nullptr;
  }

  // The lower triangle typed into the grid as a user types it.
  void Type(WinCorrelation& window, const std::map<std::pair<int, int>, std::string>& cells) {
    for (const auto& [place, text] : cells)
      ASSERT_TRUE(vexa::ui::testing::typeIntoCell(*window.form().SpreadMatrix, place.second, place.first, text))
          << place.first << "," << place.second;
  }

  // Drags in the program's format (or another) over the grid at the centre of a cell or heading, delivered to
  // the frame's window as the platform delivers a drag; whether the drop would be taken.
  static bool DragOver(FormCorrelation& form, int col, int row, const char* format = kDragDropFormat) {
    QMimeData data;
    data.setData(format, QByteArray("\x01\x00", 2));
    return Deliver(form, col, row, data, false);
  }
  static bool Drop(FormCorrelation& form, int col, int row) {
    return Deliver(form, col, row, *ExplorerDragData(), true);
  }
  static bool Deliver(FormCorrelation& form, int col, int row, const QMimeData& data, bool drop) {
    QWidget* top = form.window();
    const QPoint at = form.SpreadMatrix->mapTo(top, CellCentre(form, col, row).toPoint());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top->windowHandle(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top->windowHandle(), &move);
    if (!drop) return move.isAccepted();
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top->windowHandle(), &dropped);
    vexa::ui::testing::settle();  // the inputs join once the drag has ended
    return dropped.isAccepted();
  }
  // A heading's centre lies beside or above the first cell.
  static QPointF CellCentre(FormCorrelation& form, int col, int row) {
    const vexa::ui::Grid& grid = *form.SpreadMatrix;
    if (col == 0 && row == 0) return QPointF(grid.cellRect(1, 1).topLeft() - QPoint(4, 4));
    if (col == 0) return QPointF(grid.cellRect(1, row).center() - QPoint(grid.cellRect(1, row).width() / 2 + 8, 0));
    if (row == 0) return QPointF(grid.cellRect(col, 1).center() - QPoint(0, grid.cellRect(col, 1).height() / 2 + 6));
    return QPointF(grid.cellRect(col, row).center());
  }

  // Answers the question how dropped inputs join the matrix, once it shows: the spin button moved by `steps`,
  // then the button named.
  static void AnswerAddMode(const char* button, int steps = 0) {
    auto* poll = new QTimer(QApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, button, steps] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || dialog->objectName() != "FormDragDropMode") return;
      poll->deleteLater();
      auto* spin = dialog->findChild<QSpinBox*>("SpinPosition");
      spin->setValue(spin->value() + steps);
      dialog->findChild<QPushButton*>(button)->click();
    });
    poll->start(10);
  }

  static std::vector<std::string> Labels(WinCorrelation& window) {
    std::vector<std::string> labels;
    for (int i = 1; i <= window.copy().size(); ++i) labels.push_back(window.form().SpreadMatrix->text(i, 0));
    return labels;
  }

  // Each output's mean by name, from `vexa simulate`.
  static std::map<std::string, double> SimulatedMeans(const std::filesystem::path& book, int iterations) {
    QProcess vexa;
    vexa.start(VEXA_PROGRAM, {"simulate", QString::fromStdString(book.string()), "--iterations",
                              QString::number(iterations), "--format", "tsv"});
    EXPECT_TRUE(vexa.waitForFinished(120000));
    EXPECT_EQ(vexa.exitCode(), 0) << vexa.readAllStandardError().toStdString();
    std::istringstream lines(vexa.readAllStandardOutput().toStdString());
    std::map<std::string, double> means;
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string name, cell, simulation, mean;
      std::getline(fields, name, '\t');
      std::getline(fields, cell, '\t');
      std::getline(fields, simulation, '\t');
      std::getline(fields, mean, '\t');
      means[name] = std::stod(mean);
    }
    return means;
  }
};

TEST_F(CorrelationProcessTest, AMatrixTypedInTheWindowIsWrittenReadBackSimulatedAndRemoved) {
  constexpr int n = 6;
  MakeBook(n);
  const std::string before = PackageParts(SaveCopy("before.xlsx"));
  ASSERT_NE(before.find("xl/workbook.xml"), std::string::npos) << before;
  ListOutputsAndInputs();
  Select(InputKeys(n));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->copy().size(), n);
  EXPECT_EQ(window->copy().Label(1), "Model!A1\nX1");

  // rho^|i - j| with rho 0.6, as typed to three places: a consistent matrix.
  std::map<std::pair<int, int>, std::string> typed;
  std::vector<double> expected(n * n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double value = std::round(std::pow(0.6, std::abs(i - j)) * 1000) / 1000;
      expected[static_cast<std::size_t>((i - 1) * n + j - 1)] = value;
      char text[16];
      std::snprintf(text, sizeof text, "%.3f", value);
      if (j < i) typed[{i, j}] = text;
    }
  window->form().TextName->setText("Returns");
  Type(*window, typed);
  EXPECT_EQ(window->copy().coefficients(), expected);
  EXPECT_EQ(window->form().SpreadMatrix->text(2, 1), "0.600") << "the symmetric cell follows";
  ASSERT_TRUE(vexa::ui::testing::clickCell(*window->form().SpreadMatrix, 1, 2));
  EXPECT_EQ(window->form().GraphScatter->points().size(), 200u);
  program_.frame().resize(1280, 760);
  program_.frame().clientArea().setActiveSubWindow(static_cast<QMdiSubWindow*>(window->Form()));
  static_cast<QMdiSubWindow*>(window->Form())->setGeometry(0, 0, 960, 600);
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_correlation_window").empty());
  // Maximised in the two frame sizes the windows are looked at in.
  static_cast<QMdiSubWindow*>(window->Form())->showMaximized();
  for (const auto& [width, height] : {std::pair{1280, 800}, {800, 760}}) {
    program_.frame().resize(width, height);
    vexa::ui::testing::settle();
    const std::string name = "vxkmodel_window_correlation_" + std::to_string(width) + "x" + std::to_string(height);
    EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), name).empty());
  }
  static_cast<QMdiSubWindow*>(window->Form())->showNormal();

  window->form().CommandApply->click();
  ASSERT_EQ(Window(), nullptr) << "the window closes once applied";
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
  EXPECT_EQ(Formula("Model", "A3"), "=VexaUniform(0,1,VexaName(\"X3\"),VexaCorrmat(Returns,3))");
  auto sheet = get(*Book(), "Worksheets", {std::string("Vexa Correlations")}).toObject();
  EXPECT_EQ(get(*get(*sheet, "Names", {std::string("MatrixName_1")}).toObject(), "RefersTo").toString(),
            "=\"Returns\"");
  EXPECT_EQ(get(*get(*sheet, "Range", {std::string("B4")}).toObject(), "Value").toString(), "Returns (6x6)");

  // The add-in's scan reads the sheet and the inputs' correlation functions back as the same matrix.
  Model& model = ListOutputsAndInputs();
  ModelCorrelation* matrix = model.Correlations().Item(std::string(kBook) + "!Returns");
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->size, n);
  EXPECT_EQ(matrix->coefficients(), expected);
  ASSERT_EQ(matrix->Instances.size(), 1u);
  for (int i = 1; i <= n; ++i) {
    const ModelInput* input = matrix->Instances.front()->InputAt(i);
    ASSERT_NE(input, nullptr) << i;
    EXPECT_EQ(input->Parent->address, "A" + std::to_string(i));
  }
  EXPECT_TRUE(program_.frame().explorer().contains("correlation:" + std::string(kBook) + "!Returns"));

  // Simulated, each pair's rank correlation is the matrix's within its sampling error and the engine's accuracy.
  const int iterations = 10000;
  const std::map<std::string, double> means = SimulatedMeans(SaveCopy("applied.xlsx"), iterations);
  ASSERT_EQ(means.size(), static_cast<std::size_t>(n * (n - 1) / 2));
  for (int i = 2; i <= n; ++i)
    for (int j = 1; j < i; ++j) {
      const double target = expected[static_cast<std::size_t>((i - 1) * n + j - 1)];
      const double rank = 12 * means.at("P" + std::to_string(i) + std::to_string(j)) - 3;
      // Four standard errors of a rank correlation, about (1 - r^2) / sqrt(M).
      EXPECT_NEAR(rank, target, 4 * (1 - target * target) / std::sqrt(iterations)) << i << "," << j;
    }

  // Removed from the explorer, the matrix leaves the workbook as it was, byte for byte.
  Select({"correlation:" + std::string(kBook) + "!Returns"});
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DeleteCorrelation"));
  EXPECT_EQ(model.Correlations().Count(), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_FALSE(program_.frame().explorer().contains("correlationroot:"));
  EXPECT_EQ(Formula("Model", "A3"), "=VexaUniform(0,1,VexaName(\"X3\"))");
  EXPECT_EQ(PackageParts(SaveCopy("after.xlsx")), before);
}

TEST_F(CorrelationProcessTest, AnInconsistentMatrixIsRepairedToTheClosestConsistentOneAndTheUserIsTold) {
  MakeBook(3);
  ListOutputsAndInputs();
  Select(InputKeys(3));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  // The correlation menu shows while the window is in front; a second instance enables its deletion.
  vexa::ui::Toolbar& toolbar = program_.frame().toolbar();
  EXPECT_TRUE(toolbar.model().tool("BuiltInMenu_Correlation")->visible);
  EXPECT_FALSE(toolbar.model().tool("mnuCorrelation_DeleteCurrentInstance")->enabled);
  {
    vexa::win::testing::ScriptedInputBoxes names;
    names.queueAnswer("Second");
    ASSERT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuCorrelation_CreateNewInstance"));
  }
  ASSERT_EQ(window->copy().instances.size(), 2u);
  EXPECT_EQ(window->form().SpreadMatrix->text(0, 0), "NewMatrix (3x3)\nSecond");
  EXPECT_EQ(window->form().SpreadMatrix->text(1, 0), "-----") << "the new instance's positions are free";
  ASSERT_TRUE(toolbar.model().tool("mnuCorrelation_DeleteCurrentInstance")->enabled);
  boxes_.queueAnswer(vexa::win::IDYES);
  ASSERT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuCorrelation_DeleteCurrentInstance"));
  ASSERT_EQ(window->copy().instances.size(), 1u);
  EXPECT_EQ(window->form().SpreadMatrix->text(1, 0), "Model!A1\nX1");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Are you sure you want to delete this instance of the correlation matrix?");

  // A word is no coefficient: Apply stops at its cell with the range message.
  Type(*window, {{{2, 1}, "0.9"}, {{3, 1}, "high"}, {{3, 2}, "-0.9"}});
  EXPECT_EQ(window->form().SpreadMatrix->text(3, 1), "?");
  EXPECT_EQ(window->form().SpreadMatrix->text(1, 3), "?");
  window->form().CommandApply->click();
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, "Correlation coefficient must be a number between -1 and +1.");
  ASSERT_EQ(Window(), window);
  // The scan goes row by row: the symmetric cell above the diagonal comes first.
  EXPECT_EQ(window->form().SpreadMatrix->activeRow(), 1);
  EXPECT_EQ(window->form().SpreadMatrix->activeCol(), 3);

  // 0.9, 0.9 and -0.9 cannot stand together: the engine's closest consistent matrix replaces it.
  Type(*window, {{{3, 1}, "0.9"}});
  const std::vector<double> typedEigenvalues = Eigenvalues(window->copy().coefficients(), 3);
  ASSERT_LT(*std::min_element(typedEigenvalues.begin(), typedEigenvalues.end()), 0);
  boxes_.queueAnswer(vexa::win::IDYES);
  window->form().CommandApply->click();
  ASSERT_EQ(boxes_.shown().size(), 3u);
  EXPECT_EQ(boxes_.shown()[2].text,
            "This matrix is not self-consistent.  Vexa can generate the closest self-consistent matrix.  Proceed?");
  ASSERT_EQ(Window(), nullptr);
  Model& model = program_.application->project()->model();
  ModelCorrelation* matrix = model.Correlations().Item(std::string(kBook) + "!NewMatrix");
  ASSERT_NE(matrix, nullptr);
  const std::vector<double> eigenvalues = Eigenvalues(matrix->coefficients(), 3);
  EXPECT_GE(*std::min_element(eigenvalues.begin(), eigenvalues.end()), -1e-9);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(matrix->values(i, i), 1);
    for (int j = 1; j < i; ++j) {
      EXPECT_EQ(matrix->values(i, j), matrix->values(j, i));
      EXPECT_LT(std::fabs(matrix->values(i, j)), 0.9) << "shrunk towards 0";
    }
  }
  // What the workbook holds is the repaired matrix.
  const std::vector<double> repaired = matrix->coefficients();
  Model& rebuilt = ListOutputsAndInputs();
  ModelCorrelation* read = rebuilt.Correlations().Item(std::string(kBook) + "!NewMatrix");
  ASSERT_NE(read, nullptr);
  for (std::size_t k = 0; k < repaired.size(); ++k) EXPECT_NEAR(read->coefficients()[k], repaired[k], 1e-12);
}

// Blocks keep their look when a matrix written before them moves them down and when its deletion moves them
// back; opening a matrix and applying it unchanged leaves the workbook as it was, byte for byte.
TEST_F(CorrelationProcessTest, BlocksKeepTheirLookWhenTheyMoveAndAnUnchangedApplyChangesNothing) {
  MakeBook(5);
  ListOutputsAndInputs();
  const std::vector<std::string> inputs = InputKeys(5);
  const auto define = [&](const std::string& name, std::vector<std::string> keys) {
    Select(keys);
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
    ASSERT_NE(Window(), nullptr);
    Window()->form().TextName->setText(QString::fromStdString(name));
    Type(*Window(), {{{2, 1}, "0.5"}});
    Window()->form().CommandApply->click();
    ASSERT_EQ(Window(), nullptr) << name;
  };
  auto sheet = [&] { return get(*Book(), "Worksheets", {std::string("Vexa Correlations")}).toObject(); };
  const auto look = [&](const std::string& range, const char* object, int32_t edge, const char* property) {
    auto target = get(*sheet(), "Range", {range}).toObject();
    if (*object) target = edge ? get(*target, object, {edge}).toObject() : get(*target, object).toObject();
    return get(*target, property);
  };
  constexpr int32_t white = 0xFFFFFF, lightYellow = 255 + 255 * 256 + 192 * 65536, thick = 4, none = -4142,
                    doubleLine = -4119, bottom = 9;
  // The 3 by 3 block of Beta in rows 2 to 8, coefficients in C5:E7.
  const auto expectBeta = [&](int first) {
    const auto row = [&](int offset) { return std::to_string(first + offset); };
    EXPECT_EQ(look("C" + row(3) + ":E" + row(5), "Interior", 0, "Color"), Variant(lightYellow)) << first;
    EXPECT_EQ(look("B" + row(2) + ":E" + row(2), "Borders", bottom, "LineStyle"), Variant(doubleLine)) << first;
    EXPECT_EQ(look(row(2) + ":" + row(5), "", 0, "RowHeight"), Variant(32.0)) << first;
    EXPECT_EQ(look(row(6) + ":" + row(6), "", 0, "RowHeight"), Variant(15.0)) << first;
    EXPECT_EQ(look("A" + row(6) + ":IV" + row(6), "Borders", bottom, "Weight"), Variant(thick)) << first;
    EXPECT_EQ(look("B" + row(1), "Font", 0, "Bold"), Variant(true)) << first;
  };
  define("Beta", {inputs[0], inputs[1], inputs[2]});
  expectBeta(2);

  // Alpha sorts first: its 2 by 2 block takes rows 2 to 7 and Beta's moves down to rows 8 to 14. What Beta
  // left there does not stay: row 7 is Alpha's spacer, E5 outside Alpha's matrix.
  define("Alpha", {inputs[3], inputs[4]});
  expectBeta(8);
  EXPECT_EQ(look("C5:D6", "Interior", 0, "Color"), Variant(lightYellow));
  EXPECT_EQ(look("E5", "Interior", 0, "Color"), Variant(white));
  EXPECT_EQ(look("E5", "Borders", bottom, "LineStyle"), Variant(none));
  EXPECT_EQ(look("4:6", "", 0, "RowHeight"), Variant(32.0));
  EXPECT_EQ(look("7:7", "", 0, "RowHeight"), Variant(15.0));
  EXPECT_EQ(look("A7:IV7", "Borders", bottom, "Weight"), Variant(thick));

  // Opened from the explorer and applied unchanged: nothing in the workbook changes.
  const std::string before = PackageParts(SaveCopy("before-apply.xlsx"));
  Select({"correlation:" + std::string(kBook) + "!Beta"});
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  ASSERT_TRUE(waitUntil([&] { return Window() != nullptr; }, 60000));
  EXPECT_EQ(Window()->form().TextName->text(), "Beta");
  Window()->form().CommandApply->click();
  ASSERT_EQ(Window(), nullptr);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(PackageParts(SaveCopy("after-apply.xlsx")), before);

  // Alpha deleted, Beta moves back up and the rows below it are plain again.
  Select({"correlation:" + std::string(kBook) + "!Alpha"});
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DeleteCorrelation"));
  expectBeta(2);
  EXPECT_EQ(look("A9:IV14", "Interior", 0, "Color"), Variant(white)) << "no fill";
  EXPECT_EQ(look("A9:IV14", "Borders", bottom, "LineStyle"), Variant(none));
  EXPECT_EQ(look("9:14", "", 0, "RowHeight"), Variant(15.0));
}

// A member whose formula cannot be rewritten (its sheet protected) stops the deletion before the matrix's
// block and name go: no cell is left naming a matrix that no longer exists.
TEST_F(CorrelationProcessTest, AMatrixWhoseMembersCannotBeRewrittenIsNotDeleted) {
  MakeBook(2);
  ListOutputsAndInputs();
  Select(InputKeys(2));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  ASSERT_NE(Window(), nullptr);
  Type(*Window(), {{{2, 1}, "0.5"}});
  Window()->form().CommandApply->click();
  ASSERT_EQ(Window(), nullptr);
  Model& model = program_.application->project()->model();
  ModelCorrelation* matrix = model.Correlations().Item(std::string(kBook) + "!NewMatrix");
  ASSERT_NE(matrix, nullptr);

  call(*get(*Book(), "Worksheets", {std::string("Model")}).toObject(), "Protect");
  EXPECT_EQ(matrix->Delete(true), errors::FormulaNotWritten);
  EXPECT_EQ(model.Correlations().Item(std::string(kBook) + "!NewMatrix"), matrix);
  EXPECT_EQ(Formula("Model", "A2"), "=VexaUniform(0,1,VexaName(\"X2\"),VexaCorrmat(NewMatrix,2))");
  EXPECT_EQ(get(*get(*Book(), "Names", {std::string("NewMatrix")}).toObject(), "RefersTo").toString(),
            "='Vexa Correlations'!$C$5:$D$6");
}

// Inputs dragged from the explorer join the matrix where they are dropped, as the user chooses: never an input
// that another matrix correlates or that a window holds, but again one that this window let go of.
TEST_F(CorrelationProcessTest, InputsDroppedOnTheGridJoinTheMatrixWhereTheUserChooses) {
  MakeBook(4);
  ListOutputsAndInputs();
  Select({InputKeys(4)[0], InputKeys(4)[1]});
  EXPECT_FALSE(OKToStartDragDropOperation(program_.application->project()->model())) << "two nodes selected";
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  FormCorrelation& form = window->form();
  Type(*window, {{{2, 1}, "0.4"}});

  // Pressed and moved with the button held, an input node of the explorer is dragged alone, in the program's
  // format.
  vexa::ui::TreeView& tree = program_.frame().explorer();
  QWidget* nodes = tree.findChild<QTreeWidget*>()->viewport();
  const QPoint pressed = nodes->mapFrom(&tree, tree.nodeRect(InputKeys(4)[3]).center());
  QTest::mousePress(nodes, Qt::LeftButton, Qt::NoModifier, pressed);
  QTest::mouseMove(nodes, pressed + QPoint(QApplication::startDragDistance() + 10, 0));
  // The drag has ended (the offscreen platform drops nothing) and waits to be deleted.
  auto* drag = nodes->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  const QStringList dragged = drag->mimeData()->formats();
  vexa::ui::testing::settle();
  EXPECT_EQ(dragged, QStringList{kDragDropFormat});
  EXPECT_EQ(tree.selectedKeys(), (std::vector<std::string>{InputKeys(4)[3]}));

  // Over a heading the drop is taken and its position outlined; over the corner, or in another format, not.
  Select({InputKeys(4)[2]});
  EXPECT_TRUE(OKToStartDragDropOperation(program_.application->project()->model()));
  EXPECT_FALSE(DragOver(form, 0, 0));
  EXPECT_EQ(form.GetHighlightPos(), 0);
  EXPECT_FALSE(DragOver(form, 2, 0, "text/plain"));
  EXPECT_TRUE(DragOver(form, 2, 0));
  EXPECT_EQ(form.GetHighlightPos(), 2);
  EXPECT_TRUE(form.findChild<QWidget*>("ColumnOutline")->isVisible());
  EXPECT_TRUE(DragOver(form, 0, 1));
  EXPECT_EQ(form.GetHighlightPos(), 1) << "a row heading gives its row";
  EXPECT_TRUE(DragOver(form, 2, 1));
  EXPECT_EQ(form.GetHighlightPos(), 2) << "a cell gives its column";
  EXPECT_EQ(form.SpreadMatrix->activeRow(), 2);
  program_.frame().resize(1280, 760);
  static_cast<QMdiSubWindow*>(window->Form())->setGeometry(0, 0, 700, 460);
  vexa::ui::testing::settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_correlation_drop").empty());

  // Dropped on position 2 and inserted there: the old second position moves to 3 with its coefficient.
  AnswerAddMode("CommandInsert");
  EXPECT_TRUE(Drop(form, 0, 2));
  ASSERT_EQ(window->copy().size(), 3);
  EXPECT_EQ(Labels(*window), (std::vector<std::string>{"Model!A1\nX1", "Model!A3\nX3", "Model!A2\nX2"}));
  EXPECT_DOUBLE_EQ(window->copy().coefficient(3, 1), 0.4);
  EXPECT_EQ(window->copy().coefficient(2, 1), 0);
  EXPECT_EQ(form.GetHighlightPos(), 0) << "the outline goes with the drop";
  EXPECT_FALSE(form.findChild<QWidget*>("ColumnOutline")->isVisible());

  // Replace from the spin button's position: the fourth input takes position 1 moved one on, over X3.
  Select({InputKeys(4)[3]});
  AnswerAddMode("CommandReplace", 1);
  EXPECT_TRUE(Drop(form, 1, 1));
  EXPECT_EQ(Labels(*window), (std::vector<std::string>{"Model!A1\nX1", "Model!A4\nX4", "Model!A2\nX2"}));

  // An input the window holds already is refused whatever the answer would be.
  Select({InputKeys(4)[0]});
  EXPECT_TRUE(Drop(form, 1, 0));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, MessageForCode(errors::InputAlreadyCorrelated));
  EXPECT_EQ(window->copy().size(), 3);
  window->form().CommandApply->click();
  ASSERT_EQ(Window(), nullptr);

  // A second matrix cannot take an input of the first; the first, edited again, takes back one it let go of.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuInsert_CorrelationWindow"));
  WinCorrelation* other = Window();
  ASSERT_NE(other, nullptr);
  const std::size_t shown = boxes_.shown().size();
  Select({InputKeys(4)[1]});
  EXPECT_TRUE(Drop(other->form(), 1, 0));
  ASSERT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_EQ(boxes_.shown().back().text, MessageForCode(errors::InputAlreadyCorrelated));
  EXPECT_EQ(other->copy().active().inputs, (std::vector<ModelInput*>{nullptr, nullptr}));
  other->CloseWindow();

  Select({"correlation:" + std::string(kBook) + "!NewMatrix"});
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  window = Window();
  ASSERT_NE(window, nullptr);
  window->form().SpreadMatrix->selectBlock(3, -1, 3, -1);
  ASSERT_EQ(window->DetachInputsEvent(), 0);
  EXPECT_EQ(Labels(*window)[2], "-----");
  Select({InputKeys(4)[1]});
  AnswerAddMode("CommandReplace");
  EXPECT_TRUE(Drop(window->form(), 3, 0));
  EXPECT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_EQ(Labels(*window)[2], "Model!A2\nX2");
}

// The grid's block goes to the clipboard as tab-separated cells in lines; what is pasted or cut is read back as
// typed into both symmetric cells, and the diagonal stays 1.
TEST_F(CorrelationProcessTest, CutCopyPasteAndClearKeepTheMatrixSymmetric) {
  MakeBook(3);
  ListOutputsAndInputs();
  Select(InputKeys(3));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  vexa::ui::Grid& grid = *window->form().SpreadMatrix;
  Type(*window, {{{2, 1}, "0.5"}, {{3, 1}, "0.25"}, {{3, 2}, "-0.1234"}});
  const auto edit = [&](int op) {
    bool handled = false;
    const int16_t code = window->DoEditOperation(op, &grid, handled);
    EXPECT_TRUE(handled);
    return code;
  };

  // Copy, from the Edit menu with the focus in the grid and by Ctrl+C, takes the whole block and changes nothing.
  grid.selectBlock(1, 2, 2, 3);
  QWidget* cells = grid.findChild<QWidget*>("cells");
  program_.frame().activateWindow();
  cells->setFocus();
  vexa::ui::testing::settle();
  ASSERT_EQ(QApplication::focusWidget(), cells);
  vexa::ui::setClipboardText("");
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuEdit_Copy"));
  EXPECT_EQ(vexa::ui::clipboardText(), "0.500\t1.000\r\n0.250\t-0.123\r\n");
  vexa::ui::setClipboardText("");
  QTest::keyClick(cells, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(vexa::ui::clipboardText(), "0.500\t1.000\r\n0.250\t-0.123\r\n") << "not the active cell alone";
  EXPECT_DOUBLE_EQ(window->copy().coefficient(2, 3), -0.1234) << "a copy rounds nothing";

  // Pasted from one selected cell, the whole block lands and is read: a word shows "?" in both cells.
  grid.selectBlock(2, 1, 2, 1);
  vexa::ui::setClipboardText("0.7\tword\r\n1\t0.3\r\n");
  EXPECT_EQ(edit(2), 0);
  EXPECT_DOUBLE_EQ(window->copy().coefficient(1, 2), 0.7);
  EXPECT_DOUBLE_EQ(window->copy().coefficient(2, 1), 0.7);
  EXPECT_EQ(window->copy().coefficient(1, 3), NotAvailableValue);
  EXPECT_EQ(grid.text(1, 3), "?");
  EXPECT_EQ(grid.text(2, 2), "1.000") << "the diagonal takes nothing pasted";
  EXPECT_DOUBLE_EQ(window->copy().coefficient(2, 3), 0.3);
  EXPECT_EQ(grid.text(2, 3), "0.300");

  // Cut empties the block to the clipboard; clear sets coefficients to 0, the diagonal staying 1.
  grid.selectBlock(1, 2, 1, 2);
  EXPECT_EQ(edit(0), 0);
  EXPECT_EQ(vexa::ui::clipboardText(), "0.700\r\n");
  EXPECT_EQ(grid.text(2, 1), "?");
  EXPECT_EQ(window->copy().coefficient(1, 2), NotAvailableValue);
  grid.selectBlock(-1, -1, -1, -1);
  QTest::keyClick(cells, Qt::Key_Delete);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(window->copy().coefficient(i, j), i == j ? 1 : 0) << i << "," << j;
  EXPECT_EQ(grid.text(3, 1), "0.000");

  // Pasted whole rows carry a matrix copied from elsewhere.
  grid.selectBlock(-1, 2, -1, 3);
  vexa::ui::setClipboardText("0.2\t1\t0.6\n0.4\t0.6\t1\n");
  EXPECT_EQ(edit(2), 0);
  EXPECT_EQ(window->copy().coefficients(), (std::vector<double>{1, 0.2, 0.4, 0.2, 1, 0.6, 0.4, 0.6, 1}));

  // Another control of the window is not the grid's.
  bool handled = true;
  EXPECT_EQ(window->DoEditOperation(1, window->form().TextName, handled), 0);
  EXPECT_FALSE(handled);
}

// Activated again after another window, the window has its menu and toolbar back; its close box closes it as
// Cancel does: its inputs are free again, and its menu and toolbar go.
TEST_F(CorrelationProcessTest, ActivatedAgainTheWindowHasItsMenuBackAndItsCloseBoxCancels) {
  MakeBook(3);
  ListOutputsAndInputs();
  Select(InputKeys(3));
  vexa::ui::Toolbar& toolbar = program_.frame().toolbar();
  ASSERT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  QWidget& form = *window->Form();
  // The inputs and outputs table that the listing opened, clicked.
  Windows& windows = program_.application->project()->IOTab()->windows();
  ModelWindow* table = nullptr;
  for (int i = 1; i <= windows.Count(); ++i)
    if (windows.Item(i)->Kind() == WindowKind::IOTable) table = windows.Item(i);
  ASSERT_NE(table, nullptr);
  // Side by side, so that each title bar is in reach.
  program_.frame().resize(1280, 760);
  const QSize area = program_.frame().clientArea().viewport()->size();
  table->Form()->setGeometry(0, 0, area.width() / 2, area.height());
  form.setGeometry(area.width() / 2, 0, area.width() / 2, area.height());
  vexa::ui::testing::settle();
  ASSERT_TRUE(vexa::ui::testing::activate(*table->Form()));
  EXPECT_EQ(windows.topWindow(), table);
  EXPECT_FALSE(toolbar.model().tool("BuiltInMenu_Correlation")->visible);
  EXPECT_FALSE(toolbar.model().band("TBCorrelation")->visible);

  ASSERT_TRUE(vexa::ui::testing::activate(form));
  EXPECT_EQ(Window(), window);
  EXPECT_TRUE(toolbar.model().tool("BuiltInMenu_Correlation")->visible);
  EXPECT_TRUE(toolbar.model().band("TBCorrelation")->visible);
  EXPECT_TRUE(toolbar.model().tool("mnuCorrelation_CheckConsistency")->enabled);

  ASSERT_TRUE(vexa::ui::testing::clickCloseBox(static_cast<QMdiSubWindow&>(form)));
  vexa::ui::testing::settle();
  EXPECT_EQ(windows.Count(), 1) << "the window left the list";
  EXPECT_EQ(windows.topWindow(), table);
  EXPECT_FALSE(toolbar.model().tool("BuiltInMenu_Correlation")->visible);
  EXPECT_FALSE(toolbar.model().band("TBCorrelation")->visible);
  // The inputs are free: a new matrix of them opens.
  Select(InputKeys(2));
  ASSERT_TRUE(vexa::ui::testing::clickTool(toolbar, "mnuModel_DefineCorrelation"));
  EXPECT_NE(Window(), nullptr);
  EXPECT_TRUE(boxes_.shown().empty()) << boxes_.shown().front().text;
}

// A right click on the grid opens the correlation menu as a pop-up, with the states of the selection.
TEST_F(CorrelationProcessTest, TheGridsPopUpMenuCarriesTheCorrelationCommands) {
  MakeBook(6);
  ListOutputsAndInputs();
  Select(InputKeys(6));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.frame().toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  Type(*window, {{{2, 1}, "0.6"}, {{3, 2}, "0.6"}, {{4, 3}, "-0.3"}, {{6, 5}, "0.8"}});
  program_.frame().resize(1280, 760);
  static_cast<QMdiSubWindow*>(window->Form())->setGeometry(0, 0, 960, 600);
  vexa::ui::testing::settle();

  ASSERT_TRUE(vexa::ui::testing::clickCell(*window->form().SpreadMatrix, 3, 4, Qt::RightButton));
  vexa::ui::testing::settle();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(vexa::ui::testing::menuTexts(*menu),
            (std::vector<std::string>{"&Insert Row/Column", "&Delete Row/Column", "De&tach Inputs", "&New Instance...",
                                      "D&elete Instance", "&Rename Instance...", "&Check Consistency"}));
  std::map<std::string, bool> enabled;
  for (QAction* action : menu->actions()) enabled[action->text().toStdString()] = action->isEnabled();
  EXPECT_FALSE(enabled["&Delete Row/Column"]) << "one cell is no whole row or column";
  EXPECT_FALSE(enabled["D&elete Instance"]) << "the only instance";
  EXPECT_TRUE(enabled["&Insert Row/Column"]);

  // The frame with the pop-up where it opened, as the user sees it.
  QImage picture = program_.frame().grab().toImage();
  {
    QPainter painter(&picture);
    painter.drawPixmap(program_.frame().mapFromGlobal(menu->pos()), menu->grab());
  }
  const auto file = vexa::ui::testing::screenshotDirectory() / "vxkmodel_correlation_popup.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));

  // Its command runs on the window: a position inserted at the selected column.
  for (QAction* action : menu->actions())
    if (action->text() == "&Insert Row/Column") action->trigger();
  menu->close();
  EXPECT_EQ(window->copy().size(), 7);
  EXPECT_EQ(window->form().SpreadMatrix->text(3, 0), "-----");
  EXPECT_DOUBLE_EQ(window->copy().coefficient(4, 2), 0.6) << "old (3, 2)";

  // A click on a column heading selects the whole column: the menu and toolbar offer Delete Row/Column and
  // Detach Inputs at once, and a click on a cell takes them away; a drag over row headings offers them again.
  // The diagonal stands out in bold.
  vexa::ui::Grid& grid = *window->form().SpreadMatrix;
  const auto offered = [&] {
    const vexa::ui::ToolbarModel& tools = program_.frame().toolbar().model();
    return tools.tool("mnuCorrelation_DeleteSelectedRowColumn")->enabled &&
           tools.tool("mnuCorrelation_DetachInputs")->enabled;
  };
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 2, 0));
  vexa::ui::testing::settle();
  EXPECT_TRUE(offered());
  ASSERT_TRUE(vexa::ui::testing::clickCell(grid, 2, 4));
  vexa::ui::testing::settle();
  EXPECT_FALSE(offered());
  ASSERT_TRUE(vexa::ui::testing::dragCells(grid, 0, 2, 0, 4));
  vexa::ui::testing::settle();
  EXPECT_TRUE(offered());
  EXPECT_TRUE(grid.cellBold(3, 3));
  EXPECT_FALSE(grid.cellBold(3, 4));
}

// At the frame's opening size (13665 x 8625 twips) the window opens whole within the client area, Apply and
// Cancel in reach; its scatter shows the rank-order correlation asked for and the one its pairs achieve.
TEST_F(CorrelationProcessTest, TheWindowOpensWithinTheFrameAtItsOpeningSizeAndShowsTheAchievedCorrelation) {
  MakeBook(3);
  ListOutputsAndInputs();
  FrameWindow& frame = program_.frame();
  frame.resize(911, 575);
  vexa::ui::testing::settle();
  Select(InputKeys(3));
  ASSERT_TRUE(vexa::ui::testing::clickTool(frame.toolbar(), "mnuModel_DefineCorrelation"));
  WinCorrelation* window = Window();
  ASSERT_NE(window, nullptr);
  vexa::ui::testing::settle();
  const QRect visible = frame.clientArea().viewport()->rect();
  const QRect place = window->Form()->geometry();
  EXPECT_TRUE(visible.contains(place)) << "the window opens at " << place.width() << "x" << place.height()
                                       << " in an area of " << visible.width() << "x" << visible.height();
  for (QPushButton* button : {window->form().CommandApply, window->form().CommandCancel}) {
    const QRect inArea(button->mapTo(frame.clientArea().viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(button->isVisible() && visible.contains(inArea)) << button->text().toStdString() << " is out of reach";
  }

  Type(*window, {{{2, 1}, "0.8"}});
  ASSERT_TRUE(vexa::ui::testing::clickCell(*window->form().SpreadMatrix, 1, 2));
  const QString caption = window->form().GraphScatter->caption();
  ASSERT_TRUE(caption.startsWith("Target 0.800  Achieved 0.")) << caption.toStdString();
  // 200 pairs: a standard error of about (1 - 0.64) / sqrt(200) = 0.025.
  EXPECT_NEAR(caption.mid(QString("Target 0.800  Achieved ").size()).toDouble(), 0.8, 0.1) << caption.toStdString();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(frame, "vxkmodel_correlation_window_opening_size").empty());
}

}  // namespace
}  // namespace vxkmodel
