// The service's handlers and command line, called directly (no socket).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"

namespace orb::cloud {
namespace {

Request Make(const std::string& method, const std::string& path) {
  Request r;
  r.method = method;
  r.path = path;
  r.peer = "127.0.0.1:5000";
  return r;
}

std::string Header(const Response& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

TEST(CloudTimeRoute, AnswersTheServerClockWithItsFraction) {
  Router router;
  AddTimeRoutes(router, [] { return 1704034800.25; });
  const Response r = router.Dispatch(Make("GET", "/php/getTime.php"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "application/json");
  const auto doc = nlohmann::json::parse(r.body);
  ASSERT_TRUE(doc.contains("st"));
  EXPECT_DOUBLE_EQ(doc["st"].get<double>(), 1704034800.25);
  EXPECT_EQ(Header(r, "Cache-Control"), "no-store");
}

TEST(CloudTimeRoute, SystemClockIsNow) {
  const double now = SystemUnixTime();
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
    if (c.status == 405) {
      EXPECT_EQ(Header(r, "Allow"), "GET");
    }
  }
}

TEST(CloudRouter, AThrowingHandlerAnswers500WithoutItsMessage) {
  Router router;
  router.Add("GET", "/boom", [](const Request&) -> Response { throw std::runtime_error("db password is x"); });
  const Response r = router.Dispatch(Make("GET", "/boom"));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body.find("password"), std::string::npos);
}

TEST(CloudOptions, Parse) {
  const ParsedOptions d = ParseServerOptions({});
  EXPECT_TRUE(d.error.empty());
  EXPECT_EQ(d.options.host, "127.0.0.1");
  EXPECT_EQ(d.options.port, 8787);
  EXPECT_TRUE(d.options.certFile.empty());

  const ParsedOptions all = ParseServerOptions(
      {"--host", "::1", "--port", "0", "--cert", "c.pem", "--key", "k.pem", "--pid-file", "/tmp/p"});
  EXPECT_TRUE(all.error.empty()) << all.error;
  EXPECT_EQ(all.options.host, "::1");
  EXPECT_EQ(all.options.port, 0);
  EXPECT_EQ(all.options.certFile, "c.pem");
  EXPECT_EQ(all.options.keyFile, "k.pem");
  EXPECT_EQ(all.options.pidFile, "/tmp/p");

  EXPECT_TRUE(ParseServerOptions({"--help"}).help);

  const std::vector<std::vector<std::string>> bad = {
      {"--port", "abc"}, {"--port", "65536"}, {"--port", "-1"}, {"--port"},      {"--cert", "c.pem"},
      {"--key", "k.pem"}, {"--verbose"},     {"--host", ""},  {"8787"},
  };
  for (const auto& args : bad) {
    EXPECT_FALSE(ParseServerOptions(args).error.empty()) << args[0] << (args.size() > 1 ? " " + args[1] : "");
  }
}

}  // namespace
}  // namespace orb::cloud
