/*
 * Checks DateTime, a count of ticks of 100 ns from the start of year 1 with a tag beside it:
 * conversion to and from civil dates, text forms, and arithmetic that stops at the ends of the
 * calendar.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orb {
namespace {

TEST(DateTimeTest, CivilDatesMapToTheWallClockTickCount) {
  struct Case {
    int y, mo, d, h, mi, s;
    int64_t ticks;
  };
  // The last row is the final whole second of year 9999. A second has 10,000,000 ticks, so it
  // begins 9,999,999 ticks before the maximum.
  const Case cases[] = {
      {1, 1, 1, 0, 0, 0, 0},
      {1970, 1, 1, 0, 0, 0, 621'355'968'000'000'000},
      {2000, 2, 29, 12, 0, 0, 630'874'224'000'000'000},
      {2024, 1, 1, 0, 0, 0, 638'396'640'000'000'000},
      {9999, 12, 31, 23, 59, 59, DateTime::kMaxTicks - 9'999'999},
  };
  for (const Case& c : cases) {
    const DateTime t = DateTime::FromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s);
    EXPECT_EQ(t.ticks(), c.ticks) << c.y << "-" << c.mo << "-" << c.d;
    const CivilTime back = t.ToCivil();
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.mo);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(back.hour, c.h);
    EXPECT_EQ(back.minute, c.mi);
    EXPECT_EQ(back.second, c.s);
  }
}

TEST(DateTimeTest, DayStringsAroundMonthAndLeapBoundaries) {
  // Each step crosses a boundary by addition, so the carry into day, month and year is tested, not
  // just the formatting.
  const std::pair<DateTime, const char*> cases[] = {
      {DateTime::FromCivil(2024, 2, 29, 23, 59, 59), "20240229"},
      {DateTime::FromCivil(2024, 2, 29, 23, 59, 59).AddSeconds(1), "20240301"},
      {DateTime::FromCivil(1900, 2, 28).AddSeconds(86400), "19000301"},  // 1900 is no leap year
      {DateTime::FromCivil(2023, 12, 31, 23, 0, 0).AddSeconds(3600), "20240101"},
      {DateTime(0, 0), "00010101"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(t.ToDateString(), want) << t.ToString();
  EXPECT_EQ(DateTime::FromCivil(2024, 1, 2, 3, 4, 5).ToString(), "2024/01/02 03:04:05");
}

TEST(DateTimeTest, ArithmeticClampsToTheCalendarAndKeepsTheTag) {
  // Only 1,000 ticks above zero, so taking off one second would go below the calendar and has to
  // stop at 0.
  const DateTime t(1000, 1);
  EXPECT_EQ(t.AddSeconds(-1).ticks(), 0);
  EXPECT_EQ(t.AddSeconds(1e30).ticks(), DateTime::kMaxTicks);
  EXPECT_EQ(t.AddSeconds(std::numeric_limits<double>::infinity()).ticks(), DateTime::kMaxTicks);
  EXPECT_EQ(t.AddSeconds(-1e30).ticks(), 0);
  EXPECT_EQ(t.AddSeconds(std::nan("")).ticks(), 0);
  // The plain sum would overflow int64_t, so the limit must be applied without computing it first.
  EXPECT_EQ(t.AddTicks(std::numeric_limits<int64_t>::max()).ticks(), DateTime::kMaxTicks);
  EXPECT_EQ(t.AddSeconds(0.25).ticks(), 1000 + 2'500'000);
  EXPECT_EQ(t.AddSeconds(5).tag(), 1);
  EXPECT_DOUBLE_EQ(t.AddSeconds(90).SecondsSince(t), 90.0);
}

}  // namespace
}  // namespace orb
