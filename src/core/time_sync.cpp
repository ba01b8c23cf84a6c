#include "core/time_sync.h"

#include <limits>

#include "core/network_time.h"

namespace orb {

double TimeSync::RetryDelay(int failedRounds) {
  double d = kFirstRetrySeconds;
  // Stopping at the limit keeps d small however many rounds failed; round 6 reaches 96 and returns
  // 60.
  for (int n = 1; n < failedRounds && d < kLongestRetrySeconds; ++n) d *= 2;
  return d < kLongestRetrySeconds ? d : kLongestRetrySeconds;
}

TimeSync::TimeSync(TimeFetcher& fetcher, const NetworkErrorFlags& flags)
    : fetcher_(fetcher), flags_(flags), seenSuccesses_(fetcher.successes()) {}

void TimeSync::Fetch(double now) {
  ++round_;
  if (fetcher_.InFlight(1) == 0) {
    sentAt1_ = now;
    round1_ = round_;
    fetcher_.GetTime();
  }
  if (fetcher_.InFlight(3) == 0) {
    sentAt3_ = now;
    round3_ = round_;
    fetcher_.GetTime3();
  }
  retryAt_.reset();
}

std::optional<TimeSync::Landed> TimeSync::Frame(double now) {
  std::optional<Landed> landed;
  if (fetcher_.successes() != seenSuccesses_) {
    seenSuccesses_ = fetcher_.successes();
    const bool first = fetcher_.lastSuccessEndpoint() == 1;
    landed = Landed{first ? sentAt1_ : sentAt3_, first ? round1_ : round3_};
    failedRounds_ = 0;
  }
  const bool open = fetcher_.InFlight(1) > 0 || fetcher_.InFlight(3) > 0;
  const bool bothFailed = flags_.flgNetworkError && flags_.flgNetworkError3;
  if (open || !bothFailed) {
    retryAt_.reset();
  } else if (!retryAt_) {
    retryAt_ = now + RetryDelay(++failedRounds_);
  } else if (now >= *retryAt_) {
    Fetch(now);
  }
  return landed;
}

double TimeSync::NextWake(double now) const {
  // An answer is taken on the frame after it lands.
  if (fetcher_.successes() != seenSuccesses_) return now;
  // While a round is open nothing is due until an answer or a failure lands:
  // both come with the network's poll, which the front ends watch, and
  // either changes what this says.
  const bool open = fetcher_.InFlight(1) > 0 || fetcher_.InFlight(3) > 0;
  const bool bothFailed = flags_.flgNetworkError && flags_.flgNetworkError3;
  if (open || !bothFailed) return retryAt_ ? now : std::numeric_limits<double>::infinity();
  return retryAt_ ? *retryAt_ : now;
}

}  // namespace orb
