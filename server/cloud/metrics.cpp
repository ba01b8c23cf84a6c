/*
 * Collects counts and timings in memory and renders them in the Prometheus text format. The Count
 * methods add to maps under one mutex, and a new label makes a new entry on first use. Gauges and
 * counters owned elsewhere are registered as callbacks, whose values are fetched at each
 * rendering. Render writes the stored series first, then runs the callbacks, and AddRoute serves
 * the result over HTTP.
 */
#include "cloud/metrics.h"

#include <cmath>
#include <cstdio>

#include "cloud/router.h"

namespace orb::cloud {
namespace {

// Upper bounds in seconds: from the event thread's tenth of a millisecond to
// a sign-in stuck behind a long queue.
constexpr double kBounds[] = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                              0.05,   0.1,     0.25,   0.5,   1,      2.5,   5,    10};
constexpr size_t kBucketCount = sizeof kBounds / sizeof kBounds[0];

// Nine significant digits keep the bucket bounds exact and short, 0.00025 as "0.00025", but larger
// values are rounded: 1234567891 becomes "1.23456789e+09".
std::string Number(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// Each observation goes into the first bucket whose bound holds it, so kBounds must stay
// ascending: 0.003 s lands under 0.005. Anything above 10 s enters no bucket and shows up just in
// the count and sum the caller keeps.
void Observe(std::vector<long long>& buckets, double seconds) {
  if (buckets.empty()) buckets.assign(kBucketCount, 0);
  for (size_t i = 0; i < kBucketCount; ++i) {
    if (seconds <= kBounds[i]) {
      ++buckets[i];
      return;
    }
  }
}

void Header(std::string& out, const std::string& name, const char* type, const std::string& help) {
  out += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void RenderHistogram(std::string& out, const std::string& name, const std::string& label, const std::string& value,
                     const std::vector<long long>& buckets, long long count, double sum) {
  const std::string base = label + "=\"" + EscapeLabel(value) + "\"";
  long long cumulative = 0;
  for (size_t i = 0; i < kBucketCount; ++i) {
    cumulative += buckets.empty() ? 0 : buckets[i];
    out += name + "_bucket{" + base + ",le=\"" + Number(kBounds[i]) + "\"} " + std::to_string(cumulative) + "\n";
  }
  out += name + "_bucket{" + base + ",le=\"+Inf\"} " + std::to_string(count) + "\n";
  out += name + "_sum{" + base + "} " + Number(sum) + "\n";
  out += name + "_count{" + base + "} " + std::to_string(count) + "\n";
}

}  // namespace

// A raw quote, backslash or newline would end the label value or the line early and spoil the
// output for the parser.
std::string EscapeLabel(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

Metrics::Metrics() {
  // Every limit shows, at 0 until it first refuses.
  for (const char* limit : {"signin", "signup", "record", "reset", "reset_account", "reset_page"}) refusals_[limit] = 0;
}

void Metrics::CountRequest(const std::string& route, const std::string& method, int status, double seconds) {
  // Methods a client made up are one name.
  static const char* known[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
  // The match is case-sensitive, so "get" counts as "other" too. Without this folding, clients
  // could grow requests_ without bound.
  std::string m = "other";
  for (const char* k : known)
    if (method == k) m = k;
  const std::string labels = "route=\"" + EscapeLabel(route) + "\",method=\"" + m + "\",status=\"" +
                             std::to_string(status) + "\"";
  std::lock_guard<std::mutex> lock(mutex_);
  // The key is the finished label text, escaped above, and Render pastes it as it is. The latency
  // map is keyed by the bare route instead, which RenderHistogram escapes.
  ++requests_[labels];
  Histogram& h = latency_[route];
  Observe(h.buckets, seconds);
  ++h.count;
  h.sum += seconds;
}

void Metrics::CountQueueWait(const std::string& lane, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  Histogram& h = queueWait_[lane];
  Observe(h.buckets, seconds);
  ++h.count;
  h.sum += seconds;
}

void Metrics::CountRefusal(const std::string& limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++refusals_[limit];
}

// The callback is kept and called at every Render, so whatever it captures must live as long as
// rendering can happen.
void Metrics::AddGauge(const std::string& name, const std::string& help, Read read) {
  std::lock_guard<std::mutex> lock(mutex_);
  reads_.push_back({name, help, false, std::move(read)});
}

void Metrics::AddCounter(const std::string& name, const std::string& help, Read read) {
  std::lock_guard<std::mutex> lock(mutex_);
  reads_.push_back({name, help, true, std::move(read)});
}

std::string Metrics::Render() const {
  std::vector<Reading> reads;
  std::string out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Header(out, "orbshrine_requests_total", "counter",
           "Requests, by route, method and status (0: no answer went out; the client left or timed out).");
    for (const auto& [labels, n] : requests_) out += "orbshrine_requests_total{" + labels + "} " + std::to_string(n) + "\n";
    Header(out, "orbshrine_request_duration_seconds", "histogram",
           "Time from a request's headers to the end of its answer, by route.");
    for (const auto& [route, h] : latency_)
      RenderHistogram(out, "orbshrine_request_duration_seconds", "route", route, h.buckets, h.count, h.sum);
    Header(out, "orbshrine_queue_wait_seconds", "histogram",
           "Time a request waited in a lane's queue for a handler thread (hash: the password-hashing lane).");
    for (const auto& [lane, h] : queueWait_)
      RenderHistogram(out, "orbshrine_queue_wait_seconds", "lane", lane, h.buckets, h.count, h.sum);
    Header(out, "orbshrine_limit_refusals_total", "counter",
           "Requests refused by a limit: signin (the slow-down), signup, record, reset, reset_account, reset_page.");
    for (const auto& [limit, n] : refusals_)
      out += "orbshrine_limit_refusals_total{limit=\"" + EscapeLabel(limit) + "\"} " + std::to_string(n) + "\n";
    // Working on a copy lets the callbacks run unlocked even if another one is registered
    // meanwhile. Their values are therefore read slightly later than the counts above.
    reads = reads_;
  }
  // Outside the lock: a read may take locks of its own.
  for (const Reading& r : reads) {
    Header(out, r.name, r.counter ? "counter" : "gauge", r.help);
    out += r.name + " " + Number(r.read()) + "\n";
  }
  return out;
}

// The handler captures this, so the object must outlive the router's use of it. It runs inline, so
// a slow callback would hold up the event thread.
void Metrics::AddRoute(Router& router) const {
  router.Add(
      "GET", "/metrics",
      [this](const Request&) {
        Response r;
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        r.body = Render();
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
      },
      Lane::kInline);
}

}  // namespace orb::cloud
