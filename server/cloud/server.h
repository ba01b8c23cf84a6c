#pragma once
// The HTTP(S) listener of orbshrine-cloud.
//
// One event thread (libmicrohttpd on epoll) reads every connection; a slow or
// idle client costs a socket and a little memory, never a thread. A request
// that has fully arrived is answered on that thread when its route does no
// I/O (the time, the health checks), and otherwise goes to a lane of handler
// threads: password hashing has its own threads and queue, apart from the
// handlers of everything else, so that no record request waits behind a
// hash. Its connection is parked meanwhile and woken with the answer. A full
// queue answers 503 at once, with Retry-After from how fast it drains.
// Guards against clients that hold connections open:
//   - the request line and headers must arrive within headerTimeout seconds of
//     the connection's start (or of the previous answer on a kept-alive one),
//   - the body within bodyTimeout seconds of the headers,
//   - a connection silent for idleTimeout seconds is closed, even mid-answer,
//   - at most perAddressConnections connections per client address (one
//     more is answered 503 with Retry-After and closed) and maxConnections
//     in all.
// Each request is logged as one line (time, method, path, status, peer) with
// control characters escaped; the query string is left out because the reset
// page carries its one-time token there.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/router.h"

namespace orb::cloud {

class Metrics;

enum class ProxyHeader { kXForwardedFor, kForwarded };

struct ServerOptions {
  std::string host = "127.0.0.1";  // loopback unless asked otherwise
  int port = 8787;                 // 0 picks a free port
  std::string certFile, keyFile;   // both set: serve TLS
  std::string pidFile;             // written once listening, removed on a clean stop
  int workers = 4;                 // handler threads
  int queueLimit = 256;            // complete requests waiting for a handler
  // Threads for the routes on the hashing lane, and their queue; 0 threads
  // sends those routes to the handler threads.
  int hashThreads = 4;
  int hashQueueLimit = 64;
  int headerTimeout = 10;          // seconds
  int bodyTimeout = 20;            // seconds
  int idleTimeout = 15;            // seconds without a byte either way
  int maxConnections = 2000;
  int perAddressConnections = 32;
  size_t maxBodyBytes = 256 * 1024;
  // Peers whose forwarding header is believed (a load balancer in front).
  // They are also exempt from the per-address connection cap.
  std::vector<std::string> trustedProxies;
  // The header those proxies write; the other is the client's own and read
  // by no one, so a client cannot slip a forged one past a proxy that
  // appends only to the first.
  ProxyHeader proxyHeader = ProxyHeader::kXForwardedFor;
};

class CloudServer {
 public:
  using LogSink = std::function<void(const std::string&)>;

  // The router must outlive the server; its handlers run on the handler threads.
  CloudServer(const Router& router, LogSink log);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Binds, loads the TLS material when given, and starts reading connections.
  // False with a reason on failure.
  bool Bind(const ServerOptions& options, std::string* error);
  int port() const { return port_; }
  bool tls() const { return tls_; }
  // Starts the handler threads and enforces the read deadlines until Stop(),
  // then finishes the requests in hand and closes every connection. Routes
  // may still be added between Bind() and Run(): no handler runs before.
  // Returns at once when Stop() came first.
  bool Run();
  // Safe from any thread; may be called repeatedly.
  void Stop();
  // Requests waiting in a lane's queue (kInline: none ever wait).
  int Queued(Lane lane) const;
  // Where each answered request and each wait in a queue is counted; set
  // before Run(), and outliving the server.
  void SetMetrics(Metrics* metrics) { metrics_ = metrics; }
  Metrics* metrics() const { return metrics_; }

  struct Impl;

 private:
  const Router& router_;
  LogSink log_;
  std::unique_ptr<Impl> impl_;
  Metrics* metrics_ = nullptr;
  std::mutex stopMutex_;
  std::condition_variable stopCv_;
  std::atomic<bool> stopRequested_{false};
  int port_ = 0;
  bool tls_ = false;
};

// Bytes below 0x20, DEL, C1 controls and invalid UTF-8 become \xNN, and a
// backslash becomes \\, so a logged value can neither forge a line nor send
// a terminal escape.
std::string EscapeForLog(const std::string& text);

// The address a request is counted against: the peer itself, or, when the peer
// is a trusted proxy, the right-most address of the proxies' header that is
// not one. `lines` are every line of that header as received: together they
// are one list (RFC 9110), of addresses for X-Forwarded-For and of elements
// with a for= parameter (RFC 7239) for Forwarded. Addresses compare in their
// canonical form (an IPv4-mapped IPv6 address as IPv4).
std::string ClientAddress(const std::string& peerAddress, const std::vector<std::string>& lines, ProxyHeader kind,
                          const std::vector<std::string>& trustedProxies);
// The canonical text of an IPv4 or IPv6 address, "" when it is none.
std::string CanonicalAddress(const std::string& text);

// Writes "pid\n" to path through a temporary file and a rename, so a reader
// never sees half a number.
bool WritePidFile(const std::string& path, long pid, std::string* error);

}  // namespace orb::cloud
