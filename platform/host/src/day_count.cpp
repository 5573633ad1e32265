/*
 * Counts the days between two day serials, or the fraction of a year they span, under a numbered
 * basis. The 30/360 rules turn the serials into calendar dates, clamp the day numbers and count
 * 360 per year and 30 per month; the other bases start from the plain difference of the serials.
 * yearFraction then divides by a fixed year length, except for basis 1, where the length is worked
 * out from the years touched. No state is kept between calls.
 */
#include "day_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "date_util.h"

namespace vexa::host {

namespace {

// US 30/360 of the securities functions and YEARFRAC: the last day of February counts as the 30th.
double days360Us(CivilDate a, CivilDate b) {
  int d1 = a.day, d2 = b.day;
  bool aLastFeb = a.month == 2 && a.day == daysInMonth(a.year, 2);
  bool bLastFeb = b.month == 2 && b.day == daysInMonth(b.year, 2);
  // The order matters, as the test for a 31st looks at the start day already raised to 30: 28 Feb
  // to 31 Mar 2023 becomes 30 and 30, which makes 30 days.
  if (aLastFeb && bLastFeb) d2 = 30;
  if (aLastFeb) d1 = 30;
  if (d2 == 31 && d1 >= 30) d2 = 30;
  if (d1 == 31) d1 = 30;
  return double((b.year - a.year) * 360 + (b.month - a.month) * 30 + (d2 - d1));
}

double actualActual(int64_t start, int64_t end) {
  CivilDate a = civilDate(start), b = civilDate(end);
  double days = double(end - start);
  // Within one year: a year of 366 days when a 29 February lies in the span (or the year is leap).
  bool withinYear =
      a.year == b.year || (b.year == a.year + 1 && (b.month < a.month || (b.month == a.month && b.day <= a.day)));
  if (withinYear) {
    bool leap;
    if (a.year == b.year) {
      leap = isLeapYear(a.year);
    } else {
      auto feb29 = [](int64_t y) { return dateSerial(y, 2, 29); };
      leap = (isLeapYear(a.year) && double(start) <= feb29(a.year)) ||
             (isLeapYear(b.year) && double(end) >= feb29(b.year));
    }
    return days / (leap ? 366 : 365);
  }
  // A longer span is divided by the average length of the calendar years it touches: 2019 to 2021
  // gives 1096 / 3, about 365.33 days.
  double years = double(b.year - a.year + 1);
  double total = dateSerial(b.year + 1, 1, 1) - dateSerial(a.year, 1, 1);
  return days / (total / years);
}

}  // namespace

CivilDate civilDate(int64_t serial) {
  CivilDate d;
  serialDate(serial, d.year, d.month, d.day);
  return d;
}

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, since it indexes the table directly.
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

bool isLastOfMonth(const CivilDate& d) { return d.day == daysInMonth(d.year, d.month); }

double days360(CivilDate a, CivilDate b, bool european) {
  int d1 = a.day, d2 = b.day;
  if (european) {
    d1 = std::min(d1, 30);
    d2 = std::min(d2, 30);
  } else {
    bool lastOfFebruary = a.month == 2 && a.day == daysInMonth(a.year, 2);
    if (d1 == 31 || lastOfFebruary) d1 = 30;
    // The end day is clamped only behind a start day of 30: 15 Jan to 31 Mar counts 76 days here
    // and 75 by the European rule. Unlike days360Us, an end on the last of February stays as it
    // is.
    if (d2 == 31 && d1 >= 30) d2 = 30;
  }
  return double((b.year - a.year) * 360 + (b.month - a.month) * 30 + (d2 - d1));
}

double basisDays(int64_t start, int64_t end, int basis) {
  switch (basis) {
    case 0: return days360Us(civilDate(start), civilDate(end));
    case 4: return days360(civilDate(start), civilDate(end), true);
    case 1:
    case 2:
    case 3: return double(end - start);
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

double yearFraction(int64_t start, int64_t end, int basis) {
  switch (basis) {
    case 0:
    case 4: return basisDays(start, end, basis) / 360;
    case 1: return actualActual(start, end);
    case 2: return double(end - start) / 360;
    case 3: return double(end - start) / 365;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace vexa::host
