/*
 * Turns account and backup calls into JSON requests over HTTP, and each answer's status, body and
 * ETag into a CloudResult. Issue sends the request with the token the call started with; the
 * handler updates the shared State first and then calls back, so a callback sees the session as
 * the answer left it. Requests hold State weakly, so an answer that comes after the service is
 * gone is dropped. Calls settled without a request wait in State::local for this class's Poll,
 * while answers from the network arrive through the HttpClient's own Poll, so both need polling.
 */
#include "platform/http_cloud.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/prefs.h"

namespace orb::platform {

// The switch has no default; a value outside the listed ones falls through to "unknown".
const char* CloudErrorName(CloudError error) {
  switch (error) {
    case CloudError::kNone: return "ok";
    case CloudError::kWrongCredentials: return "wrong e-mail address or password";
    case CloudError::kAccountExists: return "the account exists";
    case CloudError::kNoSuchAccount: return "no such account";
    case CloudError::kInvalidInput: return "refused as given";
    case CloudError::kNotSignedIn: return "not signed in";
    case CloudError::kNoRecord: return "no backup yet";
    case CloudError::kConflict: return "the record has changed since it was read";
    case CloudError::kSlowedDown: return "slowed down";
    case CloudError::kUnreachable: return "no answer";
    case CloudError::kServiceError: return "service error";
  }
  return "unknown";
}

// The session as the calls share it. An empty token means signed out, and token and userId are set
// and cleared together. The device key outlives a sign-out or an expired session; a new sign-in
// replaces it and deleting the account clears it.
struct HttpCloudService::State {
  std::string token;
  std::string userId;
  std::string deviceKey;
  std::deque<std::function<void()>> local;  // completions that need no request
};

namespace {

using nlohmann::json;

// The statuses whose meaning depends on the call. A call overrides the ones it expects: 409 is an
// existing account for SignUp but invalid input for a patch, and a service error where nobody sets
// it.
struct Refusals {
  CloudError on400 = CloudError::kInvalidInput;
  CloudError on401 = CloudError::kNotSignedIn;
  CloudError on403 = CloudError::kServiceError;
  CloudError on404 = CloudError::kServiceError;
  CloudError on409 = CloudError::kServiceError;
};

// Revisions go into a URL path and a header: only what needs no quoting in either.
bool PlainRevision(const std::string& rev) {
  // An empty text is refused too, so callers that take "" as "no revision named" must test for
  // that first.
  if (rev.empty() || rev.size() > 128) return false;
  for (char c : rev) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '~' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The revision of a strong ETag ("7" -> 7); "" when there is none, nullopt
// when there is one that is not the service's.
std::optional<std::string> RevisionOf(const HttpResult& r) {
  // HttpResult keeps header names in lower case, so the lookup must use lower case as well.
  auto it = r.headers.find("etag");
  if (it == r.headers.end()) return std::string();
  std::string v = it->second;
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
  // Three characters are the least: two quotes around one character. A weak tag such as W/"7"
  // starts with W and is refused.
  if (v.size() < 3 || v.front() != '"' || v.back() != '"') return std::nullopt;
  v = v.substr(1, v.size() - 2);
  if (!PlainRevision(v)) return std::nullopt;
  return v;
}

// What the service's answer means, apart from the success status itself.
CloudResult Classify(const HttpResult& r, int success, const Refusals& refusals) {
  CloudResult out;
  out.httpStatus = static_cast<int>(r.status);
  // Tested first, since without an answer there is no body to read; the transport's own message
  // becomes the detail.
  if (r.status == 0) {
    out.error = CloudError::kUnreachable;
    out.detail = r.error;
    return out;
  }
  // Each call accepts exactly one status. A 200 where 204 is expected goes on to the switch and
  // ends as a service error.
  if (r.status == success) return out;
  // Parsing without exceptions gives a discarded value for a body that is not JSON; it is no
  // object, so the detail falls back to the status number.
  const json body = json::parse(r.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) out.detail = body["error"];
  if (out.detail.empty()) out.detail = "HTTP status " + std::to_string(r.status);
  switch (r.status) {
    case 400:
    case 413:
    case 415: out.error = refusals.on400; break;
    case 401: out.error = refusals.on401; break;
    case 403: out.error = refusals.on403; break;
    case 404: out.error = refusals.on404; break;
    case 409: out.error = refusals.on409; break;
    case 412:
      out.error = CloudError::kConflict;
      // The revision the refusal names goes to the caller along with the conflict. A missing or
      // malformed ETag leaves it empty and the error stays a conflict.
      out.revision = RevisionOf(r).value_or("");
      break;
    // A write that names no revision: this game always names one.
    case 428: out.error = CloudError::kInvalidInput; break;
    case 429: {
      out.error = CloudError::kSlowedDown;
      auto it = r.headers.find("retry-after");
      // The wait is at least one second: "30" gives 30, while "0", a missing header or a date,
      // which atof reads as 0, gives 1.
      out.retryAfterSeconds = it == r.headers.end() ? 1 : std::max(1.0, std::atof(it->second.c_str()));
      break;
    }
    default: out.error = CloudError::kServiceError;
  }
  return out;
}

// For an answer with the right status but content that cannot be used. The result is built anew,
// so nothing taken from the answer so far survives except its status.
CloudResult NotService(const HttpResult& r, const char* what) {
  CloudResult out;
  out.error = CloudError::kServiceError;
  out.httpStatus = static_cast<int>(r.status);
  out.detail = what;
  return out;
}

}  // namespace

// The client is borrowed and must outlive the service. Trailing slashes go because the paths added
// later start with one: "/api/" and "/v1/record" would otherwise meet as "/api//v1/record".
HttpCloudService::HttpCloudService(HttpClient& http, std::string baseUrl, double timeoutSeconds)
    : http_(http), base_(std::move(baseUrl)), timeout_(timeoutSeconds), state_(std::make_shared<State>()) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

// Requests in flight are not cancelled, but their weak pointers expire with the state, so their
// callbacks do not run; neither do completions still waiting in local.
HttpCloudService::~HttpCloudService() = default;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sends one request; `handle` runs only while the service object lives.
void Issue(HttpClient& http, const std::weak_ptr<HttpCloudService::State>& weak, const std::string& method,
           const std::string& url, const std::string& body, const std::string& token, double timeout,
           std::function<void(HttpCloudService::State&, const HttpResult&)> handle, const Headers& extra = {}) {
  HttpRequest req;
  req.method = method;
  req.url = url;
  req.body = body;
  req.timeoutSeconds = timeout;
  req.headers.emplace_back("Accept", "application/json");
  // Only a request with a body declares a content type; the reads and the sign-out send none.
  if (!body.empty()) req.headers.emplace_back("Content-Type", "application/json");
  if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + token);
  req.headers.insert(req.headers.end(), extra.begin(), extra.end());
  // The lock keeps the state alive until the handler returns, even when the caller's callback
  // destroys the service.
  http.Send(req, [weak, handle = std::move(handle)](const HttpResult& r) {
    if (auto state = weak.lock()) handle(*state, r);
  });
}

// A device key as the service makes them: a short run of URL-safe characters.
bool PlainDeviceKey(const std::string& key) { return PlainRevision(key); }

}  // namespace

// Creates the account without opening a session: the state is left alone, and the caller still has
// to call SignIn.
void HttpCloudService::SignUp(const std::string& email, const std::string& password, Done done) {
  const std::string body = json{{"email", email}, {"password", password}}.dump();
  Issue(http_, state_, "POST", base_ + "/v1/accounts", body, "", timeout_,
        [done = std::move(done)](State&, const HttpResult& r) {
          Refusals ref;
          ref.on409 = CloudError::kAccountExists;
          done(Classify(r, 201, ref));
        });
}

// The current session is replaced only by a complete answer, so a failed sign-in leaves an earlier
// one in force. An empty device key is left out of the request instead of being sent as "".
void HttpCloudService::SignIn(const std::string& email, const std::string& password, const std::string& deviceKey,
                              Done done) {
  json request = {{"email", email}, {"password", password}};
  if (!deviceKey.empty()) request["deviceKey"] = deviceKey;
  Issue(http_, state_, "POST", base_ + "/v1/sessions", request.dump(), "", timeout_,
        [done = std::move(done)](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on401 = CloudError::kWrongCredentials;
          CloudResult out = Classify(r, 200, ref);
          if (out.ok()) {
            const json a = json::parse(r.body, nullptr, false);
            // Both values are checked before either is stored, so no half session can arise. An
            // empty token is refused because it would read as signed out.
            if (!a.is_object() || !a.contains("token") || !a["token"].is_string() || !a.contains("userId") ||
                !a["userId"].is_string() || a["token"].get<std::string>().empty()) {
              out = NotService(r, "the sign-in answer holds no session");
            } else {
              s.token = a["token"];
              s.userId = a["userId"];
              // A service from before device keys answers none; one that is not a key is not kept.
              s.deviceKey.clear();
              if (a.contains("deviceKey") && a["deviceKey"].is_string() && PlainDeviceKey(a["deviceKey"]))
                s.deviceKey = a["deviceKey"];
            }
          }
          done(out);
        });
}

// The session is forgotten before the request goes out, so signedIn() is false at once, whatever
// the service answers. The device key stays for the next sign-in.
void HttpCloudService::SignOut(Done done) {
  const std::string token = std::move(state_->token);
  // A moved-from string may still hold text, and leftover text would count as a session.
  state_->token.clear();
  state_->userId.clear();
  // Without a session there is nothing to end: the call succeeds, but still calls back from Poll
  // and not from inside this method.
  if (token.empty()) {
    state_->local.emplace_back([done = std::move(done)] { done(CloudResult{}); });
    return;
  }
  Issue(http_, state_, "DELETE", base_ + "/v1/sessions/current", "", token, timeout_,
        [done = std::move(done)](State&, const HttpResult& r) {
          CloudResult out = Classify(r, 204, Refusals{});
          // Already over at the service: signed out all the same.
          if (out.error == CloudError::kNotSignedIn) out = CloudResult{};
          done(out);
        });
}

// Needs no session. The expected 202 means the request was accepted, not that the mail has
// arrived.
void HttpCloudService::RequestPasswordReset(const std::string& email, const std::string& lang, Done done) {
  const std::string body = json{{"email", email}, {"lang", lang}}.dump();
  Issue(http_, state_, "POST", base_ + "/v1/password-resets", body, "", timeout_,
        [done = std::move(done)](State&, const HttpResult& r) {
          Refusals ref;
          ref.on404 = CloudError::kNoSuchAccount;
          done(Classify(r, 202, ref));
        });
}

namespace {

// A 401 on a record call means the session is over: forget it, unless a
// newer sign-in replaced it meanwhile.
void ForgetIfSame(HttpCloudService::State& s, const std::string& token, const CloudResult& out) {
  // A read sent under token A may get its 401 after a new sign-in stored token B; the comparison
  // then fails and B's session stays.
  if (out.error == CloudError::kNotSignedIn && s.token == token) {
    s.token.clear();
    s.userId.clear();
  }
}

CloudResult Refused(CloudError e, const char* detail) {
  CloudResult out;
  out.error = e;
  out.detail = detail;
  return out;
}

// The revision a successful write, patch or read answers, into `out`; an
// ETag that is not one of the service's makes the answer not the service's.
void TakeRevision(const HttpResult& r, CloudResult& out) {
  // A failed result is left as it is, which keeps the revision Classify took from a conflict. A
  // success without an ETag stays a success with an empty revision.
  if (!out.ok()) return;
  const std::optional<std::string> rev = RevisionOf(r);
  if (!rev) out = NotService(r, "the answer's ETag is not a revision");
  else out.revision = *rev;
}

// The reverse of RevisionOf: 7 becomes "7" in quotes. An empty revision gives no header and so no
// condition. The text is not checked here; callers do that first.
Headers IfMatch(const std::string& revision) {
  if (revision.empty()) return {};
  return {{"If-Match", "\"" + revision + "\""}};
}

// Text that gives no number counts as 0, so an odd score does not cost the player the whole list.
int64_t DecimalOrZero(const std::string& text) { return DecimalInteger(text).value_or(0); }

// The list's answer, or nothing when it is not the service's.
std::optional<RevisionList> ParseRevisions(const std::string& body) {
  const json a = json::parse(body, nullptr, false);
  if (!a.is_object() || !a.contains("revisions") || !a["revisions"].is_array()) return std::nullopt;
  RevisionList out;
  // A missing or null "current" leaves the field empty; a value of another kind rejects the list.
  if (a.contains("current") && !a["current"].is_null()) {
    if (!a["current"].is_string() || !PlainRevision(a["current"])) return std::nullopt;
    out.current = a["current"];
  }
  // A missing field keeps its default, one of the wrong type rejects the list. The range test
  // takes its limits from the target field's own type, so one helper serves fields of different
  // widths.
  auto integer = [](const json& o, const char* k, auto& into) {
    if (!o.contains(k)) return true;
    if (!o[k].is_number_integer()) return false;
    const int64_t v = o[k].get<int64_t>();
    using T = std::remove_reference_t<decltype(into)>;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    into = static_cast<T>(v);
    return true;
  };
  // Text over 64 bytes is refused after it was copied, which does no harm: the caller then
  // discards the whole list.
  auto text = [](const json& o, const char* k, std::string& into) {
    if (!o.contains(k)) return true;
    if (!o[k].is_string()) return false;
    into = o[k];
    return into.size() <= 64;
  };
  // One entry that does not fit rejects the whole list, so the caller gets all the backups or an
  // error. The revision is required, as ReadRevision and PatchRevision address a backup by it.
  for (const json& e : a["revisions"]) {
    RevisionSummary r;
    if (!e.is_object() || !e.contains("revision") || !e["revision"].is_string() || !PlainRevision(e["revision"]))
      return std::nullopt;
    r.revision = e["revision"];
    std::string score;
    if (!integer(e, "updatedAt", r.updatedAt) || !text(e, "backupTimeStamp", r.backupTimeStamp) ||
        !text(e, "bestCharaId", r.bestCharaId) || !integer(e, "bestLevel", r.bestLevel) ||
        !integer(e, "backupCount", r.backupCount))
      return std::nullopt;
    // The score may come as decimal text or as a JSON integer; both end up as the same number.
    if (e.contains("score")) {
      if (e["score"].is_string()) r.score = DecimalOrZero(e["score"]);
      else if (e["score"].is_number_integer()) r.score = e["score"].get<int64_t>();
      else return std::nullopt;
    }
    out.revisions.push_back(std::move(r));
  }
  return out;
}

// Refusals made here, without a request, complete at the next Poll.
void Later(HttpCloudService::State& s, CloudService::Done done, CloudResult r) {
  // The result is copied into the closure, since it runs after the refused call has returned. The
  // overloads differ only in the empty payload that goes with the error.
  s.local.emplace_back([done = std::move(done), r] { done(r); });
}
void Later(HttpCloudService::State& s, CloudService::RecordDone done, CloudResult r) {
  s.local.emplace_back([done = std::move(done), r] { done(r, std::string()); });
}
void Later(HttpCloudService::State& s, CloudService::RevisionsDone done, CloudResult r) {
  s.local.emplace_back([done = std::move(done), r] { done(r, RevisionList{}); });
}

CloudResult NotSignedIn() { return Refused(CloudError::kNotSignedIn, "sign in first"); }
CloudResult NotARevision() { return Refused(CloudError::kInvalidInput, "not a revision"); }

}  // namespace

// Asks for the password again on top of the session. A 403 therefore means a wrong password and
// keeps the session, while a 401 means the session itself is over.
void HttpCloudService::DeleteAccount(const std::string& password, Done done) {
  const std::string token = state_->token;
  if (token.empty()) return Later(*state_, std::move(done), NotSignedIn());
  const std::string body = json{{"password", password}}.dump();
  Issue(http_, state_, "DELETE", base_ + "/v1/account", body, token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on403 = CloudError::kWrongCredentials;
          CloudResult out = Classify(r, 204, ref);
          ForgetIfSame(s, token, out);
          // Clears the session only if it is still the one that asked; a sign-in made while the
          // request was under way is kept.
          if (out.ok() && s.token == token) {
            s.token.clear();
            s.userId.clear();
            s.deviceKey.clear();
          }
          done(out);
        });
}

void HttpCloudService::ReadRecord(RecordDone done) { Read("/v1/record", std::move(done)); }

// Shared by the current record and the kept backups, which differ only in the path.
void HttpCloudService::Read(const std::string& path, RecordDone done) {
  const std::string token = state_->token;
  if (token.empty()) return Later(*state_, std::move(done), NotSignedIn());
  Issue(http_, state_, "GET", base_ + path, "", token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on404 = CloudError::kNoRecord;
          CloudResult out = Classify(r, 200, ref);
          ForgetIfSame(s, token, out);
          // Parsed only as a check: the caller gets the body's text exactly as it was received.
          if (out.ok() && !json::parse(r.body, nullptr, false).is_object())
            out = NotService(r, "the stored record is not a JSON object");
          TakeRevision(r, out);
          done(out, out.ok() ? r.body : std::string());
        });
}

// The precondition becomes a header: a revision goes out as If-Match, "no record yet" as
// If-None-Match with a star, which lets the write through only while nothing is stored. If the
// condition fails, the 412 reaches the caller as kConflict.
void HttpCloudService::WriteRecord(const std::string& recordJson, const RecordPrecondition& expected, Done done) {
  const std::string token = state_->token;
  if (token.empty()) return Later(*state_, std::move(done), NotSignedIn());
  Headers pre;
  if (expected.kind == RecordPrecondition::Kind::kRevision) {
    // The session was checked first, so a signed-out caller with a malformed revision gets
    // kNotSignedIn here; the patch calls test the revision first and answer kInvalidInput.
    if (!PlainRevision(expected.revision)) {
      return Later(*state_, std::move(done), NotARevision());
    }
    pre = IfMatch(expected.revision);
  } else if (expected.kind == RecordPrecondition::Kind::kNoRecord) {
    pre = {{"If-None-Match", "*"}};
  }
  Issue(http_, state_, "PUT", base_ + "/v1/record", recordJson, token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          CloudResult out = Classify(r, 204, Refusals{});
          ForgetIfSame(s, token, out);
          TakeRevision(r, out);
          done(out);
        },
        pre);
}

// An empty revision is let through and sends no If-Match, leaving the decision to the service; a
// malformed one is refused without a request.
void HttpCloudService::PatchRecord(const std::string& fieldsJson, const std::string& revision, Done done) {
  if (!revision.empty() && !PlainRevision(revision)) return Later(*state_, std::move(done), NotARevision());
  Patch("/v1/record", fieldsJson, revision, std::move(done));
}

// Expects a checked or empty revision, because it goes into the If-Match header as it stands. On
// success the result carries the revision the answer names.
void HttpCloudService::Patch(const std::string& path, const std::string& fieldsJson, const std::string& revision,
                             Done done) {
  const std::string token = state_->token;
  if (token.empty()) return Later(*state_, std::move(done), NotSignedIn());
  Issue(http_, state_, "PATCH", base_ + path, fieldsJson, token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on404 = CloudError::kNoRecord;
          ref.on409 = CloudError::kInvalidInput;
          CloudResult out = Classify(r, 204, ref);
          ForgetIfSame(s, token, out);
          TakeRevision(r, out);
          done(out);
        },
        IfMatch(revision));
}

void HttpCloudService::ListRevisions(RevisionsDone done) {
  const std::string token = state_->token;
  if (token.empty()) return Later(*state_, std::move(done), NotSignedIn());
  Issue(http_, state_, "GET", base_ + "/v1/record/revisions", "", token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          CloudResult out = Classify(r, 200, Refusals{});
          ForgetIfSame(s, token, out);
          std::optional<RevisionList> list;
          // The list is parsed only after a success, and a failed parse turns the result into an
          // error, so the next line reads the optional only when it holds a value.
          if (out.ok() && !(list = ParseRevisions(r.body))) out = NotService(r, "the backup list is not one");
          done(out, out.ok() ? *list : RevisionList{});
        });
}

// The check must come before the path is built, as the revision becomes its last part; an empty
// one would address the list instead of a backup.
void HttpCloudService::ReadRevision(const std::string& revision, RecordDone done) {
  if (!PlainRevision(revision)) return Later(*state_, std::move(done), NotARevision());
  Read("/v1/record/revisions/" + revision, std::move(done));
}

// The revision is used twice: in the path it picks the backup, and in If-Match it makes the patch
// fail if that backup no longer carries it.
void HttpCloudService::PatchRevision(const std::string& revision, const std::string& fieldsJson, Done done) {
  if (!PlainRevision(revision)) return Later(*state_, std::move(done), NotARevision());
  Patch("/v1/record/revisions/" + revision, fieldsJson, revision, std::move(done));
}

bool HttpCloudService::signedIn() const { return !state_->token.empty(); }

// The reference points into the live state and changes with sign-in and sign-out; copy the value
// to keep it.
const std::string& HttpCloudService::userId() const { return state_->userId; }

const std::string& HttpCloudService::deviceKey() const { return state_->deviceKey; }

// Counts only completions that wait for this class's Poll, not requests under way in the HTTP
// client.
bool HttpCloudService::HasLocalResults() const { return !state_->local.empty(); }

void HttpCloudService::Poll() {
  // Taken out first: a completion may start another call.
  auto ready = std::move(state_->local);
  // A moved-from deque need not be empty; clearing it keeps old completions from running twice.
  // What the callbacks below add waits for the next Poll.
  state_->local.clear();
  for (auto& f : ready) f();
}

}  // namespace orb::platform
