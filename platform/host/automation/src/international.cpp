#include "international.h"

#include "vexa/automation/errors.h"

namespace vexa::excelserver {

using automation::Variant;

Variant internationalItem(const host::InternationalSettings& settings, int32_t index) {
  auto text = [](char c) { return Variant(std::string(1, c)); };
  switch (index) {
    case 1: return Variant(int32_t(1));  // country code and setting: United States
    case 2: return Variant(int32_t(1));
    case 3: return text(settings.decimalSeparator);
    case 4: return text(settings.thousandsSeparator);
    case 5: return text(settings.listSeparator);
    case 6: return Variant("R");
    case 7: return Variant("C");
    case 8: return Variant("r");
    case 9: return Variant("c");
    case 10: return Variant("[");
    case 11: return Variant("]");
    case 12: return Variant("{");
    case 13: return Variant("}");
    case 14: return text(settings.arrayColumnSeparator);
    case 15: return text(settings.arrayRowSeparator);
    // Used where the column separator of array constants is the decimal separator.
    case 16: return text(settings.decimalSeparator == ',' ? '\\' : ',');
    case 17: return Variant("/");
    case 18: return Variant(":");
    case 19: return Variant("y");
    case 20: return Variant("m");
    case 21: return Variant("d");
    case 22: return Variant("h");
    case 23: return Variant("m");
    case 24: return Variant("s");
    case 25: return Variant("$");
    case 26: return Variant("General");
    case 27: return Variant(int32_t(2));  // currency digits
    case 28: return Variant(int32_t(0));  // negative currency format ($x)
    case 29: return Variant(int32_t(2));  // digits of other numbers
    case 30: return Variant(int32_t(3));  // characters of abbreviated month names
    case 31: return Variant(int32_t(3));  // characters of abbreviated weekday names
    case 32: return Variant(int32_t(0));  // date order: month-day-year
    case 33: return Variant(false);       // 24-hour clock
    case 34: return Variant(false);       // non-English function names
    case 35: return Variant(false);       // metric
    case 36: return Variant(false);       // space before the currency symbol
    case 37: return Variant(true);        // currency symbol before the amount
    case 38: return Variant(true);        // minus sign for negative currency
    case 39: return Variant(true);        // trailing zeros for currency
    case 40: return Variant(true);        // leading zero for currency
    case 41: return Variant(false);       // leading zero in months
    case 42: return Variant(false);       // leading zero in days
    case 43: return Variant(false);       // four-digit years
    case 44: return Variant(true);        // date format month-day-year
    case 45: return Variant(false);       // leading zero in times
    default: break;
  }
  throw automation::AutomationError(automation::codes::BadIndex);
}

}  // namespace vexa::excelserver
