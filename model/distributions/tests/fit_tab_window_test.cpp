// A fit tab in the model window: its data grid in the left panel with headings shown whole at the default
// panel width, data generated and fitted through the tab, and the poll that notices edits typed into the
// grid. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <algorithm>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/testing.h>

#include "frame_window.h"
#include "bin_options_form.h"
#include "distributions_to_fit_form.h"
#include "input_forms.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;

class FitTabWindowTest : public testing::ProgramTest {
 protected:
  PTab& fitTab() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    PTab* tab = nullptr;
    EXPECT_EQ(application.project()->Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
    settle();
    return *tab;
  }
};

TEST_F(FitTabWindowTest, TheGridsHeadingsAreShownWholeAndTheFitRuns) {
  PTab& tab = fitTab();
  ASSERT_NE(tab.fit(), nullptr);
  InputData& input = tab.fit()->Input();
  vexa::ui::Grid& grid = *input.Spread();
  ASSERT_TRUE(grid.isVisible());
  const QFontMetrics metrics(grid.font());
  for (int32_t type : {kSamples, kDensityCurve}) {
    input.setDataType(type);
    settle();
    for (int column = 1; column <= grid.maxCols(); ++column) {
      const std::string heading = grid.text(column, 0);
      EXPECT_GE(grid.colWidth(column), metrics.horizontalAdvance(QString::fromStdString(heading)))
          << heading << " is clipped";
    }
    EXPECT_LE(grid.width(), program_.frame().leftPanel().width()) << "the grid stays inside its panel";
    // The last column ends before the vertical scroll bar: no column is cut off at the panel's edge.
    const int scrollBar = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_LE(grid.cellRect(grid.maxCols(), 1).right(), grid.width() - scrollBar) << "the last column is cut off";
  }
  input.setDataType(kSamples);

  Distribution gamma;
  gamma.Default(13);
  ASSERT_EQ(input.GenerateData(&gamma, 500, 3), 0);
  ASSERT_EQ(tab.RunFit(0), 0);
  EXPECT_GT(tab.fit()->Results().ValidFitCount(), 5);
  EXPECT_TRUE(tab.fit()->Results().Current());
  EXPECT_EQ(program_.application->StatusBar(false), "Ready");
  EXPECT_TRUE(program_.application->project()->FileIsDirty());
  settle();
  EXPECT_FALSE(grabToPng(program_.frame(), "vxkmodel_fit_tab_fitted").empty());

  // A value typed into the grid: the poll marks the results as no longer current one quiet tick later. The
  // test polls itself: the program's own poll, every second, must not take a tick in between.
  program_.frame().FreezePoll(true);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(grid, 1, 2, "123.5"));
  EXPECT_EQ(grid.text(1, 2), "123.5");
  program_.application->Poll();
  EXPECT_TRUE(tab.fit()->Results().Current());
  program_.application->Poll();
  EXPECT_FALSE(tab.fit()->Results().Current());
  program_.frame().FreezePoll(false);
  EXPECT_EQ(tab.RunFit(0), 0);
  EXPECT_EQ(program_.application->project()->IOTab()->RunFit(0), errors::InvalidTabType);
}

TEST_F(FitTabWindowTest, DataFormsCheckTheirEntries) {
  PTab& tab = fitTab();
  InputData& input = tab.fit()->Input();
  using vexa::ui::testing::findControl;

  FormGenerate generate(input);
  generate.show();
  generate.ChooseFamily("Gamma");
  settle();
  EXPECT_FALSE(grabToPng(generate, "vxkmodel_generate_form").empty());
  auto* points = findControl<QLineEdit>(generate, "TextNumPoints");
  ASSERT_NE(points, nullptr);
  points->setText("2.5");
  generate.TryAccept();
  EXPECT_EQ(generate.result(), QDialog::Rejected);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Number of Points must be an integer between 3 and 100000.");
  points->setText("200");
  generate.TryAccept();
  ASSERT_EQ(generate.result(), QDialog::Accepted);
  EXPECT_EQ(generate.entry().distribution.family, "Gamma");
  ASSERT_EQ(ApplyGenerate(generate.entry(), input), 0);
  EXPECT_EQ(input.DataRowCount(), 200);

  FormInputDataOptions options(input);
  options.show();
  settle();
  EXPECT_FALSE(grabToPng(options, "vxkmodel_input_data_options").empty());
  options.TryAccept();
  ASSERT_EQ(options.result(), QDialog::Accepted);
  EXPECT_EQ(ApplyOptions(options.entry(), input), 0);

  FormTransformData transform(kCumulativeCurve);
  transform.show();
  settle();
  EXPECT_FALSE(grabToPng(transform, "vxkmodel_transform_data").empty());
  std::vector<std::string> captions;
  for (auto* option : transform.findChildren<QRadioButton*>()) captions.push_back(option->text().toStdString());
  EXPECT_NE(std::ranges::find(captions, "P"), captions.end()) << "a cumulative curve's Y is P";
  EXPECT_NE(std::ranges::find(captions, "Linear : X --> A * X + B"), captions.end());
}

TEST_F(FitTabWindowTest, BinningFormChecksItsCustomEdges) {
  PTab& tab = fitTab();
  FitTab& fit = *tab.fit();
  FitTabHost& host = fit.host();
  FormBinOptions form(fit.Bins(), host);
  form.show();
  form.activateWindow();
  settle();
  vexa::ui::Grid& edges = form.customGrid();
  // A click into the grid of edges chooses custom bins.
  ASSERT_TRUE(vexa::ui::testing::clickCell(edges, 1, 1));
  settle();
  ASSERT_TRUE(edges.cellEditable(1, 1));
  // Edges 0, 10, 10: typing a row's minimum ends the bin above; the third edge is out of sequence.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(edges, 1, 1, "0"));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(edges, 1, 2, "10"));
  EXPECT_EQ(edges.text(3, 1), "10");
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(edges, 3, 2, "10"));
  settle();
  EXPECT_FALSE(grabToPng(form, "vxkmodel_bin_options_form").empty());
  form.TryAccept();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Value out of sequence.");
  EXPECT_EQ(edges.activeRow(), 2);
  EXPECT_EQ(edges.activeCol(), 3);
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(edges, 3, 2, "25"));
  form.TryAccept();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(fit.Bins().BinStyle, kCustomBins);
  EXPECT_EQ(fit.Bins().CustomBinEdges, (std::vector<double>{0, 10, 25}));
}

// Custom edges 0, 10, 10 with OK clicked by the mouse: after "Value out of sequence." the offending cell (row 2's
// maximum) is the active cell and takes what the user types next. Edges typed and then left for another style
// stay for a later choice of custom bins.
TEST_F(FitTabWindowTest, ABinningErrorFocusesTheCellAndOtherStylesKeepTheEdges) {
  namespace kit = vexa::ui::testing;
  PTab& tab = fitTab();
  FitTab& fit = *tab.fit();
  const auto clickButton = [](QWidget& form, const QString& caption) {
    for (auto* button : form.findChildren<QAbstractButton*>())
      if (button->text().remove('&') == caption && button->isVisible()) return kit::clickAt(*button, {8, button->height() / 2});
    return false;
  };
  {
    FormBinOptions form(fit.Bins(), fit.host());
    form.show();
    ASSERT_TRUE(kit::activate(form));
    vexa::ui::Grid& edges = form.customGrid();
    ASSERT_TRUE(kit::clickCell(edges, 1, 1));
    ASSERT_TRUE(kit::typeIntoCell(edges, 1, 1, "0"));
    ASSERT_TRUE(kit::typeIntoCell(edges, 1, 2, "10"));
    ASSERT_TRUE(kit::typeIntoCell(edges, 3, 2, "10"));
    ASSERT_TRUE(kit::clickCell(edges, 1, 1)) << "another cell active before OK";
    ASSERT_TRUE(clickButton(form, "OK"));
    settle();
    ASSERT_FALSE(boxes_.shown().empty());
    EXPECT_EQ(boxes_.shown().back().text, "Value out of sequence.");
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(edges.hasFocus() || edges.isAncestorOf(QApplication::focusWidget())) << "the grid has the focus";
    EXPECT_EQ(edges.activeCol(), 3);
    EXPECT_EQ(edges.activeRow(), 2);
    EXPECT_TRUE(edges.isCellSelected(3, 2)) << "shown as the active cell";
    ASSERT_TRUE(kit::typeText("25"));
    ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Return)));
    settle();
    EXPECT_EQ(edges.text(3, 2), "25");
    EXPECT_EQ(edges.text(1, 1), "0");
    ASSERT_TRUE(clickButton(form, "OK"));
    settle();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(fit.Bins().BinStyle, kCustomBins);
    EXPECT_EQ(fit.Bins().CustomBinEdges, (std::vector<double>{0, 10, 25}));
  }
  {
    FormBinOptions form(fit.Bins(), fit.host());
    form.show();
    ASSERT_TRUE(kit::activate(form));
    ASSERT_TRUE(clickButton(form, "Equal Probabilities"));
    ASSERT_TRUE(clickButton(form, "OK"));
    settle();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(fit.Bins().BinStyle, kEqualProbabilities);
    EXPECT_EQ(fit.Bins().CustomBinEdges, (std::vector<double>{0, 10, 25})) << "the typed edges are kept";
  }
  FormBinOptions again(fit.Bins(), fit.host());
  again.show();
  ASSERT_TRUE(kit::activate(again));
  ASSERT_TRUE(clickButton(again, "Custom"));
  vexa::ui::Grid& edges = again.customGrid();
  EXPECT_EQ(edges.text(1, 1), "0");
  EXPECT_EQ(edges.text(1, 2), "10");
  EXPECT_EQ(edges.text(3, 2), "25");
}

// "Add -->" of Distributions to Fit reads the definition as the other distribution forms do: each refused
// parameter gets its message and the focus, and an entry without a name is refused with the focus on the name.
TEST_F(FitTabWindowTest, AddingAPredefinedDistributionChecksItsParametersAndName) {
  namespace kit = vexa::ui::testing;
  PTab& tab = fitTab();
  FormDistributionsToFit form(tab.fit()->DistsToFit(), false);
  form.show();
  ASSERT_TRUE(kit::activate(form));
  auto* predefined = kit::findControl<QRadioButton>(form, "OptionPredefined");
  auto* family = kit::findControl<QComboBox>(form, "ComboDistributions");
  auto* name = kit::findControl<QLineEdit>(form, "TextName");
  auto* add = kit::findControl<QPushButton>(form, "ButtonAdd");
  auto* list = kit::findControl<QListWidget>(form, "ListDistsToFit");
  ASSERT_TRUE(predefined && family && name && add && list);
  ASSERT_TRUE(kit::clickAt(*predefined, predefined->rect().center()));
  settle();
  // The box's text selected and typed over; an empty text deletes it.
  const auto typeOver = [](QLineEdit& box, const std::string& text) {
    return kit::typeIntoEdit(box, text) && (!text.empty() || kit::pressKey(QKeySequence(Qt::Key_Delete)));
  };
  const auto param = [&](int i) { return kit::findControl<QLineEdit>(form, "TextParam" + std::to_string(i)); };
  struct Case {
    const char* family;
    const char* name;
    std::vector<const char*> parameters;
    const char* message;  // null: added
    int focused;  // the parameter (1-based) or 0 for the name box
  };
  const Case cases[] = {
      {"Normal", "Demand", {"abc", "1"}, "Invalid parameter.", 1},
      {"Normal", "Demand", {"5", ""}, "Missing parameter.", 2},
      {"ChiSq", "Spread", {"2.5"}, "This parameter must be an integer.", 1},
      {"Normal", "", {"5", "1"}, "Specify a name for this distribution.", 0},
      {"Normal", "Demand", {"5", "1"}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.name);
    ASSERT_TRUE(kit::chooseComboEntry(*family, family->findText(c.family)));
    ASSERT_TRUE(typeOver(*name, c.name));
    for (std::size_t i = 0; i < c.parameters.size(); ++i) ASSERT_TRUE(typeOver(*param(int(i) + 1), c.parameters[i]));
    const std::size_t boxesBefore = boxes_.shown().size();
    const int rowsBefore = list->count();
    ASSERT_TRUE(kit::clickAt(*add, add->rect().center()));
    settle();
    if (!c.message) {
      EXPECT_EQ(boxes_.shown().size(), boxesBefore);
      ASSERT_EQ(list->count(), 1);
      EXPECT_EQ(list->item(0)->text().toStdString(), "Demand = Normal(5, 1)");
      continue;
    }
    ASSERT_EQ(boxes_.shown().size(), boxesBefore + 1);
    EXPECT_EQ(boxes_.shown().back().text, c.message);
    EXPECT_EQ(QApplication::focusWidget(), c.focused == 0 ? static_cast<QWidget*>(name) : param(c.focused));
    EXPECT_EQ(list->count(), rowsBefore) << "nothing added";
  }
}

// Fitting › Transform Data..., Logarithmic, on data holding 0: the library's refusal is shown once, and the data
// stay as they were.
TEST_F(FitTabWindowTest, ARefusedTransformIsShownOnce) {
  namespace kit = vexa::ui::testing;
  PTab& tab = fitTab();
  vexa::ui::Grid& grid = *tab.fit()->Input().Spread();
  for (int row = 1; row <= 3; ++row) ASSERT_TRUE(kit::typeIntoCell(grid, 1, row, std::to_string(row - 1)));
  bool chosen = false;
  kit::whenDialogShows([&](QWidget& dialog) {
    chosen = [&] {
      QAbstractButton* logarithm = nullptr;
      for (auto* option : dialog.findChildren<QRadioButton*>())
        if (option->text().startsWith("Logarithmic")) logarithm = option;
      if (!logarithm || !kit::clickAt(*logarithm, {8, logarithm->height() / 2})) return false;
      for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text().remove('&') == "OK") return kit::clickAt(*button, button->rect().center());
      return false;
    }();
    if (!chosen) dialog.close();
  });
  const std::size_t before = boxes_.shown().size();
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Transform Data..."));
  settle();
  ASSERT_TRUE(chosen);
  const std::vector<vexa::win::MessageBoxRequest> shown = boxes_.shown();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_EQ(shown.back().text, "Can not take the log of a non-positive number.");
  EXPECT_EQ(grid.text(1, 1), "0");
  EXPECT_EQ(grid.text(1, 3), "2");
}

}  // namespace
}  // namespace vxkmodel
