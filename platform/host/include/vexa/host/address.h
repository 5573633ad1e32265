// Cell addresses, reference styles and the separators of formula text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexa/host/export.h"

namespace vexa::host {

// A cell of an open workbook: the host's sheet id and 0-based row and column.
struct CellAddress {
  uint32_t sheet = 0;
  uint32_t row = 0;
  uint16_t column = 0;
  bool operator==(const CellAddress&) const = default;
};

enum class ReferenceStyle : uint8_t { A1, R1C1 };

// How formula text is written. The English form uses '.' and ','; the local form (FormulaLocal) takes
// its separators from the host's international settings.
struct FormulaSyntax {
  ReferenceStyle style = ReferenceStyle::A1;
  char decimalSeparator = '.';
  char listSeparator = ',';
  char arrayColumnSeparator = ',';
  char arrayRowSeparator = ';';
};

// Which parts of a reference are absolute, numbered as FORMULA.CONVERT numbers them.
enum class ReferenceType { Absolute = 1, AbsoluteRow = 2, AbsoluteColumn = 3, Relative = 4 };

// The host's international settings (what GET.WORKSPACE(37) reports).
struct InternationalSettings {
  char decimalSeparator = '.';
  char listSeparator = ',';
  char thousandsSeparator = ',';
  char arrayColumnSeparator = ',';
  char arrayRowSeparator = ';';

  FormulaSyntax localSyntax(ReferenceStyle style = ReferenceStyle::A1) const {
    return {style, decimalSeparator, listSeparator, arrayColumnSeparator, arrayRowSeparator};
  }
};

// "A" for 0 ... "IV" for 255.
VEXA_HOST_API std::string columnLetters(uint16_t column);

}  // namespace vexa::host
