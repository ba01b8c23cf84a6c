#pragma once
// The device's standard time-zone offset, read from the C library's zone
// (TZ, else /etc/localtime, through the tz database).
#include <ctime>

namespace orb::platform {

// Standard time is the smaller of the zone's offsets in January and July of
// the year of `when`, taken as the zone states them. Correcting an offset by
// the daylight-saving flag goes wrong where the saving is not one hour (Lord
// Howe Island saves 30 minutes) or where winter is the saving time (Ireland
// keeps GMT in winter as negative saving of its summer standard time).
int StandardUtcOffsetSeconds(std::time_t when);

}  // namespace orb::platform
