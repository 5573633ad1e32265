// The catalogue of families: names and ids both ways (worksheet function texts too), the parameter records,
// the family classes and the characteristic scale that number display rounds against.
#include <gtest/gtest.h>

#include "catalogue.h"
#include "distribution.h"
#include "fitting_fixture.h"

namespace vxkmodel {
namespace {

// Function texts need the prefix, the whole name and an opening bracket, while case and blanks
// around the name do not matter. "VexaNorm(" therefore gives 0, and "VexaLognorm2(" must give 23
// and not stop at the shorter name's 22. An unknown text gives 0, the same id as "None", so the
// result alone cannot tell them apart.
TEST(CatalogueTest, NamesAndFunctionTextsGiveTheirIds) {
  struct Case {
    const char* text;
    bool isFunction;
    DistributionId id;
  };
  const Case cases[] = {
      {"VexaNormal(10, 1)", true, 25},     {"  vexanormal (10,1)", true, 25}, {"VexaNorm(", true, 0},
      {"Normal", true, 0},                 {"NORMAL", false, 25},             {"VexaLognorm2(1,2)", true, 23},
      {"VexaLognorm(1,2)", true, 22},      {"VexaPareto2(1,2)", true, 27},    {"Pareto", false, 26},
      {"BetaGeneral", false, 2},           {"BetaSubj", false, 3},            {"simtable", false, -1},
      {"TExpon", false, -4},               {"None", false, 0},                {"VexaWeibull", true, 0},
      {"Vexa(", true, 0},                  {"VEXATRIANG(1,2,3)", true, 34},   {"", false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DistIDFromName(c.text, c.isFunction), c.id) << c.text;
  // The round trip also proves that no two ids share a name, since a shared name could lead back
  // to only one of them.
  for (DistributionId id = -4; id <= 37; ++id)
    EXPECT_EQ(DistIDFromName(DistNameFromID(id), false), id) << DistNameFromID(id);
  EXPECT_EQ(DistNameFromID(38), "");
  EXPECT_EQ(DistNameFromID(-5), "");
  EXPECT_EQ(DistNameFromID(22, true), "LOGNORM");
}

TEST(CatalogueTest, ParameterRecords) {
  DistParamInfo info;
  // A value the record would not hold by itself, to show that the refused call below leaves it
  // alone.
  info.NumParams = 3;
  EXPECT_FALSE(GetParamInfo(-2, info));  // a truncated family has no parameter row
  EXPECT_EQ(info.NumParams, 3);
  EXPECT_EQ(info.ParamNames[0], "");
  EXPECT_EQ(DistNameFromID(-2), "TLognorm");

  ASSERT_TRUE(GetParamInfo(0, info));
  EXPECT_EQ(info.NumParams, 0);
  ASSERT_TRUE(GetParamInfo(7, info));
  EXPECT_EQ(info.NumParams, 0);
  EXPECT_TRUE(info.HasXTable && info.HasPTable);

  ASSERT_TRUE(GetParamInfo(4, info));  // Binomial: n whole and unrounded, p in five digits
  EXPECT_EQ(info.NumParams, 2);
  EXPECT_EQ(info.ParamNames[0], "n");
  EXPECT_TRUE(info.ParamIsInteger[0]);
  EXPECT_EQ(info.ParamDisplayMode[0], 0);
  EXPECT_FALSE(info.ParamIsInteger[1]);
  EXPECT_EQ(info.ParamDisplayMode[1], 1);
  // Family 7 set this flag in the same record, so each successful call must also clear what the
  // new family lacks.
  EXPECT_FALSE(info.HasXTable);

  ASSERT_TRUE(GetParamInfo(37, info));  // a shift row, and Greek names
  EXPECT_TRUE(info.TakesShift);
  EXPECT_EQ(ParamDisplayName(info.ParamNames[0]), "α");
  // Only a name starting with a backslash is translated, and what follows the letter's code is
  // kept.
  EXPECT_EQ(ParamDisplayName("\\a1"), "α1");
  EXPECT_EQ(ParamDisplayName("m. likely"), "m. likely");
  ASSERT_TRUE(GetParamInfo(35, info));
  EXPECT_EQ(info.NumParams, 5);
  EXPECT_EQ(info.ParamNames[4], "top%");
  ASSERT_TRUE(GetParamInfo(16, info));  // Histogrm: heights only
  EXPECT_FALSE(info.HasXTable);
  EXPECT_TRUE(info.HasPTable);
}

TEST(CatalogueTest, FamilyClasses) {
  for (DistributionId id : {7, 8}) EXPECT_EQ(DistKind(id), 2) << id;
  for (DistributionId id : {4, 15, 17, 18, 24, 31}) EXPECT_EQ(DistKind(id), 3) << id;
  // Kind 1 is also the answer for 0, for negative ids and for an id outside the catalogue such as
  // 99.
  for (DistributionId id : {0, 1, 25, 37, -1, -3, 99}) EXPECT_EQ(DistKind(id), 1) << id;
}

// These tests build Distribution objects, unlike the plain ones above, and so use the fitting
// fixture.
class ScaleTest : public testing::FittingTest {};

TEST_F(ScaleTest, CharacteristicScaleOfFamilies) {
  struct Case {
    DistributionId id;
    std::vector<double> args;
    double scale;
  };
  // Families 34, 36 and 2 give the width of their range: 5 - 1, 7 - 3 and 25 - 10. Family 9 gives
  // 1 / 4, families 25, 30 and 29 their last argument, and family 4 gives 1 whatever its arguments
  // here.
  const Case cases[] = {
      {9, {4}, 0.25},        {25, {10, 2}, 2},     {34, {1, 2, 5}, 4},       {30, {1, 2, 5}, 5},
      {4, {50, 0.3}, 1},     {36, {3, 7}, 4},      {2, {2, 3, 10, 25}, 15},  {29, {2, 3, 7}, 7},
  };
  for (const Case& c : cases) {
    Distribution d;
    d.Default(c.id);
    // SetArgs counts arguments from 1, the vector from 0. Default comes first because it chooses
    // the family whose arguments are then replaced.
    for (std::size_t i = 0; i < c.args.size(); ++i) d.SetArgs(static_cast<int>(i + 1), c.args[i]);
    EXPECT_DOUBLE_EQ(CharacteristicScale(d), c.scale) << DistNameFromID(c.id);
  }
  Distribution lognormal;  // the mean less the left end of the display range
  lognormal.Default(22);
  lognormal.SetArgs(1, 10);
  lognormal.SetArgs(2, 2);
  // Read only after both arguments are set, so that the statistics belong to the changed
  // distribution and not to its defaults.
  const DistStatsRecord& stats = lognormal.Stats();
  EXPECT_DOUBLE_EQ(CharacteristicScale(lognormal), stats.entries[0].value - stats.entries[10].value);
}

}  // namespace
}  // namespace vxkmodel
