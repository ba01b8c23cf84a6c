/*
 * Runs player accounts over HTTP: sign-up, sign-in and sign-out, password reset through a mailed
 * link, and account deletion. AddRoutes ties the handlers to their paths and turns store and
 * hashing errors into an "unavailable" answer. A handler checks its input first, then passes a
 * counter kept in the store (Allow for request rates, BeginAttempt for password guesses), does the
 * slow password hash outside any transaction, and writes its result last. Session tokens, device
 * keys and reset tokens are written to the store as hashes, while the plain value goes to the
 * client or into the mail. A background thread, once StartSweeping has been called, deletes rows
 * whose time is over.
 */
#include "cloud/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <nlohmann/json.hpp>

#include "cloud/answers.h"
#include "cloud/db.h"
#include "cloud/mail.h"
#include "cloud/metrics.h"
#include "cloud/passwords.h"
#include "cloud/records.h"

namespace orb::cloud {
namespace {

using nlohmann::json;
using db::Connection;
using db::Value;

// The sign-in slow-down: after `free` failures in a row each further one
// doubles the wait before the next attempt, from 1 s up to 5 min. A run of
// failures is forgotten 15 minutes after its last one. Runs are counted per
// account and client address together, per address (many players can share
// one) and per account over all addresses; the last is high, so a stranger
// guessing from afar cannot keep the owner out, and a device that signed in
// before (its device key) is not held by it at all.
constexpr int kFreePairFailures = 5;
constexpr int kFreeAddressFailures = 20;
constexpr int kFreeAccountFailures = 100;
// Reached at the tenth failure past the free ones: the ninth gives 2^8 = 256 s, the tenth would
// give 512 s and is cut to 300.
constexpr int64_t kMaxSlowDown = 300;
// Longer than kMaxSlowDown, so a run outlives its own longest wait and a failure made right after
// that wait still adds to it.
constexpr int64_t kForgetFailuresAfter = 900;

// Device keys: unused for 180 days they lapse; an account keeps its 20
// most recently used.
constexpr int64_t kDeviceKeyLifetime = 180 * 86400;
// SignIn enforces this when it adds a key: the new one stays, with the 19 most recently used of
// the others.
constexpr int kDeviceKeysPerAccount = 20;

constexpr size_t kMaxPasswordBytes = 1024;  // sign-in: whatever was typed, within reason
// 32 bytes make 43 characters of unpadded base64, the length LooksLikeToken insists on; the two
// must change together.
constexpr int kTokenBytes = 32;

// Two lower-case hex digits per byte. sodium_bin2hex also writes a closing NUL, hence the one
// extra character that is popped again.
std::string Hex(const unsigned char* p, size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

// Makes session tokens, device keys and reset tokens alike. The encoded length from libsodium
// counts the closing NUL, so 44 characters are reserved and 43 returned. The URL-safe alphabet
// lets a token stand in a link without escaping.
std::string NewToken() {
  unsigned char raw[kTokenBytes];
  randombytes_buf(raw, sizeof raw);
  std::string out(sodium_base64_encoded_len(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.pop_back();
  return out;
}

// A check of form only: 43 characters of the URL-safe alphabet. It lets callers turn away an empty
// or malformed value before they hash it and ask the store.
bool LooksLikeToken(const std::string& t) {
  if (t.size() != 43) return false;
  for (char c : t)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// The form in which tokens are stored and looked up. It takes no key and no salt, so the same
// token gives the same 64 hex digits and can be found by equality; a token is 32 random bytes, so
// it needs no slow password hash.
std::string HashToken(const std::string& token) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  return Hex(out, sizeof out);
}

// 12 random bytes, so an id is 24 hex digits and tells nothing about the account or the order of
// sign-ups.
std::string NewAccountId() {
  unsigned char raw[12];
  randombytes_buf(raw, sizeof raw);
  return Hex(raw, sizeof raw);
}

// A parameter that is absent and one that is empty look the same to the caller.
std::string Query(const Request& r, const char* name) {
  auto it = r.query.find(name);
  return it == r.query.end() ? std::string() : it->second;
}

Response Json(int status, const json& body) { return JsonText(status, body.dump()); }

// The body as a JSON object whose named fields are strings; false with the
// answer to give otherwise.
bool ReadFields(const Request& r, std::initializer_list<const char*> required, json* out, Response* refusal) {
  if (!IsJsonType(r)) {
    *refusal = Error(415, "send the body as application/json");
    return false;
  }
  *out = json::parse(r.body, nullptr, false);
  // With exceptions off, a body that does not parse becomes a discarded value, which is no object
  // either; this one check covers broken JSON as well as a plain array or number.
  if (!out->is_object()) {
    *refusal = Error(400, "the body must be a JSON object");
    return false;
  }
  for (const char* f : required) {
    // contains comes first because operator[] on a non-const object would insert a null for a
    // missing name.
    if (!out->contains(f) || !(*out)[f].is_string()) {
      *refusal = Error(400, std::string("\"") + f + "\" must be a string");
      return false;
    }
  }
  return true;
}

// The wait in seconds that a run of this length brings. With free = 5, failures 1 to 5 give 0, the
// 6th gives 1, the 8th gives 4, the 14th gives 256, and from the 15th on it is 300.
int64_t SlowDown(int64_t failures, int free) {
  if (failures <= free) return 0;
  // The bound of 20 keeps the shift below within 64 bits however long the run is. It doesn't alter
  // the result, since 2^20 is far above kMaxSlowDown.
  const int64_t doublings = std::min<int64_t>(failures - free - 1, 20);
  return std::min<int64_t>(int64_t{1} << doublings, kMaxSlowDown);
}

// ---- texts of the reset mail and page ----

enum class Lang { kEn, kJa, kZh };

// An explicit language wins outright, so "fr" gives English even when the header asks for
// Japanese. Only the start of the text is compared: "ja-JP,en" picks Japanese, while "en,ja" picks
// English.
Lang PickLang(const std::string& explicitLang, const std::string& acceptLanguage) {
  const std::string l = Lower(explicitLang.empty() ? acceptLanguage : explicitLang);
  if (l.rfind("ja", 0) == 0) return Lang::kJa;
  if (l.rfind("zh", 0) == 0) return Lang::kZh;
  return Lang::kEn;
}

const char* LangCode(Lang l) { return l == Lang::kJa ? "ja" : l == Lang::kZh ? "zh" : "en"; }

// Plain text, not HTML: the page code escapes these strings where it inserts them, and the mail
// uses them as they are. The tables below fill the fields by position, so a new field needs its
// text at the same place in all three languages, or the later texts shift by one.
struct PageTexts {
  const char* title;
  const char* label;
  const char* repeat;
  const char* button;
  const char* done;
  const char* invalid;
  const char* mismatch;
  const char* rule;
  const char* subject;
  const char* mailIntro;   // followed by the minutes
  const char* mailMinutes;  // after the minutes, then the link
  const char* mailEnd;
};

// The tables are static, so the reference handed out stays valid for the life of the program.
const PageTexts& Texts(Lang l) {
  static const PageTexts en = {
      "Orb Shrine: choose a new password",
      "New password (6 to 20 letters and digits)",
      "The same password again",
      "Set the password",
      "Your password has been changed. Sign in with it in the game.",
      "This link has expired or has already been used. Ask the game for a new one.",
      "The two passwords differ.",
      "The password needs 6 to 20 characters, letters (A-Z, a-z) and digits only.",
      "Orb Shrine: reset your password",
      "Someone, hopefully you, asked to reset the password of your Orb Shrine account.\n\nChoose a new password "
      "within ",
      " minutes here:\n",
      "\n\nThe link works once. If you did not ask for this, ignore this mail: your password stays as it is.\n"};
  static const PageTexts ja = {
      "Orb Shrine：新しいパスワード",
      "新しいパスワード（英数字6～20文字）",
      "もう一度入力してください",
      "パスワードを設定",
      "パスワードを変更しました。ゲームで新しいパスワードを使ってください。",
      "このリンクは期限切れか、すでに使われています。ゲームからもう一度依頼してください。",
      "2つのパスワードが違います。",
      "パスワードは6～20文字の英数字で入力してください。",
      "Orb Shrine：パスワードの再設定",
      "Orb Shrine のアカウントのパスワード再設定が依頼されました。\n\n",
      "分以内に次のリンクから新しいパスワードを設定してください：\n",
      "\n\nリンクは一度だけ使えます。心当たりがない場合はこのメールを無視してください。パスワードは変わりません。\n"};
  static const PageTexts zh = {
      "Orb Shrine：设置新密码",
      "新密码（6到20个字母或数字）",
      "再次输入新密码",
      "设置密码",
      "密码已更改。请在游戏中使用新密码。",
      "此链接已过期或已被使用。请在游戏中重新申请。",
      "两次输入的密码不一致。",
      "请输入6到20个字符的密码，仅限字母和数字。",
      "Orb Shrine：重置密码",
      "有人请求重置您的 Orb Shrine 账户密码。\n\n请在",
      "分钟内通过以下链接设置新密码：\n",
      "\n\n该链接只能使用一次。如果这不是您本人的请求，请忽略此邮件，您的密码不会改变。\n"};
  return l == Lang::kJa ? ja : l == Lang::kZh ? zh : en;
}

// Both kinds of quote are escaped too, so the result fits inside an attribute value as well as
// between tags.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Wraps content in the common page. The content goes in as it stands, so callers must have escaped
// the text within it; the title is escaped here.
Response Page(int status, Lang lang, const std::string& content) {
  const PageTexts& t = Texts(lang);
  Response r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::string("<!doctype html>\n<html lang=\"") + LangCode(lang) +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + HtmlEscape(t.title) + "</title><style>"
           "body{font-family:sans-serif;background:#f6efe3;color:#3a2a1a;margin:0;padding:2em 1em}"
           "main{max-width:26em;margin:auto;background:#fffaf2;border:2px solid #b8442c;border-radius:12px;padding:1.5em}"
           "h1{font-size:1.2em;color:#b8442c;margin-top:0}label{display:block;margin:.8em 0 .3em}"
           "input{width:100%;box-sizing:border-box;font-size:1.1em;padding:.4em}"
           "button{margin-top:1.2em;width:100%;font-size:1.1em;padding:.5em;background:#b8442c;color:#fff;"
           "border:0;border-radius:8px}p.error{color:#a00}"
           "</style></head><body><main><h1>" + HtmlEscape(t.title) + "</h1>" + content + "</main></body></html>\n";
  // The page carries a live token: no caching, no referrer, no framing, no scripts.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  // The inline style above is the one thing this policy lets the page load, and its form may post
  // to its own origin only. A script, image or outside font added to the page would not load
  // without a change here.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  return r;
}

// The hidden fields carry the token and the language back with the post, so ResetSubmit needs no
// session and can show the form again in the same language. An empty error leaves the red line
// out. The length limits repeat those of IsValidNewPassword for the browser's sake; the server
// checks again.
std::string ResetForm(Lang lang, const std::string& token, const std::string& error) {
  const PageTexts& t = Texts(lang);
  std::string html;
  if (!error.empty()) html += "<p class=\"error\">" + HtmlEscape(error) + "</p>";
  html += "<form method=\"post\" action=\"/reset\"><input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) +
          "\"><input type=\"hidden\" name=\"lang\" value=\"" + LangCode(lang) + "\">" +
          "<label for=\"pw\">" + HtmlEscape(t.label) +
          "</label><input id=\"pw\" name=\"password\" type=\"password\" minlength=\"6\" maxlength=\"20\" "
          "autocomplete=\"new-password\" required>" +
          "<label for=\"pw2\">" + HtmlEscape(t.repeat) +
          "</label><input id=\"pw2\" name=\"password2\" type=\"password\" minlength=\"6\" maxlength=\"20\" "
          "autocomplete=\"new-password\" required>" +
          "<button type=\"submit\">" + HtmlEscape(t.button) + "</button></form>";
  return html;
}

// Decodes form encoding: "a%41+b" becomes "aA b". A percent sign without two hex digits after it,
// as in "%zz" or a "%4" at the end, is kept as typed.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      // Both characters are known to be hex digits by now, so stoi cannot throw.
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays part of its value.
// When a name is repeated the first one counts: "a=1&a=2" gives 1. A name without "=" gets an
// empty value.
std::map<std::string, std::string> ParseForm(const std::string& body) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  // The comparison includes the end of the body: an empty body, or one that ends in "&", yields
  // one last empty piece, which is skipped, and start then moves past the end.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const auto eq = pair.find('=');
    if (!pair.empty()) out.emplace(UrlDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}

// Counts values and depth while parsing, so an oversized tree is refused
// without building it.
class ShapeCounter : public nlohmann::json_sax<json> {
 public:
  // Both limits are inclusive: a tree with exactly maxValues fields or maxDepth levels passes.
  ShapeCounter(int maxValues, int maxDepth) : maxValues_(maxValues), maxDepth_(maxDepth) {}
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0 && seenTop_) return Fail("more than one value");
    if (depth_ == 0) topIsObject_ = true;
    seenTop_ = true;
    // The top object is level 1. With a limit of 2, {"a":{}} passes and {"a":{"b":{}}} is refused;
    // arrays take up a level in the same way.
    if (++depth_ > maxDepth_) return Fail("nested deeper than " + std::to_string(maxDepth_));
    return true;
  }
  // The count goes by the keys of objects, all levels together: {"a":{"b":1}} counts two.
  bool key(string_t&) override { return ++values_ <= maxValues_ || Fail(TooMany()); }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return Fail("not a JSON object");
    if (++depth_ > maxDepth_) return Fail("nested deeper than " + std::to_string(maxDepth_));
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  // Returning false ends the parse. A reason already noted is kept.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (why_.empty()) why_ = "not valid JSON";
    return false;
  }
  // An empty text means the shape was accepted.
  std::string why() const {
    if (!why_.empty()) return why_;
    return topIsObject_ ? "" : "not a JSON object";
  }

 private:
  // Called for each plain value. One at depth 0 means the whole body is a bare number, string,
  // boolean or null.
  bool Value() {
    if (depth_ == 0) return Fail("not a JSON object");
    return true;
  }
  std::string TooMany() const { return "more than " + std::to_string(maxValues_) + " fields"; }
  // The false returned here is what stops the parser, so nothing after the first offence is read.
  // The first reason is the one reported.
  bool Fail(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return false;
  }
  int maxValues_, maxDepth_;
  int values_ = 0, depth_ = 0;
  bool seenTop_ = false, topIsObject_ = false;
  std::string why_;
};

// The characters allowed in the part before the "@" besides the dot, whose position IsValidEmail
// checks itself.
bool IsAtext(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

}  // namespace

// Accepts the everyday form only: one "@", a local part of dot-separated words and a domain of at
// least two labels. Quoted local parts and bracketed hosts are refused, because their marks are in
// neither character set. Nothing is asked of the network, so a valid result doesn't mean that the
// mailbox exists.
bool IsValidEmail(const std::string& a) {
  if (a.size() > 254) return false;
  const auto at = a.find('@');
  if (at == std::string::npos || a.find('@', at + 1) != std::string::npos) return false;
  const std::string local = a.substr(0, at), domain = a.substr(at + 1);
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
  for (size_t i = 0; i < local.size(); ++i) {
    if (local[i] == '.') {
      // Reading one further is within bounds: a dot as the last character was refused above.
      if (local[i + 1] == '.') return false;
    } else if (!IsAtext(local[i])) {
      return false;
    }
  }
  size_t start = 0, labels = 0;
  std::string last;
  // Takes the domain label by label. An empty label catches a leading, trailing or doubled dot.
  while (true) {
    const size_t dot = domain.find('.', start);
    const std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    ++labels;
    last = label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A single label such as "localhost" fails here. The last label must also be letters only, which
  // rules out a numeric host.
  if (labels < 2 || last.size() < 2) return false;
  for (char c : last)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

// Applies where a password is chosen, in SignUp and ResetSubmit; SignIn compares whatever was
// typed. The ranges are written out, so the locale has no say, and since each accepted character
// is one byte the size is the number of characters.
bool IsValidNewPassword(const std::string& pw) {
  if (pw.size() < 6 || pw.size() > 20) return false;
  for (char c : pw) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Returns the reason for refusal, or an empty text if the body fits. The parser's own result isn't
// needed, as the counter remembers why it stopped. The last two arguments make text after the
// object an error and allow no comments.
std::string CheckRecordShape(const std::string& body, int maxValues, int maxDepth) {
  ShapeCounter counter(maxValues, maxDepth);
  json::sax_parse(body, &counter, nlohmann::detail::input_format_t::json, true, false);
  return counter.why();
}

// A hasher passed in remains the caller's and must outlive the service; without one the service
// makes its own, which runs inline.
AccountService::AccountService(db::Database& store, Mailer& mailer, AccountConfig config, LogSink log,
                               PasswordHasher* hasher)
    : store_(store), mailer_(mailer), config_(std::move(config)), log_(std::move(log)) {
  // Must come before the random bytes and hashes below. A positive result means that libsodium was
  // already started, so only a negative one is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  if (!hasher) {
    ownHasher_ = MakeInlineHasher();
    hasher = ownHasher_.get();
  }
  hasher_ = hasher;
  // A random password that nobody knows, hashed once, gives SignIn something to verify against
  // when the address has no account.
  unsigned char junk[16];
  randombytes_buf(junk, sizeof junk);
  // Through the hasher too: the service's own process never holds Argon2's memory.
  dummyHash_ = hasher_->Hash(Hex(junk, sizeof junk));
}

AccountService::~AccountService() {
  {
    // The flag is set under the mutex, so the sweeper cannot check it, miss the change and then go
    // to sleep. The join waits for a sweep in progress, because the thread uses this object.
    std::lock_guard<std::mutex> lock(sweepMutex_);
    stopSweeping_ = true;
  }
  sweepCv_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

// Does nothing when the thread already runs or the interval isn't positive. The first sweep comes
// after one interval, not at once.
void AccountService::StartSweeping(int seconds) {
  if (sweeper_.joinable() || seconds <= 0) return;
  sweeper_ = std::thread([this, seconds] {
    std::unique_lock<std::mutex> lock(sweepMutex_);
    // wait_for gives false when the interval has passed and true once stopping is asked for, so
    // the body runs once per interval and the loop ends promptly at shutdown.
    while (!sweepCv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopSweeping_; })) {
      // The mutex is free during the sweep, so the destructor can set its flag meanwhile; the next
      // wait sees it at once.
      lock.unlock();
      Sweep();
      lock.lock();
    }
  });
}

void AccountService::Log(const std::string& line) const {
  if (log_) log_(line);
}

// The handlers hold this object's pointer, so the service must live as long as the router may call
// them. They let store and hashing errors fly; those are caught here, logged with method and path,
// and answered alike. Other exceptions pass through.
void AccountService::AddRoutes(Router& router) {
  auto bind = [this](Response (AccountService::*fn)(const Request&)) {
    return [this, fn](const Request& r) {
      try {
        return (this->*fn)(r);
      } catch (const db::DbError& e) {
        Log("store error on " + r.method + " " + r.path + ": " + e.what());
        return Unavailable();
      } catch (const HashError& e) {
        Log("password hashing failed on " + r.method + " " + r.path + ": " + e.what());
        return Unavailable();
      }
    };
  };
  // Whatever checks or makes a password hash runs on the hashing lane, so
  // that no other request waits behind a hash.
  router.Add("POST", "/v1/accounts", bind(&AccountService::SignUp), Lane::kHash);
  router.Add("POST", "/v1/sessions", bind(&AccountService::SignIn), Lane::kHash);
  router.Add("DELETE", "/v1/sessions/current", bind(&AccountService::SignOut));
  router.Add("POST", "/v1/password-resets", bind(&AccountService::RequestReset));
  router.Add("GET", "/reset", bind(&AccountService::ResetPage));
  router.Add("POST", "/reset", bind(&AccountService::ResetSubmit), Lane::kHash);
  router.Add("DELETE", "/v1/account", bind(&AccountService::DeleteAccount), Lane::kHash);
  router.Add("GET", "/v1/record", bind(&AccountService::ReadRecord));
  router.Add("PUT", "/v1/record", bind(&AccountService::WriteRecord));
  router.Add("PATCH", "/v1/record", bind(&AccountService::PatchRecord));
  router.Add("GET", kRevisionsPath, bind(&AccountService::ListRevisions));
  router.AddUnder("GET", kRevisionsPath, bind(&AccountService::ReadRevision));
  router.AddUnder("PATCH", kRevisionsPath, bind(&AccountService::PatchRevision));
}

// Counts a request in the fixed window of its key and tells whether it is within the limit. One
// statement both counts and reads, so requests side by side get different numbers. With limit 3
// and window 3600, a first request at 1000 opens the window; a fourth at 1500 is refused with 1000
// + 3600 - 1500 = 3100 s to wait, and one at 4600 starts a new window. Refused requests count as
// well but do not prolong it. retryAfter is written only on refusal.
bool AccountService::Allow(const std::string& key, int limit, int64_t window, int64_t* retryAfter) {
  const int64_t now = store_.Now();
  int64_t hits = 0, start = now;
  store_.WithConnection([&](Connection& c) {
    const auto r = c.Exec(
        "INSERT INTO rate_windows (key, window_start, hits) VALUES ($1, $2, 1) "
        "ON CONFLICT (key) DO UPDATE SET "
        "hits = CASE WHEN rate_windows.window_start <= $3 THEN 1 ELSE rate_windows.hits + 1 END, "
        "window_start = CASE WHEN rate_windows.window_start <= $3 THEN $2 ELSE rate_windows.window_start END "
        "RETURNING hits, window_start",
        {key, now, now - window});
    hits = Int(r.rows.at(0).at(0));
    start = Int(r.rows.at(0).at(1), now);
  });
  if (hits <= limit) return true;
  *retryAfter = start + window - now;
  // The part of the key before the colon names the counter, so "reset-account:" plus an id is
  // counted as reset_account. A new kind of key needs such a fixed prefix.
  if (metrics_) {
    std::string name = key.substr(0, key.find(':'));
    std::replace(name.begin(), name.end(), '-', '_');
    metrics_->CountRefusal(name);
  }
  return false;
}

// Returns the account id of the request's session, or an empty text, on which the caller must
// refuse. The parameter what only names the request in the log.
std::string AccountService::Authenticate(const Request& r, const char* what) {
  const std::string auth = Header(r, "authorization");
  std::string token;
  // The scheme is matched in any letter case, while the token keeps its own. "bearer " is seven
  // characters, and at least one more must follow.
  if (auth.size() > 7 && Lower(auth.substr(0, 7)) == "bearer ") token = auth.substr(7);
  std::string account;
  bool orphan = false;
  if (LooksLikeToken(token)) {
    store_.WithConnection([&](Connection& c) {
      // The account must still be there: one removed behind the service's
      // back (a database tool with foreign keys off) leaves its sessions.
      const auto res = c.Exec(
          "SELECT s.account_id, a.id FROM sessions s LEFT JOIN accounts a ON a.id = s.account_id "
          "WHERE s.token_hash = $1 AND s.expires_at > $2",
          {HashToken(token), store_.Now()});
      if (res.rows.empty()) return;
      // The left join gives a null here when the session is there but its account is not.
      if (res.rows[0][1]) {
        account = res.rows[0][0].value_or("");
        return;
      }
      orphan = true;
      // Removes all sessions of the vanished account, not just the one presented.
      c.Exec("DELETE FROM sessions WHERE account_id = $1", {res.rows[0][0].value_or("")});
    });
  }
  if (account.empty())
    Log(std::string("refused ") + what + " from " + r.clientAddress + ": " +
        (token.empty() ? "no session token"
         : orphan      ? "the session's account no longer exists"
                       : "unknown or expired session token"));
  return account;
}

// The cheap checks come first, so a malformed request uses up none of the address's 20 sign-ups an
// hour, and only a request within that limit costs a password hash.
Response AccountService::SignUp(const Request& r) {
  json in;
  Response refusal;
  if (!ReadFields(r, {"email", "password"}, &in, &refusal)) return refusal;
  // Addresses are kept in lower case. SignIn and RequestReset lower theirs as well, so the same
  // mailbox finds its account however it was typed.
  const std::string email = Lower(in["email"].get<std::string>());
  const std::string password = in["password"].get<std::string>();
  if (!IsValidEmail(email)) return Error(400, "not a valid e-mail address");
  if (!IsValidNewPassword(password)) return Error(400, "the password needs 6 to 20 letters and digits");
  int64_t wait = 0;
  if (!Allow("signup:" + r.clientAddress, 20, 3600, &wait)) return TooMany(wait, "too many new accounts, try later");
  const std::string id = NewAccountId();
  const std::string hash = hasher_->Hash(password);
  bool created = false;
  // The hash is ready before the transaction opens, so the store isn't held while it is made. The
  // store decides about duplicates: of two sign-ups with one address, only one changes a row and
  // the other is answered 409.
  store_.Transaction([&](Connection& c) {
    const auto res = c.Exec(
        "INSERT INTO accounts (id, email, password_hash, created_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (email) DO NOTHING",
        {id, email, hash, store_.Now()});
    created = res.changed == 1;
  });
  if (!created) return Error(409, "an account with this e-mail address exists");
  Log("account " + id + " created from " + r.clientAddress);
  return Json(201, {{"userId", id}});
}

// Expects the address in the lower case the accounts use, or one account would have several runs.
// LogFailure relies on the "addr:" prefix being five characters long.
AccountService::SlowDownKeys AccountService::KeysFor(const std::string& email, const std::string& address) {
  // A client address holds no "|", so the pair's key reads one way only.
  return {"pair:" + address + "|" + email, "addr:" + address, "acct:" + email};
}

namespace {

// Thrown inside the counting transaction to undo it: a wait applies.
struct Held {
  // In seconds and at least 1, since BeginAttempt uses 0 for "go ahead".
  int64_t wait;
};

}  // namespace

// Counts the attempt as a failure before the password is checked, so attempts running side by side
// see one another's counts. Returns 0 if the check may go ahead, else the seconds to wait, with
// nothing counted. After a right password the caller deletes the pair's row and calls TakeBack for
// the other two; after a wrong one the count simply stays.
int64_t AccountService::BeginAttempt(Attempt* attempt, bool deviceKnown) {
  const int64_t now = store_.Now();
  attempt->at = now;
  const SlowDownKeys& keys = attempt->keys;
  try {
    store_.Transaction([&](Connection& c) {
      // The keys in one order in every attempt, so two transactions never
      // wait for each other's rows in a circle.
      auto count = [&](const std::string& key, int free, bool mayWait) {
        // Starts or lengthens the run and saves the previous times for TakeBack. A run whose last
        // failure is 900 s old or more starts again at 1. Where a wait may apply, the WHERE clause
        // leaves a row still blocked untouched, and then no row is returned.
        const auto res = c.Exec(
            std::string("INSERT INTO signin_failures (key, failures, last_failure, blocked_until, prev_last_failure,"
                        " prev_blocked_until) VALUES ($1, 1, $2, 0, 0, 0) "
                        "ON CONFLICT (key) DO UPDATE SET "
                        "failures = CASE WHEN signin_failures.last_failure <= $3 THEN 1"
                        " ELSE signin_failures.failures + 1 END, "
                        "prev_last_failure = signin_failures.last_failure, "
                        "prev_blocked_until = signin_failures.blocked_until, last_failure = $2") +
                // As a number: text a database tool left there is no wait.
                (mayWait ? " WHERE CAST(signin_failures.blocked_until AS BIGINT) <= $2" : "") + " RETURNING failures",
            {key, now, now - kForgetFailuresAfter});
        // No row back means that this key is still blocked. The throw undoes the keys already
        // counted in this transaction, so knocking during a wait doesn't lengthen it.
        if (res.rows.empty()) {
          const auto held = c.Exec("SELECT blocked_until FROM signin_failures WHERE key = $1", {key});
          throw Held{held.rows.empty() ? 1 : std::max<int64_t>(1, Int(held.rows[0][0]) - now)};
        }
        const int64_t failures = Int(res.rows[0][0], 1);
        const int64_t wait = SlowDown(failures, free);
        // The wait holds back the next attempt, not this one: the 6th in a row for a pair goes on
        // to its password check and blocks the pair for 1 s from now.
        if (wait > 0) c.Exec("UPDATE signin_failures SET blocked_until = $2 WHERE key = $1", {key, now + wait});
        return failures;
      };
      attempt->pair = count(keys.pair, kFreePairFailures, true);
      attempt->address = count(keys.address, kFreeAddressFailures, true);
      // A known device is counted for the account like any other; it just isn't stopped by the
      // account's wait.
      attempt->account = count(keys.account, kFreeAccountFailures, !deviceKnown);
    });
  } catch (const Held& held) {
    if (metrics_) metrics_->CountRefusal("signin");
    return held.wait;
  }
  return 0;
}

// Takes this attempt's failure out of the address and account runs after a right password, inside
// the caller's transaction. The failures of others under those keys stay. If an address stood at 3
// and this attempt made it 4, it returns to 3 with its old times; if others have since made it 22,
// it becomes 21 and the wait shrinks from 2 s to 1 s.
void AccountService::TakeBack(Connection& c, const Attempt& attempt) {
  auto takeBack = [&](const std::string& key, int64_t mine, int free) {
    // On PostgreSQL the row stays locked until the transaction ends, so the count read here is
    // still true when it is written back below.
    const auto res =
        c.Exec(std::string("SELECT failures, last_failure, prev_last_failure FROM signin_failures WHERE key = $1") +
                   (c.postgres() ? " FOR UPDATE" : ""),
               {key});
    // The row may be gone by now, for instance when another successful request deleted it; then
    // there is nothing to take back.
    if (res.rows.empty()) return;
    const int64_t failures = Int(res.rows[0][0]);
    if (failures <= 0) return;
    // Count and time must both match. The saved previous times reach back one attempt only, so
    // they are right just while this attempt is the latest.
    if (failures == mine && Int(res.rows[0][1]) == attempt.at) {
      // Nothing was counted since: the key is as it was before, which for
      // the key of a first attempt is no row at all.
      if (failures == 1 && Int(res.rows[0][2]) == 0) {
        c.Exec("DELETE FROM signin_failures WHERE key = $1", {key});
        return;
      }
      // If the attempt had restarted a forgotten run, this leaves 0 failures with the old time,
      // and the next attempt starts at 1 again.
      c.Exec("UPDATE signin_failures SET failures = failures - 1, last_failure = prev_last_failure, "
             "blocked_until = prev_blocked_until WHERE key = $1",
             {key});
      return;
    }
    // Later attempts were counted on top of this one: one failure less,
    // and the wait that leaves, from the latest of them.
    c.Exec("UPDATE signin_failures SET failures = $2, blocked_until = last_failure + $3 WHERE key = $1",
           {key, failures - 1, SlowDown(failures - 1, free)});
  };
  takeBack(attempt.keys.address, attempt.address, kFreeAddressFailures);
  takeBack(attempt.keys.account, attempt.account, kFreeAccountFailures);
}

// An empty account means that no account has the address. The e-mail address and the password are
// kept out of the log; substr(5) cuts off the "addr:" of the key.
void AccountService::LogFailure(const Attempt& attempt, const std::string& account) const {
  Log("wrong password for " + (account.empty() ? std::string("an unknown address") : "account " + account) + " from " +
      attempt.keys.address.substr(5) + " (" + std::to_string(attempt.pair) + " in a row from there, " +
      std::to_string(attempt.address) + " from the address, " + std::to_string(attempt.account) + " for the account)");
}

// Counts the attempt, verifies the password, then opens a session and takes the count back. A
// wrong password and an unknown address get the same answer, and only the log tells them apart.
Response AccountService::SignIn(const Request& r) {
  json in;
  Response refusal;
  if (!ReadFields(r, {"email", "password"}, &in, &refusal)) return refusal;
  const std::string email = Lower(in["email"].get<std::string>());
  const std::string password = in["password"].get<std::string>();
  if (email.size() > 254 || password.size() > kMaxPasswordBytes) return Error(400, "e-mail or password too long");
  // A device key that is not this account's, or not one at all, is no key.
  const std::string deviceKey =
      in.contains("deviceKey") && in["deviceKey"].is_string() ? in["deviceKey"].get<std::string>() : "";
  const int64_t now = store_.Now();
  Attempt attempt;
  attempt.keys = KeysFor(email, r.clientAddress);
  const SlowDownKeys& keys = attempt.keys;

  // The key counts as known only if it belongs to the account with this very address and was used
  // within the last 180 days.
  bool deviceKnown = false;
  if (LooksLikeToken(deviceKey)) {
    store_.WithConnection([&](Connection& c) {
      deviceKnown = !c.Exec("SELECT 1 FROM device_keys d JOIN accounts a ON a.id = d.account_id "
                            "WHERE d.key_hash = $1 AND a.email = $2 AND d.last_used > $3",
                            {HashToken(deviceKey), email, now - kDeviceKeyLifetime})
                         .rows.empty();
    });
  }
  // Comes before the account is looked up, so an unknown address is counted and slowed down like a
  // known one.
  const int64_t wait = BeginAttempt(&attempt, deviceKnown);
  if (wait > 0) return TooMany(wait, "too many failed sign-ins, wait a little");
  std::string id, hash;
  store_.WithConnection([&](Connection& c) {
    const auto a = c.Exec("SELECT id, password_hash FROM accounts WHERE email = $1", {email});
    if (!a.rows.empty()) {
      id = a.rows[0][0].value_or("");
      hash = a.rows[0][1].value_or("");
    }
  });

  // An unknown address costs the same hash as a known one.
  const bool ok = hasher_->Verify(hash.empty() ? dummyHash_ : hash, password) && !hash.empty();
  if (!ok) {
    LogFailure(attempt, id);
    return Error(401, "wrong e-mail address or password");
  }

  const std::string token = NewToken();
  // A known device keeps its key; any other sign-in gets a fresh one, which the client must store
  // to be known next time.
  const std::string device = deviceKnown ? deviceKey : NewToken();
  const int64_t expires = now + config_.sessionSeconds;
  // The cleared counts, the session and the device key are written together or not at all, so a
  // store error leaves no half-made sign-in behind.
  store_.Transaction([&](Connection& c) {
    // The keys in the order BeginAttempt takes them.
    c.Exec("DELETE FROM signin_failures WHERE key = $1", {keys.pair});
    TakeBack(c, attempt);
    c.Exec("INSERT INTO sessions (token_hash, account_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
           {HashToken(token), id, now, expires});
    if (deviceKnown) {
      // Using the key restarts its 180 days and keeps it among the account's most recent.
      c.Exec("UPDATE device_keys SET last_used = $2 WHERE key_hash = $1", {HashToken(device), now});
      return;
    }
    c.Exec("INSERT INTO device_keys (key_hash, account_id, created_at, last_used) VALUES ($1, $2, $3, $3)",
           {HashToken(device), id, now});
    // Drops the oldest keys beyond the limit. The new key is left out of both the ranking and the
    // deletion, so it cannot be lost to others with the same time; 19 others remain beside it.
    c.Exec("DELETE FROM device_keys WHERE account_id = $1 AND key_hash <> $2 AND key_hash NOT IN "
           "(SELECT key_hash FROM device_keys WHERE account_id = $1 AND key_hash <> $2 "
           "ORDER BY last_used DESC, created_at DESC LIMIT $3)",
           {id, HashToken(device), int64_t{kDeviceKeysPerAccount - 1}});
  });
  if (NeedsRehash(hash)) {
    const std::string fresh = hasher_->Hash(password);
    store_.WithConnection([&](Connection& c) {
      c.Exec("UPDATE accounts SET password_hash = $2 WHERE id = $1", {id, fresh});
    });
  }
  Log("account " + id + " signed in from " + r.clientAddress + (deviceKnown ? " with its device key" : ""));
  // The one moment the plain session token is given out; the store has only its hash and cannot
  // show it again.
  return Json(200, {{"token", token}, {"userId", id}, {"expiresAt", expires}, {"deviceKey", device}});
}

// Ends this one session; other sessions and the device key stay. The delete is itself the check:
// if it removes no row, there was no such session. One that has expired but not yet been swept can
// still be signed out.
Response AccountService::SignOut(const Request& r) {
  const std::string auth = Header(r, "authorization");
  const std::string token = auth.size() > 7 && Lower(auth.substr(0, 7)) == "bearer " ? auth.substr(7) : "";
  if (!LooksLikeToken(token)) return Error(401, "no session");
  int64_t removed = 0;
  store_.WithConnection([&](Connection& c) {
    removed = c.Exec("DELETE FROM sessions WHERE token_hash = $1", {HashToken(token)}).changed;
  });
  if (removed == 0) return Error(401, "no such session");
  return NoContent();
}

// Needs a valid session and the password as well. Trouble with the session is answered 401 and a
// wrong password 403, so the client can tell which of the two to ask for.
Response AccountService::DeleteAccount(const Request& r) {
  const std::string id = Authenticate(r, "an account deletion");
  if (id.empty()) return Error(401, "sign in first");
  json in;
  Response refusal;
  if (!ReadFields(r, {"password"}, &in, &refusal)) return refusal;
  const std::string password = in["password"].get<std::string>();
  if (password.size() > kMaxPasswordBytes) return Error(400, "password too long");
  std::string email, hash;
  store_.WithConnection([&](Connection& c) {
    const auto a = c.Exec("SELECT email, password_hash FROM accounts WHERE id = $1", {id});
    if (a.rows.empty()) return;
    email = a.rows[0][0].value_or("");
    hash = a.rows[0][1].value_or("");
  });
  // The account can vanish between the session check and this read; an empty hash must not reach
  // the password check.
  if (hash.empty()) return Error(401, "sign in first");
  // The password asked again is a sign-in like any other, slowed down alike:
  // a session that fell into other hands does not open a side door for guesses.
  Attempt attempt;
  attempt.keys = KeysFor(email, r.clientAddress);
  const SlowDownKeys& keys = attempt.keys;
  // No device key is considered here, so the account's own wait applies too.
  const int64_t wait = BeginAttempt(&attempt, false);
  if (wait > 0) return TooMany(wait, "too many failed sign-ins, wait a little");
  if (!hasher_->Verify(hash, password)) {
    LogFailure(attempt, id);
    return Error(403, "wrong password");
  }
  bool deleted = false;
  store_.Transaction([&](Connection& c) {
    // Only the password just checked: a reset that changed it meanwhile wins.
    deleted = c.Exec("DELETE FROM accounts WHERE id = $1 AND password_hash = $2", {id, hash}).changed == 1;
    // Leaving here keeps the attempt counted as a failure, which fits the "wrong password" answer
    // below.
    if (!deleted) return;
    // Each table by name, not only through the foreign keys, so a store
    // where they are off is left as clean.
    for (const char* table : {"record_history", "records", "device_keys", "sessions", "reset_tokens"})
      c.Exec(std::string("DELETE FROM ") + table + " WHERE account_id = $1", {id});
    // The runs of the pair and the account go with the account. The address may be shared with
    // other players, so TakeBack removes only this attempt from it.
    c.Exec("DELETE FROM signin_failures WHERE key = $1", {keys.pair});
    TakeBack(c, attempt);
    c.Exec("DELETE FROM signin_failures WHERE key = $1", {keys.account});
    // These keys must be spelled as they are when handed to Allow, or their rows would stay until
    // the sweep.
    c.Exec("DELETE FROM rate_windows WHERE key IN ($1, $2)", {"record:" + id, "reset-account:" + id});
  });
  if (!deleted) return Error(403, "wrong password");
  Log("account " + id + " deleted from " + r.clientAddress);
  return NoContent();
}

// Mails a link that lets its holder choose a new password. The password and the sessions stay as
// they are until ResetSubmit gets the form back.
Response AccountService::RequestReset(const Request& r) {
  json in;
  Response refusal;
  if (!ReadFields(r, {"email"}, &in, &refusal)) return refusal;
  const std::string email = Lower(in["email"].get<std::string>());
  const Lang lang = PickLang(in.contains("lang") && in["lang"].is_string() ? in["lang"].get<std::string>() : "",
                             Header(r, "accept-language"));
  if (!IsValidEmail(email)) return Error(400, "not a valid e-mail address");
  int64_t wait = 0;
  if (!Allow("reset:" + r.clientAddress, 10, 3600, &wait)) return TooMany(wait, "too many reset requests, try later");
  std::string id;
  store_.WithConnection([&](Connection& c) {
    const auto a = c.Exec("SELECT id FROM accounts WHERE email = $1", {email});
    if (!a.rows.empty()) id = a.rows[0][0].value_or("");
  });
  // Sign-up already tells whether an address has an account, so saying it
  // here gives nothing away; the game shows its own message for it.
  if (id.empty()) return Error(404, "no account with this e-mail address");
  // Limits the mails to one account to 3 an hour, whichever addresses the requests come from. It
  // is counted before sending, so a mail that fails uses up one of them.
  if (!Allow("reset-account:" + id, 3, 3600, &wait)) return TooMany(wait, "a reset mail was sent recently");

  const std::string token = NewToken();
  const int64_t now = store_.Now();
  // Stored before the mail goes out, so the link works as soon as it arrives. If sending fails,
  // the row is deleted again below.
  store_.WithConnection([&](Connection& c) {
    c.Exec("INSERT INTO reset_tokens (token_hash, account_id, expires_at) VALUES ($1, $2, $3)",
           {HashToken(token), id, now + config_.resetLinkSeconds});
  });
  const PageTexts& t = Texts(lang);
  Mail mail;
  mail.to = email;
  mail.subject = t.subject;
  const std::string link = config_.publicUrl + "/reset?token=" + token + "&lang=" + LangCode(lang);
  // Whole minutes, rounded down: a lifetime of 3600 s reads as 60, and one of 90 s as 1.
  mail.text = std::string(t.mailIntro) + std::to_string(config_.resetLinkSeconds / 60) + t.mailMinutes + link + t.mailEnd;
  std::string where, error;
  if (!mailer_.Send(mail, &where, &error)) {
    store_.WithConnection([&](Connection& c) {
      c.Exec("DELETE FROM reset_tokens WHERE token_hash = $1", {HashToken(token)});
    });
    Log("reset mail for account " + id + " not sent: " + error);
    return Error(502, "the reset mail could not be sent");
  }
  Log("reset mail for account " + id + " sent to " + where);
  return Json(202, {{"sent", true}});
}

// Only looks the token up and doesn't use it, so a reload, or a mail program that opens links in
// advance, leaves the link working. Malformed, expired and used tokens get the same page.
Response AccountService::ResetPage(const Request& r) {
  const Lang lang = PickLang(Query(r, "lang"), Header(r, "accept-language"));
  const std::string token = Query(r, "token");
  bool valid = false;
  if (LooksLikeToken(token)) {
    store_.WithConnection([&](Connection& c) {
      valid = !c.Exec("SELECT account_id FROM reset_tokens WHERE token_hash = $1 AND expires_at > $2",
                      {HashToken(token), store_.Now()})
                   .rows.empty();
    });
  }
  if (!valid) return Page(404, lang, "<p>" + HtmlEscape(Texts(lang).invalid) + "</p>");
  return Page(200, lang, ResetForm(lang, token, ""));
}

// Checks the link, then the typed passwords, then makes the hash, and only at the end uses the
// link up. The answers are pages in the language that the form sent back.
Response AccountService::ResetSubmit(const Request& r) {
  const auto form = ParseForm(r.body);
  auto field = [&](const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  const Lang lang = PickLang(field("lang"), Header(r, "accept-language"));
  const PageTexts& t = Texts(lang);
  const std::string token = field("token"), pw = field("password"), pw2 = field("password2");
  // Refused before Allow, so a malformed token costs the store nothing and isn't counted.
  if (!LooksLikeToken(token)) return Page(404, lang, "<p>" + HtmlEscape(t.invalid) + "</p>");
  int64_t wait = 0;
  if (!Allow("reset-page:" + r.clientAddress, 30, 3600, &wait)) {
    Response tooMany = Page(429, lang, "<p>" + HtmlEscape(t.invalid) + "</p>");
    tooMany.headers.emplace_back("Retry-After", std::to_string(wait));
    return tooMany;
  }
  const std::string tokenHash = HashToken(token);
  std::string id;
  // A first look, so that a dead link costs no password hash. It doesn't settle the matter: the
  // link can expire or be used while the hash is made, so the transaction below checks again.
  store_.WithConnection([&](Connection& c) {
    const auto res = c.Exec("SELECT account_id FROM reset_tokens WHERE token_hash = $1 AND expires_at > $2",
                            {tokenHash, store_.Now()});
    if (!res.rows.empty()) id = res.rows[0][0].value_or("");
  });
  if (id.empty()) return Page(404, lang, "<p>" + HtmlEscape(t.invalid) + "</p>");
  // A typing mistake does not use the link up.
  if (pw != pw2) return Page(400, lang, ResetForm(lang, token, t.mismatch));
  if (!IsValidNewPassword(pw)) return Page(400, lang, ResetForm(lang, token, t.rule));

  const std::string hash = hasher_->Hash(pw);
  bool used = false;
  store_.Transaction([&](Connection& c) {
    // Taking the token and changing the password are one step: of two
    // submissions racing with the same link only one gets through.
    if (c.Exec("DELETE FROM reset_tokens WHERE token_hash = $1 AND expires_at > $2", {tokenHash, store_.Now()}).changed != 1)
      return;
    used = true;
    c.Exec("UPDATE accounts SET password_hash = $2 WHERE id = $1", {id, hash});
    // Other links mailed to this account die along with the one used.
    c.Exec("DELETE FROM reset_tokens WHERE account_id = $1", {id});
    // Ends the account's sessions everywhere, so each device has to sign in with the new password.
    c.Exec("DELETE FROM sessions WHERE account_id = $1", {id});
    // Without its key, a device that was known before is held by the account's wait like any
    // other.
    c.Exec("DELETE FROM device_keys WHERE account_id = $1", {id});
    // The owner proved the mailbox: the account's run and the run from this
    // address end, so the new password works at once.
    const auto a = c.Exec("SELECT email FROM accounts WHERE id = $1", {id});
    if (!a.rows.empty()) {
      const SlowDownKeys keys = KeysFor(a.rows[0][0].value_or(""), r.clientAddress);
      // The run of the address alone is kept, since other players may be behind it.
      c.Exec("DELETE FROM signin_failures WHERE key IN ($1, $2)", {keys.account, keys.pair});
    }
  });
  if (!used) return Page(404, lang, "<p>" + HtmlEscape(t.invalid) + "</p>");
  Log("password of account " + id + " changed through a reset link from " + r.clientAddress);
  return Page(200, lang, "<p>" + HtmlEscape(t.done) + "</p>");
}

// Deletes rows that no longer have any effect. The queries elsewhere compare times themselves, so
// a late sweep costs space but lets no expired session, reset link or device key through.
void AccountService::Sweep() {
  const int64_t now = store_.Now();
  // Each statement finds its rows through the index on its time column
  // and deletes a thousand at most; the loop goes on while batches are full.
  struct Batch {
    const char* sql;
    std::vector<Value> params;
  };
  // The cut-offs mirror the tests made on use: SignIn wants last_used above now minus 180 days,
  // and this deletes what is at or below it. A run of failures goes only when it is both forgotten
  // and past its wait. Rate windows go a day after they began, so a window longer than that would
  // be cut short; those here last an hour.
  const Batch batches[] = {
      {"DELETE FROM sessions WHERE token_hash IN "
       "(SELECT token_hash FROM sessions WHERE expires_at <= $1 LIMIT 1000)",
       {now}},
      {"DELETE FROM reset_tokens WHERE token_hash IN "
       "(SELECT token_hash FROM reset_tokens WHERE expires_at <= $1 LIMIT 1000)",
       {now}},
      {"DELETE FROM device_keys WHERE key_hash IN "
       "(SELECT key_hash FROM device_keys WHERE last_used <= $1 LIMIT 1000)",
       {now - kDeviceKeyLifetime}},
      {"DELETE FROM signin_failures WHERE key IN (SELECT key FROM signin_failures "
       "WHERE last_failure <= $1 AND blocked_until <= $2 LIMIT 1000)",
       {now - kForgetFailuresAfter, now}},
      {"DELETE FROM rate_windows WHERE key IN (SELECT key FROM rate_windows WHERE window_start <= $1 LIMIT 1000)",
       {now - 86400}},
  };
  try {
    for (const Batch& b : batches) {
      int64_t removed = 0;
      // 2300 old rows take three rounds: 1000, 1000 and 300. The number below must equal the LIMIT
      // in the statements: with a smaller LIMIT the loop would stop after its first batch.
      do {
        // Each batch asks for the connection anew, so requests can get their turn between batches.
        store_.WithConnection([&](Connection& c) { removed = c.Exec(b.sql, b.params).changed; });
      } while (removed >= 1000);
    }
  } catch (const db::DbError& e) {
    // The error ends this sweep, and what is left waits for the next one. It must not leave the
    // function, because an exception escaping the sweeper thread would end the process.
    Log(std::string("store error while sweeping: ") + e.what());
  }
}

}  // namespace orb::cloud
