/*
 * Registers an inline GET route that reads the injected clock anew on each request, so the JSON
 * carries the time of the answer, not of registration.
 */
#include "cloud/time_routes.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace orb::cloud {

double SystemUnixTime() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void AddTimeRoutes(Router& router, UnixClock clock) {
  router.Add("GET", kTimePath, [clock = std::move(clock)](const Request&) {
    Response r;
    r.body = nlohmann::json{{"st", clock()}}.dump();
    // A cached time is a wrong time.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
  }, Lane::kInline);
}

}  // namespace orb::cloud
