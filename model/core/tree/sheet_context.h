// Where references and expressions in the argument texts of a function are evaluated: a worksheet of the
// spreadsheet.
#pragma once

#include <optional>
#include <string>

namespace vxkmodel {

class ExcelApplication;

struct SheetContext {
  ExcelApplication* excel = nullptr;
  std::string workbook;
  std::string sheet;
};

// The value of "=expression" (or of a plain text) on the context's sheet, as text; none when it cannot be
// evaluated.
std::optional<std::string> ResolveArg(const SheetContext& context, const std::string& text);

}  // namespace vxkmodel
