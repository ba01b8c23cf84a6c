// The standard offset of real zones from the tz database, read through TZ.
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orb::platform {
namespace {

// Sets TZ for one scope and puts the old value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
  }
  ~ScopedTz() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

constexpr std::time_t kMid2024 = 1718452800;  // 2024-06-15 12:00 UTC

TEST(StandardUtcOffset, IsTheSmallerOfTheJanuaryAndJulyOffsets) {
  struct Case {
    const char* zone;
    int minutes;
  };
  const Case cases[] = {
      {"Europe/Dublin", 0},           // winter GMT is the zone's negative saving
      {"Australia/Lord_Howe", 630},   // saves 30 minutes, in January
      {"Asia/Tokyo", 540},
      {"America/New_York", -300},
      {"Europe/London", 0},
      {"Europe/Berlin", 60},
      {"Australia/Sydney", 600},      // southern summer in January
      {"America/Sao_Paulo", -180},    // no saving since 2019
      {"Asia/Kolkata", 330},
      {"Asia/Kathmandu", 345},
      {"America/St_Johns", -210},
      {"Pacific/Chatham", 765},
      {"Pacific/Kiritimati", 840},
      {"Pacific/Pago_Pago", -660},
      {"UTC", 0},
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / c.zone))
      FAIL() << c.zone << " is missing from /usr/share/zoneinfo: scripts/setup.sh installs tzdata";
    ScopedTz tz(c.zone);
    EXPECT_EQ(StandardUtcOffsetSeconds(kMid2024), c.minutes * 60) << c.zone;
  }
}

TEST(StandardUtcOffset, ReadsTheZoneAgainOnEveryCall) {
  // POSIX rules need no database: the zone changes between two calls.
  ScopedTz tz("JST-9");
  EXPECT_EQ(StandardUtcOffsetSeconds(kMid2024), 9 * 3600);
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  EXPECT_EQ(StandardUtcOffsetSeconds(kMid2024), -5 * 3600);
  setenv("TZ", "<+0530>-5:30", 1);
  EXPECT_EQ(StandardUtcOffsetSeconds(kMid2024), 5 * 3600 + 1800);
}

}  // namespace
}  // namespace orb::platform
