#pragma once
// What the service counts for its operators, in Prometheus's text format
// (version 0.0.4), served as GET /metrics on a listen address of its own
// (docs/backend.md lists every series). Counting is a short lock; labels
// are only ever names the service made (routes, lanes, limits), never text
// a client sent, so a client cannot grow the list.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orb::cloud {

class Router;

class Metrics {
 public:
  Metrics();

  // A request's end, for the requests and their latency by route.
  void CountRequest(const std::string& route, const std::string& method, int status, double seconds);
  // How long a request waited in a lane's queue for a handler.
  void CountQueueWait(const std::string& lane, double seconds);
  // A request refused by one of the service's limits.
  void CountRefusal(const std::string& limit);

  // A value read at each scrape (a queue's length, the store's connections).
  using Read = std::function<double()>;
  void AddGauge(const std::string& name, const std::string& help, Read read);
  // A running total read at each scrape (password checks done, their time).
  void AddCounter(const std::string& name, const std::string& help, Read read);

  std::string Render() const;
  // GET /metrics on `router` (on the event thread: it reads memory only).
  void AddRoute(Router& router) const;

 private:
  struct Histogram {
    std::vector<long long> buckets;  // per upper bound, not cumulative
    long long count = 0;
    double sum = 0;
  };
  struct Reading {
    std::string name, help;
    bool counter;
    Read read;
  };
  mutable std::mutex mutex_;
  std::map<std::string, long long> requests_;  // rendered label set -> count
  std::map<std::string, Histogram> latency_;   // route -> histogram
  std::map<std::string, Histogram> queueWait_;  // lane -> histogram
  std::map<std::string, long long> refusals_;   // limit -> count
  std::vector<Reading> reads_;
};

// The label value as the text format writes it: \, " and line feeds escaped.
std::string EscapeLabel(const std::string& value);

}  // namespace orb::cloud
