#pragma once
// When the play screen asks the time endpoints, and from which real-time
// clock reading a fetched time counts.
//
// Fetches go out when the play screen starts and when the app resumes, to
// endpoints 1 and 3 together, but never a second request to an endpoint
// that still has one open: against a server that hangs, every resume would
// otherwise leave two more requests behind. When both endpoints have failed,
// the next round goes out after a wait that starts at a few seconds and
// doubles up to a minute, so a game started without network gets its time
// soon after the network comes back without hammering a server that is down.
//
// A fetched time counts from the later of the last anchoring (the start, a
// resume) and the sending of its request. For the fetches of the start and of
// a resume both are the same moment; a retry sent ten minutes into an outage
// must not put the clock ten minutes ahead. A request still open from before
// a resume counts from the resume: its answer may have been stamped any time
// since it was sent, and a clock that runs behind pays nothing early.
#include <optional>

namespace orb {

class TimeFetcher;
struct NetworkErrorFlags;

class TimeSync {
 public:
  static constexpr double kFirstRetrySeconds = 3;
  static constexpr double kLongestRetrySeconds = 60;
  // The wait after the n-th failed round in a row (n >= 1): 3, 6, 12, 24, 48, then 60 s.
  static double RetryDelay(int failedRounds);

  // Both outlive this object (the play screen owns all three).
  TimeSync(TimeFetcher& fetcher, const NetworkErrorFlags& flags);

  // Asks endpoints 1 and 3, each unless it has a request open; `now` is the
  // real-time clock reading, remembered as the send time.
  void Fetch(double now);

  struct Landed {
    double sentAt;  // real-time clock reading when the request that answered was sent
    int round;      // the fetch round that request went out in (a start, a resume, a retry)
  };
  // Once a frame, before the clock is read. Tells whether a fetched time
  // landed since the last call, and starts a retry round when one is due.
  std::optional<Landed> Frame(double now);

  // When Frame next has something to do (Behaviour::NextWake): at once
  // when an answer or a failure has landed, the next retry while both
  // endpoints are down, never while a round is open (its end arrives with
  // the network's poll, which the front ends run while a request is open).
  double NextWake(double now) const;

  int failedRounds() const { return failedRounds_; }
  // When the next retry round goes out; nothing while a round is open or time was fetched.
  std::optional<double> retryAt() const { return retryAt_; }

 private:
  TimeFetcher& fetcher_;
  const NetworkErrorFlags& flags_;
  double sentAt1_ = 0, sentAt3_ = 0;
  int round_ = 0, round1_ = 0, round3_ = 0;
  int seenSuccesses_ = 0;
  int failedRounds_ = 0;
  std::optional<double> retryAt_;
};

}  // namespace orb
