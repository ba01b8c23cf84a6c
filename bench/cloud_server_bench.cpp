// Latency of the backend's time endpoint on loopback: one kept-alive
// connection asking again and again (the delayed-ACK stall shows here as
// ~40 ms a request), fresh connections, and fresh connections while 50
// clients drip header lines to hold theirs open.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"
#include "raw_http.h"

namespace {

using orb::testing::RawConn;

struct Server {
  orb::cloud::Router router;
  orb::cloud::CloudServer server{router, nullptr};
  std::thread thread;
  Server() {
    orb::cloud::AddTimeRoutes(router, orb::cloud::SystemUnixTime);
    orb::cloud::ServerOptions opt;
    opt.port = 0;
    opt.perAddressConnections = 0;
    std::string error;
    server.Bind(opt, &error);
    thread = std::thread([this] { server.Run(); });
  }
  ~Server() {
    server.Stop();
    thread.join();
  }
};

void BM_KeepAliveTimeRequest(benchmark::State& state) {
  Server s;
  RawConn c("127.0.0.1", s.server.port());
  const std::string req = "GET /php/getTime.php HTTP/1.1\r\nHost: x\r\n\r\n";
  for (auto _ : state) {
    c.Send(req);
    std::string got;
    // The answer is small: its end is the end of the JSON body.
    while (got.find("}") == std::string::npos)
      if (!c.Drain(1000, &got)) break;
  }
}
BENCHMARK(BM_KeepAliveTimeRequest)->Unit(benchmark::kMicrosecond);

void BM_FreshConnectionTimeRequest(benchmark::State& state) {
  Server s;
  std::vector<std::unique_ptr<RawConn>> holders;
  for (int i = 0; i < state.range(0); ++i) {
    holders.push_back(std::make_unique<RawConn>("127.0.0.5", s.server.port()));
    holders.back()->Send("GET /php/getTime.php HTTP/1.1\r\nHost: x\r\n");
  }
  int line = 0;
  for (auto _ : state) {
    const auto a = orb::testing::RawRequest(s.server.port(), "GET", "/php/getTime.php");
    if (a.status != 200) state.SkipWithError("no answer");
    if (++line % 20 == 0)
      for (auto& h : holders) h->Send("X-Drip: 1\r\n");
  }
}
BENCHMARK(BM_FreshConnectionTimeRequest)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
