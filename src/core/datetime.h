#pragma once
// A point on the network wall clock: 100-nanosecond ticks since
// 0001-01-01 00:00:00 plus a two-bit tag (1 = derived from a fetched network
// time, 0 = derived from the unset clock). Comparisons and arithmetic look at
// the ticks only; the tag travels along.
#include <compare>
#include <cstdint>
#include <string>

namespace orb {

struct CivilTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int64_t subTicks = 0;  // ticks below one second
};

class DateTime {
 public:
  static constexpr int64_t kTicksPerSecond = 10'000'000;
  static constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
  static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999LL;  // 9999-12-31 23:59:59.9999999

  constexpr DateTime() = default;
  constexpr DateTime(int64_t ticks, int tag) : ticks_(ticks), tag_(tag) {}

  static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int tag = 0);
  CivilTime ToCivil() const;

  int64_t ticks() const { return ticks_; }
  int tag() const { return tag_; }

  // Ticks are clamped to the representable range instead of wrapping.
  DateTime AddSeconds(double seconds) const;
  DateTime AddTicks(int64_t ticks) const;
  // this - other, in ticks and in seconds.
  int64_t TicksSince(const DateTime& other) const { return ticks_ - other.ticks_; }
  double SecondsSince(const DateTime& other) const {
    return static_cast<double>(ticks_ - other.ticks_) / kTicksPerSecond;
  }

  friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
  friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) { return a.ticks_ <=> b.ticks_; }

  // "yyyy/MM/dd HH:mm:ss" for log lines.
  std::string ToString() const;
  // "yyyyMMdd".
  std::string ToDateString() const;

 private:
  int64_t ticks_ = 0;
  int tag_ = 0;
};

}  // namespace orb
