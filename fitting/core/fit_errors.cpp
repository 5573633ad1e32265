/*
 * Turns the library's status codes into messages and hands them to callers as a C string. A code
 * is looked up by its offset in a fixed table of texts; gaps in the table and codes outside it
 * share one fallback. Rows that contain a format placeholder are completed before they are
 * returned, some with a size limit and some with a fixed bound. FitError is the exported form and
 * copies what FitErrorText builds. A separate function reports an Escape press as 1 or 0.
 */
#include "fit_errors.h"

#include <array>
#include <cstdio>
#include <cstring>

#include <vexa/win/key_state.h>

#include "fit_status.h"

namespace tailrix {
namespace {

// Rows are found by distance from this code, so -3042 is row 39, "Invalid pointer."; inserting or
// dropping a row shifts the text of the codes after it.
constexpr int16_t kFirstCode = -3081;
constexpr const char* kUndefined = "Undefined error.";

// Row i holds the text of code kFirstCode + i; null rows have no text of their own.
constexpr std::array<const char*, 81> kTexts = {
    "Can not take fractional power of negative number.",  // -3081
    "Can not take the log of a non-positive number.",
    nullptr,  // -3079
    "Missing value.",
    "Action cancelled.",
    "Illegal P-value.",
    "Value falls outside min-max range.",
    "Value must be between 0 and 1.",
    "Value must be greater than or equal to zero.",
    "Value must be discrete.",
    "Invalid Value.",  // -3071
    "Buffer overflow.",
    "Invalid spread string.",
    "Invalid truncation limits.",
    "Table size mismatch.",
    "Invalid argument index.",
    "Unsupported file format.",
    "Error reading from file.",
    "Error writing to file.",
    "Could not open file.",
    "Illegal seed.",  // -3061
    "Invalid count value.",
    "Not enough data left after applying filter.",
    "Invalid filter.",
    "Invalid P-value.",
    "Invalid bin domain.",
    "Invalid bin style.",
    "Invalid number of bins.",
    "Index out of range.",
    "Invalid critical value index.",
    "Invalid statistic.",  // -3051
    "Invalid drawing style.",
    "Invalid bin number.",
    "Invalid graph mode.",
    "Invalid fit.",
    "PDF X2P2X error.",
    "X value larger than all data points.",
    "Unknown error.",
    "No data available.",
    "Invalid pointer.",
    "Invalid curve type.",  // -3041
    "Invalid number of histogram bins.",
    "Invalid histogram range.",
    "No distribution could be fit.",
    "Invalid ranking statistic.",
    "Cumulative y-values must be between 0 and 1.",
    "Cumulative curve cannot have descending p-values.",
    "Cannot have curve points with negative y-values.",
    "Cannot have multiple curve points with the same x-value.",
    "Error values must be positive.",
    "Maximum number of sample points allowed is %d",  // -3031
    "Maximum number of curve points allowed is %d",
    "Maximum number of sample points allowed is %d",
    "PDF Error.",
    "Anderson-Darling statistic can not be used with discrete data.",
    "Kolmogorov-Smirnov statistic can not be used with discrete data.",
    "Minimum allowed value is %+1.0E.",
    "Maximum allowed value is %+1.0E.",
    "Can not define bounds for discrete data.",
    "Math error.",
    "Invalid graph domain.",  // -3021
    "Domain of input data inconsistent with distribution being fit.",
    "Fixed lower bound inconsistent with distribution being fit.",
    "Range of data inconsistent with distribution being fit.",
    "Convergence failed.",
    "Invalid distribution type.",
    "Invalid estimation mode.",
    "Optimization error.",
    "Unimplemented feature invoked.",
    "Non-integral value in discrete data.",
    "Insufficient Data.",  // -3011
    "Invalid distribution estimation scheme.",
    "Maxium of input data more than fixed upper bound.",
    "Minimum of input data less than fixed lower bound.",
    "Distribution incompatible with boundary type.",
    "Degenerate distribution.",
    "Invalid distribution.",
    "Invalid input data type.",
    "Invalid or degenerate MLE function.",
    "Out of memory.",
    "-->DEBUG ERROR<--",  // -3001
};

// The two bound texts as a run time with three-digit exponents prints them.
std::string WithBound(const char* text, const char* bound) {
  std::string result(text);
  // The placeholder is 6 characters long. It must be present: replace throws std::out_of_range
  // when find returns npos, so only the two rows with a bound may come here.
  result.replace(result.find("%+1.0E"), 6, bound);
  return result;
}

}  // namespace

std::string FitErrorText(int16_t code) {
  // Success (0) and positive statuses also end here, since the last code with a row is -3001.
  if (code < kFirstCode || code > kFirstCode + static_cast<int>(kTexts.size()) - 1) return kUndefined;
  const char* text = kTexts[code - kFirstCode];
  if (text == nullptr) return kUndefined;
  switch (code) {
    case TAILRIX_TOO_MANY_SAMPLE_POINTS:
    case TAILRIX_CURVE_DISCRETE:
    case TAILRIX_TOO_MANY_CURVE_POINTS: {
      char buffer[80];
      // The row itself is the format string, with one %d. The text before it has 43 characters and
      // a 32-bit int prints as at most 11, so 80 bytes leave room.
      std::snprintf(buffer, sizeof buffer, text,
                    code == TAILRIX_TOO_MANY_CURVE_POINTS ? kMaxCurvePoints : kMaxSamplePoints);
      return buffer;
    }
    // Standard formatting would print the exponent of 1E+37 with two digits, so the bound is
    // inserted as ready text: "Minimum allowed value is -1E+037."
    case TAILRIX_VALUE_TOO_SMALL: return WithBound(text, "-1E+037");
    case TAILRIX_VALUE_TOO_LARGE: return WithBound(text, "+1E+037");
    default: return text;
  }
}

int16_t EscapeCancelRequested() { return vexa::win::keyPressedSinceLastAsked(vexa::win::Key::Escape) ? 1 : 0; }

}  // namespace tailrix

using namespace tailrix;

int16_t FitError(int16_t code, char* buffer) {
  std::string text = FitErrorText(code);
  // Copies the terminating zero too, so the buffer needs one byte more than the returned length:
  // 17 for "Invalid pointer." A null buffer just asks for the length, 16 in that case.
  if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int16_t>(text.size());
}
