#pragma once
// The browser's HttpClient: each request is a fetch() from the page (with the
// method, headers and body the game gives), without cookies, cache or
// redirects, cut off at its timeout or when the answer grows past the size
// cap. The answer waits for Poll() (AsyncHttpClient).
// A server on another origin than the page's must allow the page to read
// its answers (CORS); when it does not, the browser reports only a network
// error, and so does this client.
#include "platform/async_http.h"

namespace orb::platform {

class FetchHttpClient : public AsyncHttpClient {
 public:
  FetchHttpClient() = default;
  // Requests still out are aborted; their answers are never delivered.
  ~FetchHttpClient() override;
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;

 protected:
  void Start(int id, const HttpRequest& request, long timeoutMs, size_t maxBodyBytes) override;
};

}  // namespace orb::platform
