// Numbers, error values and dates as text, independent of the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vexa/files/workbook_file.h"

namespace vexa::files {

// A finite number in plain decimal or exponent form ("-1.5", "2E-3"); nullopt for anything else.
std::optional<double> parseNumber(std::string_view text);
// The shortest text that reads back as the same double ("0.1", "1E+20").
std::string formatNumber(double value);

std::string_view errorText(ErrorValue error);  // "#DIV/0!"
std::optional<ErrorValue> parseErrorText(std::string_view text);

// "2024-01-15" or "2024-01-15T12:30:00.5" as a spreadsheet serial number (1900 date system).
std::optional<double> isoDateToSerial(std::string_view text);
// "PT12H30M00S" (an ODF time value) as a fraction of days.
std::optional<double> isoDurationToDays(std::string_view text);

}  // namespace vexa::files
