/*
 * Turns cloud calls into JSON requests and their answers into a CloudResult. A call builds its
 * body and address and hands them to Issue, whose callback runs Classify with that call's own
 * reading of the refusal statuses and then the caller's completion. SignIn puts the token and user
 * id into the shared State, the record calls send that token, and SignOut or a 401 on a record
 * call clears it. Calls that need a token and have none queue their completion in State, so this
 * Poll must run as well as the HTTP client's.
 */
#include "platform/http_cloud.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/http.h"

namespace orb::platform {

const char* CloudErrorName(CloudError error) {
  switch (error) {
    case CloudError::kNone: return "ok";
    case CloudError::kWrongCredentials: return "wrong e-mail address or password";
    case CloudError::kAccountExists: return "the account exists";
    case CloudError::kNoSuchAccount: return "no such account";
    case CloudError::kInvalidInput: return "refused as given";
    case CloudError::kNotSignedIn: return "not signed in";
    case CloudError::kNoRecord: return "no backup yet";
    case CloudError::kSlowedDown: return "slowed down";
    case CloudError::kUnreachable: return "no answer";
    case CloudError::kServiceError: return "service error";
  }
  return "unknown";
}

// The service holds the one lasting shared_ptr to this; request callbacks hold weak ones.
// Destroying the service therefore turns late answers into no-ops.
struct HttpCloudService::State {
  std::string token;
  std::string userId;
  std::deque<std::function<void()>> local;  // completions that need no request
};

namespace {

using nlohmann::json;

// The meaning of a status depends on the call, so each caller overrides just the ones that say
// something special there: a 404 is a service error by default, but "no backup yet" when reading
// the record.
struct Refusals {
  CloudError on400 = CloudError::kInvalidInput;
  CloudError on401 = CloudError::kNotSignedIn;
  CloudError on404 = CloudError::kServiceError;
  CloudError on409 = CloudError::kServiceError;
};

// What the service's answer means, apart from the success status itself.
CloudResult Classify(const HttpResult& r, int success, const Refusals& refusals) {
  CloudResult out;
  out.httpStatus = static_cast<int>(r.status);
  // Status 0 means that no answer arrived, so there is no body to parse and the transport's own
  // reason becomes the detail.
  if (r.status == 0) {
    out.error = CloudError::kUnreachable;
    out.detail = r.error;
    return out;
  }
  // Only the exact status counts as success. A 200 where 201 is expected goes on to the default
  // case and becomes a service error.
  if (r.status == success) return out;
  // Parsing with exceptions off gives a discarded value for a body that is not JSON, such as an
  // HTML error page; is_object() is then false and the status number serves as the detail.
  const json body = json::parse(r.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) out.detail = body["error"];
  if (out.detail.empty()) out.detail = "HTTP status " + std::to_string(r.status);
  switch (r.status) {
    case 400:
    case 413:
    case 415: out.error = refusals.on400; break;
    case 401: out.error = refusals.on401; break;
    case 404: out.error = refusals.on404; break;
    case 409: out.error = refusals.on409; break;
    case 429: {
      out.error = CloudError::kSlowedDown;
      auto it = r.headers.find("retry-after");
      // The wait is at least one second: "30" gives 30, "0" gives 1, and the header's date form,
      // which atof reads as 0, gives 1 as well.
      out.retryAfterSeconds = it == r.headers.end() ? 1 : std::max(1.0, std::atof(it->second.c_str()));
      break;
    }
    default: out.error = CloudError::kServiceError;
  }
  return out;
}

// For an answer with the right status but an unusable body. The status is kept, so httpStatus can
// show a success code beside an error.
CloudResult NotService(const HttpResult& r, const char* what) {
  CloudResult out;
  out.error = CloudError::kServiceError;
  out.httpStatus = static_cast<int>(r.status);
  out.detail = what;
  return out;
}

}  // namespace

// The paths added later begin with a slash, so all trailing slashes of the base are stripped
// first.
HttpCloudService::HttpCloudService(HttpClient& http, std::string baseUrl, double timeoutSeconds)
    : http_(http), base_(std::move(baseUrl)), timeout_(timeoutSeconds), state_(std::make_shared<State>()) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

HttpCloudService::~HttpCloudService() = default;

namespace {

// Sends one request; `handle` runs only while the service object lives.
void Issue(HttpClient& http, const std::weak_ptr<HttpCloudService::State>& weak, const std::string& method,
           const std::string& url, const std::string& body, const std::string& token, double timeout,
           std::function<void(HttpCloudService::State&, const HttpResult&)> handle) {
  HttpRequest req;
  req.method = method;
  req.url = url;
  req.body = body;
  req.timeoutSeconds = timeout;
  req.headers.emplace_back("Accept", "application/json");
  if (!body.empty()) req.headers.emplace_back("Content-Type", "application/json");
  // An empty token leaves the header out, which is how the calls made before sign-in go through
  // the same function.
  if (!token.empty()) req.headers.emplace_back("Authorization", "Bearer " + token);
  http.Send(req, [weak, handle = std::move(handle)](const HttpResult& r) {
    if (auto state = weak.lock()) handle(*state, r);
  });
}

}  // namespace

// Creates the account but stores no session: the player is signed in only after a separate SignIn.
void HttpCloudService::SignUp(const std::string& email, const std::string& password, Done done) {
  const std::string body = json{{"email", email}, {"password", password}}.dump();
  Issue(http_, state_, "POST", base_ + "/v1/accounts", body, "", timeout_,
        [done = std::move(done)](State&, const HttpResult& r) {
          Refusals ref;
          ref.on409 = CloudError::kAccountExists;
          done(Classify(r, 201, ref));
        });
}

// A failed attempt leaves an earlier session in place, as State is written only after a complete
// answer.
void HttpCloudService::SignIn(const std::string& email, const std::string& password, Done done) {
  const std::string body = json{{"email", email}, {"password", password}}.dump();
  Issue(http_, state_, "POST", base_ + "/v1/sessions", body, "", timeout_,
        [done = std::move(done)](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on401 = CloudError::kWrongCredentials;
          CloudResult out = Classify(r, 200, ref);
          if (out.ok()) {
            const json a = json::parse(r.body, nullptr, false);
            // Both fields are checked before either is stored, so token and user id change
            // together. An empty token is refused because signedIn() takes it to mean signed out.
            if (!a.is_object() || !a.contains("token") || !a["token"].is_string() || !a.contains("userId") ||
                !a["userId"].is_string() || a["token"].get<std::string>().empty()) {
              out = NotService(r, "the sign-in answer holds no session");
            } else {
              s.token = a["token"];
              s.userId = a["userId"];
            }
          }
          done(out);
        });
}

// The session is dropped here before the request goes out, so signedIn() is false at once and
// stays so even if the service cannot be reached.
void HttpCloudService::SignOut(Done done) {
  const std::string token = std::move(state_->token);
  // A moved-from string has an unspecified value; clear() makes it surely empty.
  state_->token.clear();
  state_->userId.clear();
  if (token.empty()) {
    // Queued instead of called, so the completion does not run inside SignOut and arrives in a
    // Poll, as a network answer does.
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

void HttpCloudService::RequestPasswordReset(const std::string& email, const std::string& lang, Done done) {
  const std::string body = json{{"email", email}, {"lang", lang}}.dump();
  Issue(http_, state_, "POST", base_ + "/v1/password-resets", body, "", timeout_,
        [done = std::move(done)](State&, const HttpResult& r) {
          // Success is 202 here: the service has accepted the request, which does not say that the
          // reset is finished.
          Refusals ref;
          ref.on404 = CloudError::kNoSuchAccount;
          done(Classify(r, 202, ref));
        });
}

namespace {

// A 401 on a record call means the session is over: forget it, unless a
// newer sign-in replaced it meanwhile.
void ForgetIfSame(HttpCloudService::State& s, const std::string& token, const CloudResult& out) {
  if (out.error == CloudError::kNotSignedIn && s.token == token) {
    s.token.clear();
    s.userId.clear();
  }
}

// Gives the same error code as a 401 from the service, so callers handle both cases alike.
CloudResult NotSignedIn() {
  CloudResult out;
  out.error = CloudError::kNotSignedIn;
  out.detail = "sign in first";
  return out;
}

}  // namespace

void HttpCloudService::ReadRecord(RecordDone done) {
  const std::string token = state_->token;
  if (token.empty()) {
    state_->local.emplace_back([done = std::move(done)] { done(NotSignedIn(), ""); });
    return;
  }
  // The callback keeps the token this request was sent with, because the one in State may have
  // changed by the time the answer arrives.
  Issue(http_, state_, "GET", base_ + "/v1/record", "", token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          Refusals ref;
          ref.on404 = CloudError::kNoRecord;
          CloudResult out = Classify(r, 200, ref);
          // Runs before the completion, so a caller that checks signedIn() inside it already sees
          // the session gone.
          ForgetIfSame(s, token, out);
          // The parse only checks the shape. The caller gets the body text as it arrived, or an
          // empty string on failure.
          if (out.ok() && !json::parse(r.body, nullptr, false).is_object())
            out = NotService(r, "the stored record is not a JSON object");
          done(out, out.ok() ? r.body : std::string());
        });
}

// The text is sent as given, without a check that it is JSON; a 400 from the service comes back as
// kInvalidInput.
void HttpCloudService::WriteRecord(const std::string& recordJson, Done done) {
  const std::string token = state_->token;
  if (token.empty()) {
    state_->local.emplace_back([done = std::move(done)] { done(NotSignedIn()); });
    return;
  }
  Issue(http_, state_, "PUT", base_ + "/v1/record", recordJson, token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          CloudResult out = Classify(r, 204, Refusals{});
          ForgetIfSame(s, token, out);
          done(out);
        });
}

void HttpCloudService::PatchRecord(const std::string& fieldsJson, Done done) {
  const std::string token = state_->token;
  if (token.empty()) {
    state_->local.emplace_back([done = std::move(done)] { done(NotSignedIn()); });
    return;
  }
  Issue(http_, state_, "PATCH", base_ + "/v1/record", fieldsJson, token, timeout_,
        [done = std::move(done), token](State& s, const HttpResult& r) {
          // A patch needs a record to change, so a 404 means none was written yet, and a 409 is
          // treated as refused input.
          Refusals ref;
          ref.on404 = CloudError::kNoRecord;
          ref.on409 = CloudError::kInvalidInput;
          CloudResult out = Classify(r, 204, ref);
          ForgetIfSame(s, token, out);
          done(out);
        });
}

bool HttpCloudService::signedIn() const { return !state_->token.empty(); }

// The reference follows State: a later sign-in or sign-out changes the text behind it, so copy it
// to keep it.
const std::string& HttpCloudService::userId() const { return state_->userId; }

bool HttpCloudService::HasLocalResults() const { return !state_->local.empty(); }

// Delivers only the queued local completions; network answers come through the HTTP client's Poll.
void HttpCloudService::Poll() {
  // Taken out first: a completion may start another call.
  auto ready = std::move(state_->local);
  state_->local.clear();
  // The loop runs over the list taken out above, so a completion queued by one of these waits for
  // the next Poll.
  for (auto& f : ready) f();
}

}  // namespace orb::platform
