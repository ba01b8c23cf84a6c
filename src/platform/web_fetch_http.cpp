#include "platform/web_fetch_http.h"

#include <emscripten.h>

#include <string>

// The page's half. Each client keeps its requests in a Map of its own; a
// request settles only while it is still in that Map, so an abort by the
// client's end (or an answer racing its timeout) completes nothing, and a
// later client at the same address never receives an old client's answer.
EM_JS(void, orb_fetch_start, (void* client, int id, const char* url, int timeoutMs, int maxBytes), {
  const all = Module.orbFetches || (Module.orbFetches = new Map());
  let mine = all.get(client);
  if (!mine) {
    mine = new Map();
    all.set(client, mine);
  }
  const address = UTF8ToString(url);
  const ctl = new AbortController();
  let reason = "";
  const timer = setTimeout(function() {
    reason = 'no answer from ' + address + ' within ' + timeoutMs + ' ms';
    ctl.abort();
  }, timeoutMs);
  mine.set(id, ctl);
  const toHeap = function(bytes) {
    const p = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, p);
    HEAPU8[p + bytes.length] = 0;
    return p;
  };
  const settle = function(status, bytes, error) {
    clearTimeout(timer);
    if (!mine.delete(id)) return;
    const body = toHeap(bytes);
    const err = toHeap(new TextEncoder().encode(error));
    try {
      _orb_fetch_settled(client, id, status, body, bytes.length, err);
    } finally {
      _free(body);
      _free(err);
    }
  };
  const none = new Uint8Array(0);
  (async function() {
    try {
      const response = await fetch(address, {signal: ctl.signal, redirect: 'manual', credentials: 'omit', cache: 'no-store'});
      if (response.type === 'opaqueredirect') return settle(0, none, 'redirect refused: ' + address);
      const parts = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const chunk = await reader.read();
          if (chunk.done) break;
          size += chunk.value.length;
          if (size > maxBytes) {
            ctl.abort();
            return settle(0, none, 'answer larger than ' + maxBytes + ' bytes');
          }
          parts.push(chunk.value);
        }
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        bytes.set(p, at);
        at += p.length;
      }
      settle(response.status, bytes, "");
    } catch (e) {
      settle(0, none, reason || ('no answer from ' + address + ': ' + ((e && e.message) || e) +
                                 ' (the server is unreachable, or it does not let this page read it)'));
    }
  })();
});

EM_JS(void, orb_fetch_forget, (void* client), {
  const all = Module.orbFetches;
  const mine = all && all.get(client);
  if (!mine) return;
  all.delete(client);
  const ctls = Array.from(mine.values());
  mine.clear();
  for (const ctl of ctls) ctl.abort();
});

extern "C" EMSCRIPTEN_KEEPALIVE void orb_fetch_settled(void* client, int id, int status, const char* body, int length,
                                                       const char* error) {
  static_cast<orb::platform::FetchHttpClient*>(client)->Complete(id, status,
                                                                 std::string(body, static_cast<size_t>(length)), error);
}

namespace orb::platform {

FetchHttpClient::~FetchHttpClient() { orb_fetch_forget(this); }

void FetchHttpClient::Start(int id, const std::string& url, long timeoutMs, size_t maxBodyBytes) {
  orb_fetch_start(this, id, url.c_str(), static_cast<int>(timeoutMs), static_cast<int>(maxBodyBytes));
}

}  // namespace orb::platform
