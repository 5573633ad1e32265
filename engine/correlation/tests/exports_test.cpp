// The correlation exports as callers bind them: by name from the built engine library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/win/testing.h>

#include "vxk/correlation.h"

namespace {

class CorrelationExportsTest : public ::testing::Test {
 protected:
  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;  // the engine's load may report a missing library
  vexa::win::Library engine_ = vexa::win::Library::load(ENGINE_LIBRARY_DIR, "VXKLIB32.DLL");
  decltype(&VXK4_CRC32) crc32_ = engine_.bind<decltype(VXK4_CRC32)>("VXK4_CRC32");
  decltype(&VXK4_CheckCorrelationMatrix) check_ =
      engine_.bind<decltype(VXK4_CheckCorrelationMatrix)>("VXK4_CheckCorrelationMatrix");
};

uint32_t Crc(decltype(&VXK4_CRC32) crc32, std::string_view text, int32_t n) {
  return crc32(reinterpret_cast<const uint8_t*>(text.data()), n);
}

TEST_F(CorrelationExportsTest, Crc32IsTheComplementOfTheStandardCrc) {
  // Standard CRC-32 check values (ISO-HDLC): "123456789" 0xCBF43926, "abc" 0x352441C2.
  EXPECT_EQ(~Crc(crc32_, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc(crc32_, "abc", 3), 0xCADBBE3Du);
  EXPECT_EQ(Crc(crc32_, "abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc(crc32_, "abc", -5), 0xFFFFFFFFu);
}

TEST_F(CorrelationExportsTest, CheckReportsAndCorrectsMatrices) {
  struct Case {
    const char* what;
    int32_t n;
    std::vector<double> matrix;
    int16_t wasInvalid;
    std::vector<double> corrected;
  };
  const Case cases[] = {
      {"valid 2x2", 2, {1, 0.5, 0.5, 1}, 0, {1, 0.5, 0.5, 1}},
      {"triangles differ: upper tested, lower returned", 2, {1, 0.2, 0.7, 1}, 0, {1, 0.7, 0.7, 1}},
      {"lower invalid, upper tested valid", 2, {1, 0.2, 1.5, 1}, 0, {1, 1.5, 1.5, 1}},
      // Repaired as normal-score correlations: 0.5 is 2 sin(pi / 12) = 0.5176, scaled by 1 / 1.5 and taken
      // back, (6/pi) asin(0.5176 / 3) = 0.3312.
      {"upper invalid: lower repaired", 2, {1, 1.5, 0.5, 1}, 1, {1, 0.33119612468274134, 0.33119612468274134, 1}},
      {"negative order", -2, {1, 0.5, 0.5, 1}, 0, {1, 0.5, 0.5, 1}},
      {"strong, valid", 3, {1, 0.95, 0.9, 0.95, 1, 0.95, 0.9, 0.95, 1}, 0, {1, 0.95, 0.9, 0.95, 1, 0.95, 0.9, 0.95, 1}},
      // Rank-order correlations of -0.5 ask for normal scores of -0.5176, which no three variables have:
      // repaired to -0.5, the rank-order correlation (6/pi) asin(-0.25).
      {"singular in rank terms", 3, {1, -0.5, -0.5, -0.5, 1, -0.5, -0.5, -0.5, 1}, 1,
       {1, -0.48258373953099741, -0.48258373953099741, -0.48258373953099741, 1, -0.48258373953099741,
        -0.48258373953099741, -0.48258373953099741, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> corrected(c.matrix.size(), -7);
    int16_t wasInvalid = -1;
    ASSERT_EQ(check_(c.n, c.matrix.data(), corrected.data(), &wasInvalid), 0);
    EXPECT_EQ(wasInvalid, c.wasInvalid);
    for (std::size_t i = 0; i < corrected.size(); ++i) EXPECT_NEAR(corrected[i], c.corrected[i], 1e-12) << i;
  }
}

TEST_F(CorrelationExportsTest, CheckNeverCallsAnUncheckableMatrixValid) {
  std::vector<double> matrix = {1, std::nan(""), std::nan(""), 1};
  std::vector<double> corrected(4, -7);
  int16_t wasInvalid = 0;
  EXPECT_EQ(check_(2, matrix.data(), corrected.data(), &wasInvalid), 2);
  EXPECT_EQ(wasInvalid, 1);
  EXPECT_EQ(corrected, std::vector<double>(4, -7));
  EXPECT_EQ(check_(2, nullptr, nullptr, &wasInvalid), 1);
}

}  // namespace
