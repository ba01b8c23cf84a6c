/*
 * Turns a time endpoint's JSON answer into the shared network clock and derives the player's
 * calendar date from it. StartFetch counts the request and sends it; its callback hands the result
 * to Complete, which has ParseTimeAnswer check the body. Only an accepted answer moves the
 * NetClockState; a refused one raises that endpoint's flag and leaves the clock alone. When both
 * endpoints answer, the later completion sets the clock, whichever was started first.
 */
#include "core/network_time.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {
namespace {

const DateTime kUnixEpoch = DateTime::FromCivil(1970, 1, 1, 0, 0, 0, kNetTimeTag);

// Device wall clock in local time; for log lines only.
DateTime DeviceLocalTime(const platform::Device& device) {
  return DateTime::FromCivil(1970, 1, 1).AddSeconds(device.DeviceClockUnix() + device.UtcOffsetSeconds());
}

// Fifteen digits keep whole seconds readable: the stream's default of six would print 946684799 as
// 9.46685e+08.
std::string FormatSeconds(double s) {
  std::ostringstream o;
  o.precision(15);
  o << s;
  return o.str();
}

const char* RoutineName(int endpoint) { return endpoint == 1 ? "GetTime()" : "GetTime3()"; }

}  // namespace

DateTime UnixTimeToDateTime(double unixTime) { return kUnixEpoch.AddSeconds(unixTime + kJstOffsetSeconds); }

// Expects the GMT form, since the zone is added here: 20:00 GMT on 1 May with an offset of 32400
// gives 2 May. Passing the JST form would count nine hours twice.
std::optional<std::string> GetLocalDate(const DateTime& ntpPastDateTimeGmt, int utcOffsetSeconds) {
  if (ntpPastDateTimeGmt.tag() != kNetTimeTag || ntpPastDateTimeGmt.ToCivil().year <= 1) return std::nullopt;
  return ntpPastDateTimeGmt.AddSeconds(utcOffsetSeconds).ToDateString();
}

TimeAnswer ParseTimeAnswer(std::string_view body) {
  TimeAnswer out;
  // With exceptions off, malformed or empty text comes back as a discarded value instead of
  // throwing.
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    out.error = "the answer is not JSON";
    return out;
  }
  if (!doc.is_object()) {
    out.error = "the answer is not a JSON object";
    return out;
  }
  const auto it = doc.find("st");
  if (it == doc.end()) {
    out.error = "the answer has no \"st\"";
    return out;
  }
  if (!it->is_number()) {
    out.error = "\"st\" is not a number";
    return out;
  }
  const double st = it->get<double>();
  // Written as a negation so that a NaN would be refused too. The lower bound itself passes; the
  // upper one below does not.
  if (!(st >= kEarliestAcceptedUnix)) {
    out.error = "\"st\"=" + FormatSeconds(st) + " lies before 2000-01-01";
    return out;
  }
  if (!(st < kLatestAcceptedUnix)) {
    out.error = "\"st\"=" + FormatSeconds(st) + " lies after 2100-01-01";
    return out;
  }
  out.value = hogehogehoge{st};
  return out;
}

// Both forms come from one answer and must change together: 946684800 gives 09:00 JST and 00:00
// GMT on 2000-01-01.
void NetClockState::SetFromUnix(double st) {
  ntpDateTime = UnixTimeToDateTime(st);
  ntpDateTimeGmt = ntpDateTime.AddSeconds(-kJstOffsetSeconds);
}

TimeEndpoints TimeEndpoints::FromSettings(const platform::Settings& settings) {
  TimeEndpoints e;
  e.endpoint1 = settings.TimeEndpoint(1);
  e.endpoint3 = settings.TimeEndpoint(3);
  e.timeoutSeconds = settings.FetchTimeoutSeconds();
  return e;
}

// ---------------------------------------------------------------------------

TimeFetcher::TimeFetcher(platform::HttpClient& http, const platform::Device& device, const platform::Log& log,
                         NetClockState& clock, NetworkErrorFlags& flags, TimeEndpoints endpoints)
    : http_(http),
      device_(device),
      log_(log),
      clock_(clock),
      flags_(flags),
      endpoints_(std::move(endpoints)),
      alive_(std::make_shared<bool>(true)) {}

TimeFetcher::~TimeFetcher() { *alive_ = false; }

void TimeFetcher::StartFetch(int endpoint) {
  if (endpoint != 1 && endpoint != 3) {
    log_.Error("TimeFetcher: no time endpoint " + std::to_string(endpoint));
    return;
  }
  // Past the check above the endpoint is 1 or 3, so here and in Complete "not 1" means 3.
  const std::string& base = endpoint == 1 ? endpoints_.endpoint1 : endpoints_.endpoint3;
  (endpoint == 1 ? inFlight1_ : inFlight3_)++;
  std::weak_ptr<bool> alive = alive_;
  http_.Get(platform::JoinUrl(base, kTimeScriptPath), endpoints_.timeoutSeconds,
            [this, alive, endpoint](const platform::HttpResult& r) {
              // Tested before any member is touched, because `this` dangles once the fetcher is
              // destroyed.
              const auto a = alive.lock();
              if (!a || !*a) return;
              Complete(endpoint, r);
            });
}

int TimeFetcher::InFlight(int endpoint) const {
  return endpoint == 1 ? inFlight1_ : endpoint == 3 ? inFlight3_ : 0;
}

void TimeFetcher::Complete(int endpoint, const platform::HttpResult& result) {
  (endpoint == 1 ? inFlight1_ : inFlight3_)--;
  bool& flag = endpoint == 1 ? flags_.flgNetworkError : flags_.flgNetworkError3;
  const std::string name = RoutineName(endpoint);

  // A reachable server that answers nonsense is as useless as an unreachable
  // one: the clock keeps its last good value either way.
  std::string why;
  TimeAnswer answer;
  if (!result.ok) {
    // The fallback text matters: an empty `why` would pass for success below.
    why = result.error.empty() ? "the request failed" : result.error;
  } else {
    answer = ParseTimeAnswer(result.body);
    if (!answer.value) why = answer.error;
  }

  // From here an empty `why` means `answer.value` is set, which holds because ParseTimeAnswer
  // fills `error` at every refusal.
  if (!why.empty()) {
    flag = true;
    log_.Warn(name + " Error");
    log_.Warn(name + " " + why);
    log_.Info("NTPDateTime=" + clock_.ntpDateTime.ToString());
    return;
  }
  flag = false;
  clock_.SetFromUnix(answer.value->st);
  // Raised after the clock has moved, so a caller that sees a new count finds the new time.
  ++successes_;
  lastSuccessEndpoint_ = endpoint;
  log_.Info(name + " Normal");
  log_.Info("ServerTime=" + clock_.ntpDateTime.ToString() + " / PCTime=" + DeviceLocalTime(device_).ToString());
}

}  // namespace orb
