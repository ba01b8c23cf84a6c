#pragma once
// Installation settings: where the time endpoints and the cloud live, ad unit
// ids, store links, hashtag lines, the privacy-policy address. (Player choices
// such as volumes live in the preference store, not here.)
//
// Three layers, later ones win: the settings.json shipped inside the binary,
// one per-user JSON file, then ORBSHRINE_<UPPER_SNAKE_KEY> environment
// variables. docs/settings.md lists every key. A bad value never replaces a
// good one: it is reported in problems() and the earlier layer's value stays.
// The front end loads this once and keeps it in the App object.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orb::platform {

enum class SettingKind {
  Text,         // any string
  Secret,       // a string never shown in Describe(); meant for the environment only
  Url,          // http:// or https:// address, required
  OptionalUrl,  // http:// or https:// address, or "" for none
  Seconds,      // a number of seconds in (0, 120]
  Switch,       // "on" or "off"
  Fraction,     // a number from 0 to 1
  AdCatalogue,  // a JSON array of house ads (platform/house_ads.h), kept as its JSON text
  ShareUrl,     // "" for none, or an http:// or https:// address holding "{text}"
  Minutes,      // a number of minutes in (0, 10080] (a week)
  Count,        // a whole number from 1 to 100
};

struct SettingInfo {
  const char* key;
  SettingKind kind;
};

// Every key the game knows, in the order of docs/settings.md.
const std::vector<SettingInfo>& SettingsCatalogue();

// The environment variable that overrides key: "time_endpoint_1" -> "ORBSHRINE_TIME_ENDPOINT_1".
std::string SettingEnvName(std::string_view key);

class Settings {
 public:
  // The shipped defaults (assets/settings.json, embedded).
  static Settings Defaults();

  // Layers a JSON object over the current values. origin names the source in
  // messages ("~/.config/orbshrine/settings.json"). Keys starting with "_" are
  // comments. Returns false when the text is not a JSON object (nothing applied).
  bool ApplyJson(std::string_view text, const std::string& origin);
  using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
  void ApplyEnvironment(const EnvLookup& env);
  // One value given as text (an environment variable, a command line). False
  // when the key is unknown or the value does not fit its kind.
  bool SetText(const std::string& key, const std::string& value, const std::string& origin);

  // The value of a known key; "" / 0 for an unknown one.
  std::string Text(const std::string& key) const;
  double Number(const std::string& key) const;
  // Where the value came from: "defaults", a file path or an environment variable.
  std::string Origin(const std::string& key) const;
  // "key = value (origin)" per key, secrets masked: for a --print-settings option.
  std::vector<std::string> Describe() const;

  // Messages about ignored input, in the order met.
  const std::vector<std::string>& problems() const { return problems_; }
  void Report(std::string message) { problems_.push_back(std::move(message)); }

  // Named accessors for the values the code uses.
  // Base URL of time endpoint 1, 2 or 3, without a trailing slash.
  std::string TimeEndpoint(int n) const;
  double FetchTimeoutSeconds() const { return Number("fetch_timeout_seconds"); }
  std::string ExtraCaFile() const { return Text("extra_ca_file"); }
  std::string CloudAddress() const { return Text("cloud_address"); }
  std::string PrivacyPolicyUrl() const { return Text("privacy_policy_url"); }
  bool AdsEnabled() const { return Text("ads_enabled") != "off"; }
  double AwaySummaryMinutes() const { return Number("away_summary_minutes"); }
  int LocalBackupsKept() const { return static_cast<int>(Number("local_backups_kept")); }

 private:
  struct Value {
    std::string text;
    double number = 0;
    std::string origin;
  };
  bool Store(const SettingInfo& info, const std::string& text, double number, bool isNumber,
             const std::string& origin, const std::string& where);

  std::map<std::string, Value, std::less<>> values_;
  std::vector<std::string> problems_;
};

// $XDG_CONFIG_HOME/orbshrine/settings.json, else $HOME/.config/orbshrine/settings.json.
// A relative XDG_CONFIG_HOME is ignored. Either argument may be null. "" when
// neither gives a path.
std::string DefaultUserSettingsFile(const char* xdgConfigHome, const char* home);

struct SettingsSources {
  // --settings FILE: replaces the per-user file and must be readable.
  std::string settingsFile;
  // The per-user file; a missing file is normal.
  std::string userFile;
  Settings::EnvLookup env;  // empty: no environment layer
};

Settings LoadSettings(const SettingsSources& sources);

// Sources from this process: the per-user file from XDG_CONFIG_HOME/HOME, the
// real environment, and settingsFile when the command line named one.
SettingsSources SettingsSourcesFromEnvironment(const std::string& settingsFileFromCommandLine);

// base + path with exactly one slash between them.
std::string JoinUrl(std::string_view base, std::string_view path);

}  // namespace orb::platform
