// The distribution entry points: parameter packing and array checks, expected values, the vary
// defaults, the simulation table index and the single-value forms.
#include <cmath>
#include <functional>
#include <string>

#include "sampling_fixture.h"

namespace vxk::testing {
namespace {

class EntryPointsTest : public SamplingTest {};

// Each case runs once under word 0 and once under word 1. The calls sit in lambdas so that they
// reach the engine only after the word is set, and the lambdas capture by reference, so the arrays
// must outlive the table.
TEST_F(EntryPointsTest, ExpectedValuesOutsideARun) {
  const ArrayValue outcomes(1, 3, {1, 2, 5});
  const ArrayValue weights(3, 1, {1, 1, 2});
  const ArrayValue table(1, 3, {1, 2, 5});
  struct Case {
    const char* name;
    std::function<SampleResultArray*()> call;
    double trueMean;  // sampling word 0
    double expected;  // sampling word 1: the nearest point of the support for discrete families
  };
  // Discrete tells the two words apart: the mean is (1*1 + 2*1 + 5*2) / 4 = 3.25, and 2 lies
  // nearer to it (1.25 away) than 5 (1.75). Triang gives (0 + 1 + 3) / 3 under both words, being
  // continuous, and the Binomial mean 10 * 0.3 is already a whole number.
  const Case cases[] = {
      {"Normal", [&] { return ENGINE_EXPORT(Normal)(handle_, 0, 10, 2); }, 10, 10},
      {"Triang", [&] { return ENGINE_EXPORT(Triang)(handle_, 0, 0, 1, 3); }, 4.0 / 3, 4.0 / 3},
      {"Discrete", [&] { return ENGINE_EXPORT(Discrete)(handle_, 0, outcomes.get(), weights.get()); }, 3.25, 2},
      {"Binomial", [&] { return ENGINE_EXPORT(Binomial)(handle_, 0, 10, 0.3); }, 3, 3},
      {"Vary", [&] { return ENGINE_EXPORT(Vary)(handle_, 0, 7, -10, 30, 0, 3, "uniform"); }, 7, 7},
      {"VaryTable", [&] { return ENGINE_EXPORT(VaryTable)(handle_, 0, 3, table.get()); }, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int16_t word : {0, 1}) {
      setSamplingMode(word);
      const SampleResultArray* result = c.call();
      // Element 0 is the status and element 1 the value, which is why the record has two rows and
      // one column.
      ASSERT_EQ(Element(result, 0), 0);
      EXPECT_EQ(result->rows, 2);
      EXPECT_EQ(result->columns, 1);
      EXPECT_NEAR(Element(result, 1), word == 0 ? c.trueMean : c.expected, 1e-9);
    }
  }
}

// Status 5 refuses an array with more than one row and more than one column, 4 two lists of
// different lengths, and 1 a null array.
TEST_F(EntryPointsTest, ArrayShapesAreCheckedBeforeAnythingIsStored) {
  setSamplingMode(0);
  const ArrayValue twoByThree(2, 3, {1, 2, 3, 4, 5, 6});
  const ArrayValue oneBySix(1, 6, {1, 1, 1, 1, 1, 1});
  const ArrayValue three(3, 1, {1, 2, 3});
  const ArrayValue four(1, 4, {1, 1, 1, 1});
  const ArrayValue square(2, 2, {1, 2, 3, 4});
  struct Case {
    const char* name;
    std::function<SampleResultArray*()> call;
    double status;
  };
  // The 2x3 and 1x6 pair holds six values on each side, and the General pair four on each side, so
  // only the shape can be the cause of their status 5.
  const Case cases[] = {
      {"Discrete 2x3 and 1x6", [&] { return ENGINE_EXPORT(Discrete)(handle_, 0, twoByThree.get(), oneBySix.get()); },
       5},
      {"Discrete 3 and 4", [&] { return ENGINE_EXPORT(Discrete)(handle_, 0, three.get(), four.get()); }, 4},
      {"Cumul 3 and 4", [&] { return ENGINE_EXPORT(Cumul)(handle_, 0, 0, 10, three.get(), four.get()); }, 4},
      {"General 2x2", [&] { return ENGINE_EXPORT(General)(handle_, 0, 0, 10, square.get(), four.get()); }, 5},
      {"Duniform 2x2", [&] { return ENGINE_EXPORT(Duniform)(handle_, 0, square.get()); }, 5},
      {"Histogrm 2x2", [&] { return ENGINE_EXPORT(Histogrm)(handle_, 0, 0, 10, square.get()); }, 5},
      {"VaryTable 2x2", [&] { return ENGINE_EXPORT(VaryTable)(handle_, 0, 1, square.get()); }, 5},
      {"Duniform null", [&] { return ENGINE_EXPORT(Duniform)(handle_, 0, nullptr); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful call first, whose value the refused call leaves in place.
    const SampleResultArray* before = ENGINE_EXPORT(Normal)(handle_, 0, 42, 1);
    // Under word 0 Normal returns its mean, exactly 42. Without that value in place the check
    // after the refused call would prove nothing.
    ASSERT_EQ(Element(before, 1), 42);
    const SampleResultArray* result = c.call();
    EXPECT_EQ(Element(result, 0), c.status);
    EXPECT_EQ(Element(result, 1), 42);
    EXPECT_EQ(result->rows, 2);
  }
  // A one-dimensional array of any orientation is accepted.
  EXPECT_EQ(Element(ENGINE_EXPORT(Duniform)(handle_, 0, three.get()), 1), 2);
  // Here only the status is checked, while the Duniform call above also yields the mean of 1, 2
  // and 3.
  EXPECT_EQ(Element(ENGINE_EXPORT(Histogrm)(handle_, 0, 0, 9, three.get()), 0), 0);
}

// Each case compares the scalar export with the array export given the same number in a 1x1 array.
// Histogrm takes p, not x, because its one list argument here is 0.5.
TEST_F(EntryPointsTest, SingleValueFormsActAsOneElementArrays) {
  setSamplingMode(8);  // value at a probability
  state().pdfValue1 = 0.25;
  const ArrayValue x(1, 1, {5});
  const ArrayValue p(1, 1, {0.5});
  struct Case {
    const char* name;
    std::function<SampleResultArray*()> single;
    std::function<SampleResultArray*()> array;
  };
  const Case cases[] = {
      {"Cumul", [&] { return ENGINE_EXPORT(Cumul1)(handle_, 0, 0, 10, 5, 0.5); },
       [&] { return ENGINE_EXPORT(Cumul)(handle_, 0, 0, 10, x.get(), p.get()); }},
      {"General", [&] { return ENGINE_EXPORT(General1)(handle_, 0, 0, 10, 5, 0.5); },
       [&] { return ENGINE_EXPORT(General)(handle_, 0, 0, 10, x.get(), p.get()); }},
      {"Discrete", [&] { return ENGINE_EXPORT(Discrete1)(handle_, 0, 5, 0.5); },
       [&] { return ENGINE_EXPORT(Discrete)(handle_, 0, x.get(), p.get()); }},
      {"Duniform", [&] { return ENGINE_EXPORT(Duniform1)(handle_, 0, 5); },
       [&] { return ENGINE_EXPORT(Duniform)(handle_, 0, x.get()); }},
      {"Histogrm", [&] { return ENGINE_EXPORT(Histogrm1)(handle_, 0, 0, 10, 0.5); },
       [&] { return ENGINE_EXPORT(Histogrm)(handle_, 0, 0, 10, p.get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleResultArray* single = c.single();
    // Both numbers are copied out before the array form runs, since a later call can write to the
    // same result record.
    const double status = Element(single, 0), value = Element(single, 1);
    const SampleResultArray* array = c.array();
    // Requiring status 0 keeps two equal refusals from passing as agreement.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Element(array, 0), status);
    EXPECT_EQ(Element(array, 1), value);
  }
  // Cumul through (0, 0), (5, 0.5), (10, 1): the value at 0.25 is 2.5.
  EXPECT_DOUBLE_EQ(Element(ENGINE_EXPORT(Cumul1)(handle_, 0, 0, 10, 5, 0.5), 1), 2.5);
}

TEST_F(EntryPointsTest, VaryTakesTheDefaultTypeAndTextForMissingArguments) {
  // Value at probability 0.05 of the range base 100 -10 % .. +10 %.
  setSamplingMode(8);
  // Probability 0.05 separates the two distributions: normal gives the range's lower end, 90,
  // while uniform gives 90 + 0.05 * 20 = 91.
  state().pdfValue1 = 0.05;
  auto vary = ENGINE_EXPORT(Vary);
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryDefaults)(handle_, 0, 0, 1, 9, 0, "normal"), 0);
  // An empty text takes the default "normal": the range's ends are its 5 % and 95 % points.
  EXPECT_NEAR(Element(vary(handle_, 0, 100, -10, 10, 0, 3, ""), 1), 90, 1e-9);
  // A null text pointer counts as missing, just as an empty text does.
  EXPECT_NEAR(Element(vary(handle_, 0, 100, -10, 10, 0, 3, nullptr), 1), 90, 1e-9);
  EXPECT_NEAR(Element(vary(handle_, 0, 100, -10, 10, 0, 3, "uniform"), 1), 91, 1e-9);
  // A missing range type (65535) takes the default 1, minus/plus: 90 .. 110 with "uniform".
  EXPECT_NEAR(Element(vary(handle_, 0, 100, -10, 10, static_cast<int16_t>(65535), 3, "uniform"), 1), 91, 1e-9);
  // A name longer than the 35 characters of the text buffer is refused.
  const std::string longName(36, 'n');
  EXPECT_EQ(Element(vary(handle_, 0, 100, -10, 10, 0, 3, longName.c_str()), 0), 1);
}

// The index is the number of simulations already ended in the active run, and it falls back to the
// first value when no run is active.
TEST_F(EntryPointsTest, SimulationTableIndexFollowsTheRun) {
  const ArrayValue values(1, 4, {10, 20, 30, 40});
  const ArrayValue square(2, 2, {10, 20, 30, 40});
  auto simtable = ENGINE_EXPORT(Simtable);
  setSamplingMode(0);
  EXPECT_EQ(Element(simtable(handle_, 0, values.get()), 1), 10);
  EXPECT_NE(Element(simtable(handle_, 0, square.get()), 0), 0);  // index -1: the library refuses

  // Three simulations of one iteration each, so the loop can end two and leave the third to be
  // read.
  startRun(3, 1, 1, 2);
  for (int sim = 0; sim < 2; ++sim) {
    ENGINE_EXPORT(VXK4_StartSim)(handle_);
    ENGINE_EXPORT(VXK4_StartIter)(handle_);
    ENGINE_EXPORT(VXK4_EndIter)(handle_);
    ENGINE_EXPORT(VXK4_EndSim)(handle_);
  }
  ENGINE_EXPORT(VXK4_StartSim)(handle_);
  ENGINE_EXPORT(VXK4_StartIter)(handle_);
  // Two simulations have ended, so the index is 2 and the value is the third, 30.
  EXPECT_EQ(Element(simtable(handle_, 0, values.get()), 1), 30);
  // Clearing the flag alone brings back the first value, although the run's counts still stand at
  // the third simulation.
  state().simulationActive = 0;
  EXPECT_EQ(Element(simtable(handle_, 0, values.get()), 1), 10);
  // The flag is set again so that the closing calls find the run active, as they would have
  // without the detour.
  state().simulationActive = 1;
  ENGINE_EXPORT(VXK4_EndIter)(handle_);
  ENGINE_EXPORT(VXK4_EndSim)(handle_);
  ENGINE_EXPORT(VXK4_EndRun)(handle_);
}

// The call still reports status 0; the message box is the only sign of the bad word. Calling twice
// shows that the message is not held back after the first time.
TEST_F(EntryPointsTest, AnUnknownSamplingWordShowsItsMessageOnEveryCall) {
  setSamplingMode(11);
  for (int call = 0; call < 2; ++call) {
    const SampleResultArray* result = ENGINE_EXPORT(Normal)(handle_, 0, 10, 2);
    EXPECT_EQ(Element(result, 0), 0);
  }
  auto shown = boxes_.shown();
  // This must stop the test on a wrong count, because the next lines index into the list.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Invalid sampling type");
  EXPECT_EQ(shown[0].caption, "Error");
}

}  // namespace
}  // namespace vxk::testing
