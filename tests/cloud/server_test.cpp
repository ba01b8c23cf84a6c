// The HTTP server under clients that hold connections open: it must go on
// answering everyone else, close the holders when their time is up, cap the
// connections of one address, and refuse bodies that are too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"
#include "raw_http.h"

namespace orb::cloud {
namespace {

using testing::RawConn;
using testing::RawRequest;
using Clock = std::chrono::steady_clock;

class LiveServer {
 public:
  explicit LiveServer(ServerOptions opt) {
    AddTimeRoutes(router_, [] { return 1704034800.5; });
    router_.Add("POST", "/echo", [](const Request& r) {
      Response out;
      out.body = std::to_string(r.body.size());
      out.contentType = "text/plain";
      return out;
    });
    router_.Add("GET", "/whoami", [](const Request& r) {
      Response out;
      out.body = r.clientAddress;
      out.contentType = "text/plain";
      return out;
    });
    router_.Add("GET", "/sleep", [this](const Request&) {
      ++sleepers;
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      return Response{};
    });
    // What a sign-in is to the server: a handler on the hashing lane that
    // takes a while.
    router_.Add(
        "POST", "/hash",
        [this](const Request&) {
          ++hashers;
          for (int i = 0; i < 5000 && !hashGate; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return Response{};
        },
        Lane::kHash);
    router_.Add(
        "GET", "/healthz", [](const Request&) { return Response{}; }, Lane::kInline);
    opt.port = 0;
    std::string error;
    bound_ = server_.Bind(opt, &error);
    EXPECT_TRUE(bound_) << error;
    if (bound_) thread_ = std::thread([this] { server_.Run(); });
  }
  ~LiveServer() {
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return server_.port(); }
  std::atomic<int> sleepers{0};  // /sleep handlers that have started
  std::atomic<int> hashers{0};   // /hash handlers that have started
  std::atomic<bool> hashGate{false};  // /hash handlers return once it opens
  const CloudServer& server() const { return server_; }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

 private:
  Router router_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  CloudServer server_{router_, [this](const std::string& line) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        lines_.push_back(line);
                      }};
  std::thread thread_;
  bool bound_ = false;
};

ServerOptions TightOptions() {
  ServerOptions opt;
  opt.headerTimeout = 2;
  opt.bodyTimeout = 2;
  opt.idleTimeout = 60;  // the read deadlines, not the idle timer, must do the closing here
  opt.perAddressConnections = 8;
  opt.workers = 2;
  opt.maxBodyBytes = 4096;
  return opt;
}

// Ways to hold a connection without finishing a request.
enum class Hold { kDripHeaders, kDripBody, kSilent, kIdleAfterAnswer };

struct HoldCase {
  Hold hold;
  const char* name;
  const char* logged;  // what the server's log says when it closes one
};

TEST(CloudServerUnderSlowClients, KeepsAnsweringAndClosesTheHolders) {
  LiveServer server(TightOptions());
  ASSERT_GT(server.port(), 0);
  const HoldCase cases[] = {
      {Hold::kDripHeaders, "a header line every 300 ms", "headers not received"},
      {Hold::kDripBody, "a body byte every 300 ms", "body not received"},
      {Hold::kSilent, "connects and says nothing", "headers not received"},
      {Hold::kIdleAfterAnswer, "keeps an answered connection open", "headers not received"},
  };
  constexpr int kPerCase = 5;  // 20 holders in all, five per source address
  struct Holder {
    const HoldCase* c;
    std::unique_ptr<RawConn> conn;
    bool closed = false;
  };
  std::vector<Holder> holders;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string source = "127.0.0." + std::to_string(10 + i);
    for (int k = 0; k < kPerCase; ++k) {
      Holder h{&cases[i], std::make_unique<RawConn>(source, server.port())};
      ASSERT_TRUE(h.conn->connected());
      switch (cases[i].hold) {
        case Hold::kDripHeaders:
          h.conn->Send("GET /php/getTime.php HTTP/1.1\r\nHost: x\r\n");
          break;
        case Hold::kDripBody:
          h.conn->Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n");
          break;
        case Hold::kSilent:
          break;
        case Hold::kIdleAfterAnswer:
          h.conn->Send("GET /php/getTime.php HTTP/1.1\r\nHost: x\r\n\r\n");
          break;
      }
      holders.push_back(std::move(h));
    }
  }

  // Normal requests while the holders hold; the drip goes on between them.
  std::vector<double> latencies;
  const auto start = Clock::now();
  int line = 0;
  while (Clock::now() - start < std::chrono::milliseconds(5000)) {
    for (Holder& h : holders) {
      if (h.closed) continue;
      if (h.c->hold == Hold::kDripHeaders) h.conn->Send("X-Drip-" + std::to_string(line) + ": 1\r\n");
      if (h.c->hold == Hold::kDripBody) h.conn->Send("x");
      if (!h.conn->Drain(0)) h.closed = true;
    }
    ++line;
    const auto a = RawRequest(server.port(), "GET", "/php/getTime.php");
    ASSERT_EQ(a.status, 200) << a.head;
    EXPECT_NE(a.body.find("1704034800.5"), std::string::npos);
    latencies.push_back(a.seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Two seconds of allowance plus a sweep; five seconds have passed.
  for (Holder& h : holders) {
    if (!h.closed && !h.conn->Drain(200)) h.closed = true;
    EXPECT_TRUE(h.closed) << h.c->name;
  }
  const std::string log = server.Log();
  for (const HoldCase& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;

  std::sort(latencies.begin(), latencies.end());
  std::printf("normal requests beside 20 holders: %zu, median %.1f ms, max %.1f ms\n", latencies.size(),
              1000 * latencies[latencies.size() / 2], 1000 * latencies.back());
  // A failure bound, not a speed goal: a starved server takes seconds.
  EXPECT_LT(latencies.back(), 1.5);
}

TEST(CloudServerUnderSlowClients, CapsConnectionsPerAddress) {
  LiveServer server(TightOptions());
  std::vector<std::unique_ptr<RawConn>> mine;
  for (int i = 0; i < 8; ++i) {
    mine.push_back(std::make_unique<RawConn>("127.0.0.20", server.port()));
    ASSERT_TRUE(mine.back()->Drain(20));
  }
  // The ninth from the same address is told why, unasked, and closed; one
  // that asks anyway is not served either...
  for (const std::string request : {"", "GET /php/getTime.php HTTP/1.1\r\nHost: x\r\n\r\n"}) {
    RawConn extra("127.0.0.20", server.port());
    extra.Send(request);
    const std::string answer = extra.ReadToEnd(3000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 503 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nRetry-After: 1\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer;
    EXPECT_FALSE(extra.Drain(0));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server sees them gone
  // ...and those refusals that stay open hold no slot and cannot pile up:
  // past as many again as the cap, the rest are closed unanswered.
  std::vector<std::unique_ptr<RawConn>> refused;
  for (int i = 0; i < 8; ++i) refused.push_back(std::make_unique<RawConn>("127.0.0.20", server.port()));
  for (auto& r : refused) EXPECT_NE(r->ReadToEnd(500).find(" 503 "), std::string::npos);
  RawConn beyond("127.0.0.20", server.port());
  EXPECT_EQ(beyond.ReadToEnd(1000), "");
  refused.clear();
  // Other addresses are served all along.
  EXPECT_EQ(RawRequest(server.port(), "GET", "/php/getTime.php").status, 200);
  // A slot freed is a slot again.
  mine.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(RawRequest(server.port(), "GET", "/php/getTime.php", "", "", "127.0.0.20").status, 200);
}

TEST(CloudServerUnderSlowClients, RefusesBodiesOverTheLimitAndStaysUp) {
  LiveServer server(TightOptions());
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::string big(5000, 'x');
  const Case cases[] = {
      {"within the limit", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789",
       200},
      {"announced too large",
       "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\nConnection: close\r\n\r\n", 413},
      {"absurd length", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n", 413},
      {"chunked past the limit",
       "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1388\r\n" + big +
           "\r\n0\r\n\r\n",
       413},
      {"header block over the memory limit",
       "GET /php/getTime.php HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(40000, 'p') + "\r\n\r\n", 431},
      // A TLS hello on the plain port: closed, answered or not.
      {"not HTTP", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 garbage\r\n\r\n", 0},
  };
  for (const Case& c : cases) {
    RawConn conn("127.0.0.1", server.port());
    conn.Send(c.request);
    const std::string answer = conn.ReadToEnd(3000);
    EXPECT_FALSE(conn.Drain(0)) << c.name << ": still open";
    if (c.status == 0) {
      EXPECT_TRUE(answer.empty() || answer.substr(9, 1) == "4") << answer;
    } else {
      ASSERT_GE(answer.size(), 12u) << c.name;
      EXPECT_EQ(answer.substr(9, 3), std::to_string(c.status)) << c.name << "\n" << answer.substr(0, 200);
    }
    EXPECT_EQ(RawRequest(server.port(), "GET", "/php/getTime.php").status, 200) << c.name;
  }
}

TEST(CloudServerUnderSlowClients, SlowHandlersDoNotHoldUpTheEventThread) {
  ServerOptions opt = TightOptions();
  opt.workers = 3;
  LiveServer server(opt);
  // Two handler threads busy for 800 ms; the third still answers, and a
  // client still connects and is read meanwhile.
  std::thread a([&] { EXPECT_EQ(RawRequest(server.port(), "GET", "/sleep").status, 200); });
  std::thread b([&] { EXPECT_EQ(RawRequest(server.port(), "GET", "/sleep").status, 200); });
  for (int i = 0; i < 500 && server.sleepers < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server.sleepers, 2);
  const auto r = RawRequest(server.port(), "GET", "/php/getTime.php");
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(r.seconds, 0.7);  // failure bound: it did not wait for a sleeper
  a.join();
  b.join();
}

TEST(CloudServerLanes, AFullHashingLaneAnswers503WhileEverythingElseIsServed) {
  ServerOptions opt = TightOptions();
  opt.workers = 2;
  opt.hashThreads = 2;
  opt.hashQueueLimit = 2;
  opt.perAddressConnections = 0;
  LiveServer server(opt);
  // Two hashing now, two waiting: the lane is full.
  std::vector<std::thread> held;
  std::atomic<int> answered{0};
  auto hold = [&] {
    held.emplace_back([&] { answered += RawRequest(server.port(), "POST", "/hash", "", "x", "127.0.0.1", 8000).status == 200; });
  };
  // One after the other: requests that arrive together may all find the
  // queue full before a handler has taken any.
  for (int i = 0; i < 2; ++i) {
    hold();
    for (int k = 0; k < 2500 && server.hashers <= i; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(server.hashers, 2);
  for (int i = 0; i < 2; ++i) {
    hold();
    for (int k = 0; k < 2500 && server.server().Queued(Lane::kHash) <= i; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(server.server().Queued(Lane::kHash), 2);
  const auto refused = RawRequest(server.port(), "POST", "/hash", "", "x");
  EXPECT_EQ(refused.status, 503) << refused.head;
  EXPECT_NE(refused.head.find("\r\nRetry-After: "), std::string::npos) << refused.head;
  // The general handlers are all asleep too; the time and the health check
  // are still answered, on the event thread, and a general request gets
  // the next free handler, not a hashing one.
  std::thread a([&] { EXPECT_EQ(RawRequest(server.port(), "GET", "/sleep").status, 200); });
  std::thread b([&] { EXPECT_EQ(RawRequest(server.port(), "GET", "/sleep").status, 200); });
  for (int i = 0; i < 500 && server.sleepers < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (const char* path : {"/php/getTime.php", "/healthz", "/no/such/path"}) {
    const auto r = RawRequest(server.port(), "GET", path);
    EXPECT_EQ(r.status, std::string(path) == "/no/such/path" ? 404 : 200) << path;
    EXPECT_LT(r.seconds, 0.5) << path;  // failure bound: it waited for no handler
  }
  a.join();
  b.join();
  server.hashGate = true;
  for (auto& t : held) t.join();
  EXPECT_EQ(answered, 4);  // the queued ones were served in their turn
}

TEST(CloudServerUnderSlowClients, StopsWithRequestsInHand) {
  auto server = std::make_unique<LiveServer>(TightOptions());
  std::atomic<int> status{-1};
  std::thread t([&] { status = RawRequest(server->port(), "GET", "/sleep").status; });
  for (int i = 0; i < 500 && server->sleepers == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server->sleepers, 1);
  server.reset();  // stops while the handler sleeps: the answer still goes out
  t.join();
  EXPECT_EQ(status, 200);
}

TEST(CloudServerUnderSlowClients, LogsTheRawPathEscaped) {
  LiveServer server(TightOptions());
  RawConn conn("127.0.0.1", server.port());
  // %0A in the path decodes to a line feed, %1B to ESC.
  conn.Send("GET /x%0A2026-01-01T00:00:00Z%20GET%20/forged%20200%1B[2J HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(conn.ReadToEnd(2000).find(" 404 "), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string log = server.Log();
  EXPECT_NE(log.find("GET /x\\x0a2026-01-01T00:00:00Z GET /forged 200\\x1b[2J 404 127.0.0.1:"), std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

TEST(CloudServerBehindAProxy, CountsTheAddressTheTrustedProxyAddedWhateverTheClientWrote) {
  ServerOptions opt = TightOptions();
  opt.trustedProxies = {"127.0.0.1"};
  LiveServer xff(opt);
  opt.proxyHeader = ProxyHeader::kForwarded;
  LiveServer fwd(opt);
  struct Case {
    LiveServer* server;
    const char* source;  // 127.0.0.1 is the proxy
    std::string headers;
    const char* counted;
  };
  const Case cases[] = {
      // The client's own line comes first; the proxy appends its own.
      {&xff, "127.0.0.1", "X-Forwarded-For: 203.0.113.66\r\nX-Forwarded-For: 198.51.100.7\r\n", "198.51.100.7"},
      {&xff, "127.0.0.1", "X-Forwarded-For: 203.0.113.66, 203.0.113.67\r\nX-Forwarded-For: 198.51.100.7\r\n",
       "198.51.100.7"},
      // A Forwarded header the proxy did not write changes nothing.
      {&xff, "127.0.0.1", "Forwarded: for=203.0.113.66\r\nX-Forwarded-For: 198.51.100.7\r\n", "198.51.100.7"},
      {&fwd, "127.0.0.1", "Forwarded: for=203.0.113.66\r\nForwarded: for=198.51.100.7;proto=https\r\n",
       "198.51.100.7"},
      {&fwd, "127.0.0.1", "X-Forwarded-For: 203.0.113.66\r\nForwarded: for=198.51.100.7\r\n", "198.51.100.7"},
      // From a peer that is not a trusted proxy, every such header is the client's word.
      {&xff, "127.0.0.2", "X-Forwarded-For: 203.0.113.66\r\nX-Forwarded-For: 198.51.100.7\r\n", "127.0.0.2"},
      {&fwd, "127.0.0.2", "Forwarded: for=198.51.100.7\r\n", "127.0.0.2"},
  };
  for (const Case& c : cases) {
    const auto a = RawRequest(c.server->port(), "GET", "/whoami", c.headers, "", c.source);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.counted) << c.source << "\n" << c.headers;
  }
}

}  // namespace
}  // namespace orb::cloud
