#pragma once
// The service's routing table: method + exact path -> handler. Handlers see a
// plain Request and return a plain Response, so they can be unit-tested with
// no socket and no HTTP library; server.cpp adapts them to libmicrohttpd.
// New services (accounts, backup records) add their routes here.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orb::cloud {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query string
  std::multimap<std::string, std::string> query;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string peer;           // "address:port" of the caller, for logs
  std::string clientAddress;  // the address limits count against (see ClientAddress)
};

struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A JSON error answer: {"error": message}.
Response JsonError(int status, const std::string& message);

// Which browser origins may call the API (the game's browser build). Empty
// `origins` allows http(s) on localhost, 127.0.0.1 and [::1] on any port.
struct CorsPolicy {
  std::vector<std::string> origins;  // exact "scheme://host[:port]"
  bool Allows(const std::string& origin) const;
};

// Where the server runs a route's handler.
enum class Lane {
  kGeneral,  // the handler threads (--workers)
  kHash,     // handlers that hash a password: threads and a queue of their own
  kInline,   // the event thread itself: for handlers that do no I/O and never wait
};

class Router {
 public:
  using Handler = std::function<Response(const Request&)>;

  void Add(const std::string& method, const std::string& path, Handler handler, Lane lane = Lane::kGeneral);
  // Paths one segment below `parent` ("/v1/record/revisions/7"); the handler
  // reads the segment from the path, and must check it.
  void AddUnder(const std::string& method, const std::string& parent, Handler handler, Lane lane = Lane::kGeneral);
  // The lane of the handler Dispatch would run; kInline when it runs none
  // (an unknown path or method, a preflight).
  Lane LaneOf(const Request& request) const;
  // The route's name for counting: its path, or its parent's with "/*" for
  // paths below one; "unknown" for any other path, so that what a client
  // makes up never becomes a name of its own.
  std::string RouteName(const std::string& path) const;
  // Answers preflights (OPTIONS with Access-Control-Request-Method) for known
  // paths and marks answers to allowed origins; other origins get no CORS
  // headers, so a browser keeps their pages from reading the answer.
  void SetCors(CorsPolicy policy) { cors_ = std::move(policy); }
  // 404 for an unknown path, 405 (with an Allow header) for a known path with
  // another method. A handler that throws answers 500 without leaking the text.
  Response Dispatch(const Request& request) const;

 private:
  struct Route {
    Handler handler;
    Lane lane = Lane::kGeneral;
  };
  using Methods = std::map<std::string, Route>;
  const Methods* Find(const std::string& path, std::string* name = nullptr) const;

  // path -> (method -> handler)
  std::map<std::string, Methods> routes_;
  // parent + "/" -> (method -> handler)
  std::map<std::string, Methods> below_;
  CorsPolicy cors_;
};

}  // namespace orb::cloud
