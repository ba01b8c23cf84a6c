/*
 * Builds the settings in layers and checks each value before it is kept. LoadSettings starts from
 * Defaults, puts one JSON file over it through ApplyJson, then the environment through
 * ApplyEnvironment and SetText. All three routes end in Store, the only place that writes values_,
 * so the order of the calls decides which value wins. A refused value leaves its key as it was and
 * adds a line to problems_; nothing here stops the start because of bad input. The readers then
 * look in values_ and answer with an empty text or 0 for a key no layer filled.
 */
#include "platform/settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/embedded.h"
#include "platform/house_ads.h"

namespace orb::platform {
namespace {

using nlohmann::json;

// Inclusive upper limits. Store both checks them and prints them in its refusals, so changing one
// here changes the message too.
constexpr double kMaxSeconds = 120;
constexpr double kMaxMinutes = 7 * 24 * 60;
constexpr double kMaxCount = 100;

// A new kind that holds a number must be added here as well as in Store. Otherwise SetText hands
// its text over as "not a number", and Store refuses each value that comes from the environment.
bool IsNumberKind(SettingKind k) {
  return k == SettingKind::Seconds || k == SettingKind::Fraction || k == SettingKind::Minutes || k == SettingKind::Count;
}

// Null for an unknown key. The pointer stays valid because it points into the static catalogue.
const SettingInfo* FindInfo(std::string_view key) {
  for (const SettingInfo& i : SettingsCatalogue())
    if (key == i.key) return &i;
  return nullptr;
}

// Checks the form only. The scheme must be in lower case, and a blank or control character
// anywhere refuses the whole address, such as a line break pasted in at the end.
bool IsHttpUrl(const std::string& s) {
  std::string_view rest;
  if (s.rfind("http://", 0) == 0)
    rest = std::string_view(s).substr(7);
  else if (s.rfind("https://", 0) == 0)
    rest = std::string_view(s).substr(8);
  else
    return false;
  if (rest.empty() || rest.front() == '/') return false;  // no host
  for (char c : s)
    if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') return false;
  return true;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Default stream format, six significant digits: 0.1234567 becomes "0.123457". Store keeps the
// exact double beside this text, so calculations must use Number(), not Text().
std::string FormatNumber(double v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

}  // namespace

// The gate for all input: a key that is not listed here is reported and never stored. Its order is
// also the order in which ApplyEnvironment reads variables and Describe prints lines.
const std::vector<SettingInfo>& SettingsCatalogue() {
  static const std::vector<SettingInfo> kKeys = {
      {"time_endpoint_1", SettingKind::Url},
      {"time_endpoint_2", SettingKind::Url},
      {"time_endpoint_3", SettingKind::Url},
      {"fetch_timeout_seconds", SettingKind::Seconds},
      {"extra_ca_file", SettingKind::Text},
      {"cloud_address", SettingKind::Url},
      {"cloud_test_email", SettingKind::Text},
      {"cloud_test_password", SettingKind::Secret},
      {"privacy_policy_url", SettingKind::OptionalUrl},
      {"ad_unit_android_interstitial", SettingKind::Text},
      {"ad_unit_ios_interstitial", SettingKind::Text},
      {"ad_unit_rewarded", SettingKind::Text},
      {"ad_unit_banner", SettingKind::Text},
      {"ad_rewarded_keyword", SettingKind::Text},
      {"store_link_android", SettingKind::OptionalUrl},
      {"store_link_ios", SettingKind::OptionalUrl},
      {"hashtags_jp", SettingKind::Text},
      {"hashtags_en", SettingKind::Text},
      {"hashtags_cs", SettingKind::Text},
      {"ads_enabled", SettingKind::Switch},
      {"ads_load_seconds", SettingKind::Seconds},
      {"ads_fill_rate", SettingKind::Fraction},
      {"ads_rewarded_seconds", SettingKind::Seconds},
      {"ads_catalogue", SettingKind::AdCatalogue},
      {"share_url_template", SettingKind::ShareUrl},
      {"away_summary_minutes", SettingKind::Minutes},
      {"local_backups_kept", SettingKind::Count},
  };
  return kKeys;
}

std::string SettingEnvName(std::string_view key) {
  std::string out = "ORBSHRINE_";
  for (char c : key) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The shipped values pass the same checks as a user's file. A bad one is reported and its key
// stays unset, since there is no earlier layer to fall back on.
Settings Settings::Defaults() {
  Settings s;
  const auto text = orb::assets::Find("settings.json");
  if (!text) {
    s.problems_.push_back("the built-in settings.json is missing; every setting is empty");
    return s;
  }
  s.ApplyJson(*text, "defaults");
  return s;
}

// Checks one value against its kind and stores it only when it fits. `number` counts only when
// isNumber is true; `text` then serves just for messages. `origin` is kept with the value, while
// `where` opens the problem line and may name the key too.
bool Settings::Store(const SettingInfo& info, const std::string& text, double number, bool isNumber,
                     const std::string& origin, const std::string& where) {
  // Each refusal returns through here before values_ is touched, which is what keeps the earlier
  // value. The message quotes that value, except for a secret, which must not reach the log, and a
  // catalogue. With no earlier value the "keeping" part is left out.
  auto reject = [&](const std::string& why) {
    std::string keeping;
    if (auto it = values_.find(info.key); it != values_.end())
      keeping = IsNumberKind(info.kind) ? FormatNumber(it->second.number)
                : info.kind == SettingKind::Secret || info.kind == SettingKind::AdCatalogue ? "the earlier value"
                                                                                            : Quote(it->second.text);
    problems_.push_back(where + ": " + why + (keeping.empty() ? "" : "; keeping " + keeping));
    return false;
  };
  Value v;
  v.origin = origin;
  switch (info.kind) {
    case SettingKind::Seconds:
      if (!isNumber) return reject("expected a number of seconds, got " + Quote(text));
      // The isfinite test is needed for NaN: both comparisons are false for it, so it would
      // otherwise pass as a valid duration. SetText can deliver one, because strtod reads "nan" as
      // a number.
      if (!std::isfinite(number) || number <= 0 || number > kMaxSeconds)
        return reject("expected seconds above 0 and at most " + FormatNumber(kMaxSeconds) + ", got " +
                      FormatNumber(number));
      v.number = number;
      v.text = FormatNumber(number);
      break;
    case SettingKind::Minutes:
      if (!isNumber) return reject("expected a number of minutes, got " + Quote(text));
      if (!std::isfinite(number) || number <= 0 || number > kMaxMinutes)
        return reject("expected minutes above 0 and at most " + FormatNumber(kMaxMinutes) + ", got " +
                      FormatNumber(number));
      v.number = number;
      v.text = FormatNumber(number);
      break;
    case SettingKind::Count:
      if (!isNumber) return reject("expected a whole number, got " + Quote(text));
      // 2.5 differs from its floor 2 and is refused, so LocalBackupsKept can cast to int without
      // losing anything.
      if (!std::isfinite(number) || number != std::floor(number) || number < 1 || number > kMaxCount)
        return reject("expected a whole number from 1 to " + FormatNumber(kMaxCount) + ", got " + FormatNumber(number));
      v.number = number;
      v.text = FormatNumber(number);
      break;
    case SettingKind::Url:
      if (isNumber || !IsHttpUrl(text)) return reject("expected an http:// or https:// address, got " + Quote(text));
      v.text = text;
      break;
    case SettingKind::OptionalUrl:
      if (isNumber || (!text.empty() && !IsHttpUrl(text)))
        return reject("expected an http:// or https:// address or \"\", got " + Quote(text));
      v.text = text;
      break;
    case SettingKind::Fraction:
      if (!isNumber) return reject("expected a number from 0 to 1, got " + Quote(text));
      if (!std::isfinite(number) || number < 0 || number > 1)
        return reject("expected a number from 0 to 1, got " + FormatNumber(number));
      v.number = number;
      v.text = FormatNumber(number);
      break;
    case SettingKind::Switch:
      if (isNumber || (text != "on" && text != "off")) return reject("expected \"on\" or \"off\", got " + Quote(text));
      v.text = text;
      break;
    case SettingKind::AdCatalogue: {
      std::string why;
      // ParseHouseAdCatalogue fills `why` for the message. When isNumber is true it is not called,
      // and the reason stays empty.
      if (isNumber || !ParseHouseAdCatalogue(text, why)) return reject("not a catalogue of ads: " + why);
      v.text = text;
      break;
    }
    case SettingKind::ShareUrl:
      // An address without {text} is refused because the shared text would have no place to go:
      // FillShareTemplate would return the address unchanged.
      if (isNumber || (!text.empty() && (!IsHttpUrl(text) || text.find("{text}") == std::string::npos)))
        return reject("expected \"\" or an http:// or https:// address holding {text}, got " + Quote(text));
      v.text = text;
      break;
    case SettingKind::Text:
    case SettingKind::Secret:
      // The message leaves out the refused number, as it may be a password written without quotes.
      if (isNumber) return reject("expected a text");
      v.text = text;
      break;
  }
  values_[info.key] = std::move(v);
  return true;
}

bool Settings::ApplyJson(std::string_view text, const std::string& origin) {
  // With exceptions off, a syntax error gives a discarded value, which the next check turns into a
  // problem line.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    problems_.push_back(origin + ": not valid JSON; the whole file is ignored");
    return false;
  }
  if (!doc.is_object()) {
    problems_.push_back(origin + ": expected a JSON object of settings; the whole file is ignored");
    return false;
  }
  // Each key stands alone: a refused one does not stop the rest, and the result is still true.
  // Callers learn of single bad values from problems() only.
  for (const auto& [key, value] : doc.items()) {
    // Must come before the lookup, or each comment key would be reported as unknown. The empty
    // test guards front().
    if (!key.empty() && key.front() == '_') continue;
    const std::string where = origin + ": " + Quote(key);
    const SettingInfo* info = FindInfo(key);
    if (!info) {
      problems_.push_back(where + ": unknown setting, ignored (see docs/settings.md)");
      continue;
    }
    if (value.is_number()) {
      Store(*info, value.dump(), value.get<double>(), true, origin, where);
    } else if (value.is_string()) {
      // A quoted number is not converted: "10" for a seconds key is refused here, although the
      // same text from an environment variable is accepted by SetText.
      Store(*info, value.get<std::string>(), 0, false, origin, where);
    } else if (info->kind == SettingKind::AdCatalogue && value.is_array()) {
      // The array is turned back into JSON text, so a catalogue from a file and one from a
      // variable go through the same parser and are stored in the same form.
      Store(*info, value.dump(), 0, false, origin, where);
    } else {
      // true, null, arrays, objects: never a valid setting.
      problems_.push_back(where + ": expected " +
                          (IsNumberKind(info->kind) ? std::string("a number") : std::string("a text")) +
                          ", got " + value.type_name() + "; keeping the earlier value");
    }
  }
  return true;
}

bool Settings::SetText(const std::string& key, const std::string& value, const std::string& origin) {
  const SettingInfo* info = FindInfo(key);
  if (!info) {
    problems_.push_back(origin + ": unknown setting " + Quote(key));
    return false;
  }
  if (IsNumberKind(info->kind)) {
    // Whole text must be a number: "10s" is a mistake, not 10.
    char* end = nullptr;
    const double n = std::strtod(value.c_str(), &end);
    // For "10s" strtod stops at the "s", so *end is not the terminator and the text is refused. An
    // empty text has to be excluded by hand, as strtod also ends at the terminator there. So does
    // a leading blank, which strtod skips.
    const bool isNumber = !value.empty() && end && *end == '\0' &&
                          !std::isspace(static_cast<unsigned char>(value.front()));
    return Store(*info, value, n, isNumber, origin, origin);
  }
  return Store(*info, value, 0, false, origin, origin);
}

void Settings::ApplyEnvironment(const EnvLookup& env) {
  if (!env) return;
  for (const SettingInfo& info : SettingsCatalogue()) {
    const std::string name = SettingEnvName(info.key);
    // A variable that is set but empty still counts as a value: it clears an optional address,
    // while a number key refuses it and keeps the earlier layer.
    if (auto v = env(name)) SetText(info.key, *v, name);
  }
}

std::string Settings::Text(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second.text;
}

double Settings::Number(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second.number;
}

std::string Settings::Origin(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second.origin;
}

std::vector<std::string> Settings::Describe() const {
  std::vector<std::string> out;
  for (const SettingInfo& info : SettingsCatalogue()) {
    auto it = values_.find(info.key);
    if (it == values_.end()) {
      out.push_back(std::string(info.key) + " is not set");
      continue;
    }
    // For a secret, only whether it is empty is shown. Numbers go unquoted; other kinds are
    // quoted, so an empty text is visible as "".
    std::string shown = info.kind == SettingKind::Secret ? (it->second.text.empty() ? "(empty)" : "(set)")
                        : IsNumberKind(info.kind)           ? it->second.text
                                                            : Quote(it->second.text);
    out.push_back(std::string(info.key) + " = " + shown + " (" + it->second.origin + ")");
  }
  return out;
}

// Any n outside the catalogue's three endpoints gives "", because Text finds no such key.
std::string Settings::TimeEndpoint(int n) const {
  std::string base = Text("time_endpoint_" + std::to_string(n));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string DefaultUserSettingsFile(const char* xdgConfigHome, const char* home) {
  namespace fs = std::filesystem;
  fs::path base;
  // A null, empty or relative XDG_CONFIG_HOME falls through to HOME.
  if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute())
    base = xdgConfigHome;
  else if (home && *home)
    base = fs::path(home) / ".config";
  else
    return "";
  return (base / "orbshrine" / "settings.json").string();
}

Settings LoadSettings(const SettingsSources& sources) {
  Settings s = Settings::Defaults();
  const bool named = !sources.settingsFile.empty();
  // A named file replaces the per-user one completely; the two are never merged.
  const std::string path = named ? sources.settingsFile : sources.userFile;
  if (!path.empty()) {
    std::ifstream f(path, std::ios::binary);
    if (f) {
      std::ostringstream text;
      text << f.rdbuf();
      s.ApplyJson(text.str(), path);
    } else {
      // A missing per-user file is the normal case; a named or unreadable one
      // is not. A folder on the way that cannot be searched is reported, not
      // thrown: the game still starts on the other layers.
      std::error_code ec;
      // The error_code form does not throw. A file that is simply absent gives false with ec
      // clear, while a folder that may not be searched sets ec, so ec has to be tested first.
      const bool exists = std::filesystem::exists(path, ec);
      if (ec)
        s.Report(path + ": cannot read the settings folder " + std::filesystem::path(path).parent_path().string() +
                 " (" + ec.message() + "); using the other layers");
      else if (named || exists)
        s.Report(path + ": cannot read the settings file; using the other layers");
    }
  }
  // Comes last so that variables win over the file, and runs even when the file could not be read.
  s.ApplyEnvironment(sources.env);
  return s;
}

SettingsSources SettingsSourcesFromEnvironment(const std::string& settingsFileFromCommandLine) {
  SettingsSources src;
  src.settingsFile = settingsFileFromCommandLine;
  src.userFile = DefaultUserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  // Keeps unset (nullopt) apart from set but empty (""). The text is copied because getenv's
  // pointer may not survive a later change to the environment.
  src.env = [](const std::string& name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  };
  return src;
}

// Strips all slashes at the seam before adding one: "a//" and "/b" give "a/b". An empty path still
// leaves the closing slash, "a/".
std::string JoinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

}  // namespace orb::platform
