// The separators used wherever formulas are written or parsed in the user's syntax: those of the user's
// locale, and the spreadsheet's array-constant characters.
#pragma once

#include <string>

#include "error_codes.h"

namespace vexa::automation {
class Dispatch;
}

namespace vxkmodel {

struct LocaleSeparators {
  std::string ListSeparator = ",";
  std::string ThousandsSeparator = ",";
  std::string DecimalSeparator = ".";
  std::string ArrayLeftBrace = "{";
  std::string ArrayRightBrace = "}";
  std::string ArrayColumnSeparator = ",";
};

LocaleSeparators& Separators();

// The user's locale separators, and the spreadsheet's array characters back at their defaults.
ErrorCode ReadLocaleSeparators();
// The spreadsheet's array characters from its International values; the alternate array separator replaces a
// column separator that equals the spreadsheet's decimal separator.
ErrorCode ReadExcelArraySeparators(vexa::automation::Dispatch& excel);

}  // namespace vxkmodel
