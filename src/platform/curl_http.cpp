/*
 * Runs HTTP requests side by side on one curl multi handle without a thread of its own. Send
 * builds an easy handle with its Request and files both in `active`; Poll lets curl move the data
 * along, turns finished transfers into HttpResults and then calls the callbacks. While curl works,
 * Write and Header fill the Request from inside curl_multi_perform. A request that cannot be set
 * up goes to `failed` instead, and the next Poll reports it with the others.
 */
#include "platform/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace orb::platform {

struct CurlHttpClient::Impl {
  // The state of one transfer. curl is given raw pointers to this object, errbuf, the upload bytes
  // and the header list, so they must stay put and outlive the transfer.
  struct Request {
    CURL* easy = nullptr;
    std::string body;
    Callback done;
    std::string upload;
    curl_slist* headers = nullptr;
    std::map<std::string, std::string> answerHeaders;
    size_t limit = 0;
    bool tooLarge = false;
    char errbuf[CURL_ERROR_SIZE] = {};
  };

  Options options;
  CURLM* multi = nullptr;
  // System bundle + the extra CA file, handed to every handle; empty when
  // there is no extra file, so curl uses its defaults untouched.
  std::string caBundle;
  // Owns the running requests. Keyed by handle, so that Poll can get from a curl message back to
  // its Request.
  std::map<CURL*, std::unique_ptr<Request>> active;
  // Requests that could not even start; they fail at the next Poll() so that
  // callers see every completion from the same place.
  std::vector<std::pair<Callback, HttpResult>> failed;

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    const size_t n = size * count;
    // Tested before appending: with a limit of 1000 and 900 bytes held, a chunk of 200 would make
    // 1100 and is refused whole, while a chunk of 100 still fits.
    if (r->body.size() + n > r->limit) {
      r->tooLarge = true;
      return 0;  // makes curl stop with a write error
    }
    r->body.append(data, n);
    return n;
  }
  // curl calls this for each header line. "Content-Type: text/html" is stored as "content-type"
  // with the value "text/html"; a name that comes twice keeps its last value. Ignored lines must
  // return n as well, because a different count makes curl abort the transfer.
  static size_t Header(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Request*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    const auto colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0) r->answerHeaders.clear();  // a 100 Continue came first
    if (colon == std::string::npos) return n;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto b = value.find_first_not_of(" \t");
    const auto e = value.find_last_not_of(" \t\r\n");
    r->answerHeaders[name] = b == std::string::npos ? "" : value.substr(b, e - b + 1);
    return n;
  }
  static void Free(Request& r) {
    if (r.headers) curl_slist_free_all(r.headers);
    r.headers = nullptr;
  }
};

namespace {

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return static_cast<bool>(f) || f.eof();
}

HttpResult Failure(std::string error) {
  HttpResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

// A problem with the extra CA file does not stop construction: it is noted in setupProblem_ and
// caBundle stays empty, which leaves curl on its default bundle.
CurlHttpClient::CurlHttpClient(Options options) : impl_(std::make_unique<Impl>()) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->options = std::move(options);
  impl_->multi = curl_multi_init();

  const std::string& extra = impl_->options.extraCaFile;
  if (!extra.empty()) {
    std::string pem;
    if (!ReadFile(extra, &pem)) {
      setupProblem_ = "cannot read the extra CA file " + extra;
    } else if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      setupProblem_ = "the extra CA file " + extra + " holds no PEM certificate";
    } else {
      // A CA blob replaces curl's default bundle file, so the system bundle
      // goes into the blob first and the extra certificates are appended.
      std::string system;
      if (CURL* probe = curl_easy_init()) {
        char* path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path) ReadFile(path, &system);
        curl_easy_cleanup(probe);
      }
      // Keeps the last END line of the system bundle and the first BEGIN line of the extra file
      // from running together.
      if (!system.empty() && system.back() != '\n') system += '\n';
      impl_->caBundle = system + pem;
    }
  }
}

// Each handle leaves the multi handle before it is cleaned up, and its header list is freed only
// after that, since the handle still refers to it. The multi handle goes once no transfer is
// attached.
CurlHttpClient::~CurlHttpClient() {
  for (auto& [easy, req] : impl_->active) {
    curl_multi_remove_handle(impl_->multi, easy);
    curl_easy_cleanup(easy);
    Impl::Free(*req);
  }
  impl_->active.clear();
  if (impl_->multi) curl_multi_cleanup(impl_->multi);
  curl_global_cleanup();
}

void CurlHttpClient::Get(const std::string& url, double timeoutSeconds, Callback done) {
  HttpRequest r;
  r.url = url;
  r.timeoutSeconds = timeoutSeconds;
  Send(r, std::move(done));
}

void CurlHttpClient::Send(const HttpRequest& request, Callback done) {
  const std::string& url = request.url;
  const double timeoutSeconds = request.timeoutSeconds;
  if (std::string why = RequestRefusal(request); !why.empty()) {
    impl_->failed.emplace_back(std::move(done), Failure(why));
    return;
  }
  if (!impl_->multi) {
    impl_->failed.emplace_back(std::move(done), Failure("the HTTP client could not start"));
    return;
  }
  auto req = std::make_unique<Impl::Request>();
  req->limit = impl_->options.maxBodyBytes;
  req->done = std::move(done);
  CURL* e = curl_easy_init();
  if (!e) {
    impl_->failed.emplace_back(std::move(req->done), Failure("cannot create a request for " + url));
    return;
  }
  req->easy = e;
  // Rounded to whole milliseconds, 2.5 s giving 2500. The floor of 1 matters because curl reads a
  // timeout of 0 as no limit: 0.0004 s would round to 0.
  const long timeoutMs = std::max(1L, static_cast<long>(std::lround(timeoutSeconds * 1000)));

  CURLcode rc = CURLE_OK;
  // Keeps the first error: once an option fails, the later ones are skipped and rc is checked once
  // at the end.
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(e, opt, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, timeoutMs);
  set(CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_USERAGENT, impl_->options.userAgent.c_str());
  set(CURLOPT_ERRORBUFFER, req->errbuf);
  set(CURLOPT_WRITEFUNCTION, &Impl::Write);
  set(CURLOPT_WRITEDATA, static_cast<void*>(req.get()));
  set(CURLOPT_HEADERFUNCTION, &Impl::Header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(req.get()));
  if (request.method != "GET") {
    // A copy owned by the Request, because CURLOPT_POSTFIELDS stores only the pointer and the
    // caller's request may be gone before the transfer ends.
    req->upload = request.body;
    if (request.method == "POST") {
      set(CURLOPT_POST, 1L);
    } else {
      set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // POST, PUT and PATCH set a body even when it is empty, so that a length of 0 is sent; a
    // DELETE without a body sets none.
    if (request.method != "DELETE" || !req->upload.empty()) {
      set(CURLOPT_POSTFIELDS, req->upload.c_str());
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->upload.size()));
    }
  }
  for (const auto& [k, v] : request.headers) req->headers = curl_slist_append(req->headers, (k + ": " + v).c_str());
  // No "Expect: 100-continue" pause before small bodies.
  req->headers = curl_slist_append(req->headers, "Expect:");
  set(CURLOPT_HTTPHEADER, req->headers);
  if (!impl_->caBundle.empty()) {
    // NOCOPY leaves the certificate bytes in impl_->caBundle, which therefore must not change
    // while requests run.
    curl_blob blob{impl_->caBundle.data(), impl_->caBundle.size(), CURL_BLOB_NOCOPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }
  // The request is not in `active` yet, so neither Poll nor the destructor would release its
  // handle and header list; that has to happen here.
  if (rc != CURLE_OK) {
    curl_easy_cleanup(e);
    Impl::Free(*req);
    impl_->failed.emplace_back(std::move(req->done),
                               Failure(std::string("cannot set up the request for ") + url + ": " +
                                       curl_easy_strerror(rc)));
    return;
  }
  if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    Impl::Free(*req);
    impl_->failed.emplace_back(std::move(req->done), Failure("cannot queue the request for " + url));
    return;
  }
  // Moving the unique_ptr leaves the Request at its address, so the pointers already given to curl
  // stay good.
  impl_->active.emplace(e, std::move(req));
}

void CurlHttpClient::Poll() {
  std::vector<std::pair<Callback, HttpResult>> ready = std::move(impl_->failed);
  impl_->failed.clear();

  if (!impl_->active.empty()) {
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Handle and result are copied out now, since msg is no longer valid after
      // curl_multi_remove_handle below.
      CURL* e = msg->easy_handle;
      const CURLcode code = msg->data.result;
      auto it = impl_->active.find(e);
      if (it == impl_->active.end()) continue;
      Impl::Request& req = *it->second;

      HttpResult r;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
      r.headers = std::move(req.answerHeaders);
      // CURLE_OK means only that an answer arrived in full. A 301, which is not followed, ends
      // here with ok false, its body kept and the error "HTTP status 301".
      if (code == CURLE_OK) {
        r.ok = r.status >= 200 && r.status < 300;
        r.body = std::move(req.body);
        if (!r.ok) r.error = "HTTP status " + std::to_string(r.status);
      } else if (req.tooLarge) {
        r.error = "answer larger than " + std::to_string(req.limit) + " bytes";
      } else {
        // errbuf starts zeroed, so an empty first character means curl left no detailed text and
        // the general one for the code is used.
        r.error = req.errbuf[0] ? std::string(req.errbuf) : std::string(curl_easy_strerror(code));
      }
      ready.emplace_back(std::move(req.done), std::move(r));
      // The result has taken all it needs from req by now; erasing the entry destroys req.
      curl_multi_remove_handle(impl_->multi, e);
      curl_easy_cleanup(e);
      Impl::Free(req);
      impl_->active.erase(it);
    }
  }

  // Callbacks run last: they may start new requests, which must not disturb
  // the bookkeeping above.
  for (auto& [cb, result] : ready)
    if (cb) cb(result);
}

// Poll takes its batch out of both containers before calling back, so a callback no longer sees
// its own request counted.
int CurlHttpClient::Pending() const {
  return static_cast<int>(impl_->active.size() + impl_->failed.size());
}

}  // namespace orb::platform
