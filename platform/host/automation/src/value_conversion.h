// Cell values and automation variants, converted as Excel converts them: numbers are doubles, error values
// are error variants (#N/A is 0x800A07FA, "Error 2042"), a block of cells is a 2-D array (rows, columns)
// indexed from 1, and a failure of the object model is run-time error 1004.
#pragma once

#include <functional>
#include <string>

#include "vexa/automation/variant.h"
#include "vexa/host/value.h"

namespace vexa::excelserver {

automation::Variant toVariant(const host::Value& value);
// A host array or a block of values as the 2-D variant array Excel hands out.
automation::Variant toVariantArray(uint32_t rows, uint32_t columns,
                                   const std::function<automation::Variant(uint32_t row, uint32_t column)>& element);

// Empty, missing and null become the empty value; dates and integers numbers; arrays host arrays (a 1-D
// array one row); a Range of this process a reference. Other objects: TypeMismatch.
host::Value toHostValue(const automation::Variant& value);

automation::Variant cellError(host::ErrorCode error);

// Run-time error 1004 with Excel's text.
[[noreturn]] void objectModelError(std::string text);

}  // namespace vexa::excelserver
