#include "platform/time_zone.h"

#include <algorithm>

namespace orb::platform {
namespace {

// The zone's offset at noon UTC on the 15th of `month` (0-based) of `year`:
// far from any change of offset, in every zone.
long OffsetIn(int year, int month) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month;
  utc.tm_mday = 15;
  utc.tm_hour = 12;
  const std::time_t at = timegm(&utc);
  std::tm local{};
  if (!localtime_r(&at, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace

int StandardUtcOffsetSeconds(std::time_t when) {
  // The zone may have changed since the last call (the player travelled, or
  // changed the setting): read it again.
  tzset();
  std::tm local{};
  if (!localtime_r(&when, &local)) return 0;
  const int year = local.tm_year + 1900;
  return static_cast<int>(std::min(OffsetIn(year, 0), OffsetIn(year, 6)));
}

}  // namespace orb::platform
