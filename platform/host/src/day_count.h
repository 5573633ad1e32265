// Calendar helpers and the day-count bases of YEARFRAC and the securities functions: 0 US 30/360,
// 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360.
#pragma once

#include <cstdint>

namespace vexa::host {

struct CivilDate {
  int64_t year;
  int month, day;
};

CivilDate civilDate(int64_t serial);
bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);
bool isLastOfMonth(const CivilDate& date);

// Days between two dates on 30-day months, as DAYS360 counts them: US (NASD) or European rules.
double days360(CivilDate a, CivilDate b, bool european);
// Days between two day serials (start <= end) as `basis` counts them; NaN for an unknown basis.
double basisDays(int64_t start, int64_t end, int basis);
// The fraction of a year between two day serials (start <= end); NaN for an unknown basis.
double yearFraction(int64_t start, int64_t end, int basis);

}  // namespace vexa::host
