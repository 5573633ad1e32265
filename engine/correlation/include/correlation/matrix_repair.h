// The correlation-matrix check: a matrix whose smallest eigenvalue lambda is below 1e-6 is replaced by
// f C + (1 - f) I with f = 1 / (1 - lambda), which keeps the diagonal and brings the smallest eigenvalue
// to 0. A matrix with lambda below -0.0001 is invalid: during a simulation the user chooses between the
// corrected matrix (OK) and stopping the run (Cancel), and the corrected matrix is recorded in the
// corrected-matrix file.
//
// Users give rank-order correlations; the sampling correlates normal scores, and normal scores correlated
// r have the rank-order correlation (6/pi) asin(r/2). A rank-order matrix is therefore checked, repaired
// and factored as the matrix of the normal-score correlations that give it, and shown back to the user
// (corrected-matrix file, the model's check) in rank-order terms.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vxk::correlation {

inline constexpr double kInvalidEigenvalue = -0.0001;
inline constexpr double kRepairEigenvalue = 1e-06;
inline constexpr double kEigenvalueFloor = -1e-14;

// How one check reports an invalid matrix, and the flags it sets.
struct MatrixReport {
  std::string name;           // the matrix's name (reference text or group name), may be empty
  bool askUser = false;       // false in accelerator workers and for a plain check
  std::string correctedFile;  // where a repaired invalid matrix is appended; empty: not written
  char decimalSeparator = '.';  // of the numbers written there
  std::string warningCaption = "Warning";
  // Set while the spreadsheet host has given its window: the message goes to the host (the instance's
  // correlation-matrix message) instead of a box, and the repair goes ahead.
  std::function<void(const std::string&)> toHost;
  int16_t* errorFlag = nullptr;  // in/out: the run's correlation error (stops the run when set)
  uint8_t* cancelled = nullptr;  // out: set when the user refused the repair
};

enum class MatrixCheck {
  Valid,      // usable (possibly after the silent repair of a near-singular matrix)
  Repaired,   // invalid, and replaced by the corrected matrix
  Refused,    // invalid, and the user chose to stop: error and cancelled flags set
  Unchecked,  // the eigenvalues could not be computed: the matrix must not be used
};

// Checks and repairs the |n| x |n| matrix in place. The test reads the upper triangle with the diagonal;
// the matrix returned is the lower triangle mirrored (scaled when repaired). Unchecked leaves the lower
// triangle as given. Writes no file. Throws std::bad_alloc when out of memory.
MatrixCheck CheckAndRepairMatrix(int32_t n, std::span<double> matrix, MatrixReport& report);

// The normal-score correlation 2 sin(pi rho / 6) whose rank-order correlation is rho, and back. Values
// outside -1 .. 1 are no correlations and pass unchanged (the check then finds the matrix invalid).
double NormalScoreCorrelation(double rankCorrelation);
double RankCorrelation(double normalScoreCorrelation);

// The check above for a matrix of rank-order correlations: every element off the diagonal is taken to its
// normal-score correlation first, and that matrix is checked and repaired, in place; it is what the
// sampling factors. A repaired invalid matrix is appended to `report.correctedFile` in rank-order terms.
MatrixCheck CheckAndRepairRankMatrix(int32_t n, std::span<double> matrix, MatrixReport& report);

// The text shown for an invalid matrix. `firstReport` is false once the run has a correlation error.
std::string InvalidMatrixMessage(const std::string& name, bool toHost, bool firstReport);

}  // namespace vxk::correlation
