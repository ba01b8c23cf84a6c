/*
 * Converts between calendar fields and ticks, and moves a time by a span. FromCivil and ToCivil
 * split the work into whole days, handled by the two helpers that invert each other, and time
 * within the day. Both text forms go through ToCivil, and both Add methods go through ClampTicks
 * and keep the tag. FromCivil does not check or clamp its fields.
 */
#include "core/datetime.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace orb {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to y-m-d.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Howard Hinnant's algorithm, shifted from the 1970 epoch to year 1.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1, where plain
  // division would give 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The year is counted from March, which puts the leap day last: 1 March is day 0 and 1 January
  // day 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysSince1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return daysSince1970 + 719162;  // 0001-01-01 .. 1970-01-01
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  int64_t z = days - 719162 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days first leaves years of 365 days. The last day of an era, 146096,
  // becomes 145999 and so year 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  y = static_cast<int>(yy + (m <= 2));
}

int64_t ClampTicks(long double t) {
  // The range is tested before the cast, because converting an out-of-range floating value to an
  // integer is undefined.
  if (!(t >= 0)) return 0;  // also NaN
  if (t > static_cast<long double>(DateTime::kMaxTicks)) return DateTime::kMaxTicks;
  return static_cast<int64_t>(t);
}

}  // namespace

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second, int tag) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
  return DateTime(secs * kTicksPerSecond, tag);
}

CivilTime DateTime::ToCivil() const {
  CivilTime c;
  // Expects ticks of 0 or more; a negative count would leave a negative remainder for the time
  // fields.
  const int64_t days = ticks_ / kTicksPerDay;
  int64_t rest = ticks_ % kTicksPerDay;
  CivilFromDays(days, c.year, c.month, c.day);
  c.subTicks = rest % kTicksPerSecond;
  int64_t secs = rest / kTicksPerSecond;
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  return c;
}

DateTime DateTime::AddSeconds(double seconds) const {
  // Rounded in long double: llround of a span beyond int64 would give LLONG_MIN
  // and clamp a far-future result to tick 0.
  const long double t =
      static_cast<long double>(ticks_) + std::roundl(static_cast<long double>(seconds) * kTicksPerSecond);
  return DateTime(ClampTicks(t), tag_);
}

DateTime DateTime::AddTicks(int64_t ticks) const {
  // Summed as floating point, since an int64 sum could overflow before the clamp sees it.
  return DateTime(ClampTicks(static_cast<long double>(ticks_) + static_cast<long double>(ticks)), tag_);
}

std::string DateTime::ToString() const {
  const CivilTime c = ToCivil();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buf;
}

std::string DateTime::ToDateString() const {
  const CivilTime c = ToCivil();
  char buf[40];  // room for any int, so the compiler can see nothing is cut
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  return buf;
}

}  // namespace orb
