// The engine's number-to-text rule for the correlation matrix check and the developer's kit: whole numbers in
// decimal, others with ten significant digits, independent of the process locale.
#pragma once

#include <string>

namespace vxk::functionlist {

// 0.25 gives "0.25", 1.5e-7 "1.5E-7", 3e12 "3E12" (with '.' as the decimal separator).
std::string FormatNumberText(double value, char decimalSeparator);

}  // namespace vxk::functionlist
