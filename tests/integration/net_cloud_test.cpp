// The service's handlers and command line, called directly (no socket).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/options.h"
#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"

namespace orb::cloud {
namespace {

// Calls the time route, the router, the command-line parser, the log escaper and the
// client-address lookup as plain functions. Requests are built in memory by Make and passed to
// Router::Dispatch, and the returned Response is inspected directly, with Header picking out
// single values. The route tests replace the clock with a lambda, so their answers are fixed
// numbers. Option, log and address cases are mostly tables of input and expected output. Each test
// builds what it needs, so their order does not matter.
Request Make(const std::string& method, const std::string& path) {
  Request r;
  r.method = method;
  r.path = path;
  r.peer = "127.0.0.1:5000";
  return r;
}

// Names are compared byte for byte, and the first match wins. A missing header comes back as "",
// which fails the equality checks below.
std::string Header(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

TEST(CloudTimeRoute, AnswersTheServerClockWithItsFraction) {
  Router router;
  // The fraction .25 is exact in binary, so a wrong value read back can only come from how the
  // route formats or rounds the number.
  AddTimeRoutes(router, [] { return 1704034800.25; });
  const Response r = router.Dispatch(Make("GET", "/php/getTime.php"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "application/json");
  const auto doc = nlohmann::json::parse(r.body);
  // This must stop the test on failure: doc is const, and reading a missing key through the const
  // operator[] is undefined in nlohmann::json.
  ASSERT_TRUE(doc.contains("st"));
  EXPECT_DOUBLE_EQ(doc["st"].get<double>(), 1704034800.25);
  EXPECT_EQ(Header(r, "Cache-Control"), "no-store");
}

TEST(CloudTimeRoute, SystemClockIsNow) {
  const double now = SystemUnixTime();
  // The window runs from November 2023 to December 2099. A clock in milliseconds (about 1.7e12) or
  // one counting from boot falls outside it.
  EXPECT_GT(now, 1.7e9);
  EXPECT_LT(now, 4.1e9);
}

TEST(CloudRouter, UnknownPathsAndMethodsGetJsonErrors) {
  Router router;
  AddTimeRoutes(router, [] { return 1704034800.0; });
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // Paths match exactly, so a trailing slash or other letter case gives 404. A known path with a
  // wrong method gives 405 instead, and HEAD is answered although only a GET route was added.
  const Case cases[] = {
      {"GET", "/", 404},
      {"GET", "/php/getTime.php/", 404},
      {"GET", "/PHP/getTime.php", 404},
      {"POST", "/php/getTime.php", 405},
      {"DELETE", "/php/getTime.php", 405},
      {"HEAD", "/php/getTime.php", 200},
  };
  for (const Case& c : cases) {
    const Response r = router.Dispatch(Make(c.method, c.path));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    if (c.status >= 400) {
      EXPECT_TRUE(nlohmann::json::parse(r.body).contains("error")) << r.body;
    }
    // Allow lists the method that was registered; HEAD is accepted but not named.
    if (c.status == 405) {
      EXPECT_EQ(Header(r, "Allow"), "GET");
    }
  }
}

TEST(CloudRouter, AThrowingHandlerAnswers500WithoutItsMessage) {
  Router router;
  // The explicit return type is needed: a lambda that only throws would be deduced as void and
  // could not serve as a handler returning a Response.
  router.Add("GET", "/boom", [](const Request&) -> Response { throw std::runtime_error("db password is x"); });
  const Response r = router.Dispatch(Make("GET", "/boom"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body.find("password"), std::string::npos);
}

TEST(CloudOptions, Parse) {
  // Only the data folder is given, so the rest shows the defaults, and the database URL and outbox
  // are derived from that folder.
  const ParsedOptions d = ParseServerOptions({"--data-dir", "/srv/orb"});
  EXPECT_TRUE(d.error.empty());
  EXPECT_EQ(d.options.host, "127.0.0.1");
  EXPECT_EQ(d.options.port, 8787);
  EXPECT_TRUE(d.options.certFile.empty());
  EXPECT_EQ(d.service.dbUrl, "sqlite:/srv/orb/cloud.db");
  EXPECT_EQ(d.service.outboxDir, "/srv/orb/outbox");

  const ParsedOptions all = ParseServerOptions(
      {"--host", "::1", "--port", "0", "--cert", "c.pem", "--key", "k.pem", "--pid-file", "/tmp/p",
       "--data-dir", "/d", "--db", "postgresql://orb@db.internal/orb", "--per-address", "0", "--header-timeout", "3",
       "--trusted-proxy", "10.0.0.2", "--trusted-proxy", "10.0.0.3", "--public-url", "https://cloud.example/",
       "--max-body", "64", "--trusted-proxy", "::FFFF:10.0.0.4", "--proxy-header", "forwarded"});
  EXPECT_TRUE(all.error.empty()) << all.error;
  EXPECT_EQ(all.options.host, "::1");
  EXPECT_EQ(all.options.port, 0);
  EXPECT_EQ(all.options.certFile, "c.pem");
  EXPECT_EQ(all.options.keyFile, "k.pem");
  EXPECT_EQ(all.options.pidFile, "/tmp/p");
  EXPECT_EQ(all.service.dbUrl, "postgresql://orb@db.internal/orb");
  EXPECT_EQ(all.options.perAddressConnections, 0);
  EXPECT_EQ(all.options.headerTimeout, 3);
  EXPECT_EQ(all.options.trustedProxies, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
  EXPECT_EQ(all.options.proxyHeader, ProxyHeader::kForwarded);
  EXPECT_EQ(d.options.proxyHeader, ProxyHeader::kXForwardedFor);
  EXPECT_EQ(all.service.publicUrl, "https://cloud.example");
  EXPECT_EQ(all.options.maxBodyBytes, 64u * 1024);

  EXPECT_TRUE(ParseServerOptions({"--help"}).help);

  // These cover values that are no number or out of range (65536 is one past the last port), a
  // certificate or key without its partner, a host name where a proxy address is required, an
  // unknown option and a bare word.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "abc"}, {"--port", "65536"}, {"--port", "-1"}, {"--port"},      {"--cert", "c.pem"},
      {"--key", "k.pem"}, {"--verbose"},     {"--host", ""},  {"8787"},
      {"--data-dir", ""}, {"--workers", "0"}, {"--header-timeout", "-1"}, {"--smtp-url", "http://mail"},
      {"--smtp-user", "u"}, {"--public-url", "ftp://x"}, {"--max-body", "0"},
      {"--trusted-proxy", "lb.internal"}, {"--proxy-header", "x-real-ip"},
  };
  // The loop works on a copy so it can append a valid --data-dir; otherwise a missing data folder
  // could be the reason for the error. It also gives one-word cases such as --verbose the args[1]
  // that the message prints.
  for (auto args : bad) {
    args.insert(args.end(), {"--data-dir", "/d"});
    EXPECT_FALSE(ParseServerOptions(args).error.empty()) << args[0] << " " << args[1];
  }
}

TEST(CloudLog, ControlCharactersCannotForgeLinesOrEscapeTheTerminal) {
  struct Case {
    std::string raw, logged;
  };
  // A literal backslash is doubled, so a path containing the text \x0a stays distinct from an
  // escaped newline. The C1 literal is split because a hex escape would otherwise swallow the
  // digits 31, and the NUL case passes its length because a plain C string would end there.
  const Case cases[] = {
      {"/php/getTime.php", "/php/getTime.php"},
      {"/a\n2026-01-01T00:00:00Z GET /admin 200", "/a\\x0a2026-01-01T00:00:00Z GET /admin 200"},
      {"/\r\t\x1b[2J\x7f", "/\\x0d\\x09\\x1b[2J\\x7f"},
      {"/back\\slash", "/back\\\\slash"},
      {"/caf\xc3\xa9/\xe6\x97\xa5", "/caf\xc3\xa9/\xe6\x97\xa5"},  // UTF-8 stays readable
      {"/c1\xc2\x9b" "31m", "/c1\\xc2\\x9b31m"},                        // C1 CSI
      {"/bad\xff\xc3", "/bad\\xff\\xc3"},                            // invalid and cut short
      {"/overlong\xc0\xaf", "/overlong\\xc0\\xaf"},
      {std::string("/nul\0x", 6), "/nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForLog(c.raw), c.logged) << c.logged;
}

TEST(CloudClientAddress, TheProxiesHeaderIsWalkedFromTheRightOverEveryLine) {
  const std::vector<std::string> proxies = {"10.0.0.2", "10.0.0.3", "2001:db8::9"};
  using Lines = std::vector<std::string>;
  constexpr ProxyHeader kXff = ProxyHeader::kXForwardedFor, kFwd = ProxyHeader::kForwarded;
  struct Case {
    const char* peer;
    Lines lines;
    ProxyHeader kind;
    const char* client;
  };
  const Case cases[] = {
      {"203.0.113.9", {"198.51.100.1"}, kXff, "203.0.113.9"},          // a client cannot name itself
      {"203.0.113.9", {"for=198.51.100.1"}, kFwd, "203.0.113.9"},
      {"10.0.0.2", {}, kXff, "10.0.0.2"},                              // the proxy's own request
      {"10.0.0.2", {"198.51.100.1"}, kXff, "198.51.100.1"},            // one hop
      {"10.0.0.2", {"1.2.3.4, 198.51.100.1"}, kXff, "198.51.100.1"},   // the client prepended a lie
      // The client's forged line first, the proxy's own line after it: one list.
      {"10.0.0.2", {"1.2.3.4", "198.51.100.1"}, kXff, "198.51.100.1"},
      {"10.0.0.2", {"1.2.3.4, 5.6.7.8", "198.51.100.1, 10.0.0.3"}, kXff, "198.51.100.1"},
      {"10.0.0.2", {"198.51.100.1, 10.0.0.3"}, kXff, "198.51.100.1"},  // two trusted hops
      {"10.0.0.2", {"10.0.0.3"}, kXff, "10.0.0.3"},                    // only proxies in the chain
      {"10.0.0.2", {"garbage"}, kXff, "10.0.0.2"},
      {"10.0.0.2", {"1.2.3.4, garbage, 10.0.0.3"}, kXff, "10.0.0.3"},  // counted at the hop that passed it on
      {"10.0.0.2", {"198.51.100.1,,", ""}, kXff, "198.51.100.1"},      // empty elements mean nothing
      {"10.0.0.2", {"2001:db8::1"}, kXff, "2001:db8::1"},
      {"10.0.0.2", {"2001:DB8:0::1"}, kXff, "2001:db8::1"},            // compared canonically
      {"10.0.0.2", {"::ffff:198.51.100.1"}, kXff, "198.51.100.1"},
      {"10.0.0.2", {"198.51.100.1:4711"}, kXff, "198.51.100.1"},       // a port some proxies add
      {"::ffff:10.0.0.2", {"198.51.100.1"}, kXff, "198.51.100.1"},     // a v4-mapped peer is the proxy
      {"2001:db8::9", {"198.51.100.1"}, kXff, "198.51.100.1"},
      // Forwarded (RFC 7239): elements, parameters, quoted IPv6 with ports.
      {"10.0.0.2", {"for=1.2.3.4", "for=198.51.100.1;proto=https;by=10.0.0.2"}, kFwd, "198.51.100.1"},
      {"10.0.0.2", {"for=1.2.3.4, For=\"[2001:db8::1]:4711\""}, kFwd, "2001:db8::1"},
      {"10.0.0.2", {"for=\"198.51.100.1:80\", for=10.0.0.3"}, kFwd, "198.51.100.1"},
      {"10.0.0.2", {"for=\"x,for=1.2.3.4\""}, kFwd, "10.0.0.2"},       // a comma inside quotes splits nothing
      {"10.0.0.2", {"for=unknown"}, kFwd, "10.0.0.2"},
      {"10.0.0.2", {"for=_hidden, for=10.0.0.3"}, kFwd, "10.0.0.3"},
      {"10.0.0.2", {"proto=https"}, kFwd, "10.0.0.2"},                  // an element without for=
      // Each header only where it was chosen: the other kind's syntax is garbage.
      {"10.0.0.2", {"for=198.51.100.1"}, kXff, "10.0.0.2"},
      {"10.0.0.2", {"198.51.100.1"}, kFwd, "10.0.0.2"},
  };
  for (const Case& c : cases) {
    // Brackets keep two header lines distinguishable from one comma-separated line in the failure
    // message.
    std::string shown;
    for (const auto& l : c.lines) shown += "[" + l + "]";
    EXPECT_EQ(ClientAddress(c.peer, c.lines, c.kind, proxies), c.client) << c.peer << " / " << shown;
  }
}

}  // namespace
}  // namespace orb::cloud
