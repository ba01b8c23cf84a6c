#pragma once
// Command-line options and the HTTP(S) listener of orbshrine-cloud. The
// listener feeds every request through a Router and writes one log line per
// request (time, method, path, status, peer); the query string is left out of
// the log because later services carry tokens there.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/router.h"

namespace httplib {
class Server;
}

namespace orb::cloud {

struct ServerOptions {
  std::string host = "127.0.0.1";  // loopback unless asked otherwise
  int port = 8787;                 // 0 picks a free port
  std::string certFile, keyFile;   // both set: serve TLS
  std::string pidFile;             // written once listening, removed on a clean stop
};

struct ParsedOptions {
  ServerOptions options;
  bool help = false;
  std::string error;  // non-empty: the command line is wrong
};

ParsedOptions ParseServerOptions(const std::vector<std::string>& args);
std::string UsageText();

class CloudServer {
 public:
  using LogSink = std::function<void(const std::string&)>;

  // The router must outlive the server; its handlers run on worker threads.
  CloudServer(const Router& router, LogSink log);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Loads the TLS material (when given) and binds. False with a reason on failure.
  bool Bind(const ServerOptions& options, std::string* error);
  int port() const { return port_; }
  bool tls() const { return tls_; }
  // Serves until Stop(). Returns at once when Stop() came first.
  bool Run();
  // Safe from any thread; may be called repeatedly.
  void Stop();

 private:
  const Router& router_;
  LogSink log_;
  std::unique_ptr<httplib::Server> http_;
  std::atomic<bool> stopRequested_{false};
  int port_ = 0;
  bool tls_ = false;
};

// Writes "pid\n" to path through a temporary file and a rename, so a reader
// never sees half a number.
bool WritePidFile(const std::string& path, long pid, std::string* error);

}  // namespace orb::cloud
