#include "cloud/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cloud/metrics.h"

namespace orb::cloud {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a connection over the per-address cap may stay to read its 503.
constexpr auto kOverCapLinger = std::chrono::seconds(2);

constexpr const char* kTlsPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:"
    "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:-MAC-ALL:+AEAD:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1";

std::string UtcStamp() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "address" and "address:port" ("[v6]:port") of a socket address.
void DescribeAddress(const sockaddr* sa, std::string* address, std::string* peer) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  bool v6 = false;
  if (sa && sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (sa && sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], host, sizeof host);
    } else {
      inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
      v6 = true;
    }
    port = ntohs(in6->sin6_port);
  }
  if (address) *address = host;
  if (peer) *peer = (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return static_cast<bool>(f) || f.eof();
}

}  // namespace

std::string EscapeForLog(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&out](unsigned char c) {
    static const char* digits = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
  };
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      hex(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence passes unless it encodes a C1 control
    // (U+0080..U+009F), which some terminals obey like ESC sequences.
    size_t len = 0;
    unsigned cp = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) ok = false;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    if (ok) {
      const unsigned minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      ok = cp >= minimum && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) && !(cp >= 0x80 && cp <= 0x9f);
    }
    if (!ok) {
      hex(c);
      ++i;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

std::string CanonicalAddress(const std::string& text) {
  unsigned char buf[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) return inet_ntop(AF_INET, buf, out, sizeof out) ? out : "";
  if (inet_pton(AF_INET6, text.c_str(), buf) != 1) return "";
  in6_addr a;
  std::memcpy(&a, buf, sizeof a);
  if (IN6_IS_ADDR_V4MAPPED(&a)) return inet_ntop(AF_INET, &buf[12], out, sizeof out) ? out : "";
  return inet_ntop(AF_INET6, buf, out, sizeof out) ? out : "";
}

namespace {

std::string TrimSpace(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Splits at `sep` outside quoted strings (a quoted string may hold either
// separator, and backslash-escapes).
std::vector<std::string> SplitOutsideQuotes(const std::string& text, char sep) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size()) {
      parts.back() += c;
      parts.back() += text[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// An address as a proxy writes it: bare, "[v6]", "a.b.c.d:port" or
// "[v6]:port". "" when it is none (RFC 7239's "unknown" and hidden names
// included).
std::string NodeAddress(std::string node) {
  if (node.size() >= 2 && node.front() == '"' && node.back() == '"') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < node.size(); ++i) {
      if (node[i] == '\\' && i + 2 < node.size()) ++i;
      unquoted += node[i];
    }
    node = unquoted;
  }
  auto isPort = [](const std::string& p) {
    return !p.empty() && p.size() <= 5 && p.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!node.empty() && node.front() == '[') {
    const auto close = node.find(']');
    if (close == std::string::npos) return "";
    const std::string rest = node.substr(close + 1);
    if (!rest.empty() && !(rest[0] == ':' && isPort(rest.substr(1)))) return "";
    const std::string inside = node.substr(1, close - 1);
    return inside.find(':') == std::string::npos ? "" : CanonicalAddress(inside);
  }
  const auto colon = node.find(':');
  if (colon != std::string::npos && node.find(':', colon + 1) == std::string::npos) {
    // One colon: an IPv4 address with its port.
    if (!isPort(node.substr(colon + 1))) return "";
    const std::string host = node.substr(0, colon);
    return host.find('.') == std::string::npos ? "" : CanonicalAddress(host);
  }
  return CanonicalAddress(node);
}

// The hops the list names, left to right; an entry that names no address
// stays as "".
std::vector<std::string> Hops(const std::vector<std::string>& lines, ProxyHeader kind) {
  std::vector<std::string> hops;
  for (const std::string& line : lines) {
    for (const std::string& raw : SplitOutsideQuotes(line, ',')) {
      const std::string item = TrimSpace(raw);
      // Empty list elements are allowed and mean nothing.
      if (item.empty()) continue;
      if (kind == ProxyHeader::kXForwardedFor) {
        hops.push_back(NodeAddress(item));
        continue;
      }
      std::string address;
      for (const std::string& pair : SplitOutsideQuotes(item, ';')) {
        const std::string p = TrimSpace(pair);
        const auto eq = p.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(TrimSpace(p.substr(0, eq))) == "for") address = NodeAddress(TrimSpace(p.substr(eq + 1)));
      }
      hops.push_back(address);
    }
  }
  return hops;
}

}  // namespace

std::string ClientAddress(const std::string& peerAddress, const std::vector<std::string>& lines, ProxyHeader kind,
                          const std::vector<std::string>& trustedProxies) {
  auto trusted = [&](const std::string& a) {
    for (const auto& t : trustedProxies)
      if (t == a || CanonicalAddress(t) == a) return true;
    return false;
  };
  const std::string peer = CanonicalAddress(peerAddress).empty() ? peerAddress : CanonicalAddress(peerAddress);
  if (!trusted(peer)) return peer;
  // Walk from the right: each trusted hop vouches for the one before it; the
  // first untrusted address is the client. Anything further left was written
  // by the client itself and proves nothing, however many lines it sent.
  std::string last = peer;
  const std::vector<std::string> hops = Hops(lines, kind);
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    if (it->empty()) return last;  // garbage in the chain: count the hop that passed it on
    if (!trusted(*it)) return *it;
    last = *it;
  }
  return last;
}

// ---------------------------------------------------------------------------

// One TCP connection, owned by libmicrohttpd's socket context.
struct Conn {
  MHD_Connection* mhd = nullptr;
  int fd = -1;
  std::string address, peer;
  bool countsAgainstAddress = true;
  bool overCap = false;  // answered 503 and on its way out; not in the per-address count
  enum Phase { kHeaders, kBody, kHandling } phase = kHeaders;
  SteadyClock::time_point phaseStart = SteadyClock::now();
  bool closing = false;  // the sweeper already shut it down
};

// One HTTP request, owned by libmicrohttpd's request context.
struct Exchange {
  Conn* conn = nullptr;
  SteadyClock::time_point start = SteadyClock::now();  // the headers arrived
  SteadyClock::time_point queued;
  Request request;
  bool tooLarge = false;
  bool dispatched = false;
  bool counted = false;  // handed to a lane, so in `inflight`
  bool answered = false;
  Response response;
  int status = 0;  // what was sent, for the log
};

struct CloudServer::Impl {
  CloudServer* owner = nullptr;
  ServerOptions options;
  MHD_Daemon* daemon = nullptr;
  int listenFd = -1;
  std::string certPem, keyPem;

  // Connections, for the sweeper and the per-address cap.
  std::mutex connMutex;
  std::set<Conn*> conns;
  std::map<std::string, int> perAddress;
  // Connections over the cap that are being answered 503, per address: as
  // many again as the cap, then they are closed unanswered, so a flood of
  // them costs no more than it did before they were answered at all.
  std::map<std::string, int> overCapPerAddress;
  bool tls = false;
  std::string overCapAnswer;  // the whole plain-HTTP 503, written once at accept

  // Handler threads and their queues of complete requests: one lane for
  // password hashing, one for everything else.
  struct WorkLane {
    const char* name = "";
    int threads = 1;
    int limit = 256;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Exchange*> jobs;
    bool closed = false;
    std::vector<std::thread> workers;
    std::atomic<double> averageSeconds{0.05};  // a handler's time, smoothed
  };
  WorkLane general, hashing;
  std::atomic<int> inflight{0};  // requests handed to the handlers and not yet fully answered

  void Log(const std::string& line) const {
    if (owner->log_) owner->log_(line);
  }

  bool Trusted(const std::string& address) const {
    for (const auto& t : options.trustedProxies)
      if (t == address) return true;
    return false;
  }

  WorkLane& LaneFor(const Request& r) {
    return owner->router_.LaneOf(r) == Lane::kHash && options.hashThreads > 0 ? hashing : general;
  }

  void WorkerLoop(WorkLane& lane) {
    for (;;) {
      Exchange* ex = nullptr;
      {
        std::unique_lock<std::mutex> lock(lane.mutex);
        lane.cv.wait(lock, [&] { return lane.closed || !lane.jobs.empty(); });
        if (lane.jobs.empty()) return;
        ex = lane.jobs.front();
        lane.jobs.pop_front();
      }
      const auto start = SteadyClock::now();
      if (Metrics* m = owner->metrics_) m->CountQueueWait(lane.name, std::chrono::duration<double>(start - ex->queued).count());
      ex->response = owner->router_.Dispatch(ex->request);
      const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
      lane.averageSeconds = 0.9 * lane.averageSeconds + 0.1 * took;
      ex->answered = true;
      MHD_resume_connection(ex->conn->mhd);
    }
  }

  // False when the queue is full or closed; the caller answers at once,
  // with the seconds after which the queue should have room.
  bool Submit(WorkLane& lane, Exchange* ex, int* retryAfter) {
    std::lock_guard<std::mutex> lock(lane.mutex);
    if (lane.closed || static_cast<int>(lane.jobs.size()) >= lane.limit) {
      const double drain = (static_cast<double>(lane.jobs.size()) + lane.threads) * lane.averageSeconds /
                           std::max(1, lane.threads);
      *retryAfter = std::max(1, static_cast<int>(std::ceil(drain)));
      return false;
    }
    ex->queued = SteadyClock::now();
    lane.jobs.push_back(ex);
    lane.cv.notify_one();
    return true;
  }

  static MHD_Result Queue(MHD_Connection* connection, Exchange* ex, const Response& r) {
    MHD_Response* resp =
        MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!resp) return MHD_NO;
    if (!r.contentType.empty()) MHD_add_response_header(resp, "Content-Type", r.contentType.c_str());
    for (const auto& [k, v] : r.headers) MHD_add_response_header(resp, k.c_str(), v.c_str());
    ex->status = r.status;
    const MHD_Result ok = MHD_queue_response(connection, static_cast<unsigned>(r.status), resp);
    MHD_destroy_response(resp);
    return ok;
  }

  static MHD_Result OnHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* headers = static_cast<std::multimap<std::string, std::string>*>(cls);
    headers->emplace(Lower(key ? key : ""), value ? value : "");
    return MHD_YES;
  }
  static MHD_Result OnQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* query = static_cast<std::multimap<std::string, std::string>*>(cls);
    query->emplace(key ? key : "", value ? value : "");
    return MHD_YES;
  }

  static Response OverCapResponse() {
    Response r = JsonError(503, "too many connections from this address");
    r.headers.emplace_back("Retry-After", "1");
    r.headers.emplace_back("Connection", "close");
    return r;
  }

  static std::string PlainAnswer(const Response& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Service Unavailable\r\nContent-Type: " +
                      r.contentType + "\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    return out + "\r\n" + r.body;
  }

  MHD_Result Access(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                    size_t* uploadSize, void** reqCls) {
    auto* ex = static_cast<Exchange*>(*reqCls);
    if (!ex) {
      // Headers are complete. The request context lives until the request ends.
      const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
      Conn* conn = info ? static_cast<Conn*>(info->socket_context) : nullptr;
      if (!conn) return MHD_NO;
      // Over the cap on plain HTTP the answer went out at accept; the request
      // was read only so that closing now sends no reset over it. Ended by
      // the socket, not by MHD_NO, which libmicrohttpd logs as our error.
      if (conn->overCap && !tls) {
        if (conn->fd >= 0) shutdown(conn->fd, SHUT_RDWR);
        return MHD_YES;
      }
      ex = new Exchange;
      ex->conn = conn;
      *reqCls = ex;
      {
        std::lock_guard<std::mutex> lock(connMutex);
        conn->phase = Conn::kBody;
        conn->phaseStart = SteadyClock::now();
      }
      Request& r = ex->request;
      r.method = method ? method : "";
      r.path = url ? url : "";
      MHD_get_connection_values(connection, MHD_HEADER_KIND, &OnHeader, &r.headers);
      MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &OnQuery, &r.query);
      r.peer = conn->peer;
      if (conn->countsAgainstAddress) {
        r.clientAddress = conn->address;
      } else {
        std::vector<std::string> lines;
        const auto [from, to] = r.headers.equal_range(
            options.proxyHeader == ProxyHeader::kForwarded ? "forwarded" : "x-forwarded-for");
        for (auto it = from; it != to; ++it) lines.push_back(it->second);
        r.clientAddress = ClientAddress(conn->address, lines, options.proxyHeader, options.trustedProxies);
      }
      if (conn->overCap) return Queue(connection, ex, OverCapResponse());
      auto len = r.headers.find("content-length");
      if (len != r.headers.end()) {
        const std::string& v = len->second;
        if (v.size() > 12 || std::stoull("0" + v) > options.maxBodyBytes) {
          ex->tooLarge = true;
          return Queue(connection, ex, JsonError(413, "request body too large"));
        }
      }
      return MHD_YES;
    }
    if (ex->answered) {
      // Woken by a handler thread with the answer.
      return Queue(connection, ex, ex->response);
    }
    if (*uploadSize > 0) {
      if (ex->tooLarge || ex->request.body.size() + *uploadSize > options.maxBodyBytes) {
        // A chunked body that outgrows the limit: libmicrohttpd takes no answer
        // in mid-body, so the rest is read and dropped (the body deadline
        // still applies) and 413 goes out at its end.
        ex->tooLarge = true;
        ex->request.body.clear();
        *uploadSize = 0;
        return MHD_YES;
      }
      ex->request.body.append(upload, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (ex->tooLarge) return Queue(connection, ex, JsonError(413, "request body too large"));
    if (ex->dispatched) return MHD_YES;
    ex->dispatched = true;
    if (owner->router_.LaneOf(ex->request) == Lane::kInline) {
      // No I/O and no waiting: answered here, ahead of anything queued.
      ex->response = owner->router_.Dispatch(ex->request);
      ex->answered = true;
      return Queue(connection, ex, ex->response);
    }
    ++inflight;
    ex->counted = true;
    {
      std::lock_guard<std::mutex> lock(connMutex);
      ex->conn->phase = Conn::kHandling;
    }
    // Suspend before the handler can resume; both happen under MHD's own lock.
    MHD_suspend_connection(connection);
    int retryAfter = 1;
    if (!Submit(LaneFor(ex->request), ex, &retryAfter)) {
      MHD_resume_connection(connection);
      ex->response = JsonError(503, "busy, try again shortly");
      ex->response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
      ex->answered = true;
    }
    return MHD_YES;
  }

  void Completed(MHD_Connection* connection, void** reqCls, MHD_RequestTerminationCode code) {
    auto* ex = static_cast<Exchange*>(*reqCls);
    if (!ex) return;
    *reqCls = nullptr;
    Conn* conn = ex->conn;
    {
      std::lock_guard<std::mutex> lock(connMutex);
      conn->phase = Conn::kHeaders;  // the next request on a kept-alive connection
      conn->phaseStart = SteadyClock::now();
    }
    (void)connection;
    std::string status = ex->status ? std::to_string(ex->status) : "-";
    if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      static const char* reasons[] = {"ok", "error", "timeout", "shutdown", "read error", "client gone"};
      status += std::string(" (") + (code <= 5 ? reasons[code] : "aborted") + ")";
    }
    Log(UtcStamp() + " " + EscapeForLog(ex->request.method) + " " + EscapeForLog(ex->request.path) + " " + status +
        " " + ex->request.peer);
    if (Metrics* m = owner->metrics_)
      m->CountRequest(owner->router_.RouteName(ex->request.path), ex->request.method, ex->status,
                      std::chrono::duration<double>(SteadyClock::now() - ex->start).count());
    if (ex->counted) --inflight;
    delete ex;
  }

  void Notify(MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* conn = new Conn;
      conn->mhd = connection;
      if (const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        conn->fd = fd->connect_fd;
      if (const auto* a = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        DescribeAddress(a->client_addr, &conn->address, &conn->peer);
      // Small answers on kept-alive connections must not wait for the peer's
      // delayed ACK.
      if (conn->fd >= 0) {
        int yes = 1;
        setsockopt(conn->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      }
      conn->countsAgainstAddress = !Trusted(conn->address);
      {
        // Accept and this notice run on the same event thread, so the count
        // Accept saw is the count here.
        std::lock_guard<std::mutex> lock(connMutex);
        conns.insert(conn);
        if (conn->countsAgainstAddress) {
          int& held = perAddress[conn->address];
          conn->overCap = options.perAddressConnections > 0 && held >= options.perAddressConnections;
          if (conn->overCap)
            ++overCapPerAddress[conn->address];
          else
            ++held;
        }
        *socketContext = conn;
      }
      if (conn->overCap && !tls && conn->fd >= 0) {
        // One non-blocking write into an empty socket buffer, then our end of
        // the stream: the client learns why without sending a thing, and the
        // server does nothing more for it (the sweeper ends it if it lingers).
        (void)send(conn->fd, overCapAnswer.data(), overCapAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        shutdown(conn->fd, SHUT_WR);
      }
      return;
    }
    auto* conn = static_cast<Conn*>(*socketContext);
    if (!conn) return;
    *socketContext = nullptr;
    {
      // The socket is still open here; once the entry is gone the sweeper
      // cannot touch a descriptor number that may be reused.
      std::lock_guard<std::mutex> lock(connMutex);
      conns.erase(conn);
      if (conn->countsAgainstAddress) {
        auto& counts = conn->overCap ? overCapPerAddress : perAddress;
        auto it = counts.find(conn->address);
        if (it != counts.end() && --it->second <= 0) counts.erase(it);
      }
    }
    delete conn;
  }

  bool Accept(const sockaddr* addr) {
    std::string address;
    DescribeAddress(addr, &address, nullptr);
    if (Trusted(address) || options.perAddressConnections <= 0) return true;
    std::lock_guard<std::mutex> lock(connMutex);
    auto it = perAddress.find(address);
    if (it == perAddress.end() || it->second < options.perAddressConnections) return true;
    // Over the cap: let it in to be answered 503, unless that address already
    // has as many such answers going out; then it is closed unanswered.
    auto over = overCapPerAddress.find(address);
    return over == overCapPerAddress.end() || over->second < options.perAddressConnections;
  }

  // Closes connections that missed their read deadline.
  void Sweep() {
    const auto now = SteadyClock::now();
    std::vector<std::pair<std::string, const char*>> closed;
    {
      std::lock_guard<std::mutex> lock(connMutex);
      for (Conn* c : conns) {
        if (c->closing || c->fd < 0 || c->phase == Conn::kHandling) continue;
        if (c->overCap) {
          // Its answer is out (or, over TLS, it had its chance): a short
          // linger for the client to read it, then it goes, unlogged, so a
          // flood of them cannot flood the log either.
          if (now - c->phaseStart >= kOverCapLinger) {
            shutdown(c->fd, SHUT_RDWR);
            c->closing = true;
          }
          continue;
        }
        const int limit = c->phase == Conn::kHeaders ? options.headerTimeout : options.bodyTimeout;
        if (limit <= 0 || now - c->phaseStart < std::chrono::seconds(limit)) continue;
        // shutdown, not close: the descriptor stays libmicrohttpd's, which
        // sees the end of the stream and cleans up on its own thread.
        shutdown(c->fd, SHUT_RDWR);
        c->closing = true;
        closed.emplace_back(c->peer, c->phase == Conn::kHeaders ? "headers" : "body");
      }
    }
    for (const auto& [peer, what] : closed)
      Log(UtcStamp() + " closed " + peer + ": " + what + " not received within the time limit");
  }

  // Stops taking connections, lets the handlers finish, waits (a little) for
  // their answers to go out, then closes everything.
  void Shutdown() {
    if (!daemon) return;
    const MHD_socket listening = MHD_quiesce_daemon(daemon);
    StopWorkers();
    // A resumed connection sends its answer on the event thread's next turn.
    for (int i = 0; i < 300 && inflight > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    if (listening != MHD_INVALID_SOCKET) close(listening);
  }

  void StopWorkers() {
    for (WorkLane* lane : {&general, &hashing}) {
      {
        std::lock_guard<std::mutex> lock(lane->mutex);
        lane->closed = true;
      }
      lane->cv.notify_all();
    }
    for (WorkLane* lane : {&general, &hashing}) {
      for (auto& t : lane->workers)
        if (t.joinable()) t.join();
      lane->workers.clear();
      // Without handlers (a stop before Run) queued requests still get an
      // answer, and no connection stays parked.
      std::deque<Exchange*> left;
      {
        std::lock_guard<std::mutex> lock(lane->mutex);
        left.swap(lane->jobs);
      }
      for (Exchange* ex : left) {
        ex->response = JsonError(503, "shutting down");
        ex->answered = true;
        MHD_resume_connection(ex->conn->mhd);
      }
    }
  }
};

namespace {

MHD_Result AccessThunk(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                       const char* upload, size_t* uploadSize, void** reqCls) {
  return static_cast<CloudServer::Impl*>(cls)->Access(connection, url, method, upload, uploadSize, reqCls);
}
void CompletedThunk(void* cls, MHD_Connection* connection, void** reqCls, MHD_RequestTerminationCode code) {
  static_cast<CloudServer::Impl*>(cls)->Completed(connection, reqCls, code);
}
void NotifyThunk(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
  static_cast<CloudServer::Impl*>(cls)->Notify(connection, socketContext, code);
}
MHD_Result AcceptThunk(void* cls, const sockaddr* addr, socklen_t) {
  return static_cast<CloudServer::Impl*>(cls)->Accept(addr) ? MHD_YES : MHD_NO;
}
void MhdLogThunk(void* cls, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<CloudServer::Impl*>(cls)->Log(UtcStamp() + " http: " + EscapeForLog(line));
}

int OpenListener(const std::string& host, int port, std::string* error, bool* v6) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    *error = "cannot listen on " + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Only SO_REUSEADDR (a quick restart). SO_REUSEPORT would let a second
    // copy bind the same port and silently share the traffic.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 512) != 0) {
      close(fd);
      fd = -1;
      continue;
    }
    *v6 = a->ai_family == AF_INET6;
  }
  freeaddrinfo(list);
  if (fd < 0)
    *error = port == 0 ? "cannot listen on " + host + " (any port)"
                       : "cannot listen on " + host + ":" + service + " (address in use or not local?)";
  return fd;
}

int BoundPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

}  // namespace

CloudServer::CloudServer(const Router& router, LogSink log) : router_(router), log_(std::move(log)) {}

CloudServer::~CloudServer() {
  Stop();
  if (impl_) {
    impl_->Shutdown();
    impl_->StopWorkers();
    if (impl_->listenFd >= 0) close(impl_->listenFd);
  }
}

bool CloudServer::Bind(const ServerOptions& options, std::string* error) {
  impl_ = std::make_unique<Impl>();
  Impl& m = *impl_;
  m.owner = this;
  m.options = options;
  // Compared as the peer's address is written: canonically.
  for (std::string& t : m.options.trustedProxies)
    if (!CanonicalAddress(t).empty()) t = CanonicalAddress(t);
  m.general.name = "general";
  m.hashing.name = "hash";
  m.general.threads = std::max(1, options.workers);
  m.general.limit = options.queueLimit;
  m.hashing.threads = std::max(0, options.hashThreads);
  m.hashing.limit = options.hashQueueLimit;
  if (!options.certFile.empty()) {
    if (!ReadFile(options.certFile, &m.certPem) || !ReadFile(options.keyFile, &m.keyPem) || m.certPem.empty() ||
        m.keyPem.empty()) {
      *error = "cannot load the certificate \"" + options.certFile + "\" or the key \"" + options.keyFile + "\"";
      return false;
    }
    tls_ = true;
  }
  m.tls = tls_;
  m.overCapAnswer = Impl::PlainAnswer(Impl::OverCapResponse());
  bool v6 = false;
  m.listenFd = OpenListener(options.host, options.port, error, &v6);
  if (m.listenFd < 0) return false;
  port_ = BoundPort(m.listenFd);

  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  if (tls_) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> opts = {
      {MHD_OPTION_LISTEN_SOCKET, dup(m.listenFd), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeout > 0 ? options.idleTimeout : 0, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, options.maxConnections, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&CompletedThunk), &m},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&NotifyThunk), &m},
  };
  if (tls_) {
    // TLS 1.2 and 1.3 only, forward-secret (elliptic-curve) key exchange and
    // AEAD ciphers only: no CBC, no SHA-1 MACs, no static-RSA exchange. The
    // groups are named too, because TLS 1.3 picks its exchange by group.
    opts.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    opts.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(m.certPem.c_str())});
    opts.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(m.keyPem.c_str())});
  }
  opts.push_back({MHD_OPTION_END, 0, nullptr});
  // The logger goes first so that messages about the other options reach it.
  m.daemon = MHD_start_daemon(flags, 0, &AcceptThunk, &m, &AccessThunk, &m, MHD_OPTION_EXTERNAL_LOGGER, &MhdLogThunk,
                              &m, MHD_OPTION_ARRAY, opts.data(), MHD_OPTION_END);
  // libmicrohttpd owns its copy of the listening socket from here on (and
  // may or may not have closed it when it failed); this one is ours.
  close(m.listenFd);
  m.listenFd = -1;
  if (!m.daemon) {
    *error = tls_ ? "cannot start TLS with the certificate \"" + options.certFile + "\" and the key \"" +
                        options.keyFile + "\""
                  : "cannot start the HTTP listener";
    return false;
  }
  return true;
}

bool CloudServer::Run() {
  if (!impl_ || !impl_->daemon) return false;
  // Handlers start only now: whatever the caller set up between Bind() and
  // Run() (more routes, say) is in place before the first request runs.
  // Requests that arrived meanwhile have waited in the queue.
  Impl& m = *impl_;
  if (!stopRequested_) {
    for (int i = 0; i < m.general.threads; ++i) m.general.workers.emplace_back([&m] { m.WorkerLoop(m.general); });
    for (int i = 0; i < m.hashing.threads; ++i) m.hashing.workers.emplace_back([&m] { m.WorkerLoop(m.hashing); });
  }
  {
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopRequested_) {
      stopCv_.wait_for(lock, std::chrono::milliseconds(200));
      lock.unlock();
      impl_->Sweep();
      lock.lock();
    }
  }
  // Requests in hand get their answers, then every connection closes.
  impl_->Shutdown();
  return true;
}

int CloudServer::Queued(Lane lane) const {
  if (!impl_ || lane == Lane::kInline) return 0;
  Impl::WorkLane& l = lane == Lane::kHash ? impl_->hashing : impl_->general;
  std::lock_guard<std::mutex> lock(l.mutex);
  return static_cast<int>(l.jobs.size());
}

void CloudServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(stopMutex_);
    stopRequested_ = true;
  }
  stopCv_.notify_all();
}

bool WritePidFile(const std::string& path, long pid, std::string* error) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << pid << "\n";
    f.close();
    if (!f) {
      *error = "cannot write " + tmp;
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + tmp + " to " + path;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace orb::cloud
