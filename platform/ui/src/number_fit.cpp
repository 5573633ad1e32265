#include "vexa/ui/number_fit.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <optional>

namespace vexa::ui {
namespace {

struct ShownNumber {
  double value = 0;
  int decimals = 0;  // after the decimal sign, in the mantissa
  bool exponent = false;
};

// The user's decimal sign, as the programs write numbers.
QString decimalSign() {
  const QString sign = QLocale::system().decimalPoint();
  return sign.isEmpty() ? QStringLiteral(".") : sign;
}

std::optional<ShownNumber> readNumber(const QString& text, const QString& decimal) {
  // Made again only for another decimal sign: a grid asks at each paint of a cell too narrow for its number.
  static QString madeFor;
  static QRegularExpression number;
  if (madeFor != decimal) {
    number = QRegularExpression(
        "^[+-]?(\\d*)(?:" + QRegularExpression::escape(decimal) + "(\\d*))?(?:E([+-]?\\d+))?$",
        QRegularExpression::CaseInsensitiveOption);
    madeFor = decimal;
  }
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) return std::nullopt;
  ShownNumber shown;
  shown.decimals = static_cast<int>(match.captured(2).size());
  shown.exponent = match.hasCaptured(3);
  bool ok = false;
  shown.value = QString(text).replace(decimal, ".").toDouble(&ok);
  if (!ok || !std::isfinite(shown.value)) return std::nullopt;
  return shown;
}

QString printed(const char* format, int precision, double value, const QString& decimal) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  return QString::fromLatin1(buffer).replace('.', decimal);
}

}  // namespace

QString fitNumber(const QString& text, int room, const QFontMetrics& metrics) {
  const auto fits = [&](const QString& shown) { return metrics.horizontalAdvance(shown) <= room; };
  if (room <= 0 || fits(text)) return text;
  const QString decimal = decimalSign();
  const std::optional<ShownNumber> number = readNumber(text, decimal);
  if (!number) return text;
  static const QRegularExpression nonZeroDigit("[1-9]");
  if (!number->exponent)
    for (int decimals = number->decimals - 1; decimals >= 0; --decimals) {
      const QString shown = printed("%.*f", decimals, number->value, decimal);
      // A fixed form whose digits are all 0 would hide the number.
      if (number->value != 0 && !shown.contains(nonZeroDigit)) break;
      if (fits(shown)) return shown;
    }
  for (int digits = 14; digits >= 0; --digits) {
    const QString shown = printed("%.*E", digits, number->value, decimal);
    if (fits(shown)) return shown;
  }
  return text;
}

}  // namespace vexa::ui
