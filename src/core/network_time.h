#pragma once
// Network time: the clock that everything paying runs on. The play screen
// fetches the time from the JSON time endpoints (1 and 3) and advances it
// between fetches with the real-time clock. The network wall clock is Japan
// Standard Time (UTC+9); its GMT form gives the player's local date for daily
// resets. The device's own clock decides nothing here: it only appears in
// log lines (and names what stays on the device, core/services.h).
//
// The pieces here hold no screen: the play-screen controller owns a
// TimeFetcher and the error flags, the App object owns the NetClockState so
// the fetched time survives scene changes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace orb::platform {
class Device;
class HttpClient;
class Log;
class Settings;
struct HttpResult;
}  // namespace orb::platform

namespace orb {

// Tag of a time derived from a fetched network time; the unset clock has tag 0.
inline constexpr int kNetTimeTag = 1;
inline constexpr int kJstOffsetSeconds = 9 * 3600;
// Path of the game's time script on endpoints 1 and 3.
inline constexpr const char* kTimeScriptPath = "/php/getTime.php";
// Answers outside [2000-01-01, 2100-01-01) UTC are taken as broken, not as the time.
inline constexpr double kEarliestAcceptedUnix = 946684800.0;
inline constexpr double kLatestAcceptedUnix = 4102444800.0;

// 1970-01-01 00:00:00 + unixTime seconds + 9 hours, tag 1: the JST wall clock.
DateTime UnixTimeToDateTime(double unixTime);

// The player's local date "yyyyMMdd": the GMT network time plus the zone's
// base offset (no daylight saving). std::nullopt while the clock has never
// been fetched (tag 0, year 1): there is no date yet, and a caller must not
// make a daily reset on it.
std::optional<std::string> GetLocalDate(const DateTime& ntpPastDateTimeGmt, int utcOffsetSeconds);

// The answer record of a time endpoint: only "st" is read.
struct hogehogehoge {
  double st = 0;  // seconds since 1970-01-01 UTC, may have a fraction
};

struct TimeAnswer {
  std::optional<hogehogehoge> value;
  std::string error;  // why the answer was refused, when !value
};

// Accepts a JSON object with a numeric "st" inside the accepted range.
TimeAnswer ParseTimeAnswer(std::string_view body);

// The last fetched network time, shared by every scene of the run.
struct NetClockState {
  DateTime ntpDateTime;     // JST, tick 0 until the first successful fetch
  DateTime ntpDateTimeGmt;  // ntpDateTime - 9 h

  bool HasTime() const { return ntpDateTime.tag() == kNetTimeTag; }
  void SetFromUnix(double st);
};

// Error flags of endpoints 1, 2 and 3: set when the last fetch failed,
// cleared when it succeeded. The play screen shows its error overlay while
// all three are set.
struct NetworkErrorFlags {
  bool flgNetworkError = false;
  bool flgNetworkError2 = false;
  bool flgNetworkError3 = false;
};

// Base URLs of the two endpoints and the request timeout.
struct TimeEndpoints {
  std::string endpoint1, endpoint3;
  double timeoutSeconds = 10;

  static TimeEndpoints FromSettings(const platform::Settings& settings);
};

// The fetch routines GetTime (endpoint 1) and GetTime3 (endpoint 3). A fetch
// completes in a later HttpClient::Poll(); on success it moves the shared
// clock, on failure (transport, HTTP status, or an answer ParseTimeAnswer
// refuses) it only sets the endpoint's flag. Completions arriving after the
// fetcher is gone are dropped, as a routine stops with its owner.
class TimeFetcher {
 public:
  TimeFetcher(platform::HttpClient& http, const platform::Device& device, const platform::Log& log,
              NetClockState& clock, NetworkErrorFlags& flags, TimeEndpoints endpoints);
  ~TimeFetcher();
  TimeFetcher(const TimeFetcher&) = delete;
  TimeFetcher& operator=(const TimeFetcher&) = delete;

  // endpoint 1 or 3; any other number is ignored with an error log line.
  void StartFetch(int endpoint);
  void GetTime() { StartFetch(1); }
  void GetTime3() { StartFetch(3); }
  // Fetches of that endpoint started and not yet completed. Every start makes
  // a new request; a caller that restarts fetches each frame can ask this first.
  int InFlight(int endpoint) const;
  // Successful fetches so far, and the endpoint of the latest one: the one
  // whose answer the clock now holds.
  int successes() const { return successes_; }
  int lastSuccessEndpoint() const { return lastSuccessEndpoint_; }

 private:
  void Complete(int endpoint, const platform::HttpResult& result);

  platform::HttpClient& http_;
  const platform::Device& device_;
  const platform::Log& log_;
  NetClockState& clock_;
  NetworkErrorFlags& flags_;
  TimeEndpoints endpoints_;
  int inFlight1_ = 0, inFlight3_ = 0;
  int successes_ = 0, lastSuccessEndpoint_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace orb
