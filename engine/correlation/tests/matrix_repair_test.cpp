// The check by the smallest eigenvalue, the shrinking repair, the question to the user and the
// corrected-matrix file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <vexa/win/message_box.h>
#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

#include "correlation/matrix_repair.h"
#include "matrix_eigenvalues.h"

namespace vxk::correlation {
namespace {

using vexa::win::testing::ScriptedMessageBoxes;

// Recovers the order from the element count, so the matrix must be square. The parameter is a copy
// because the eigenvalue routine works on the caller's storage and is held to preserve just the
// diagonal and the lower triangle.
std::optional<double> Smallest(std::vector<double> matrix) {
  return SmallestEigenvalue(static_cast<int32_t>(std::lround(std::sqrt(matrix.size()))), matrix);
}

// 3 x 3 with equal off-diagonal terms: eigenvalues 1 + 2c and 1 - c (twice).
std::vector<double> Equicorrelated(double c) { return {1, c, c, c, 1, c, c, c, 1}; }

// Not positive definite: eigenvalues -0.8, 1.9, 1.9 (numpy.linalg.eigvalsh).
std::vector<double> PlusMinusNine() { return {1, 0.9, -0.9, 0.9, 1, 0.9, -0.9, 0.9, 1}; }

TEST(SmallestEigenvalueTest, KnownSpectra) {
  struct Case {
    std::vector<double> matrix;
    double smallest;
  };
  // The third matrix follows from the formula above, 1 + 2 * -0.6 = -0.2. The last one is
  // diagonal, so its eigenvalues are its diagonal entries and the smallest is -1.
  const Case cases[] = {
      {{1, 0.5, 0.5, 1}, 0.5},
      {{1, 1, 1, 1}, 0},
      {Equicorrelated(-0.6), -0.2},
      {PlusMinusNine(), -0.8},
      {{4, 1, 2, 1, 3, 0, 2, 0, 5}, 1.85489731},  // numpy.linalg.eigvalsh([[4,1,2],[1,3,0],[2,0,5]])[0]
      {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 0, 0, 0, 0, 7}, -1},
  };
  for (const Case& c : cases) {
    auto value = Smallest(c.matrix);
    ASSERT_TRUE(value);
    EXPECT_NEAR(*value, c.smallest, 1e-8);
  }
}

TEST(SmallestEigenvalueTest, ReadsTheUpperTriangleAndKeepsDiagonalAndLower) {
  // The upper triangle alone describes terms of 0.5, whose smallest eigenvalue is 1 - 0.5. Had a 9
  // been read, the result would differ. Indexes 3, 6 and 7 are the lower triangle.
  std::vector<double> matrix = {1, 0.5, 0.5, 9, 1, 0.5, 9, 9, 1};  // lower triangle nonsense
  auto value = SmallestEigenvalue(3, matrix);
  ASSERT_TRUE(value);
  EXPECT_NEAR(*value, 0.5, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(matrix[i * 4], 1);
  EXPECT_EQ(matrix[3], 9);
  EXPECT_EQ(matrix[6], 9);
  EXPECT_EQ(matrix[7], 9);
}

// An empty result keeps "cannot be judged" apart from a negative eigenvalue, which would mean an
// invalid matrix that can be repaired.
TEST(SmallestEigenvalueTest, NotANumberGivesNoEigenvalue) {
  EXPECT_FALSE(Smallest({1, std::nan(""), std::nan(""), 1}));
  EXPECT_FALSE(Smallest({1, INFINITY, INFINITY, 1}));
}

class MatrixRepairTest : public ::testing::Test {
 protected:
  // The report points at the fixture's flags, so reports made in one test share them unless a test
  // redirects a pointer. As askUser is set, a test with an invalid matrix queues its answer before
  // the call, which shows the box and needs the answer at once.
  MatrixReport duringRun(std::string name = "Sheet1!$A$1:$C$3") {
    MatrixReport report;
    report.name = std::move(name);
    report.askUser = true;
    report.correctedFile = (folder_ / "CORRMAT.MTX").string();
    report.errorFlag = &errorFlag_;
    report.cancelled = &cancelled_;
    return report;
  }
  // A file that does not exist reads as empty text here, so tests for its absence ask the file
  // system instead.
  std::string fileText() const {
    std::ifstream in(folder_ / "CORRMAT.MTX");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ScriptedMessageBoxes boxes_;
  // A new fixture object is made for each test, so each starts in a fresh folder without a
  // corrected-matrix file, and the destructor removes whatever was written there.
  std::filesystem::path folder_ = vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "corrmat-test-");
  int16_t errorFlag_ = 0;
  uint8_t cancelled_ = 0;

  ~MatrixRepairTest() override { std::filesystem::remove_all(folder_); }
};

// The check the runs and the exports make, of rank-order matrices as the normal-score matrices that give them.
// The repaired normal-score matrices are fixtures/make_matrix_repair_reference.py's (numpy).
TEST_F(MatrixRepairTest, InvalidMatricesShrinkToASmallestEigenvalueOfZero) {
  struct Case {
    std::vector<double> matrix;
    std::vector<double> repaired;
  };
  // With smallest eigenvalue e, the repair divides the off-diagonal terms by 1 - e. That equals
  // subtracting e from the diagonal and scaling it back to 1, which moves the smallest eigenvalue
  // to 0. Here -0.618 / 1.236 = -0.5, and 0.908 / 1.816 = 0.5.
  const Case cases[] = {
      {Equicorrelated(-0.6), Equicorrelated(-0.5)},  // normal scores -0.618, smallest eigenvalue -0.236
      {PlusMinusNine(), {1, 0.5, -0.5, 0.5, 1, 0.5, -0.5, 0.5, 1}},  // normal scores 0.908, -0.816
  };
  for (const Case& c : cases) {
    std::vector<double> matrix = c.matrix;
    MatrixReport report = duringRun();
    boxes_.queueAnswer(vexa::win::IDOK);
    EXPECT_EQ(CheckAndRepairRankMatrix(3, matrix, report), MatrixCheck::Repaired);
    for (std::size_t i = 0; i < matrix.size(); ++i) EXPECT_NEAR(matrix[i], c.repaired[i], 1e-12) << i;
    EXPECT_NEAR(*Smallest(matrix), 0, 1e-12);
  }
  EXPECT_EQ(errorFlag_, 0);
  EXPECT_EQ(cancelled_, 0);
  const auto shown = boxes_.shown();
  // One box for each matrix: an OK to the first does not answer for the second, and it leaves both
  // flags at 0.
  ASSERT_EQ(shown.size(), 2u);
  const auto& box = shown[0];
  EXPECT_EQ(box.text,
            "The correlation matrix at Sheet1!$A$1:$C$3 is invalid.  OK generates a corrected matrix and continues,\n"
            "Cancel aborts the simulation");
  EXPECT_EQ(box.caption, "Warning");
  EXPECT_EQ(box.flags, vexa::win::MB_OKCANCEL | vexa::win::MB_ICONQUESTION | vexa::win::MB_TASKMODAL |
                           vexa::win::MB_SETFOREGROUND);
}

TEST_F(MatrixRepairTest, UsableMatricesPassWithoutQuestion) {
  struct Case {
    std::vector<double> matrix;
    std::vector<double> result;  // normal-score correlations
    double tolerance;
  };
  const double half = 0.5176380902050415;  // 2 sin(pi / 12)
  // Normal scores equicorrelated at -0.500025, smallest eigenvalue -0.00005: repaired silently to -0.5.
  const double nearly = -0.4826083957498544;
  // Valid does not mean unchanged: the matrix comes back as normal-score correlations, and the
  // third case is even shrunk because its eigenvalue is negative by less than what counts as
  // invalid. Callers must go on with the matrix written back. The order 1 case shows that a
  // diagonal of 5 is not reset to 1.
  const Case cases[] = {
      {{1, 0.5, 0.5, 1}, {1, half, half, 1}, 1e-15},
      {{1, 1, 1, 1}, {1, 1, 1, 1}, 1e-13},  // singular, scaled by about 1 / (1 + 1e-14)
      {Equicorrelated(nearly), Equicorrelated(-0.5), 1e-12},
      {{5}, {5}, 0},  // order 1: nothing to test
  };
  for (const Case& c : cases) {
    std::vector<double> matrix = c.matrix;
    MatrixReport report = duringRun();
    EXPECT_EQ(CheckAndRepairRankMatrix(static_cast<int32_t>(std::lround(std::sqrt(matrix.size()))), matrix, report),
              MatrixCheck::Valid);
    for (std::size_t i = 0; i < matrix.size(); ++i) EXPECT_NEAR(matrix[i], c.result[i], c.tolerance) << i;
  }
  // The silent shrink of the third case leaves no trace either: no box and no record in the file.
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CORRMAT.MTX"));
}

TEST_F(MatrixRepairTest, CancelStopsTheRunAndLaterMatricesAreRefusedWithANotice) {
  std::vector<double> first = Equicorrelated(-0.6);
  MatrixReport report = duringRun();
  boxes_.queueAnswer(vexa::win::IDCANCEL);
  // CheckAndRepairMatrix takes the terms as they are, without the conversion from rank order, so
  // -0.6 itself is tested here. A refused matrix keeps its values.
  EXPECT_EQ(CheckAndRepairMatrix(3, first, report), MatrixCheck::Refused);
  EXPECT_EQ(errorFlag_, 1);
  EXPECT_EQ(cancelled_, 1);
  EXPECT_EQ(first[1], -0.6);

  uint8_t secondCancelled = 0;
  std::vector<double> second = PlusMinusNine();
  MatrixReport next = duringRun("[Book.xlsx]Model!B2:D4");
  // The error flag stays shared with the first report and is already 1, which is what turns the
  // question into a notice. The separate cancelled byte starts at 0, so the 1 checked below must
  // come from this second call.
  next.cancelled = &secondCancelled;
  EXPECT_EQ(CheckAndRepairMatrix(3, second, next), MatrixCheck::Refused);
  EXPECT_EQ(secondCancelled, 1);

  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, "The correlation matrix at [Book.xlsx]Model!B2:D4 is invalid.");
  EXPECT_EQ(boxes_.shown()[1].flags & (vexa::win::MB_TYPEMASK | vexa::win::MB_ICONMASK),
            vexa::win::MB_OK | vexa::win::MB_ICONINFORMATION);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CORRMAT.MTX"));
}

TEST_F(MatrixRepairTest, WorkersAndTheHostRepairWithoutABox) {
  std::vector<double> matrix = Equicorrelated(-0.6);
  MatrixReport worker = duringRun();
  // Without a user to ask, the repair goes ahead as if OK had been chosen.
  worker.askUser = false;
  EXPECT_EQ(CheckAndRepairMatrix(3, matrix, worker), MatrixCheck::Repaired);

  std::string hostText;
  std::vector<double> again = Equicorrelated(-0.6);
  MatrixReport host = duringRun("SONDER matrix");
  // askUser is still true here, yet the callback takes the place of the box. It receives the full
  // wording with OK and Cancel, but the repair does not wait for a reply.
  host.toHost = [&](const std::string& text) { hostText = text; };
  EXPECT_EQ(CheckAndRepairMatrix(3, again, host), MatrixCheck::Repaired);
  EXPECT_NEAR(again[1], -0.5, 1e-12);
  EXPECT_EQ(hostText,
            "Your VEXA correlation matrix is invalid.  OK generates a corrected matrix and continues,\n"
            "Cancel aborts the simulation");
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST(InvalidMatrixMessageTest, ChoosesTheGeneralTextForTheModelsOwnMatrices) {
  struct Case {
    const char* name;
    bool toHost;
    const char* start;
  };
  // Without the host, the name a1:c3 on Sheet1 selects the general text in lower case too, while a
  // book prefix does not; with the host, "sonder" selects it and the Sheet1 name no longer does.
  // The last case shows that a name is inserted as plain text and its percent sign is not read as
  // a format.
  const Case cases[] = {
      {"Sheet1!a1:c3", false, "Your VEXA correlation matrix is invalid."},
      {"[Book.xls]Sheet1!A1:C3", false, "The correlation matrix at [Book.xls]Sheet1!A1:C3 is invalid."},
      {"Sheet1!B2:D4", false, "The correlation matrix at Sheet1!B2:D4 is invalid."},
      {"sonder", true, "Your VEXA correlation matrix is invalid."},
      {"Sheet1!A1:C3", true, "The correlation matrix at Sheet1!A1:C3 is invalid."},
      {"100%s", false, "The correlation matrix at 100%s is invalid."},
  };
  // The third argument is false, so the text stops after its first sentence, without the offer of
  // OK and Cancel.
  for (const Case& c : cases) EXPECT_EQ(InvalidMatrixMessage(c.name, c.toHost, false), c.start) << c.name;
}

// The user gives rank-order correlations: the sampling factors the normal-score correlations that give them,
// and the file records the repair in the user's terms. Rank-order -0.6 is normal-score 2 sin(-0.1 pi) =
// -0.618, repaired to -0.5, which is rank-order (6/pi) asin(-0.25) = -0.48258.
TEST_F(MatrixRepairTest, RankMatricesAreRepairedAsNormalScoresAndRecordedAsRanks) {
  std::vector<double> matrix = Equicorrelated(-0.6);
  MatrixReport report = duringRun();
  boxes_.queueAnswer(vexa::win::IDOK);
  EXPECT_EQ(CheckAndRepairRankMatrix(3, matrix, report), MatrixCheck::Repaired);
  for (std::size_t i = 0; i < matrix.size(); ++i) EXPECT_NEAR(matrix[i], Equicorrelated(-0.5)[i], 1e-12) << i;

  // In the engine's number text: ten significant digits.
  EXPECT_EQ(fileText(),
            "Sheet1!$A$1:$C$3\n"
            "1\t-0.4825837395\t-0.4825837395\n-0.4825837395\t1\t-0.4825837395\n-0.4825837395\t-0.4825837395\t1\n");

  // Valid in normal-score terms: used as the normal scores that give it, nothing recorded.
  std::vector<double> valid = {1, 0.5, 0.5, 1};
  MatrixReport next = duringRun("Other");
  EXPECT_EQ(CheckAndRepairRankMatrix(2, valid, next), MatrixCheck::Valid);
  EXPECT_NEAR(valid[1], 0.5176380902050415, 1e-15);  // 2 sin(pi / 12)
  EXPECT_NEAR(valid[2], 0.5176380902050415, 1e-15);
  const std::string text = fileText();
  // Four lines are the name and three rows of the first matrix; a record of the valid 2 x 2 matrix
  // would have added three more.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST_F(MatrixRepairTest, RepairedMatricesAreAppendedToAPrivateFile) {
  boxes_.queueAnswer(vexa::win::IDOK);
  boxes_.queueAnswer(vexa::win::IDOK);
  std::vector<double> first = Equicorrelated(-0.6);
  MatrixReport named = duringRun("Sheet1!$A$1:$C$3");
  CheckAndRepairRankMatrix(3, first, named);
  std::vector<double> second = Equicorrelated(-0.6);
  MatrixReport unnamed = duringRun("");
  CheckAndRepairRankMatrix(3, second, unnamed);

  // The named record, then the same matrix without a name line: rows of tab-separated values.
  const std::string text = fileText();
  const std::string name = "Sheet1!$A$1:$C$3\n";
  ASSERT_TRUE(text.starts_with(name)) << text;
  const std::string records = text.substr(name.size());
  // Both records have the same length when the second has no name line, so cutting the rest in
  // half separates them.
  const std::string record = records.substr(0, records.size() / 2);
  EXPECT_EQ(records, record + record);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 3);
  // Two tabs in each of three rows: tabs stand between values and none ends a row.
  EXPECT_EQ(std::count(record.begin(), record.end(), '\t'), 6);
  EXPECT_TRUE(record.starts_with("1\t-0.4825837395\t")) << record;
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "CORRMAT.MTX").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The corrected-matrix file is the sole entry, so writing and appending must leave no temporary
  // file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(MatrixRepairTest, ALinkInPlaceOfTheFileIsReplacedNotFollowed) {
  const auto victim = folder_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  std::filesystem::create_symlink(victim, folder_ / "CORRMAT.MTX");
  boxes_.queueAnswer(vexa::win::IDOK);
  std::vector<double> matrix = Equicorrelated(-0.6);
  MatrixReport report = duringRun("");
  CheckAndRepairRankMatrix(3, matrix, report);

  // is_symlink looks at the link itself, whereas exists would follow it to the victim and could
  // not tell a replaced link from a followed one.
  EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "CORRMAT.MTX"));
  const std::string text = fileText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  std::ifstream in(victim);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
}

TEST_F(MatrixRepairTest, AnUncheckableMatrixIsNeitherValidNorRepaired) {
  std::vector<double> matrix = {1, std::nan(""), std::nan(""), 1};
  MatrixReport report = duringRun();
  // A NaN gives no eigenvalue to judge by, so the result is a separate one that callers must not
  // treat as Valid. No answer is queued because no question may be shown.
  EXPECT_EQ(CheckAndRepairMatrix(2, matrix, report), MatrixCheck::Unchecked);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "CORRMAT.MTX"));
}

}  // namespace
}  // namespace vxk::correlation
