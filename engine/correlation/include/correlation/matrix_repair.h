// The correlation-matrix check: a matrix whose smallest eigenvalue lambda is below 1e-6 is replaced by
// f C + (1 - f) I with f = 1 / (1 - lambda), which keeps the diagonal and brings the smallest eigenvalue
// to 0. A matrix with lambda below -0.0001 is invalid: during a simulation the user chooses between the
// corrected matrix (OK) and stopping the run (Cancel), and the corrected matrix is recorded in the
// corrected-matrix file.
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
// triangle as given. Throws std::bad_alloc when out of memory.
MatrixCheck CheckAndRepairMatrix(int32_t n, std::span<double> matrix, MatrixReport& report);

// The text shown for an invalid matrix. `firstReport` is false once the run has a correlation error.
std::string InvalidMatrixMessage(const std::string& name, bool toHost, bool firstReport);

}  // namespace vxk::correlation
