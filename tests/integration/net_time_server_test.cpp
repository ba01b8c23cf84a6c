// Network time over real sockets: the orbshrine-cloud binary, a TLS variant
// with a self-signed certificate, and an in-process server that misbehaves.
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/router.h"
#include "cloud/server.h"
#include "core/encodings.h"
#include "core/network_time.h"
#include "platform/curl_http.h"
#include "platform/device.h"
#include "platform/log.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the HTTP client, the time fetcher and the whole game against real loopback sockets.
// ServerProcess forks the built server and learns its port from its log, MisbehavingServer runs a
// CloudServer on a thread of the test process, and ClosedPort supplies an address that refuses
// connections. FetchRig starts one request and pumps the client through PollUntil; the tests then
// read the clock, the error flags and the collected log lines. Answers are delivered inside Poll,
// so a test that stops polling receives nothing. A forked server must report its port before a
// test can expect an answer from it.
const std::string kServerBinary = std::string(ORB_BINARY_DIR) + "/server/orbshrine-cloud";

// Seconds since the Unix epoch, the scale of the server's "st". The steady Clock used for
// deadlines has an arbitrary origin and could not be compared with it.
double WallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A file that does not exist yet reads as "", so WaitListening may call this before the child has
// created its log.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Polls the client like the frame loop does until done() or the deadline.
bool PollUntil(platform::HttpClient& http, const std::function<bool()>& done, double seconds = 5) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    http.Poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A last look after the deadline; with zero seconds the loop may never run and this alone
  // decides.
  return done();
}

class TempDir {
 public:
  TempDir() {
    // The test info is null outside a running test, so a TempDir must be created inside one. The
    // process id in the name keeps test processes running side by side apart.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("orb-net-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid()));
    // Leftovers from a killed run whose process id came round again would otherwise be read as
    // this run's logs.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A loopback port with nobody listening.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0 here, so the kernel picks a free port, which getsockname then reads back.
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // The socket never listened or carried a connection, so connecting to the number is refused and
  // a server can bind it right away, as the game test does later.
  close(s);
  return ntohs(a.sin_port);
}

// The real orbshrine-cloud process, its stderr captured in a file.
class ServerProcess {
 public:
  ServerProcess(const fs::path& dir, std::vector<std::string> args) : log_(dir / "cloud.log") {
    std::vector<std::string> argv = {kServerBinary};
    argv.insert(argv.end(), args.begin(), args.end());
    // The backend's store and outbox stay inside the test's folder.
    if (std::find(args.begin(), args.end(), "--data-dir") == args.end()) {
      argv.push_back("--data-dir");
      argv.push_back((dir / "backend").string());
    }
    pid_ = fork();
    if (pid_ == 0) {
      // Standard output and error share this file. Truncating it drops what an earlier server in
      // the same folder wrote.
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      // execv wants a null-terminated array of mutable pointers. They point into the strings of
      // argv, which must not change after this.
      std::vector<char*> cargs;
      for (auto& a : argv) cargs.push_back(a.data());
      cargs.push_back(nullptr);
      execv(cargs[0], cargs.data());
      // Reached only if execv failed. _exit ends the child without running the exit handlers and
      // destructors it inherited from the test process, and 127 then shows up in WaitExit as "the
      // binary did not start".
      _exit(127);
    }
  }
  ~ServerProcess() {
    // A reaped process id may already belong to another process, hence the exited_ check; and kill
    // with -1, left by a failed fork, would signal every process it may reach. The waitpid
    // afterwards keeps a zombie from staying behind.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The port from the "listening on" line; 0 when the server did not come up.
  int WaitListening(double seconds = 5) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      const std::string text = ReadAll(log_);
      const auto at = text.find("listening on ");
      if (at != std::string::npos) {
        const auto pidAt = text.find(" (pid", at);
        const auto colon = text.rfind(':', pidAt);
        if (pidAt != std::string::npos && colon != std::string::npos)
          return std::stoi(text.substr(colon + 1, pidAt - colon - 1));
      }
      // A server that died during startup ends the wait at once. The status collected here is kept
      // for a later WaitExit.
      if (HasExited(0)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  // Waits for the process to end; its exit status, or -1 on timeout / a signal death.
  int WaitExit(double seconds) {
    return HasExited(seconds) ? exitCode_ : -1;
  }
  // Call this before WaitExit has seen the process end; after that the process id is no longer
  // ours.
  void Signal(int sig) { kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  std::string Log() const { return ReadAll(log_); }

 private:
  // The child can be reaped only once, so the result is remembered and later calls return at once.
  // The loop checks before it looks at the deadline, so zero seconds still means one check,
  // followed by a 10 ms sleep if the child is running.
  bool HasExited(double seconds) {
    if (exited_) return true;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // The exit code is defined only for a normal exit; death by a signal is stored as -1.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < end);
    return false;
  }

  fs::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
};

// One fetcher with its collaborators, against whatever endpoints a test names.
struct FetchRig {
  // The log callback keeps a pointer to this rig, so the rig must not be copied or moved after
  // construction.
  explicit FetchRig(platform::HttpClient& client)
      : http(client), log([this](platform::LogLevel, const std::string& s) { lines.push_back(s); }) {
    device.deviceClock = WallNow();
    // One second is shorter than the 1.5 s of the /slow handler and well below the 5 s Fetch
    // waits, so a timeout is reported by the client and not by the test's own deadline.
    endpoints.timeoutSeconds = 1;
  }
  void Fetch(int endpoint, const std::string& base) {
    (endpoint == 1 ? endpoints.endpoint1 : endpoints.endpoint3) = base;
    // The fetcher is built after the base address is set, and anew on each call. Clock and flags
    // belong to the rig, so a second Fetch continues with what the first one left.
    fetcher = std::make_unique<TimeFetcher>(http, device, log, clock, flags, endpoints);
    fetcher->StartFetch(endpoint);
    // Zero in flight means finished, whether well or badly. A failed ASSERT leaves only Fetch; the
    // calling test goes on.
    ASSERT_TRUE(PollUntil(http, [&] { return fetcher->InFlight(endpoint) == 0; }, 5)) << base;
  }
  std::string Log() const {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }

  platform::HttpClient& http;
  platform::FixedDevice device;
  std::vector<std::string> lines;
  platform::Log log;
  NetClockState clock;
  NetworkErrorFlags flags;
  TimeEndpoints endpoints;
  // Declared last, so it is destroyed first, while the clock, flags and log it was given still
  // exist.
  std::unique_ptr<TimeFetcher> fetcher;
};

void ExpectNearNow(const NetClockState& clock) {
  // Both sides go through the same conversion, so its fixed offset from UTC cancels out. Five
  // seconds leave room for a slow machine, in either direction.
  const double off = clock.ntpDateTime.SecondsSince(UnixTimeToDateTime(WallNow()));
  EXPECT_LT(std::fabs(off), 5.0) << clock.ntpDateTime.ToString();
  EXPECT_TRUE(clock.HasTime());
}

TEST(CloudBinary, ServesTheTimeAndStopsCleanly) {
  TempDir dir;
  const fs::path pidFile = dir.path() / "cloud.pid";
  ServerProcess server(dir.path(), {"--port", "0", "--pid-file", pidFile.string()});
  const int port = server.WaitListening();
  ASSERT_GT(port, 0) << server.Log();
  // The child keeps its process id across execv, so the id from fork is the one the server writes.
  // The file must be complete by the time the listening line appears.
  EXPECT_EQ(ReadAll(pidFile), std::to_string(server.pid()) + "\n");

  platform::CurlHttpClient http;
  FetchRig rig(http);
  // Both flags start set, so finding them false afterwards proves that the fetches cleared them.
  rig.flags.flgNetworkError = rig.flags.flgNetworkError3 = true;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  rig.Fetch(1, base);
  // This base ends in a slash. The router matches paths exactly, so the fetcher must not ask for a
  // path with a doubled slash.
  rig.Fetch(3, base + "/");
  EXPECT_FALSE(rig.flags.flgNetworkError) << rig.Log();
  EXPECT_FALSE(rig.flags.flgNetworkError3) << rig.Log();
  ExpectNearNow(rig.clock);
  EXPECT_NE(rig.Log().find("GetTime() Normal"), std::string::npos);
  EXPECT_NE(rig.Log().find("GetTime3() Normal"), std::string::npos);

  server.Signal(SIGTERM);
  // Status 0 shows that the server handled the signal itself; dying from it would give -1. After
  // this the log no longer grows and can be searched.
  EXPECT_EQ(server.WaitExit(5), 0) << server.Log();
  EXPECT_FALSE(fs::exists(pidFile));
  const std::string log = server.Log();
  EXPECT_NE(log.find("GET /php/getTime.php 200 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("stopping on SIGTERM"), std::string::npos) << log;
}

TEST(CloudBinary, StopsOnSigintAndRejectsBadCommandLines) {
  TempDir dir;
  {
    ServerProcess server(dir.path(), {"--port", "0"});
    ASSERT_GT(server.WaitListening(), 0) << server.Log();
    server.Signal(SIGINT);
    EXPECT_EQ(server.WaitExit(5), 0) << server.Log();
  }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Status 2 stands for a command line that is rejected, 1 for an acceptable one whose server
  // cannot start, here for want of the certificate files.
  const Case cases[] = {
      {{"--port", "http"}, 2},
      {{"--cert", "only.pem"}, 2},
      {{"--port", "0", "--cert", "/nonexistent/c.pem", "--key", "/nonexistent/k.pem"}, 1},
  };
  for (const Case& c : cases) {
    ServerProcess server(dir.path(), c.args);
    EXPECT_EQ(server.WaitExit(5), c.exitCode) << c.args[0] << "\n" << server.Log();
  }
}

TEST(CloudBinary, RefusesAPortInUse) {
  TempDir dir;
  ServerProcess first(dir.path(), {"--port", "0"});
  const int port = first.WaitListening();
  ASSERT_GT(port, 0);
  TempDir dir2;
  ServerProcess second(dir2.path(), {"--port", std::to_string(port)});
  EXPECT_EQ(second.WaitExit(5), 1);
  EXPECT_NE(second.Log().find("cannot listen"), std::string::npos) << second.Log();
}

// A self-signed certificate for 127.0.0.1, written as cert.pem and key.pem.
void WriteSelfSignedCert(const fs::path& dir) {
  // An elliptic-curve key is required by the ECDHE-ECDSA suites that the handshake table names; an
  // RSA key could not serve them.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* x = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // The validity starts an hour ago and ends a day ahead, so a small clock adjustment does not
  // make the certificate invalid during the test.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("orbshrine test"), -1,
                             -1, 0);
  // Issuer and subject are the same name, and the certificate is signed with its own key: that
  // makes it self-signed.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field and extension set before. The call
  // returns the signature's size, or 0 on failure.
  ASSERT_GT(X509_sign(x, key, EVP_sha256()), 0);
  FILE* f = std::fopen((dir / "key.pem").c_str(), "w");
  // No cipher is given, so the key is written unencrypted and the server can load it without a
  // passphrase.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  f = std::fopen((dir / "cert.pem").c_str(), "w");
  PEM_write_X509(f, x);
  std::fclose(f);
  X509_free(x);
  EVP_PKEY_free(key);
}

TEST(CloudBinary, ServesHttpsThatVerifiesOnlyWithTheExtraCa) {
  TempDir dir;
  WriteSelfSignedCert(dir.path());
  const std::string cert = (dir.path() / "cert.pem").string();
  ServerProcess server(dir.path(), {"--port", "0", "--cert", cert, "--key", (dir.path() / "key.pem").string()});
  const int port = server.WaitListening();
  ASSERT_GT(port, 0) << server.Log();
  EXPECT_NE(server.Log().find("listening on https://"), std::string::npos);
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  {
    // The system bundle alone does not know this certificate: the peer is refused.
    platform::CurlHttpClient http;
    FetchRig rig(http);
    rig.Fetch(1, base);
    EXPECT_TRUE(rig.flags.flgNetworkError);
    EXPECT_FALSE(rig.clock.HasTime());
    EXPECT_NE(rig.Log().find("certificate"), std::string::npos) << rig.Log();
  }
  {
    platform::CurlHttpClient::Options opt;
    // The certificate is its own issuer, so naming it here completes the chain that the client
    // above could not build.
    opt.extraCaFile = cert;
    platform::CurlHttpClient http(opt);
    EXPECT_EQ(http.setupProblem(), "");
    FetchRig rig(http);
    rig.Fetch(1, base);
    EXPECT_FALSE(rig.flags.flgNetworkError) << rig.Log();
    ExpectNearNow(rig.clock);
  }
}

// One TLS handshake with the client held to exactly one protocol version and
// the given TLS 1.2-and-older suites. Security level 0 lets this OpenSSL
// offer what it would refuse by default (TLS 1.0, SHA-1 suites), so a refusal
// is the server's. The negotiated suite, or "" when the handshake failed.
std::string Handshake(int port, int version, const char* suites) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(ctx, 0);
  SSL_CTX_set_min_proto_version(ctx, version);
  SSL_CTX_set_max_proto_version(ctx, version);
  SSL_CTX_set_cipher_list(ctx, suites);
  // The certificate is not checked here, so its unknown issuer cannot be the reason for a failed
  // handshake.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string suite;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) suite = SSL_get_cipher_name(ssl);
    SSL_free(ssl);
  }
  // SSL_set_fd does not hand over ownership of the descriptor, so SSL_free leaves it open and it
  // is closed here.
  close(fd);
  SSL_CTX_free(ctx);
  return suite;
}

TEST(CloudBinary, HttpsTakesOnlyTls12And13WithForwardSecretAeadSuites) {
  TempDir dir;
  WriteSelfSignedCert(dir.path());
  ServerProcess server(dir.path(), {"--port", "0", "--cert", (dir.path() / "cert.pem").string(), "--key",
                                    (dir.path() / "key.pem").string()});
  const int port = server.WaitListening();
  ASSERT_GT(port, 0) << server.Log();
  struct Case {
    const char* name;
    int version;
    const char* suites;
    bool accepted;
  };
  // Both CBC rows use ECDHE with the matching key type, so their refusal is due to the suite's
  // cipher mode and not to the key exchange or the certificate. The accepted rows show that the
  // port does answer.
  const Case cases[] = {
      {"TLS 1.0", TLS1_VERSION, "ALL:@SECLEVEL=0", false},
      {"TLS 1.1", TLS1_1_VERSION, "ALL:@SECLEVEL=0", false},
      {"TLS 1.2 with an ECDHE CBC-SHA1 suite", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA:@SECLEVEL=0", false},
      {"TLS 1.2 with an ECDHE CBC-SHA256 suite", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256:@SECLEVEL=0", false},
      {"TLS 1.2 with ECDHE and AES-GCM", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", true},
      {"TLS 1.2 with ECDHE and ChaCha20-Poly1305", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", true},
      {"TLS 1.3", TLS1_3_VERSION, "ALL", true},
  };
  for (const Case& c : cases) {
    const std::string suite = Handshake(port, c.version, c.suites);
    EXPECT_EQ(!suite.empty(), c.accepted) << c.name << ": " << (suite.empty() ? "refused" : suite);
  }
  // Refused handshakes leave the server serving.
  EXPECT_FALSE(Handshake(port, TLS1_3_VERSION, "ALL").empty());
}

TEST(CurlHttpClient, ReportsAnUnusableExtraCaFile) {
  TempDir dir;
  // The temporary stream is closed at the end of this statement, so the text is on disk before a
  // client opens the file.
  std::ofstream(dir.path() / "not-a-cert.pem") << "hello";
  for (const fs::path& p : {dir.path() / "missing.pem", dir.path() / "not-a-cert.pem"}) {
    platform::CurlHttpClient::Options opt;
    opt.extraCaFile = p.string();
    platform::CurlHttpClient http(opt);
    EXPECT_NE(http.setupProblem().find(p.string()), std::string::npos) << http.setupProblem();
  }
}

TEST(CurlHttpClient, SpeaksOnlyHttpAndFailsOnlyInsidePoll) {
  platform::CurlHttpClient http;
  std::vector<platform::HttpResult> results;
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "not a url"})
    http.Get(url, 1, [&](const platform::HttpResult& r) { results.push_back(r); });
  http.Get("http://127.0.0.1:1/", 0, [&](const platform::HttpResult& r) { results.push_back(r); });
  // Even an address that cannot be parsed must not call back from within Get. All four requests
  // stay pending until Poll runs, then each fails with an error text and an empty body.
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(http.Pending(), 4);
  ASSERT_TRUE(PollUntil(http, [&] { return results.size() == 4; }));
  for (const auto& r : results) {
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.empty());
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_EQ(http.Pending(), 0);
}

// An in-process server that answers the time script in every wrong way.
class MisbehavingServer : public ::testing::Test {
 protected:
  static constexpr const char* kScript = "/php/getTime.php";

  void SetUp() override {
    auto at = [](const std::string& prefix) { return prefix + kScript; };
    // The handlers run on the server's side after SetUp has returned, so they take copies of this
    // lambda; a reference to it would dangle.
    auto answer = [](std::string body, int status = 200) {
      cloud::Response r;
      r.status = status;
      r.body = std::move(body);
      return r;
    };
    router_.Add("GET", at("/good"), [=](const cloud::Request&) {
      return answer("{\"st\":" + std::to_string(WallNow()) + "}");
    });
    router_.Add("GET", at("/garbage"), [=](const cloud::Request&) {
      cloud::Response r = answer("<html><body>Welcome to nginx!</body></html>");
      r.contentType = "text/html";
      return r;
    });
    router_.Add("GET", at("/nost"), [=](const cloud::Request&) { return answer("{\"time\":1704034800}"); });
    router_.Add("GET", at("/epoch"), [=](const cloud::Request&) { return answer("{\"st\":0}"); });
    router_.Add("GET", at("/status500"), [=](const cloud::Request&) {
      // The body holds a well-formed time two hours ahead. A client that ignored the status would
      // move the clock by 7200 s.
      return answer("{\"st\":" + std::to_string(WallNow() + 7200) + "}", 500);
    });
    router_.Add("GET", at("/slow"), [=](const cloud::Request&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return answer("{\"st\":" + std::to_string(WallNow()) + "}");
    });
    router_.Add("GET", at("/huge"), [=](const cloud::Request&) {
      // About 200000 bytes against the client's limit of 65536. The time in front is well-formed,
      // so size alone has to cause the failure.
      return answer("{\"st\":1704034800,\"pad\":\"" + std::string(200000, 'x') + "\"}");
    });
    cloud::ServerOptions opt;
    opt.port = 0;
    std::string error;
    // Bind comes before the thread starts, so the chosen port is known here and Run can block on
    // the thread without holding up the test.
    ASSERT_TRUE(svr_.Bind(opt, &error)) << error;
    port_ = svr_.port();
    thread_ = std::thread([this] { svr_.Run(); });
  }
  void TearDown() override {
    // Stop makes Run return, and only then can the join finish. gtest calls TearDown even when an
    // ASSERT in SetUp failed, in which case no thread was started.
    svr_.Stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string Base(const std::string& prefix) const { return "http://127.0.0.1:" + std::to_string(port_) + prefix; }

  cloud::Router router_;
  // Built from router_, which is declared above it and therefore exists before the server and
  // outlives it.
  cloud::CloudServer svr_{router_, nullptr};
  std::thread thread_;
  int port_ = 0;
};

TEST_F(MisbehavingServer, TheClockMovesOnlyOnAGoodAnswer) {
  platform::CurlHttpClient::Options opt;
  opt.maxBodyBytes = 64 * 1024;
  platform::CurlHttpClient http(opt);
  struct Case {
    std::string base;
    const char* reason;  // nullptr: a good answer
  };
  // The reason is a piece of text expected in the second log line; "onnect" matches both "Connect"
  // and "connect".
  const Case cases[] = {
      {Base("/good"), nullptr},
      {Base("/garbage"), "not JSON"},
      {Base("/nost"), "no \"st\""},
      {Base("/epoch"), "before 2000-01-01"},
      {Base("/status500"), "HTTP status 500"},
      {Base("/missing"), "HTTP status 404"},
      {Base("/slow"), "timed out"},
      {Base("/huge"), "answer larger than"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()), "onnect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    FetchRig rig(http);
    rig.clock.SetFromUnix(1704034800);  // a known earlier fetch
    const DateTime before = rig.clock.ntpDateTime;
    rig.Fetch(1, c.base);
    if (!c.reason) {
      EXPECT_FALSE(rig.flags.flgNetworkError) << rig.Log();
      ExpectNearNow(rig.clock);
      continue;
    }
    EXPECT_TRUE(rig.flags.flgNetworkError);
    // A failed fetch leaves the earlier time untouched to the tick. 1704034800 is 15:00 UTC on 31
    // December 2023, which ntpDateTime shows nine hours later, as midnight on 1 January.
    EXPECT_EQ(rig.clock.ntpDateTime.ticks(), before.ticks());
    EXPECT_EQ(rig.clock.ntpDateTimeGmt.ToString(), "2023/12/31 15:00:00");
    // The exact count must hold before the three lines are indexed: the error, its reason, and the
    // unchanged clock.
    ASSERT_EQ(rig.lines.size(), 3u) << rig.Log();
    EXPECT_EQ(rig.lines[0], "GetTime() Error");
    EXPECT_NE(rig.lines[1].find(c.reason), std::string::npos) << rig.lines[1];
    EXPECT_EQ(rig.lines[2], "NTPDateTime=2024/01/01 00:00:00");
  }
}

TEST_F(MisbehavingServer, DestroyingTheClientDropsOutstandingRequests) {
  // Declared outside the block so that a callback fired by the client's destructor would still
  // have a live counter to raise.
  int calls = 0;
  {
    platform::CurlHttpClient http;
    http.Get(Base("/slow") + kScript, 1, [&](const platform::HttpResult&) { ++calls; });
    // One poll gets the request going; the handler sleeps 1.5 s, so it is still open when the
    // client is destroyed.
    http.Poll();
    EXPECT_EQ(http.Pending(), 1);
  }
  EXPECT_EQ(calls, 0);
}

// The real client, noting when each time request goes out on the game's clock.
class RecordingHttp : public platform::HttpClient {
 public:
  RecordingHttp(platform::HttpClient& real, const std::function<double()>& now) : real_(real), now_(now) {}
  void Get(const std::string& url, double timeoutSeconds, Callback done) override {
    // The time is noted before forwarding, so it is the moment the game asked. Requests made
    // through Send are passed on without being recorded.
    sentAt.push_back(now_());
    real_.Get(url, timeoutSeconds, std::move(done));
    // Read after the request was handed over, so the count includes it and mostOpen holds the peak
    // of simultaneous requests.
    mostOpen = std::max(mostOpen, real_.Pending());
  }
  void Send(const platform::HttpRequest& request, Callback done) override { real_.Send(request, std::move(done)); }
  void Poll() override { real_.Poll(); }
  int Pending() const override { return real_.Pending(); }

  std::vector<double> sentAt;
  int mostOpen = 0;

 private:
  platform::HttpClient& real_;
  std::function<double()> now_;
};

TEST(GameAgainstTheBackend, OverlayAndBackOffWhileItIsDownThenOrbsOnceItIsUp) {
  TempDir dir;
  // The number is fixed before the game starts. The game keeps asking this address while it
  // refuses, and the server is started on the same port later.
  const int port = ClosedPort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  testing::GameFixture g;
  platform::CurlHttpClient curl;
  RecordingHttp http(curl, [&g] { return g.app->realtimeSinceStartup(); });
  g.network = &http;
  ASSERT_TRUE(g.settings.SetText("time_endpoint_1", base, "test"));
  ASSERT_TRUE(g.settings.SetText("time_endpoint_3", base, "test"));
  g.device.locale = "en_US";
  g.SeedPlayedGame();
  g.prefs.SetString("TIME", EncodePackedTime(UnixTimeToDateTime(WallNow() - 100)));  // blue: 100 s to credit
  g.prefs.SetInt("FCLT_OMIKUJI", 1);  // green: no reference yet
  g.NewApp();
  g.Start();

  // Frames of virtual time, each with a moment of real time for loopback answers.
  auto runUntil = [&](const std::function<bool()>& done, double realSeconds) {
    // The limit is real time, while each frame advances the game's own clock. Waits of many game
    // seconds therefore pass quickly.
    const auto end = Clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done() && Clock::now() < end) {
      g.Frames(1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  };
  auto overlay = [&] {
    engine::Node* n = g.app->scene()->Find("CanvasError");
    return n && n->ActiveInHierarchy();
  };

  // Down: the overlay, and rounds of two requests that wait longer each time.
  ASSERT_TRUE(runUntil(overlay, 10));
  EXPECT_EQ(g.Text("CanvasError/TextError"), "Network error\nPlease connect to the network");
  ASSERT_TRUE(runUntil([&] { return http.sentAt.size() >= 8; }, 30)) << http.sentAt.size() << " requests";
  // Eight requests make four rounds of two, and the gap is taken between the first requests of
  // neighbouring rounds. Round 1 compares entries 2 and 0 and needs 3 s, round 2 entries 4 and 2
  // with 6 s, round 3 entries 6 and 4 with 12 s.
  for (size_t round = 1; round < 4; ++round) {
    const double gap = http.sentAt[2 * round] - http.sentAt[2 * round - 2];
    EXPECT_GE(gap, 3.0 * (1 << (round - 1))) << "round " << round;
  }
  EXPECT_LE(http.mostOpen, 2) << "a round goes out only after the last one came back";
  EXPECT_TRUE(overlay());
  EXPECT_EQ(g.gm().currentOrb[0], 0);

  // Up: the next round brings the time, and the orbs start at once.
  ServerProcess server(dir.path(), {"--port", std::to_string(port)});
  ASSERT_EQ(server.WaitListening(), port) << server.Log();
  ASSERT_TRUE(runUntil([&] { return g.gm().clock().HasTime(); }, 30));
  // One more frame lets the game act on the time that has just arrived, before overlay and orbs
  // are checked.
  g.Frames(1);
  EXPECT_FALSE(overlay());
  EXPECT_EQ(g.gm().currentOrb[0], 11);
  // The outage lasted over 40 s of the game's clock; the answer's own trip
  // takes a few frames, more on a busy machine.
  EXPECT_LT(std::fabs(g.gm().ntpPastDateTime.SecondsSince(UnixTimeToDateTime(WallNow()))), 20.0)
      << "the clock counts from the retry that answered, not from the start of the outage";
  // Green had no saved time, so its count starts with the first answer: nothing to credit now, and
  // one orb after 30.1 s more.
  EXPECT_EQ(g.gm().currentOrb[1], 0);
  g.Wait(30.1);
  EXPECT_EQ(g.gm().currentOrb[1], 1);
}

}  // namespace
}  // namespace orb
