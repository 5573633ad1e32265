// Filters: which settings reach the engine, the dialog's texts and store rules, and the graphs a change
// redraws.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <limits>
#include <tuple>
#include <vector>

#include <vexa/ui/testing.h>

#include "vxkrslts/stats/filter_dialog.h"
#include "vxkrslts/stats/filters.h"

namespace vxkrslts {
namespace {

using Call = std::tuple<int32_t, int32_t, int16_t, float, float, int16_t>;

// Stands in for the engine and keeps the calls in the order they arrive, so the tests can compare
// whole sequences. Assigning an empty engine between two passes drops the earlier calls.
class RecordingEngine : public FilterEngine {
 public:
  void setFilter(int32_t simulation, int32_t variable, int16_t kind, float minimum, float maximum,
                 int16_t action) override {
    // The tuple is simulation, variable, kind, minimum, maximum and action. Passes begin with a
    // call of zeros, which comes before any filter is set.
    calls.emplace_back(simulation, variable, kind, minimum, maximum, action);
  }
  void enableFilters(int16_t mode) override { modes.push_back(mode); }
  std::vector<Call> calls;
  std::vector<int16_t> modes;
};

// Three outputs and two inputs.
ResultLists Lists() {
  ResultLists lists;
  lists.outputs.resize(4);
  lists.inputs.resize(3);
  for (std::size_t i = 1; i < 4; ++i) {
    lists.outputs[i].Cell = "B" + std::to_string(i);
    lists.outputs[i].Name = "Out" + std::to_string(i);
  }
  for (std::size_t i = 1; i < 3; ++i) {
    lists.inputs[i].Cell = "C" + std::to_string(i);
    lists.inputs[i].Name = "In" + std::to_string(i);
  }
  return lists;
}

// Works for output and input records alike, since both have these three fields. Types 1 and -1 are
// standard filters, 2 and -2 iteration filters; they reach the engine as kinds 0, 1, 2 and 3 in
// that order.
void SetFilter(auto& record, int16_t type, float minimum, float maximum) {
  record.FilterType = type;
  record.FilterMinimum = minimum;
  record.FilterMaximum = maximum;
}

// Outputs go to the engine zero-based and inputs as negative numbers counted from 1, so output 2
// becomes 1 and input 2 becomes -2. Current simulation 2 becomes 1. Both filters are sent because
// standard filters can act side by side.
TEST(FiltersTest, StandardFiltersReachTheEngineByKindAndVariable) {
  ResultLists lists = Lists();
  SetFilter(lists.outputs[2], 1, 0, 10);
  SetFilter(lists.inputs[2], -1, 5, 6);
  RecordingEngine engine;
  FilterState state;
  ApplyFilters(lists, engine, true, {.currentSimulation = 2}, state);
  EXPECT_EQ(engine.calls, (std::vector<Call>{{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 10, 1}, {1, -2, 1, 5, 6, 1}}));
  // The mode tells the engine which sort of filter is on: 1 for standard, 2 for iteration and 0
  // for none.
  EXPECT_EQ(engine.modes, std::vector<int16_t>{1});
  EXPECT_EQ(state.filtersOn, -1);
  EXPECT_EQ(state.iterationFilterActive, 0);
}

// The first iteration filter goes alone: outputs before inputs, lowest index first; once per simulation
// in the by-simulation layout.
TEST(FiltersTest, AnIterationFilterGoesAlone) {
  ResultLists lists = Lists();
  SetFilter(lists.outputs[1], 1, 0, 10);
  SetFilter(lists.outputs[3], -2, 1, 2);
  SetFilter(lists.inputs[1], 2, 3, 4);
  RecordingEngine engine;
  FilterState state;
  ApplyFilters(lists, engine, true, {.listBySimulation = true, .simulationCount = 2, .currentSimulation = 1}, state);
  // Output 3 has the first iteration filter, sent as variable 2 and kind 3 for simulations 0 and
  // 1. The standard filter of output 1 and the later iteration filter of input 1 are not sent.
  EXPECT_EQ(engine.calls, (std::vector<Call>{{0, 0, 0, 0, 0, 0}, {0, 2, 3, 1, 2, 1}, {1, 2, 3, 1, 2, 1}}));
  EXPECT_EQ(engine.modes, (std::vector<int16_t>{2, 2}));
  EXPECT_EQ(state.iterationFilterActive, 1);

  // With output 3 switched off, the search goes on to the inputs and finds input 1, sent as -1
  // with kind 2.
  lists.outputs[3].FilterType = 0;
  engine = {};
  ApplyFilters(lists, engine, true, {}, state);
  EXPECT_EQ(engine.calls.back(), Call(0, -1, 2, 3, 4, 1));
}

// A bound of "none" reaches the engine as an infinity: the engine holds values up to 3.4028235E38, above the
// 1E38 that stands for none in the records, and a filter with one bound keeps every value beyond it.
TEST(FiltersTest, ABoundOfNoneKeepsTheLargestValues) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  ResultLists lists = Lists();
  SetFilter(lists.outputs[1], 1, 5, kNoFilterBound);
  SetFilter(lists.inputs[1], -1, -kNoFilterBound, -5);
  RecordingEngine engine;
  FilterState state;
  ApplyFilters(lists, engine, true, {}, state);
  // Either side can be open: the missing maximum becomes plus infinity and the missing minimum
  // minus infinity, while the given bounds 5 and -5 pass unchanged.
  EXPECT_EQ(engine.calls, (std::vector<Call>{{0, 0, 0, 0, 0, 0}, {0, 0, 0, 5, infinity, 1}, {0, -1, 1, -infinity, -5, 1}}));

  SetFilter(lists.outputs[2], 2, -kNoFilterBound, 3e38F);
  engine = {};
  ApplyFilters(lists, engine, true, {}, state);
  // 3E38 lies above the 1E38 marker but is a real bound, so it must be passed on unchanged. Only
  // the marker itself turns into an infinity.
  EXPECT_EQ(engine.calls.back(), Call(0, 1, 2, -infinity, 3e38F, 1));
  // A real bound beyond 1E38 is shown as it is, not as none.
  const FilterTexts shown = ShowFilterSetting(lists, 1, NumberTexts("."));
  EXPECT_EQ(shown.minimum, "-infinity");
  EXPECT_EQ(shown.maximum, "3E+38");
}

TEST(FiltersTest, SwitchingOffKeepsTheSettings) {
  ResultLists lists = Lists();
  SetFilter(lists.outputs[1], 1, 0, 10);
  RecordingEngine engine;
  // Both flags start as set, so the test shows that switching off clears them and does not merely
  // leave them at zero.
  FilterState state{.filtersOn = -1, .iterationFilterActive = 1};
  ApplyFilters(lists, engine, false, {}, state);
  // The call of zeros is the only one sent. The record keeps type 1, so a later pass can apply the
  // same filter again.
  EXPECT_EQ(engine.calls, (std::vector<Call>{{0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(engine.modes, std::vector<int16_t>{0});
  EXPECT_EQ(state.filtersOn, 0);
  EXPECT_EQ(state.iterationFilterActive, 0);
  EXPECT_EQ(lists.outputs[1].FilterType, 1);
}

TEST(FiltersTest, TheDialogListsAndShowsEachVariable) {
  ResultLists lists = Lists();
  // Entries count from 0, outputs first. With three outputs, entry 3 is input 1, and entry 4 is
  // input 2.
  EXPECT_EQ(FilterListEntries(lists),
            (std::vector<std::string>{"B1/ Out1", "B2/ Out2", "B3/ Out3", "(Input) C1/ In1", "(Input) C2/ In2"}));
  SetFilter(lists.inputs[1], 2, -kNoFilterBound, 2.5F);
  const NumberTexts texts(",");
  const FilterTexts shown = ShowFilterSetting(lists, 3, texts);
  EXPECT_EQ(shown.minimum, "-infinity");
  // The bound is written with the decimal separator of the given texts, a comma here.
  EXPECT_EQ(shown.maximum, "2,5");
  EXPECT_TRUE(shown.iterationFilter);
  EXPECT_EQ(shown.standardNote, "Filter range applied to (Input) C1/ In1 only");
  EXPECT_EQ(shown.iterationNote, "Iterations filtered for (Input) C1/ In1 are filtered from all outputs/inputs");
  // Output 1 has no filter set, and its open maximum is shown as a word and not as the number that
  // stands for none.
  EXPECT_EQ(ShowFilterSetting(lists, 0, texts).maximum, "infinity");
}

TEST(FiltersTest, StoringTheDialogsEntry) {
  const NumberTexts texts(".");
  const struct {
    const char* minimum;
    const char* maximum;
    float storedMinimum, storedMaximum;
  } cases[] = {
      {"", "", -kNoFilterBound, kNoFilterBound},
      {"-infinity", "infinity", -kNoFilterBound, kNoFilterBound},
      {"1.5", "1,000", 1.5F, 1000},
      // Amounts as users write them: signs, brackets and blanks around the number are dropped.
      {"$17.5%", "(23)", 17.5F, 23},
      {" -3e2 ", "$1,234.50", -300, 1234.5F},
      {"abc", "7", 0, 7},  // no digits at all reads as 0
      {"1-2", "7", 3, 7},  // still no number once the marks are dropped: the bound stays
  };
  for (const auto& c : cases) {
    ResultLists lists = Lists();
    // The starting bounds 3 and 4 differ from the other expected values, so a bound that was kept
    // can be told from one that was stored. The entry "1-2" leaves the 3 in place.
    SetFilter(lists.inputs[2], 0, 3, 4);
    // Entry 4 less three outputs is the second input. The false asks for a standard filter, which
    // is stored as type 1.
    ASSERT_TRUE(StoreFilterSetting(lists, 4, c.minimum, c.maximum, false, texts));
    EXPECT_EQ(lists.inputs[2].FilterMinimum, c.storedMinimum) << c.minimum;
    EXPECT_EQ(lists.inputs[2].FilterMaximum, c.storedMaximum) << c.maximum;
    EXPECT_EQ(lists.inputs[2].FilterType, 1);
  }
}

// Without a picked variable "Apply All Filters" is disabled and stores nothing: output 1 keeps its filter.
TEST(FiltersTest, NoPickedVariableStoresNothing) {
  ResultLists lists = Lists();
  SetFilter(lists.outputs[1], -1, 1, 2);
  EXPECT_FALSE(CanApplyFilter(-1));
  EXPECT_FALSE(StoreFilterSetting(lists, -1, "", "", true, NumberTexts()));
  EXPECT_EQ(lists.outputs[1].FilterType, -1);
  EXPECT_EQ(lists.outputs[1].FilterMinimum, 1);
  // The five variables are entries 0 to 4, so 5 is the first one past the end and is refused like
  // -1.
  EXPECT_FALSE(StoreFilterSetting(lists, 5, "", "", true, NumberTexts()));
}

// A change of type 1 to output 2 redraws the visible graph of output 2, but the same change to
// output 3 does not. A change of type 2 to output 3 redraws even the hidden graph of output 1. The
// input's graph, the closed graph and the one of type 3 are left as they are in their cases.
TEST(FiltersTest, AChangeRedrawsTheGraphsItAffects) {
  ResultLists lists = Lists();
  lists.outputs[2].FilterType = 1;
  const FilteredGraph visibleOutput2{.visible = true, .variable = 2};
  const struct {
    FilteredGraph graph;
    int16_t newType;
    int32_t changed;
    bool changedIsInput;
    bool redrawn;
  } cases[] = {
      {visibleOutput2, 1, 2, false, true},
      {visibleOutput2, 1, 3, false, false},
      {{.visible = false, .variable = 2}, 1, 2, false, false},
      {{.visible = false, .variable = 1}, 2, 3, false, true},
      {visibleOutput2, -1, -1, false, true},
      {{.visible = false, .variable = 2}, -1, -1, false, false},
      {{.visible = true, .isInput = true, .variable = 2}, 2, 2, false, false},
      {{.closed = true, .visible = true, .variable = 2}, 2, 2, false, false},
      {{.visible = true, .variable = 2, .graphType = 3}, 2, 2, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GraphRedrawnOnFilterChange(lists, c.graph, c.newType, c.changed, c.changedIsInput), c.redrawn)
        << c.graph.variable << " " << c.newType << " " << c.changed;
}

// The dialog over the filter rules, driven as a user would.
class FilterDialogTest : public ::testing::Test {
 protected:
  FilterDialogTest() {
    // Qt needs its application object before the first widget is made, so this comes before any
    // test builds a dialog.
    vexa::ui::testing::application();
    lists.outputs[2].FilterType = 2;
    lists.outputs[2].FilterMinimum = 5;
    lists.outputs[2].FilterMaximum = kNoFilterBound;
  }
  template <typename Control>
  Control& control(FilterDialog& dialog, const char* name) {
    // Controls are found by object name, so renaming one in the dialog means changing the name
    // here too.
    auto* found = vexa::ui::testing::findControl<Control>(dialog, name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }

  ResultLists lists = Lists();
  NumberTexts texts{"."};
};

TEST_F(FilterDialogTest, ShowsAVariablesFilterAndAppliesTheEntry) {
  // Entry 1 is output 2, whose filter the constructor set. Filters are off and there is no graph
  // range, which is why the two buttons checked below are disabled.
  FilterDialog dialog(lists, texts, 1, false, std::nullopt);
  dialog.show();
  auto& list = control<QComboBox>(dialog, "OutputInputList");
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.itemText(3).toStdString(), "(Input) C1/ In1");
  EXPECT_EQ(control<QLineEdit>(dialog, "filterMin").text(), "5");
  EXPECT_EQ(control<QLineEdit>(dialog, "filterMax").text(), "infinity");
  EXPECT_TRUE(control<QRadioButton>(dialog, "iterFilter").isChecked());
  EXPECT_EQ(control<QLabel>(dialog, "SSPanel1").text(), "Filter range applied to B2/ Out2 only");
  EXPECT_FALSE(control<QPushButton>(dialog, "disableFilter").isEnabled());
  EXPECT_FALSE(control<QPushButton>(dialog, "useGraphRange").isEnabled());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(dialog, "vxkrslts_filter_dialog").empty());

  list.setCurrentIndex(0);
  // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
  // the test emits it to make the dialog show the new variable.
  emit list.activated(0);
  EXPECT_EQ(control<QLineEdit>(dialog, "filterMin").text(), "-infinity");
  EXPECT_TRUE(control<QRadioButton>(dialog, "stdFilter").isChecked());
  control<QLineEdit>(dialog, "filterMin").setText("2");
  // An emptied field means no bound, so the record gets the marker for none and not 0.
  control<QLineEdit>(dialog, "filterMax").setText("");
  control<QPushButton>(dialog, "filterNow").click();
  EXPECT_EQ(dialog.outcome(), FilterDialog::Outcome::Applied);
  EXPECT_EQ(dialog.pickedEntry(), 0);
  // The type follows the radio button, which moved to the standard filter when output 1 was shown.
  EXPECT_EQ(lists.outputs[1].FilterType, 1);
  EXPECT_EQ(lists.outputs[1].FilterMinimum, 2);
  EXPECT_EQ(lists.outputs[1].FilterMaximum, kNoFilterBound);
}

// Bounds typed with a currency sign, a percent sign and accounting brackets are applied as their numbers.
TEST_F(FilterDialogTest, TypedAmountsAreAppliedAsTheirNumbers) {
  FilterDialog dialog(lists, texts, 1, false, std::nullopt);
  dialog.show();
  // Simulated mouse and key events need a window that is on screen, so the test waits for it and
  // stops if it does not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const auto& [name, typed] : {std::pair{"filterMin", "$17.5%"}, std::pair{"filterMax", "(23)"}}) {
    auto& field = control<QLineEdit>(dialog, name);
    QTest::mouseDClick(&field, Qt::LeftButton);
    // Selects the whole text so that typing replaces it. Otherwise the new characters could join
    // the "5" or "infinity" already there.
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, typed);
  }
  QTest::mouseClick(&control<QPushButton>(dialog, "filterNow"), Qt::LeftButton);
  EXPECT_EQ(dialog.outcome(), FilterDialog::Outcome::Applied);
  EXPECT_EQ(lists.outputs[2].FilterMinimum, 17.5F);
  EXPECT_EQ(lists.outputs[2].FilterMaximum, 23);
  EXPECT_EQ(lists.outputs[2].FilterType, 2) << "still the iteration filter the dialog showed";
}

TEST_F(FilterDialogTest, WithoutAPickedVariableNothingCanBeApplied) {
  // No variable is picked but filters are on, so disabling is possible while applying is not.
  FilterDialog dialog(lists, texts, -1, true, std::nullopt);
  EXPECT_FALSE(control<QPushButton>(dialog, "filterNow").isEnabled());
  // Disabling reports an outcome and leaves the records alone, so output 2 keeps its iteration
  // filter of type 2.
  control<QPushButton>(dialog, "disableFilter").click();
  EXPECT_EQ(dialog.outcome(), FilterDialog::Outcome::Disabled);
  EXPECT_EQ(lists.outputs[1].FilterType, 0) << "output 1 keeps its setting";
  EXPECT_EQ(lists.outputs[2].FilterType, 2) << "settings stay for a later apply";
}

TEST_F(FilterDialogTest, UseGraphRangeTakesTheGraphsAxisAndCancelChangesNothing) {
  // Entry 4 is input 2, and the pair is the graph's axis from 1.5 to 9.
  FilterDialog dialog(lists, texts, 4, false, std::pair{1.5, 9.0});
  control<QPushButton>(dialog, "useGraphRange").click();
  EXPECT_EQ(control<QLineEdit>(dialog, "filterMin").text(), "1.5");
  EXPECT_EQ(control<QLineEdit>(dialog, "filterMax").text(), "9");
  // The range was put in the fields only. Records change on applying, so after Cancel input 2
  // still has no filter.
  control<QPushButton>(dialog, "Cancel_Button").click();
  EXPECT_EQ(dialog.outcome(), FilterDialog::Outcome::Cancelled);
  EXPECT_EQ(lists.inputs[2].FilterType, 0);
}

}  // namespace
}  // namespace vxkrslts
