#pragma once
// The real HttpClient: libcurl's multi interface, driven by Poll() on the main
// thread, so a request never blocks a frame and completions arrive between
// frames. Only http:// and https:// are spoken and redirects are not followed:
// a URL from a settings file cannot make it read local files or wander off.
// HTTPS always verifies the peer and its name against the system CA bundle;
// an extra CA file (a self-signed local server) is trusted in addition.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/http.h"

namespace orb::platform {

class CurlHttpClient : public HttpClient {
 public:
  struct Options {
    // PEM file of certificates trusted besides the system bundle; "" for none.
    std::string extraCaFile;
    // Larger answers fail: the game's endpoints answer a few hundred bytes.
    size_t maxBodyBytes = 1 << 20;
    std::string userAgent = "orbshrine";
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  // Outstanding requests are dropped without calling their callbacks.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void Get(const std::string& url, double timeoutSeconds, Callback done) override;
  // GET, POST, PUT, PATCH and DELETE; any other method fails in Poll().
  void Send(const HttpRequest& request, Callback done) override;
  // Never blocks. Callbacks may start new requests; those complete in a later Poll().
  void Poll() override;
  int Pending() const override;

  // Why the extra CA file could not be used ("" when fine or none). Requests
  // still run, verified against the system bundle alone.
  const std::string& setupProblem() const { return setupProblem_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string setupProblem_;
};

}  // namespace orb::platform
