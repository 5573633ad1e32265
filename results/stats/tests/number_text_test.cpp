// Number texts: the host's general form of Singles and Doubles, the error marker, shortened percentages and
// the reading of typed entries with either decimal separator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "vxkrslts/stats/number_text.h"

namespace vxkrslts {
namespace {

const NumberTexts point(".", ",");
const NumberTexts comma(",", ".");

TEST(NumberTextTest, SinglesAndDoublesInTheGeneralForm) {
  const struct {
    double value;
    const char* single;
    const char* dbl;
  } cases[] = {
      {0, "0", "0"},
      {1, "1", "1"},
      {-2.5, "-2.5", "-2.5"},
      {0.05, "0.05", "0.05"},
      {0.01234568, "1.234568E-02", "0.01234568"},
      {1234.5678, "1234.568", "1234.5678"},
      {15000000, "1.5E+07", "15000000"},
      {1e20, "1E+20", "1E+20"},
      {1.0 / 3, "0.3333333", "0.333333333333333"},
      {-1.5e-7, "-1.5E-07", "-1.5E-07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(point.singleText(static_cast<float>(c.value)), c.single) << c.value;
    EXPECT_EQ(point.doubleText(c.value), c.dbl) << c.value;
  }
  // Values the results store keeps as Singles (a percentile, a mean) show the digits the Single holds.
  const struct {
    float value;
    const char* dbl;
  } singles[] = {{119222.43F, "119222.43"},        {-260000.52F, "-260000.52"}, {0.1F, "0.1"},
                 {3.4028235E38F, "3.4028235E+38"}, {1.0E-45F, "1E-45"},         {-16777215.F, "-16777215"}};
  for (const auto& c : singles) EXPECT_EQ(point.doubleText(c.value), c.dbl) << c.value;
  EXPECT_EQ(comma.doubleText(119222.43F), "119222,43");
  EXPECT_EQ(comma.singleText(-2.5F), "-2,5");
  EXPECT_EQ(point.singleText(std::numeric_limits<float>::quiet_NaN()), "-1.#QNAN");
  EXPECT_EQ(comma.doubleText(std::numeric_limits<double>::quiet_NaN()), "-1,#QNAN");
}

// Every value's text reads back as the same Single, with either separator.
TEST(NumberTextTest, TextsReadBackAsTheirValues) {
  for (const NumberTexts* texts : {&point, &comma})
    for (const float value :
         {0.F, 1.F, -2.5F, 0.05F, 0.01234568F, 1234.567F, 1.5e7F, -3.25e-9F, 123456.7F, 9.999999e30F}) {
      const std::string text = texts->singleText(value);
      EXPECT_EQ(static_cast<float>(texts->parseNumberText(text)), value) << text;
      EXPECT_EQ(static_cast<float>(texts->textToDouble(text)), value) << text;
    }
}

// The digits are those printf rounds to (seven significant for a Single, fifteen for a Double), over values of
// every magnitude, halfway cases of the decimal digits among them.
TEST(NumberTextTest, TextsCarryTheDigitsPrintfRoundsTo) {
  std::mt19937_64 random(74);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-40, 40);
  const auto expectPrintfDigits = [](const std::string& text, double value, int digits) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.*e", digits - 1, value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(printed, nullptr)) << text << " for " << printed;
  };
  for (int k = 0; k < 20000; ++k) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    const auto single = static_cast<float>(value);
    if (std::isfinite(single)) expectPrintfDigits(point.singleText(single), single, 7);
    expectPrintfDigits(point.doubleText(value), value, 15);
  }
  // Exactly halfway between two texts: printf rounds to the even digit.
  for (const float tie : {1234567.5F, 1234568.5F, -8388606.5F}) expectPrintfDigits(point.singleText(tie), tie, 7);
  for (const double tie : {123456789012345.5, 123456789012346.5}) expectPrintfDigits(point.doubleText(tie), tie, 15);
  EXPECT_EQ(point.singleText(1234568.5F), "1234568");
}

TEST(NumberTextTest, TheErrorMarkerShowsAsError) {
  EXPECT_EQ(point.errorMarkerText("-1.#QNAN"), "Error!");
  for (const char* text : {"1.#QNAN", "-1.#INF", "-1,#QNAN", "12"}) EXPECT_EQ(point.errorMarkerText(text), text);
  EXPECT_EQ(comma.errorMarkerText("-1,#QNAN"), "Error!");
  EXPECT_EQ(point.errorMarkerText(point.singleText(std::nanf(""))), "Error!");
}

TEST(NumberTextTest, TidyTextsKeepThreeDecimalsAndWriteSmallExponentsOut) {
  const struct {
    const char* text;
    const char* tidy;
  } cases[] = {
      {"12.3456", "12.346"},    {"12.345", "12.345"},          {"12.3", "12.3"},       {"1.234568E-02", ".01235"},
      {"1.234568E+03", "1235"}, {"1.234568E-05", "1.235E-05"}, {"1.5E+07", "1.5E+07"}, {"-+5", "-5"},
      {"100", "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(point.tidyNumberText(c.text), c.tidy) << c.text;
  EXPECT_EQ(comma.tidyNumberText("1,2345"), "1,2345");
}

TEST(NumberTextTest, EntriesKeepTheirNumber) {
  const struct {
    const NumberTexts* texts;
    const char* entry;
    double value;
  } cases[] = {
      {&point, "", 0},    {&point, ".", 0},         {&point, "12.5%", 12.5}, {&point, "$1,234.50", 1234.5},
      {&point, "(5)", 5}, {&point, "-3e2", -300},   {&point, "abc", 0},      {&comma, "1.234,50", 1234.5},
      {&comma, ",", 0},   {&comma, "12,5 %", 12.5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.texts->parseNumberText(c.entry), c.value) << c.entry;
  for (const char* entry : {"1-2", "e", "5e"}) EXPECT_THROW(point.parseNumberText(entry), NumberTextError) << entry;
}

// What the grids and fields take as a typed number: the entry's number, but none for an entry without a digit
// (which the reading takes as 0) or one whose kept characters make no number.
TEST(NumberTextTest, TypedEntriesAreNumbersOnlyWithADigit) {
  EXPECT_EQ(point.entryNumber("$17.5%"), 17.5);
  EXPECT_EQ(point.entryNumber("(23)"), 23);
  EXPECT_EQ(comma.entryNumber("1.234,50"), 1234.5);
  for (const char* entry : {"", ".", "abc", "%", "1-2", "5e"})
    EXPECT_EQ(point.entryNumber(entry), std::nullopt) << entry;
}

TEST(NumberTextTest, TextToDoubleFallsBackToTheLeadingNumber) {
  const struct {
    const NumberTexts* texts;
    const char* text;
    double value;
  } cases[] = {
      {&point, "1,234.5", 1234.5}, {&point, "12abc", 12}, {&point, "abc", 0}, {&point, " -2.5E1 ", -25},
      {&comma, "1.234,5", 1234.5}, {&comma, "2.5x", 2.5}, {&point, "nan", 0}, {&point, "+4", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(c.texts->textToDouble(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vxkrslts
