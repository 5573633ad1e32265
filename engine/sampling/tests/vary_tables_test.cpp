// The what-if vary tables: count list, defaults, multi-way combinations.
#include <gmock/gmock.h>

#include <array>
#include <string>

#include "sampling_fixture.h"

namespace vxk::testing {
namespace {

using ::testing::ElementsAre;

// The step counts 3, 2 and 4 give each pair of entries its own product (3 x 2 = 6, 3 x 4 = 12, 2 x
// 4 = 8), so the returned product alone already tells which pair was reached.
class VaryTablesTest : public SamplingTest {
 protected:
  // Inputs A (3 steps), B (2) and C (4) as inputs 10, 11 and 12.
  const std::array<VaryMultiPair, 3> table_{{{10, 3}, {11, 2}, {12, 4}}};
};

TEST_F(VaryTablesTest, CombinationsComeInLexicographicOrderWithTheirStepProducts) {
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, table_.data(), 3, 40, 7), 0);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 2), 2);
  // Sets the combination counter back to zero, which makes the next call ignore what is in chosen
  // and write the first combination.
  ENGINE_EXPORT(VXK4_InitVaryMultiTable)(handle_);
  auto next = ENGINE_EXPORT(VXK4_IncVaryMultiTable);
  int32_t chosen[2] = {};
  // The array is input as well as output: each further call advances the indices left by the one
  // before, so the same array goes in unchanged.
  EXPECT_EQ(next(handle_, chosen), 6);
  EXPECT_THAT(chosen, ElementsAre(0, 1));
  EXPECT_EQ(next(handle_, chosen), 12);
  EXPECT_THAT(chosen, ElementsAre(0, 2));
  EXPECT_EQ(next(handle_, chosen), 8);
  EXPECT_THAT(chosen, ElementsAre(1, 2));
  // From {1, 2} the step gives {2, 3}; a pair out of three entries can start at index 1 at the
  // latest, so this counts as used up.
  EXPECT_EQ(next(handle_, chosen), -1);

  // Starting again gives the first combination; the 16-bit form agrees.
  ENGINE_EXPORT(VXK_InitVaryMultiTable)();
  // The 16-bit form shares the instance's counter with the 32-bit one, hence the reset before it
  // is called with a fresh array.
  int16_t narrow[2] = {};
  EXPECT_EQ(ENGINE_EXPORT(VXK_IncVaryMultiTable)(narrow), 6);
  EXPECT_THAT(narrow, ElementsAre(0, 1));

  // A group larger than the table has no combination.
  ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 4);
  ENGINE_EXPORT(VXK4_InitVaryMultiTable)(handle_);
  // Room for the whole group is needed even though no combination exists, because the indices 0 to
  // 3 are written before the group is found too large.
  int32_t four[4] = {};
  EXPECT_EQ(next(handle_, four), -1);
}

TEST_F(VaryTablesTest, UsedMultisNameTheInputsOfARecalculationWithoutTouchingTheInstance) {
  // One entry, first recalculation 5 and group size 1 all differ from the arguments passed below,
  // so the checks at the end would notice a write to the instance.
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, table_.data(), 1, 5, 0), 0);
  ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 1);
  auto used = ENGINE_EXPORT(VXK4_GetUsedVaryMultis);
  struct Case {
    int32_t recalc;
    std::array<int32_t, 2> inputs;
  };
  // {A,B} spans recalculations 0-5, {A,C} 6-17, {B,C} 18-25 after the first one (100).
  const Case cases[] = {{100, {10, 11}}, {105, {10, 11}}, {106, {10, 12}}, {117, {10, 12}},
                        {118, {11, 12}}, {125, {11, 12}}, {126, {-1, -1}}, {99, {-1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recalc);
    std::array<int32_t, 2> inputs{};
    // Recalculation 106 is 6 after the first: the 6 steps of {A,B} are used up and {A,C} begins.
    // At 126 the offset 26 equals 6 + 12 + 8, so no combination is left and both inputs stay -1.
    used(handle_, c.recalc, 100, table_.data(), 3, 2, inputs.data());
    EXPECT_EQ(inputs, c.inputs);
  }
  int16_t narrow[2] = {};
  ENGINE_EXPORT(VXK_GetUsedVaryMultis)(106, 100, table_.data(), 3, 2, narrow);
  EXPECT_THAT(narrow, ElementsAre(10, 12));

  // The instance keeps its own table and group size.
  VaryMultiPair stored[3] = {};
  int32_t count = 0, first = 0, extra = 0;
  ENGINE_EXPORT(VXK4_GetVaryMultis)(handle_, stored, &count, &first, &extra);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(stored[0].inputNumber, 10);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, -32767), 1);
}

TEST_F(VaryTablesTest, AMultiWayTableLongerThanItsThousandEntriesIsRefused) {
  std::vector<VaryMultiPair> long_table(1001, VaryMultiPair{1, 2});
  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, table_.data(), 3, 0, 0), 0);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, long_table.data(), 1001, 0, 0), 1);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, long_table.data(), -1, 0, 0), 1);
  // Both refused calls return before anything is copied, so the three entries stored first are
  // still in place.
  EXPECT_EQ(state().varyMultiCount, 3);
  EXPECT_EQ(state().varyMultiTable[2].inputNumber, 12);
  // Exactly 1000 entries is the largest table accepted.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetVaryMultis)(handle_, long_table.data(), 1000, 0, 0), 0);
  EXPECT_EQ(state().varyMultiCount, 1000);
}

TEST_F(VaryTablesTest, GroupSizeReadsWithTheMarkerAndCapsInItsSixteenBitForm) {
  // The size is stored as given, even above the table's capacity; it is the combination generator
  // that refuses such a group.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 40000), 40000);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, -32767), 40000);
  // The marker -32767 itself fits in 16 bits, so it passes through this form unchanged and only
  // the answer is capped.
  EXPECT_EQ(ENGINE_EXPORT(VXK_VaryMultiGroupSize)(-32767), 32767);
}

TEST_F(VaryTablesTest, GroupSizeIsUnsetAtFirstAttachAndAfterEveryRun) {
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, -32767), -1);
  ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, 2);
  startRun(1, 4, 2, 9);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, -32767), 2);  // kept while the run lasts
  ASSERT_EQ(ENGINE_EXPORT(VXK4_EndRun)(handle_), 0);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_VaryMultiGroupSize)(handle_, -32767), -1);
}

TEST_F(VaryTablesTest, CountListEntriesGiveEachInputsSteps) {
  auto set = ENGINE_EXPORT(VXK4_SetVaryCountListEntry);
  auto get = ENGINE_EXPORT(VXK4_GetVaryCountListEntry);
  // Filled with nines so that the zeros expected below must have been written by the call.
  int16_t counts[4] = {9, 9, 9, 9};
  ENGINE_EXPORT(VXK4_GetVaryCountList)(handle_, counts, 4);
  EXPECT_THAT(counts, ElementsAre(0, 0, 0, 0));  // no list yet
  EXPECT_EQ(get(handle_, 0), -1);
  EXPECT_EQ(set(handle_, 0, 1), 1);

  // Success is 1 here, unlike the setters that return 0. A list for 3 inputs has 4 entries, since
  // each input needs a start and an end.
  ASSERT_EQ(ENGINE_EXPORT(VXK4_MakeVaryCountList)(handle_, 3), 1);
  const int32_t entries[] = {0, 5, 8, 12};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(set(handle_, i, entries[i]), 0);
  EXPECT_EQ(set(handle_, 4, 1), 1);
  EXPECT_EQ(set(handle_, -1, 1), 1);
  EXPECT_EQ(get(handle_, 2), 8);
  EXPECT_EQ(ENGINE_EXPORT(VXK_GetVaryCountListEntry)(3), 12);
  EXPECT_EQ(get(handle_, 4), -1);
  // The counts are differences of neighbouring entries: 5 - 0, 8 - 5 and 12 - 8. A fourth count
  // would need a fifth entry, so it is 0.
  ENGINE_EXPORT(VXK4_GetVaryCountList)(handle_, counts, 4);
  EXPECT_THAT(counts, ElementsAre(5, 3, 4, 0));
}

TEST_F(VaryTablesTest, DefaultsRoundTripAndRefuseATextBeyondTheirBuffer) {
  // The first attach sets the defaults.
  int16_t steps = 0, option = 0, type = 9;
  char text[36] = {};
  // Null pointers skip the two bounds, which are not wanted here.
  ENGINE_EXPORT(VXK4_GetVaryDefaults)(handle_, nullptr, nullptr, &type, &steps, &option, text);
  EXPECT_EQ(steps, 3);
  EXPECT_STREQ(text, "uniform");

  ASSERT_EQ(ENGINE_EXPORT(VXK4_SetVaryDefaults)(handle_, -10, 20, 1, 7, 4, "normal"), 0);
  // 36 characters leave no room for the terminator in a 36-byte buffer; 35 is the longest text
  // that fits.
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetVaryDefaults)(handle_, 0, 0, 0, 0, 0, std::string(36, 'x').c_str()), 1);
  EXPECT_EQ(ENGINE_EXPORT(VXK_SetVaryDefaults)(1, 2, 2, 5, 6, std::string(35, 'y').c_str()), 0);
  double low = 0, high = 0;
  ENGINE_EXPORT(VXK_GetVaryDefaults)(&low, &high, &type, &steps, &option, text);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(option, 6);
  EXPECT_EQ(std::string(text), std::string(35, 'y'));
}

TEST_F(VaryTablesTest, TheMultiFunctionFlagIsReadWithTwo) {
  auto flag = ENGINE_EXPORT(VXK4_IsMultiFunc);
  EXPECT_EQ(flag(handle_, 1), 1);
  // The value 2 returns the flag without storing anything, so the 1 set before is still there.
  EXPECT_EQ(flag(handle_, 2), 1);
  EXPECT_EQ(ENGINE_EXPORT(VXK_IsMultiFunc)(0), 0);
}

}  // namespace
}  // namespace vxk::testing
