#pragma once
// The time endpoint the game sets its clock by: GET /php/getTime.php answers
// {"st": <seconds since 1970 UTC, with a fraction>}. The server's own clock is
// the authority; it comes in as a function so tests can pin it.
#include <functional>

#include "cloud/router.h"

namespace orb::cloud {

inline constexpr const char* kTimePath = "/php/getTime.php";

using UnixClock = std::function<double()>;

// The wall clock of the machine the service runs on.
double SystemUnixTime();

void AddTimeRoutes(Router& router, UnixClock clock);

}  // namespace orb::cloud
