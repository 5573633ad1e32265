// The 1900 date system: serial 1 is 1900-01-01 and, as in Excel, serial 60 is the non-existent
// 1900-02-29, so serials from 1900-03-01 on are one more than the day count.
#pragma once

#include <cstdint>

namespace vexa::host {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12, any day).
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// The serial of a date; months and days outside their range roll over (month 13 is January of the next
// year, day 0 the last day of the month before).
inline double dateSerial(int64_t year, int64_t month, int64_t day) {
  year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
  month = ((month - 1) % 12 + 12) % 12 + 1;
  int64_t first = daysFromCivil(year, month, 1);
  int64_t march1900 = daysFromCivil(1900, 3, 1);
  int64_t serialOfFirst =
      first >= march1900 ? first - daysFromCivil(1899, 12, 30) : first - daysFromCivil(1899, 12, 31);
  return double(serialOfFirst + day - 1);
}

// Year, month and day of a serial (serial 0 is "1900-01-00", 60 is 1900-02-29).
inline void serialDate(int64_t serial, int64_t& year, int& month, int& day) {
  if (serial == 60) {
    year = 1900;
    month = 2;
    day = 29;
    return;
  }
  if (serial == 0) {
    year = 1900;
    month = 1;
    day = 0;
    return;
  }
  int64_t days = serial < 60 ? serial + daysFromCivil(1899, 12, 31) : serial + daysFromCivil(1899, 12, 30);
  civilFromDays(days, year, month, day);
}

}  // namespace vexa::host
