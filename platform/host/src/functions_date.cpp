// Date and time functions over serials of the 1900 date system (the integer part counts days, the
// fraction is the time of day).
#include <algorithm>
#include <cmath>
#include <ctime>

#include "date_util.h"
#include "day_count.h"
#include "function_support.h"

namespace vexa::host {

namespace {

// Worksheet date functions, each a lambda appended to a list by addDateFunctions. Arguments are
// first turned into whole day numbers or plain numbers, and the first failing argument becomes the
// cell's error. Calendar work then goes through civilDate and dateSerial, which convert between a
// serial and year, month and day, while weekday questions are answered on the serial by
// weekdayIndex alone. The working-day functions also load a sorted holiday list before they step
// through days one at a time. Apart from the clock read by TODAY and NOW, results depend on the
// arguments only.
constexpr double kLastSerial = 2958465;  // 9999-12-31

// A serial argument as a whole day number; #NUM! outside 1900-01-00 ... 9999-12-31.
std::optional<ErrorCode> dayArg(const Value& value, int64_t& day) {
  // The upper test is against the day after the last one, so a time on 9999-12-31 still counts:
  // 2958465.75 gives day 2958465. Callers may rely on day being 0 or more, which weekdayIndex
  // needs. On an error day is left unset.
  double x;
  if (auto e = numberArg(value, x)) return e;
  if (x < 0 || x >= kLastSerial + 1) return ErrorCode::Num;
  day = int64_t(std::floor(x));
  return std::nullopt;
}

// Range check for computed dates: arguments that are fine on their own can still lead outside the
// calendar. Serial 0 passes.
Value serialResult(double serial) {
  if (serial < 0 || serial > kLastSerial) return Value(ErrorCode::Num);
  return Value(serial);
}

// The date `months` months on, with its day kept or moved back to the month's last day.
Value addMonths(Args args, bool endOfMonth) {
  int64_t start;
  double months;
  if (auto e = dayArg(args[0], start)) return Value(*e);
  if (auto e = numberArg(args[1], months)) return Value(*e);
  // Ten thousand years of months, more than the calendar spans, so a larger shift cannot give a
  // valid date.
  if (std::fabs(months) > 120000) return Value(ErrorCode::Num);
  CivilDate d = civilDate(start);
  // Months are counted from year 0 with January as 0, so that division and remainder give year and
  // month back. November 2023 plus 3 is 2023 * 12 + 10 + 3 = 24289, which is year 2024, remainder
  // 1, so February.
  int64_t total = d.year * 12 + (d.month - 1) + int64_t(std::trunc(months));
  int64_t year = total / 12;
  int month = int(total % 12) + 1;
  // This must come before month is used: a large negative shift makes total negative, and its
  // remainder would then give a month below 1.
  if (year < 1900 || year > 9999) return Value(ErrorCode::Num);
  int last = daysInMonth(year, month);
  // From 31 January one month on, min(31, 28) gives 28 February in a common year. With endOfMonth
  // the starting day is ignored.
  return serialResult(dateSerial(year, month, endOfMonth ? last : std::min(d.day, last)));
}

// Monday 0 ... Sunday 6. Serial 1 (1900-01-01) is a Sunday to Excel, as it counts 1900-02-29.
int weekdayIndex(int64_t serial) { return int((serial + 5) % 7); }

// The serials of the holidays argument (references, arrays or single dates).
std::optional<ErrorCode> holidays(CallContext& context, Args args, size_t i, std::vector<int64_t>& out) {
  // Without the argument the list stays empty and only weekends are days off.
  if (!present(args, i)) return std::nullopt;
  std::vector<double> xs;
  if (auto e = collectNumbers(context, args.subspan(i, 1), xs)) return e;
  for (double x : xs) {
    if (x < 0 || x > kLastSerial) return ErrorCode::Num;
    out.push_back(int64_t(std::floor(x)));
  }
  // isWorkday looks dates up by binary search, which needs ascending order. Duplicates do no harm,
  // since only presence matters.
  std::sort(out.begin(), out.end());
  return std::nullopt;
}

// Indexes 0 to 4 are Monday to Friday. The list must already be sorted, as holidays leaves it.
bool isWorkday(int64_t serial, const std::vector<int64_t>& off) {
  return weekdayIndex(serial) < 5 && !std::binary_search(off.begin(), off.end(), serial);
}

Value timePart(Args args, int part) {
  double x;
  if (auto e = numberArg(args[0], x)) return Value(*e);
  if (x < 0) return Value(ErrorCode::Num);
  // The fraction is rounded to whole seconds before it is split, so that hour, minute and second
  // agree with each other. 0.75 gives 64800 seconds, hour 18.
  double seconds = std::round((x - std::floor(x)) * 86400);
  // A fraction just below 1 can round up to 86400; the remainder turns that into 0:00:00 instead
  // of hour 24.
  int64_t s = int64_t(seconds) % 86400;
  return Value(double(part == 0 ? s / 3600 : part == 1 ? (s / 60) % 60 : s % 60));
}

Value datePart(Args args, int part) {
  int64_t serial;
  if (auto e = dayArg(args[0], serial)) return Value(*e);
  CivilDate d = civilDate(serial);
  return Value(part == 0 ? double(d.year) : part == 1 ? double(d.month) : double(d.day));
}

// localtime_r fills the caller's own struct, so concurrent calls do not share the static buffer of
// localtime.
std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// One parsed serial serves both functions: DATEVALUE keeps its whole days, TIMEVALUE its fraction.
// An error argument is passed on unchanged, while a number is #VALUE! because only text is parsed.
Value dateText(Args args, bool date) {
  if (args[0].isError()) return args[0];
  if (!args[0].isText()) return Value(ErrorCode::Value);
  double serial;
  if (!parseDateText(args[0].text(), serial)) return Value(ErrorCode::Value);
  return Value(date ? std::floor(serial) : serial - std::floor(serial));
}

}  // namespace

void addDateFunctions(std::vector<FunctionSpec>& out) {
  out.push_back({"DATE",
                 [](CallContext&, Args args) -> Value {
                   double y, m, d;
                   if (auto e = numberArgs(args, y, m, d)) return Value(*e);
                   y = std::trunc(y);
                   if (y < 0 || y >= 10000) return Value(ErrorCode::Num);
                   // Years 0 to 1899 are offsets from 1900: 108 means 2008, and 1899 means 3799.
                   // The range test above sees the year as it was typed.
                   if (y < 1900) y += 1900;
                   // Month and day are not held to 1..12 or 1..31; these wide limits only bound
                   // the numbers handed to dateSerial.
                   if (std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return Value(ErrorCode::Num);
                   return serialResult(dateSerial(int64_t(y), int64_t(std::trunc(m)), int64_t(std::trunc(d))));
                 },
                 3, 3});
  out.push_back({"YEAR", [](CallContext&, Args args) { return datePart(args, 0); }, 1, 1});
  out.push_back({"MONTH", [](CallContext&, Args args) { return datePart(args, 1); }, 1, 1});
  out.push_back({"DAY", [](CallContext&, Args args) { return datePart(args, 2); }, 1, 1});
  out.push_back({"HOUR", [](CallContext&, Args args) { return timePart(args, 0); }, 1, 1});
  out.push_back({"MINUTE", [](CallContext&, Args args) { return timePart(args, 1); }, 1, 1});
  out.push_back({"SECOND", [](CallContext&, Args args) { return timePart(args, 2); }, 1, 1});
  out.push_back({"TIME",
                 [](CallContext&, Args args) -> Value {
                   double h, m, s;
                   if (auto e = numberArgs(args, h, m, s)) return Value(*e);
                   h = std::trunc(h), m = std::trunc(m), s = std::trunc(s);
                   if (h > 32767 || m > 32767 || s > 32767) return Value(ErrorCode::Num);
                   double seconds = h * 3600 + m * 60 + s;
                   // Only the sum must not be negative, so single parts may be: 1 hour and -30
                   // minutes is 1800 seconds.
                   if (seconds < 0) return Value(ErrorCode::Num);
                   // Whole days are dropped: 25 hours is 90000 seconds, which leaves 3600 / 86400,
                   // or 1:00.
                   return Value(std::fmod(seconds, 86400) / 86400);
                 },
                 3, 3});
  out.push_back({"DATEVALUE", [](CallContext&, Args args) { return dateText(args, true); }, 1, 1});
  out.push_back({"TIMEVALUE", [](CallContext&, Args args) { return dateText(args, false); }, 1, 1});
  out.push_back({"TODAY",
                 [](CallContext&, Args) -> Value {
                   std::tm t = localNow();
                   // std::tm counts years from 1900 and months from 0, hence the two additions.
                   return Value(dateSerial(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
                 },
                 0, 0, true});
  out.push_back({"NOW",
                 [](CallContext&, Args) -> Value {
                   // The clock is read once for both date and time; two reads around midnight
                   // could pair the old date with the new time.
                   std::tm t = localNow();
                   return Value(dateSerial(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
                                (t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec) / 86400);
                 },
                 0, 0, true});
  out.push_back({"WEEKDAY",
                 [](CallContext&, Args args) -> Value {
                   int64_t serial;
                   double type;
                   if (auto e = dayArg(args[0], serial)) return Value(*e);
                   if (auto e = numberArg(args, 1, type, 1)) return Value(*e);
                   // The types only renumber this index. For a Sunday, 6, type 1 gives 1, type 2
                   // gives 7 and type 3 gives 6.
                   int monday0 = weekdayIndex(serial);
                   switch (int(std::trunc(type))) {
                     case 1: return Value(double((monday0 + 1) % 7 + 1));
                     case 2: return Value(double(monday0 + 1));
                     case 3: return Value(double(monday0));
                     default: return Value(ErrorCode::Num);
                   }
                 },
                 1, 2});
  out.push_back({"WEEKNUM",
                 [](CallContext&, Args args) -> Value {
                   int64_t serial;
                   double type;
                   if (auto e = dayArg(args[0], serial)) return Value(*e);
                   if (auto e = numberArg(args, 1, type, 1)) return Value(*e);
                   int t = int(std::trunc(type));
                   if (t != 1 && t != 2) return Value(ErrorCode::Num);
                   // Week 1 holds 1 January; weeks start on Sunday (1) or Monday (2).
                   int64_t jan1 = int64_t(dateSerial(civilDate(serial).year, 1, 1));
                   // The offset is how many days of week 1 lie before 1 January. In 1900 that day
                   // is a Sunday, so the offset is 0 for type 1 and 6 for type 2, and serial 2
                   // falls in week 1 or week 2.
                   int offset = t == 1 ? (weekdayIndex(jan1) + 1) % 7 : weekdayIndex(jan1);
                   return Value(double((serial - jan1 + offset) / 7 + 1));
                 },
                 1, 2});
  out.push_back({"DAYS360",
                 [](CallContext&, Args args) -> Value {
                   int64_t a, b;
                   bool european = false;
                   if (auto e = dayArg(args[0], a)) return Value(*e);
                   if (auto e = dayArg(args[1], b)) return Value(*e);
                   if (present(args, 2))
                     if (auto e = booleanArg(args[2], european)) return Value(*e);
                   // The dates are passed on in the order given, not swapped as in YEARFRAC.
                   return Value(days360(civilDate(a), civilDate(b), european));
                 },
                 2, 3});
  out.push_back({"EDATE", [](CallContext&, Args args) { return addMonths(args, false); }, 2, 2});
  out.push_back({"EOMONTH", [](CallContext&, Args args) { return addMonths(args, true); }, 2, 2});
  out.push_back({"NETWORKDAYS",
                 [](CallContext& context, Args args) -> Value {
                   int64_t a, b;
                   std::vector<int64_t> off;
                   if (auto e = dayArg(args[0], a)) return Value(*e);
                   if (auto e = dayArg(args[1], b)) return Value(*e);
                   if (auto e = holidays(context, args, 2, off)) return Value(*e);
                   // Both ends count, and the sign records the order before the swap. Serials 2 to
                   // 8, Monday to Sunday, give 5; the same dates reversed give -5.
                   int64_t sign = a <= b ? 1 : -1, count = 0;
                   if (a > b) std::swap(a, b);
                   for (int64_t d = a; d <= b; ++d) count += isWorkday(d, off);
                   return Value(double(sign * count));
                 },
                 2, 3, false, "VVR"});
  out.push_back({"WORKDAY",
                 [](CallContext& context, Args args) -> Value {
                   int64_t day;
                   double days;
                   std::vector<int64_t> off;
                   if (auto e = dayArg(args[0], day)) return Value(*e);
                   if (auto e = numberArg(args[1], days)) return Value(*e);
                   if (auto e = holidays(context, args, 2, off)) return Value(*e);
                   int64_t left = int64_t(std::trunc(days)), step = left < 0 ? -1 : 1;
                   if (std::llabs(left) > 3000000) return Value(ErrorCode::Num);
                   // The start day itself is never counted, and 0 days returns it even on a
                   // weekend. One day on from serial 6, a Friday, passes 7 and 8 and stops at
                   // Monday, 9.
                   while (left != 0) {
                     day += step;
                     if (day < 0 || day > kLastSerial) return Value(ErrorCode::Num);
                     // Only a working day uses up the count, and subtracting step brings left
                     // towards 0 from either side.
                     if (isWorkday(day, off)) left -= step;
                   }
                   return Value(double(day));
                 },
                 2, 3, false, "VVR"});
  out.push_back({"YEARFRAC",
                 [](CallContext&, Args args) -> Value {
                   int64_t a, b;
                   double basis;
                   if (auto e = dayArg(args[0], a)) return Value(*e);
                   if (auto e = dayArg(args[1], b)) return Value(*e);
                   if (auto e = numberArg(args, 2, basis, 0)) return Value(*e);
                   // The swap makes the result the same whichever date comes first.
                   if (a > b) std::swap(a, b);
                   double fraction = yearFraction(a, b, int(std::trunc(basis)));
                   // NaN is how yearFraction's failure shows up here, and it becomes #NUM!.
                   return std::isnan(fraction) ? Value(ErrorCode::Num) : Value(fraction);
                 },
                 2, 3});
}

}  // namespace vexa::host
