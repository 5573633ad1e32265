/*
 * Decides by the smallest eigenvalue whether a correlation matrix is usable and, when it is not,
 * shrinks its off-diagonal elements until it is. Rank-order matrices are first mapped to
 * normal-score terms and then go through the common check; the exported function maps the result
 * back for its caller. The eigenvalue routine destroys the strict upper triangle, so the lower
 * triangle is the working copy, scaled when needed and mirrored upward at the end. The caller's
 * report says how to ask the user and receives the error and cancelled flags.
 */
#include "correlation/matrix_repair.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <new>
#include <vector>

#include <vexa/win/message_box.h>

#include "corrected_matrix_file.h"
#include "correlation_status.h"
#include "correlation_texts.h"
#include "engine_strings.h"
#include "matrix_eigenvalues.h"
#include "vxk/correlation.h"

namespace vxk::correlation {
namespace {

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string WithName(std::string_view format, const std::string& name) {
  const auto at = format.find("%s");
  // A text without the marker is used as it is, and the name is then not shown.
  if (at == std::string_view::npos) return std::string(format);
  std::string text(format.substr(0, at));
  text += name;
  text += format.substr(at + 2);
  return text;
}

void MirrorLowerTriangle(std::size_t m, std::span<double> a) {
  for (std::size_t i = 1; i < m; ++i)
    for (std::size_t j = 0; j < i; ++j) a[j * m + i] = a[i * m + j];
}

// Widened first, because the absolute value of the smallest int32_t does not fit in 32 bits.
std::size_t Order(int32_t n) { return static_cast<std::size_t>(std::abs(static_cast<int64_t>(n))); }

void MapOffDiagonal(int32_t n, std::span<double> matrix, double (*map)(double)) {
  const std::size_t m = Order(n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j)
      if (i != j) matrix[i * m + j] = map(matrix[i * m + j]);
}

// Asks whether to repair; true for OK.
bool UserAcceptsRepair(MatrixReport& report, bool firstReport) {
  const std::string text = InvalidMatrixMessage(report.name, static_cast<bool>(report.toHost), firstReport);
  if (report.toHost) {
    report.toHost(text);
    return true;
  }
  using namespace vexa::win;
  if (!firstReport) {
    // The run is already stopping: say so, and refuse this repair as well.
    messageBox(text, report.warningCaption, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL | MB_SETFOREGROUND);
    return false;
  }
  return messageBox(text, report.warningCaption, MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND) ==
         IDOK;
}

}  // namespace

std::string InvalidMatrixMessage(const std::string& name, bool toHost, bool firstReport) {
  // Upper case makes the searches below ignore case. Without a host, "Sheet1!A1:C3" gets the
  // general text, while "[Book.xls]Sheet1!A1:C3" is shown by name because it contains ".XLS".
  const std::string upper = UpperCase(name);
  bool general;
  if (toHost)
    general = upper.find("SONDER") != std::string::npos;
  else
    general = upper.find('!') != std::string::npos && upper.find("A1:") != std::string::npos &&
              upper.find(".XLS") == std::string::npos;
  std::string text =
      general ? LoadEngineString(kStringMatrixInvalid) : WithName(LoadEngineString(kStringMatrixAtInvalid), name);
  if (firstReport) {
    if (!text.empty()) text += "  ";
    text += LoadEngineString(kStringRepairChoice);
  }
  return text;
}

MatrixCheck CheckAndRepairMatrix(int32_t n, std::span<double> matrix, MatrixReport& report) {
  const std::size_t m = Order(n);
  // A matrix of order 0 or 1 has no correlations to check and is left untouched.
  if (m < 2) return MatrixCheck::Valid;

  const std::optional<double> smallest = SmallestEigenvalue(static_cast<int32_t>(m), matrix);
  MatrixCheck result = MatrixCheck::Valid;
  if (!smallest) {
    // Without eigenvalues nothing is known about the matrix; it must not count as valid.
    result = MatrixCheck::Unchecked;
  } else if (double lambda = *smallest; lambda < kRepairEigenvalue) {
    const bool invalid = lambda < kInvalidEigenvalue;
    // A small positive lambda such as 5e-7 would make the factor exceed 1 and strengthen the
    // correlations; the cap keeps the factor just below 1.
    lambda = std::min(lambda, kEigenvalueFloor);
    bool repair = true;
    if (invalid && report.askUser) {
      // A missing error flag counts as no earlier error, so the user still gets the choice.
      const bool firstReport = report.errorFlag == nullptr || *report.errorFlag == 0;
      repair = UserAcceptsRepair(report, firstReport);
    }
    if (repair) {
      // For lambda = -0.25 the factor is 0.8, and the smallest eigenvalue becomes 0.8 * -0.25 +
      // 0.2 = 0. Only elements off the diagonal are scaled, which gives this result for a unit
      // diagonal.
      const double factor = 1.0 / (1.0 - lambda);
      for (std::size_t i = 1; i < m; ++i)
        for (std::size_t j = 0; j < i; ++j) matrix[i * m + j] *= factor;
      MirrorLowerTriangle(m, matrix);
      result = invalid ? MatrixCheck::Repaired : MatrixCheck::Valid;
    } else {
      if (report.errorFlag) *report.errorFlag = 1;
      if (report.cancelled) *report.cancelled = 1;
      result = MatrixCheck::Refused;
    }
  }
  // Runs for every outcome, since the eigenvalue routine has overwritten the upper triangle even
  // when nothing was repaired or the repair was refused.
  MirrorLowerTriangle(m, matrix);
  return result;
}

double NormalScoreCorrelation(double rankCorrelation) {
  // Written as a negated test so that NaN passes unchanged too. Inside the range, 0.5 becomes
  // about 0.5176, while -1, 0 and 1 map to themselves.
  if (!(std::abs(rankCorrelation) <= 1)) return rankCorrelation;
  return 2 * std::sin(std::numbers::pi * rankCorrelation / 6);
}

double RankCorrelation(double normalScoreCorrelation) {
  if (!(std::abs(normalScoreCorrelation) <= 1)) return normalScoreCorrelation;
  return 6 / std::numbers::pi * std::asin(normalScoreCorrelation / 2);
}

MatrixCheck CheckAndRepairRankMatrix(int32_t n, std::span<double> matrix, MatrixReport& report) {
  MapOffDiagonal(n, matrix, NormalScoreCorrelation);
  const MatrixCheck result = CheckAndRepairMatrix(n, matrix, report);
  if (result == MatrixCheck::Repaired && !report.correctedFile.empty()) {
    // The file gets a converted copy, because the matrix itself must stay in normal-score terms
    // for the factoring.
    std::vector<double> asGiven(matrix.begin(), matrix.end());
    MapOffDiagonal(n, asGiven, RankCorrelation);
    AppendCorrectedMatrix(report.correctedFile, report.name, static_cast<int32_t>(Order(n)), asGiven,
                          report.decimalSeparator);
  }
  return result;
}

}  // namespace vxk::correlation

VXK_API int16_t VXK4_CheckCorrelationMatrix(int32_t n, const double* matrix, double* corrected, int16_t* wasInvalid) {
  using namespace vxk::correlation;
  const std::size_t m = Order(n);
  if (m > 0 && matrix == nullptr) return kStatusParameterError;
  try {
    std::vector<double> copy(matrix, matrix + m * m);
    // The default report asks nobody and names no file, so an invalid matrix is repaired without a
    // message.
    MatrixReport report;
    const MatrixCheck check = CheckAndRepairRankMatrix(n, copy, report);
    // An unchecked matrix is flagged as invalid as well, but then `corrected` is not written. A
    // near-singular matrix gives 0 here although its returned elements are slightly scaled.
    if (wasInvalid) *wasInvalid = check == MatrixCheck::Valid ? 0 : 1;
    if (check == MatrixCheck::Unchecked) return kStatusNoConvergence;
    // The user edits rank-order correlations: the repair goes back in those terms.
    MapOffDiagonal(n, copy, RankCorrelation);
    if (corrected) std::copy(copy.begin(), copy.end(), corrected);
    return kStatusOk;
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
}
