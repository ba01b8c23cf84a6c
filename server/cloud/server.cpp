#include "cloud/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace orb::cloud {
namespace {

bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return false;
  *port = v;
  return true;
}

std::string UtcStamp() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string Peer(const httplib::Request& req) {
  if (req.remote_addr.find(':') != std::string::npos)
    return "[" + req.remote_addr + "]:" + std::to_string(req.remote_port);
  return req.remote_addr + ":" + std::to_string(req.remote_port);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

ParsedOptions ParseServerOptions(const std::vector<std::string>& args) {
  ParsedOptions out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      out.help = true;
      continue;
    }
    const bool takesValue = a == "--host" || a == "--port" || a == "--cert" || a == "--key" || a == "--pid-file";
    if (!takesValue) {
      out.error = "unknown option: " + a;
      return out;
    }
    if (i + 1 >= args.size()) {
      out.error = a + " needs a value";
      return out;
    }
    const std::string& v = args[++i];
    if (a == "--host") {
      out.options.host = v;
    } else if (a == "--port") {
      if (!ParsePort(v, &out.options.port)) {
        out.error = "--port must be a number from 0 to 65535, got \"" + v + "\"";
        return out;
      }
    } else if (a == "--cert") {
      out.options.certFile = v;
    } else if (a == "--key") {
      out.options.keyFile = v;
    } else {
      out.options.pidFile = v;
    }
  }
  if (out.options.host.empty()) out.error = "--host must not be empty";
  if (out.options.certFile.empty() != out.options.keyFile.empty())
    out.error = "--cert and --key go together";
  return out;
}

std::string UsageText() {
  return "usage: orbshrine-cloud [--host ADDR] [--port N] [--cert FILE --key FILE] [--pid-file FILE]\n"
         "  --host ADDR      address to listen on (default 127.0.0.1)\n"
         "  --port N         port to listen on (default 8787; 0 picks a free one)\n"
         "  --cert, --key    PEM certificate and private key: serve HTTPS instead of HTTP\n"
         "  --pid-file FILE  write the process id here once listening; removed on a clean stop\n"
         "Stops cleanly on SIGTERM or SIGINT. Each request is logged to stderr.\n";
}

CloudServer::CloudServer(const Router& router, LogSink log) : router_(router), log_(std::move(log)) {}

CloudServer::~CloudServer() = default;

bool CloudServer::Bind(const ServerOptions& options, std::string* error) {
  if (!options.certFile.empty()) {
    auto ssl = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!ssl->is_valid()) {
      *error = "cannot load the certificate \"" + options.certFile + "\" or the key \"" + options.keyFile + "\"";
      return false;
    }
    http_ = std::move(ssl);
    tls_ = true;
  } else {
    http_ = std::make_unique<httplib::Server>();
  }

  // Small answers and small requests: a slow or oversized client must not tie up a worker.
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  http_->set_payload_max_length(64 * 1024);
  // Idle keep-alive connections hold up a stop until they time out; the game
  // asks rarely, so a short wait costs nothing.
  http_->set_keep_alive_timeout(1);
  // cpp-httplib's default sets SO_REUSEPORT, which lets a second copy bind the
  // same port and silently share the traffic. Only SO_REUSEADDR (fast restart).
  http_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [k, v] : req.params) r.query.emplace(k, v);
    for (const auto& [k, v] : req.headers) r.headers.emplace(Lower(k), v);
    r.body = req.body;
    r.peer = Peer(req);
    Response answer = router_.Dispatch(r);
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    res.set_content(answer.body, answer.contentType);
  };
  // Every method goes through the router, which knows the 404/405 rules.
  http_->Get(".*", dispatch);
  http_->Post(".*", dispatch);
  http_->Put(".*", dispatch);
  http_->Patch(".*", dispatch);
  http_->Delete(".*", dispatch);
  http_->Options(".*", dispatch);
  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (log_) log_(UtcStamp() + " " + req.method + " " + req.path + " " + std::to_string(res.status) + " " + Peer(req));
  });

  if (options.port == 0) {
    port_ = http_->bind_to_any_port(options.host);
    if (port_ <= 0) {
      *error = "cannot listen on " + options.host + " (any port)";
      return false;
    }
  } else {
    if (!http_->bind_to_port(options.host, options.port)) {
      *error = "cannot listen on " + options.host + ":" + std::to_string(options.port) +
               " (address in use or not local?)";
      return false;
    }
    port_ = options.port;
  }
  return true;
}

bool CloudServer::Run() {
  if (!http_ || stopRequested_) return true;
  return http_->listen_after_bind();
}

void CloudServer::Stop() {
  stopRequested_ = true;
  if (http_) http_->stop();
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
