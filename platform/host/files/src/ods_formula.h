// OpenFormula (the formula syntax of .ods files) into Excel's English A1 syntax.
#pragma once

#include <string>
#include <string_view>

namespace vexa::files {

// "of:=SUM([.A1:.B2];[Sheet2.C3])" -> "SUM(A1:B2,Sheet2!C3)": no leading "=" in the result.
// Takes the attribute as stored, with or without its namespace prefix and "=".
std::string odsFormulaToExcel(std::string_view formula);

// A cell range address of a named range ("$Sheet1.$A$1:.$B$3") as "Sheet1!$A$1:$B$3".
std::string odsRangeAddressToExcel(std::string_view address);

}  // namespace vexa::files
