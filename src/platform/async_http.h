#pragma once
// An HttpClient whose transport answers on its own schedule (the browser's
// fetch() settles whenever the page's event loop gets to it). Answers wait in
// a queue and reach their callbacks only inside Poll(), as with the desktop
// client, so game code never sees a completion in the middle of a frame.
//
// The checks every transport needs are made here, as the desktop client makes
// them: only http:// and https:// addresses, the methods the game uses, no
// line break in a header, a positive timeout, a cap on the answer's size. A
// subclass sends the request and calls Complete() once with its outcome; a
// completion for a request that is no longer pending (already answered, or
// the client is being torn down) is dropped.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace orb::platform {

class AsyncHttpClient : public HttpClient {
 public:
  explicit AsyncHttpClient(size_t maxBodyBytes = 1 << 20) : maxBodyBytes_(maxBodyBytes) {}

  void Get(const std::string& url, double timeoutSeconds, Callback done) final;
  void Send(const HttpRequest& request, Callback done) final;
  // Callbacks may start new requests; those complete in a later Poll().
  void Poll() final;
  int Pending() const final;

  // The transport's outcome of request id: status 0 with an error when no
  // answer arrived; a status outside 2xx is a failure with the body kept.
  // Header names arrive lower-cased.
  void Complete(int id, long status, std::string body, std::string error,
                std::map<std::string, std::string> headers = {});

 protected:
  // Sends request id; must not call Complete() from inside Start().
  virtual void Start(int id, const HttpRequest& request, long timeoutMs, size_t maxBodyBytes) = 0;

 private:
  size_t maxBodyBytes_;
  int nextId_ = 1;
  std::map<int, Callback> inFlight_;
  std::vector<std::pair<Callback, HttpResult>> ready_;
};

}  // namespace orb::platform
