// Grid text ("clip" text of the model program's grids) to doubles and back. Numbers follow the decimal
// sign of the user's locale; the thousands separator given is removed inside numbers.
#pragma once

#include <locale.h>

#include <cstdint>
#include <string_view>

namespace tailrix {

int32_t SpreadStringToDoubles(char* text, int32_t* rows, int16_t kind, int16_t discrete, int16_t counted, double* out,
                              int32_t* badRow, int32_t* badColumn, std::string_view thousandsSeparator,
                              locale_t locale);

int16_t SortSpreadRows(char* text, int32_t rows, locale_t locale);

int16_t TransformSpreadValues(const char* text, int32_t rows, int16_t op, double a, double b, double* out,
                              locale_t locale);

int16_t SquareTableToSpreadString(int32_t rows, int32_t columns, const double* values, char* out, locale_t locale);

}  // namespace tailrix
