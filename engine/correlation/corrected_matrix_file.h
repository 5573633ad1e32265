// The corrected-matrix file (CORRMAT.MTX in the engine's temp directory): each repaired matrix of a run is
// appended as a text record: its name on a line (when it has one), then one line per row with the values
// separated by tabs, each in the engine's number text (ten significant digits, the user's decimal separator).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vxk::correlation {

// Appends one record. The file is replaced as a whole (a private temporary file renamed over it), so a
// reader never sees half a record and nothing of another owner's is followed or kept. False when the file
// cannot be written; the old file then stays as it was.
bool AppendCorrectedMatrix(const std::string& path, const std::string& name, int32_t n, std::span<const double> matrix,
                           char decimalSeparator);

}  // namespace vxk::correlation
