#pragma once
// HTTP for the game's JSON endpoints. Requests complete only inside Poll(),
// which the front end calls on the main thread between frames, so game code
// never sees a callback at an odd moment.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orb::platform {

struct HttpResult {
  bool ok = false;       // transport succeeded and the status was 2xx
  long status = 0;       // HTTP status, 0 when no answer arrived
  std::string body;
  std::string error;     // human-readable reason when !ok
  std::map<std::string, std::string> headers;  // of the answer, names lower-cased
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  double timeoutSeconds = 10;
};

// Why a request must not go out, whatever sends it: a method the clients do
// not speak, a header that would end its line early, a timeout that is none;
// "" when it may.
std::string RequestRefusal(const HttpRequest& request);

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResult&)>;
  virtual ~HttpClient() = default;
  virtual void Get(const std::string& url, double timeoutSeconds, Callback done) = 0;
  // Any method, with headers and a body. Header values never reach a log.
  virtual void Send(const HttpRequest& request, Callback done) = 0;
  // Delivers the completions that are ready.
  virtual void Poll() = 0;
  virtual int Pending() const = 0;
};

}  // namespace orb::platform
