/*
 * Keeps one program-wide set of separators and fills it from two sources. ReadLocaleSeparators
 * takes the system locale and also puts the array characters back to their defaults, so
 * ReadExcelArraySeparators has to run after it for the spreadsheet's own characters to last. Code
 * that calls Separators() shares the same object and sees each change at once.
 */
#include "internationalization.h"

#include <QLocale>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>

namespace vxkmodel {
namespace {

// xlInternational indexes.
constexpr int32_t kDecimalSeparator = 3;
constexpr int32_t kLeftBrace = 12;
constexpr int32_t kRightBrace = 13;
constexpr int32_t kArrayColumnSeparator = 14;
constexpr int32_t kAlternateArraySeparator = 16;

std::string International(vexa::automation::Dispatch& excel, int32_t index) {
  return vexa::automation::get(excel, "International", {index}).toString();
}

}  // namespace

LocaleSeparators& Separators() {
  static LocaleSeparators separators;
  return separators;
}

ErrorCode ReadLocaleSeparators() {
  const QLocale locale = QLocale::system();
  const QString decimal = locale.decimalPoint();
  const QString thousands = locale.groupSeparator();
  LocaleSeparators& s = Separators();
  // An empty answer from the locale is replaced, so neither separator is left empty here.
  s.DecimalSeparator = decimal.isEmpty() ? "." : decimal.toStdString();
  s.ThousandsSeparator = thousands.isEmpty() ? "," : thousands.toStdString();
  // The list separator of a locale that writes decimals with a comma is the semicolon.
  s.ListSeparator = s.DecimalSeparator == "," ? ";" : ",";
  s.ArrayLeftBrace = "{";
  s.ArrayRightBrace = "}";
  s.ArrayColumnSeparator = ",";
  return 0;
}

ErrorCode ReadExcelArraySeparators(vexa::automation::Dispatch& excel) {
  try {
    LocaleSeparators& s = Separators();
    s.ArrayLeftBrace = International(excel, kLeftBrace);
    s.ArrayRightBrace = International(excel, kRightBrace);
    s.ArrayColumnSeparator = International(excel, kArrayColumnSeparator);
    // With a decimal comma and a column separator that is also a comma, {1,2} could be read as one
    // number or two, so the alternate separator is taken instead.
    if (International(excel, kDecimalSeparator) == s.ArrayColumnSeparator)
      s.ArrayColumnSeparator = International(excel, kAlternateArraySeparator);
    return 0;
  } catch (const vexa::automation::AutomationError&) {
    // Fields assigned before the failing read keep their new values, the others their earlier
    // ones.
    return errors::UnknownError;
  }
}

}  // namespace vxkmodel
