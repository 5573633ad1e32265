// A number shown in a cell too narrow for its text, as a worksheet shows it: rounded to the decimals that fit,
// or in exponent form with the digits that fit, so that what is drawn is a whole number and never a cut text.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace vexa::ui {

// The text as it fits `room` pixels in the font: unchanged when it fits or is no number (digits with an optional
// sign, a point or comma and an exponent such as "E-07"); else the number with fewer decimals (at least one digit
// other than 0 kept), else in exponent form ("-1.69E+05"); unchanged when even that does not fit.
QString fitNumber(const QString& text, int room, const QFontMetrics& metrics);

}  // namespace vexa::ui
