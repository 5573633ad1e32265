// The correlation sheet of a workbook ("Vexa Correlations"): found through the workbook name
// "VexaCorrelationSheet", made on the first matrix written, one block of n + 4 rows per matrix in the order of
// the matrix names, and the names that tie it together: the sheet's "NumMatricies", "HeaderRange",
// "MatrixName_k", "Description_k" and "DefRange_k", and one workbook name per matrix for its coefficients.
// Every access goes through the spreadsheet's automation objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vexa/automation/variant.h>

#include "error_codes.h"

namespace vxkmodel {

class ExcelApplication;

namespace XLCorrelations {

using Object = std::shared_ptr<vexa::automation::Dispatch>;

inline constexpr const char* kSheetName = "Vexa Correlations";

// The worksheet the workbook's "VexaCorrelationSheet" names; a name left pointing at a deleted sheet is
// removed. Without a sheet, createIfNotThere makes one.
bool FindCorrelationSheet(ExcelApplication& excel, const std::string& workbook, Object& sheet, bool createIfNotThere);
ErrorCode CreateCorrelationSheet(ExcelApplication& excel, const std::string& workbook, Object& sheet);
// The sheet's "NumMatricies"; 0 when it cannot be read.
int16_t MatrixCount(const Object& sheet);
// Adds the block of a matrix (values row by row, labels 1..n) in name order; k is its index.
ErrorCode WriteMatrix(ExcelApplication* excel, const std::string& workbook, const std::string& name,
                      const std::string& description, int n, const std::vector<double>& values,
                      const std::vector<std::string>& labels, int& k);
// Removes block k with its names; with deleteEmptySheet, a sheet left without blocks goes too (when the
// workbook has another worksheet).
ErrorCode DeleteMatrix(ExcelApplication* excel, const std::string& workbook, int k, bool deleteEmptySheet);

// What ModelCorrelation reads of block k: the definition text of a name of the sheet (without "=" and one
// pair of quotes), the value of the cell a name of the sheet refers to, and the values of the range a
// workbook name refers to (rows of columns); none when it cannot be read.
std::optional<std::string> SheetNameText(const Object& sheet, const std::string& name);
std::optional<std::string> SheetNameCellText(const Object& sheet, const std::string& name);
std::optional<std::vector<std::vector<vexa::automation::Variant>>> NamedRangeValues(ExcelApplication& excel,
                                                                                   const std::string& workbook,
                                                                                   const std::string& name);

}  // namespace XLCorrelations
}  // namespace vxkmodel
