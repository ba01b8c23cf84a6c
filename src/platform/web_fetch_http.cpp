/*
 * Carries HTTP requests from C++ to the page's fetch() and brings each answer back to the client
 * that asked. Start() hands the request to orb_fetch_start, which returns at once; later the
 * script copies body, error and headers into the wasm heap and calls orb_fetch_settled, which
 * passes them to Complete(). The client's address and the request id tie the two halves together.
 * The destructor calls orb_fetch_forget, so the script does not use the raw client pointer after
 * the client is gone.
 */
#include "platform/web_fetch_http.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>

// The page's half. Each client keeps its requests in a Map of its own; a
// request settles only while it is still in that Map, so an abort by the
// client's end (or an answer racing its timeout) completes nothing, and a
// later client at the same address never receives an old client's answer.
EM_JS(void, orb_fetch_start,
      (void* client, int id, const char* method, const char* url, const char* headersJson, const char* body,
       int bodyLength, int timeoutMs, int maxBytes), {
  const all = Module.orbFetches || (Module.orbFetches = new Map());
  let mine = all.get(client);
  if (!mine) {
    mine = new Map();
    all.set(client, mine);
  }
  const address = UTF8ToString(url);
  const init = {method: UTF8ToString(method), headers: JSON.parse(UTF8ToString(headersJson)), redirect: 'manual',
                credentials: 'omit', cache: 'no-store'};
  if (bodyLength > 0 || (init.method !== 'GET' && init.method !== 'DELETE')) init.body = HEAPU8.slice(body, body + bodyLength);
  const ctl = new AbortController();
  let reason = "";
  const timer = setTimeout(function() {
    // Set before the abort: the abort makes the pending fetch or read throw, and the catch below
    // then reports this text instead of the general one.
    reason = 'no answer from ' + address + ' within ' + timeoutMs + ' ms';
    ctl.abort();
  }, timeoutMs);
  mine.set(id, ctl);
  const toHeap = function(bytes) {
    // One byte more than the data, for a closing zero: error and headers are read as C strings,
    // while the body travels with its length and may contain zeros.
    const p = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, p);
    HEAPU8[p + bytes.length] = 0;
    return p;
  };
  const settle = function(status, bytes, error, headers) {
    clearTimeout(timer);
    if (!mine.delete(id)) return;
    const answer = toHeap(bytes);
    const text = new TextEncoder();
    const err = toHeap(text.encode(error));
    const names = toHeap(text.encode(JSON.stringify(headers || {})));
    try {
      // The C++ side copies the buffers into its own strings during this call, so they can be
      // freed as soon as it returns or throws.
      _orb_fetch_settled(client, id, status, answer, bytes.length, err, names);
    } finally {
      _free(answer);
      _free(err);
      _free(names);
    }
  };
  const none = new Uint8Array(0);
  (async function() {
    try {
      init.signal = ctl.signal;
      const response = await fetch(address, init);
      // With redirect 'manual' the browser hides a redirect behind an opaque response, so it is
      // known by its type, not by its status.
      if (response.type === 'opaqueredirect') return settle(0, none, 'redirect refused: ' + address);
      const parts = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const chunk = await reader.read();
          if (chunk.done) break;
          size += chunk.value.length;
          // Tested before the chunk is kept. With a cap of 1000, chunks of 600 and 400 pass, while
          // 600 and 500 make 1100 and the whole answer is dropped.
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
      const headers = {};
      response.headers.forEach(function(value, name) { headers[name] = value; });
      // HTTP failures such as 404 arrive here too, with their real status and an empty error;
      // status 0 goes with the errors raised in this script.
      settle(response.status, bytes, "", headers);
    } catch (e) {
      settle(0, none, reason || ('no answer from ' + address + ': ' + ((e && e.message) || e) +
                                 ' (the server is unreachable, or it does not let this page read it)'));
    }
  })();
});

// The Map is emptied before the aborts, so the rejections they cause find no id left in settle and
// call nothing back.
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
                                                       const char* error, const char* headersJson) {
  std::map<std::string, std::string> headers;
  // Parsed without exceptions: malformed text gives a discarded value, which is not an object, and
  // the headers stay empty.
  const nlohmann::json h = nlohmann::json::parse(headersJson, nullptr, false);
  if (h.is_object())
    for (const auto& [name, value] : h.items())
      if (value.is_string()) headers[name] = value.get<std::string>();
  static_cast<orb::platform::FetchHttpClient*>(client)->Complete(
      id, status, std::string(body, static_cast<size_t>(length)), error, std::move(headers));
}

namespace orb::platform {

FetchHttpClient::~FetchHttpClient() { orb_fetch_forget(this); }

// The pointers passed on need to live only for this call, since the script copies the strings and
// the body before it first waits.
void FetchHttpClient::Start(int id, const HttpRequest& request, long timeoutMs, size_t maxBodyBytes) {
  nlohmann::json headers = nlohmann::json::object();
  for (const auto& [name, value] : request.headers) headers[name] = value;
  orb_fetch_start(this, id, request.method.c_str(), request.url.c_str(), headers.dump().c_str(), request.body.data(),
                  static_cast<int>(request.body.size()), static_cast<int>(timeoutMs), static_cast<int>(maxBodyBytes));
}

}  // namespace orb::platform
