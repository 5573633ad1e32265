// The Define Distribution window never changes a formula the user did not change. Opened on a cell's
// formula, every family of the catalogue with and without each property function, it shows the whole
// function (parameters, tables, shift, truncation) and leaves the formula as it was, byte for byte: the text
// that Apply would write is the cell's own. An edit of one parameter changes that parameter's text alone;
// the properties dialog and the Lock and Collect toggles change only their own functions. The pop-up window
// is opened in this process (offscreen) without a spreadsheet, so that Apply succeeds only when it writes
// nothing. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>

#include "catalogue.h"
#include "commands.h"
#include "define_distribution.h"
#include "define_distribution_form.h"
#include "define_distribution_text.h"
#include "distribution.h"
#include "frame_window.h"
#include "new_windows.h"
#include "number_text.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;

constexpr char kCell[] = "'[Book1.xlsx]Sheet1'!B2";

// A family's function as a user may type it: its default arguments, no blanks after the commas.
struct Written {
  DistributionId id;
  std::vector<std::string> params, tables;

  std::string Formula(const std::vector<std::string>& properties) const {
    std::string text = "=Vexa" + DistNameFromID(id) + "(";
    bool first = true;
    for (const auto* list : {&params, &tables, &properties})
      for (const std::string& argument : *list) {
        text += (first ? "" : ",") + argument;
        first = false;
      }
    return text + ")";
  }
};

Written DefaultsOf(DistributionId id) {
  Distribution dist;
  dist.Default(id);
  DistParamInfo info;
  EXPECT_TRUE(GetParamInfo(id, info));
  Written written{id, {}, {}};
  for (int i = 1; i <= info.NumParams; ++i)
    written.params.push_back(DoubleToText(dist.Args(i), NumberFormat::GeneralNumber));
  if (info.HasXTable) written.tables.push_back(dist.TableFunctionText(kXTable, false));
  if (info.HasPTable) written.tables.push_back(dist.TableFunctionText(kPTable, false));
  return written;
}

class DefineDistributionRoundTripTest : public testing::ProgramTest {
 protected:
  Project& project() {
    if (!program_.application) {
      Application& application = initialised();
      EXPECT_EQ(application.NewProject(false), 0);
      EXPECT_EQ(application.ShowWindow(), 0);
      program_.frame().resize(1100, 700);
    }
    return *program_.application->project();
  }

  WinDistribution* Open(const std::string& formula) {
    EXPECT_EQ(PopupDistributionWindow(project(), kCell, formula), 0) << formula;
    WinDistribution* window = PopupDistWindow();
    EXPECT_NE(window, nullptr) << formula;
    return window;
  }

  static std::string Box(WinDistribution& window) { return window.form().formula->text().toStdString(); }

  // Apply with the formula as it opened: the window closes and, with no spreadsheet to write to, succeeds only
  // because it writes nothing.
  void ApplyUnchanged(WinDistribution& window, const std::string& formula) {
    EXPECT_EQ(Box(window), formula) << "the text Apply writes";
    EXPECT_EQ(window.Apply(), 0) << formula;
    EXPECT_EQ(PopupDistWindow(), nullptr) << formula;
    EXPECT_TRUE(boxes_.shown().empty()) << formula << ": " << boxes_.shown().front().text;
  }

  // Fills the next modal dialog and presses the button.
  static void Answer(std::function<void(QDialog&)> fill, const char* button) {
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      fill(*dialog);
      dialog->findChild<QPushButton*>(button)->click();
    });
  }
};

// Every family without property functions and with all of them, and each property function alone on a
// family of each kind (a continuous one with a shift, a table-defined one, an integer one); the text is
// compared byte for byte.
TEST_F(DefineDistributionRoundTripTest, EveryFamilyWithEachPropertyOpensAndAppliesUnchanged) {
  const std::vector<std::string> all = {"VexaShift(5)", "VexaTruncate(0.5,90)", "VexaName(A7)",
                                        "VexaLock()",   "VexaCollect()",        "VexaCorrmat(M,1,\"B\")"};
  const std::vector<std::vector<std::string>> each = {
      {"VexaName(\"Fee\")"}, {"VexaShift(5)"},  {"VexaTruncate(-1,1000)"},  {"VexaTruncate(,1000)"},
      {"VexaLock()"},        {"VexaCollect()"}, {"VexaCorrmat(Matrix1,2)"},
  };
  project();  // the fitting library
  std::vector<std::pair<Written, std::vector<std::string>>> rows;
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id) {
    rows.emplace_back(DefaultsOf(id), std::vector<std::string>());
    rows.emplace_back(DefaultsOf(id), all);
  }
  for (DistributionId id : {dist_id::Gamma, dist_id::Discrete, dist_id::Poisson})
    for (const auto& extra : each) rows.emplace_back(DefaultsOf(id), extra);
  for (const auto& [written, extra] : rows) {
    const std::string formula = written.Formula(extra);
    WinDistribution* window = Open(formula);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->DistributionMode()) << formula << ": the function is selected";
    EXPECT_EQ(window->Curve(1).dist->distID(), written.id) << formula;
    EXPECT_EQ(window->form().distributions->currentText().toStdString(), DistNameFromID(written.id));
    for (std::size_t i = 0; i < written.params.size(); ++i)
      EXPECT_EQ(window->form().parameters[i]->text().toStdString(), written.params[i]) << formula;
    ApplyUnchanged(*window, formula);
  }
}

// The faults as users met them, and functions written in other ways: blanks of the user's own, tables of
// values, a shift and a truncation the panel shows, a function among other terms of the formula.
TEST_F(DefineDistributionRoundTripTest, WhatThePanelShowsOfTheFunctionIsTheFunctionsOwn) {
  struct Case {
    const char* formula;
    std::vector<std::string> rows;  // the panel's parameter rows 1..8
    std::vector<std::string> x, p;  // the table's columns from row 2
  };
  const Case cases[] = {
      {"=VexaDiscrete({10,20,50},{0.5,0.3,0.2},VexaName(\"Fee\"))", {}, {"10", "20", "50"}, {"0.5", "0.3", "0.2"}},
      {"=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead\"))", {"10", "1", "", "", "", "5", "", ""}, {}, {}},
      {"=VexaNormal(10,1,VexaTruncate(8,12),VexaName(\"Lead\"))", {"10", "1", "", "", "", "0", "8", "12"}, {}, {}},
      {"=VexaNormal(10, 1,  VexaShift(5), VexaTruncate(0,))", {"10", "1", "", "", "", "5", "0", ""}, {}, {}},
      {"=VexaGeneral(0,100,{20,50,80},{1,3,1},VexaShift(-2))",
       {"0", "100", "", "", "", "-2", "", ""},
       {"20", "50", "80"},
       {"1", "3", "1"}},
      {"=VexaCumul( 0 , 10 ,{2,5},{0.3,0.9} )", {"0", "10"}, {"2", "5"}, {"0.3", "0.9"}},
      {"=VexaHistogrm(0,30,{1,2,1},VexaLock(),VexaCollect())", {"0", "30"}, {}, {"1", "2", "1"}},
      {"=VexaDUniform({1.5,2.5,7},VexaName(\"Sizes\"))", {}, {"1.5", "2.5", "7"}, {}},
      {"=2*VexaTriang(1,2,3,VexaName(\"T\"))+VexaNormal(0,1)", {"1", "2", "3"}, {}, {}},
      {"=VexaName(\"Old\")+VexaPoisson(4)", {"4"}, {}, {}},
  };
  for (const Case& c : cases) {
    WinDistribution* window = Open(c.formula);
    ASSERT_NE(window, nullptr);
    FormDistribution& form = window->form();
    EXPECT_TRUE(window->DistributionMode()) << c.formula;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      if (c.rows[i].empty() && !form.parameters[i]->isVisibleTo(&form)) continue;
      EXPECT_EQ(form.parameters[i]->text().toStdString(), c.rows[i]) << c.formula << " row " << i + 1;
    }
    for (std::size_t r = 0; r < c.x.size(); ++r) EXPECT_EQ(form.table->text(1, int(r) + 2), c.x[r]) << c.formula;
    for (std::size_t r = 0; r < c.p.size(); ++r) EXPECT_EQ(form.table->text(2, int(r) + 2), c.p[r]) << c.formula;
    if (std::string(c.formula).starts_with("=VexaDiscrete")) {
      settle();
      EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_define_distribution_discrete_fee").empty());
    }
    if (std::string(c.formula).starts_with("=VexaNormal(10,1,VexaShift")) {
      settle();
      EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_define_distribution_shift_lead").empty());
    }
    // The old form of a property added to a function is shown in the current form, and only that is written.
    const std::string shown =
        std::string(c.formula) == "=VexaName(\"Old\")+VexaPoisson(4)" ? "=VexaPoisson(4,VexaName(\"Old\"))" : c.formula;
    if (shown != c.formula) {
      EXPECT_EQ(Box(*window), shown);
      window->CloseWindow();
      continue;
    }
    ApplyUnchanged(*window, c.formula);
  }
}

// One parameter changed in the panel changes that argument's text alone; the rest keeps the user's text.
TEST_F(DefineDistributionRoundTripTest, AChangedParameterChangesOnlyItsOwnText) {
  const std::vector<std::string> properties = {"VexaShift(5)", "VexaName(\"Lead\")", "VexaLock()"};
  project();  // the fitting library
  for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id) {
    Written written = DefaultsOf(id);
    const std::string formula = written.Formula(properties);
    WinDistribution* window = Open(formula);
    ASSERT_NE(window, nullptr);
    FormDistribution& form = window->form();
    if (!written.params.empty()) {
      // The last parameter one step down, as its spin button does it.
      const int last = static_cast<int>(written.params.size());
      window->Spin(last, false);
      written.params.back() = form.parameters[static_cast<std::size_t>(last - 1)]->text().toStdString();
    } else {
      // A table-defined family: the first X value typed over.
      form.table->setText(1, 2, "0.5");
      window->UpdateDisplay();
      Distribution changed;
      changed.Default(id);
      std::string values = changed.GetTableString(kXTable);
      values.replace(0, values.find("\r\n"), "0.5");
      ASSERT_EQ(changed.SetTableString(kXTable, 4, values), 0);
      written.tables.front() = changed.TableFunctionText(kXTable, false);
    }
    ASSERT_EQ(window->Curve(1).status, 0) << formula;
    EXPECT_EQ(Box(*window), written.Formula(properties)) << formula;
    window->CloseWindow();
  }
}

// Properties... opens the input's properties dialog on the selected function; Cancel and OK unchanged change
// nothing, and what the dialog changes reaches the formula. The Lock and Collect toggles follow the function
// and change only their own functions, also as the model window's commands.
TEST_F(DefineDistributionRoundTripTest, PropertiesAndTheLockAndCollectTogglesChangeOnlyTheirFunctions) {
  const std::string formula = "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead\"))";
  WinDistribution* window = Open(formula);
  ASSERT_NE(window, nullptr);
  FormDistribution& form = window->form();
  EXPECT_TRUE(form.propertiesButton->isEnabled());
  EXPECT_TRUE(form.lockToggle->isEnabled());
  EXPECT_FALSE(form.lockToggle->isChecked());
  EXPECT_FALSE(form.collectToggle->isChecked());

  std::string seen;
  Answer([&](QDialog& dialog) { seen = dialog.findChild<QComboBox*>("ComboName")->currentText().toStdString(); },
         "CommandCancel");
  form.propertiesButton->click();
  EXPECT_EQ(seen, "Lead") << "the dialog shows the function's name";
  EXPECT_EQ(Box(*window), formula);
  Answer([](QDialog&) {}, "CommandOK");
  form.propertiesButton->click();
  EXPECT_EQ(Box(*window), formula) << "OK unchanged";

  Answer(
      [](QDialog& dialog) {
        dialog.findChild<QComboBox*>("ComboName")->setEditText("Lead time");
        dialog.findChild<QCheckBox*>("CheckLock")->setChecked(true);
        settle();
        EXPECT_FALSE(grabToPng(dialog, "vxkmodel_define_distribution_input_properties").empty());
      },
      "CommandOK");
  form.propertiesButton->click();
  EXPECT_EQ(Box(*window), "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead time\"), VexaLock())");
  EXPECT_TRUE(form.lockToggle->isChecked()) << "the toggle follows the dialog";

  // The model window's command inverts the toggle of the window in front.
  Commands::ExecuteCommand(*program_.application, "mnuDistWindow_Lock");
  EXPECT_FALSE(form.lockToggle->isChecked());
  EXPECT_EQ(Box(*window), "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead time\"))");
  form.collectToggle->click();
  EXPECT_EQ(Box(*window), "=VexaNormal(10,1,VexaShift(5),VexaName(\"Lead time\"), VexaCollect())");
  settle();
  EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_define_distribution_collect").empty());

  Answer([](QDialog& dialog) { dialog.findChild<QComboBox*>("ComboName")->setCurrentIndex(0); }, "CommandOK");
  form.propertiesButton->click();
  EXPECT_EQ(Box(*window), "=VexaNormal(10,1,VexaShift(5), VexaCollect())") << "the default cell name";
  window->CloseWindow();

  // Opened on a function with both, the toggles show them; outside a function they are disabled.
  window = Open("=VexaTriang(1,2,3,VexaLock(),VexaCollect())");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->form().lockToggle->isChecked());
  EXPECT_TRUE(window->form().collectToggle->isChecked());
  Commands::ExecuteCommand(*program_.application, "mnuDistWindow_Collect");
  EXPECT_EQ(Box(*window), "=VexaTriang(1,2,3,VexaLock())");
  window->CloseWindow();
  window = Open("=A1+5");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->form().lockToggle->isEnabled());
  EXPECT_FALSE(window->form().propertiesButton->isEnabled());
  window->CloseWindow();
}

// The text of a function edited argument by argument, as the window writes it.
TEST_F(DefineDistributionRoundTripTest, OnlyTheArgumentsWhoseTextChangedAreWrittenAgain) {
  project();  // the engine's parser
  using R = ArgumentRole;
  const FunctionArguments before = {
      {R::Param1, "10"}, {R::Param2, "1"}, {R::Shift, "VexaShift(5)"}, {R::Name, "VexaName(\"Lead\")"}};
  struct Case {
    FunctionArguments now;
    const char* edited;
  };
  const Case cases[] = {
      {before, "VexaNormal( 10,1 ,VexaShift( 5 ),VexaName(\"Lead\"))"},
      {{{R::Param1, "12"}, {R::Param2, "1"}, {R::Shift, "VexaShift(5)"}, {R::Name, "VexaName(\"Lead\")"}},
       "VexaNormal( 12,1 ,VexaShift( 5 ),VexaName(\"Lead\"))"},
      {{{R::Param1, "10"}, {R::Param2, "1"}, {R::Name, "VexaName(\"Lead\")"}}, "VexaNormal( 10,1,VexaName(\"Lead\"))"},
      {{{R::Param1, "10"},
        {R::Param2, "1"},
        {R::Shift, "VexaShift(5)"},
        {R::Truncate, "VexaTruncate(0, )"},
        {R::Name, "VexaName(\"Lead\")"}},
       "VexaNormal( 10,1 ,VexaShift( 5 ), VexaTruncate(0, ),VexaName(\"Lead\"))"},
      {{{R::Param1, "10"},
        {R::Param2, "1"},
        {R::Shift, "VexaShift(5)"},
        {R::Name, "VexaName(\"Lead\")"},
        {R::Collect, "VexaCollect()"}},
       "VexaNormal( 10,1 ,VexaShift( 5 ),VexaName(\"Lead\"), VexaCollect())"},
  };
  for (const Case& c : cases) {
    WrittenFunction written;
    ASSERT_TRUE(written.Read("=VexaNormal( 10,1 ,VexaShift( 5 ),VexaName(\"Lead\"))", 2));
    EXPECT_EQ(written.Edited(before, c.now, ", "), c.edited);
  }
}

}  // namespace
}  // namespace vxkmodel
