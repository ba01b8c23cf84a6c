/*
 * Checks how settings are built in layers: the shipped defaults, then a JSON file, then
 * environment variables, the later layer winning key by key. A refused value adds a problem and
 * leaves both the earlier value and its origin in place, so most tests look at all three. The
 * plain tests apply layers by hand to Settings::Defaults(), where a name such as "user.json" is
 * only a label, while LoadSettingsTest runs the whole load on real files in a temporary folder.
 * The last tests cover the helpers that build the per-user path and join URLs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/settings.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;

// Matches a part of the message, so a test pins the key, file or reason and not the full wording.
bool AnyProblemContains(const Settings& s, const std::string& part) {
  for (const std::string& p : s.problems())
    if (p.find(part) != std::string::npos) return true;
  return false;
}

// Stands in for the process environment. The lookup owns its map, so it outlives the caller's
// braces, and an absent name gives nullopt, which differs from a variable set to empty text.
Settings::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Settings, ShippedDefaultsCoverEveryKeyAndHoldNoSecret) {
  const Settings s = Settings::Defaults();
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(s.problems().empty()) << s.problems().front();
  // Walking the catalogue makes a setting added without a shipped default fail here under its own
  // key.
  for (const SettingInfo& info : SettingsCatalogue()) {
    EXPECT_EQ(s.Origin(info.key), "defaults") << info.key << " is missing from assets/settings.json";
    if (info.kind == SettingKind::Secret) {
      EXPECT_EQ(s.Text(info.key), "") << info.key;
    }
  }
  EXPECT_EQ(s.TimeEndpoint(1), "http://127.0.0.1:8787");
  EXPECT_EQ(s.TimeEndpoint(3), "http://127.0.0.1:8787");
  // With start position 0, rfind returns 0 only if the text begins with the prefix.
  EXPECT_EQ(s.TimeEndpoint(2).rfind("https://", 0), 0u);
  EXPECT_GT(s.FetchTimeoutSeconds(), 0);
  EXPECT_EQ(s.CloudAddress(), "http://127.0.0.1:8787");
  EXPECT_EQ(s.AwaySummaryMinutes(), 5);
  EXPECT_EQ(s.LocalBackupsKept(), 5);
}

TEST(Settings, LaterLayersWinAndNameTheirOrigin) {
  Settings s = Settings::Defaults();
  // The "_comment" key must raise no problem, and the slash at the end of the address is dropped
  // when it is read back.
  ASSERT_TRUE(s.ApplyJson(R"({"_comment": "mine", "time_endpoint_1": "https://time.example/",
                              "fetch_timeout_seconds": 3})",
                          "user.json"));
  // The file's 3 gives way to 2.5, and the origin becomes the variable's name. A variable that is
  // no setting passes without a problem.
  s.ApplyEnvironment(Env({{"ORBSHRINE_FETCH_TIMEOUT_SECONDS", "2.5"}, {"UNRELATED", "x"}}));
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.TimeEndpoint(1), "https://time.example");
  EXPECT_EQ(s.Origin("time_endpoint_1"), "user.json");
  EXPECT_DOUBLE_EQ(s.FetchTimeoutSeconds(), 2.5);
  EXPECT_EQ(s.Origin("fetch_timeout_seconds"), "ORBSHRINE_FETCH_TIMEOUT_SECONDS");
  EXPECT_EQ(s.Origin("time_endpoint_3"), "defaults");
}

TEST(Settings, ABadValueIsReportedAndTheEarlierOneKept) {
  struct Case {
    const char* json;  // one key
    const char* key;
    const char* problem;
  };
  // Each row breaks one key, so exactly one problem is expected. JSON types count: "5" in quotes
  // is refused for the minutes although the digits are fine. The javascript row needs the
  // delimiter j because its text contains a parenthesis followed by a quote, which would end a
  // plain raw string.
  const Case cases[] = {
      {R"({"fetch_timeout_seconds": "abc"})", "fetch_timeout_seconds", "expected a number"},
      {R"({"fetch_timeout_seconds": 0})", "fetch_timeout_seconds", "above 0"},
      {R"({"fetch_timeout_seconds": -3})", "fetch_timeout_seconds", "above 0"},
      {R"({"fetch_timeout_seconds": 600})", "fetch_timeout_seconds", "at most 120"},
      {R"({"fetch_timeout_seconds": true})", "fetch_timeout_seconds", "expected a number"},
      {R"({"time_endpoint_1": "ftp://time.example"})", "time_endpoint_1", "http:// or https://"},
      {R"({"time_endpoint_1": "file:///etc/passwd"})", "time_endpoint_1", "http:// or https://"},
      {R"({"time_endpoint_1": ""})", "time_endpoint_1", "http:// or https://"},
      {R"({"time_endpoint_1": "http://"})", "time_endpoint_1", "http:// or https://"},
      {R"({"time_endpoint_1": "http://a b"})", "time_endpoint_1", "http:// or https://"},
      {R"({"time_endpoint_1": 8787})", "time_endpoint_1", "http:// or https://"},
      {R"({"cloud_address": null})", "cloud_address", "expected a text"},
      {R"j({"store_link_ios": "javascript:alert(1)"})j", "store_link_ios", "or \"\""},
      {R"({"hashtags_en": ["#a", "#b"]})", "hashtags_en", "expected a text"},
      {R"({"away_summary_minutes": 0})", "away_summary_minutes", "above 0"},
      {R"({"away_summary_minutes": 20000})", "away_summary_minutes", "at most 10080"},
      {R"({"away_summary_minutes": "5"})", "away_summary_minutes", "expected a number of minutes"},
      {R"({"local_backups_kept": 0})", "local_backups_kept", "from 1 to 100"},
      {R"({"local_backups_kept": 2.5})", "local_backups_kept", "from 1 to 100"},
      {R"({"local_backups_kept": 1000})", "local_backups_kept", "from 1 to 100"},
      {R"({"local_backups_kept": "five"})", "local_backups_kept", "expected a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A fresh object for each row keeps the problem count at this row's own.
    Settings s = Settings::Defaults();
    const std::string before = s.Text(c.key);
    s.ApplyJson(c.json, "user.json");
    EXPECT_EQ(s.Text(c.key), before);
    EXPECT_EQ(s.Origin(c.key), "defaults");
    ASSERT_EQ(s.problems().size(), 1u);
    EXPECT_NE(s.problems()[0].find(c.problem), std::string::npos) << s.problems()[0];
    EXPECT_NE(s.problems()[0].find("user.json"), std::string::npos) << s.problems()[0];
  }
}

TEST(Settings, OptionalAddressesMayBeCleared) {
  Settings s = Settings::Defaults();
  // An empty text is a real value for this key and must not be reported, while time_endpoint_1
  // refuses one in the table above.
  s.ApplyJson(R"({"privacy_policy_url": "", "extra_ca_file": "/etc/orb/ca.pem"})", "user.json");
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.PrivacyPolicyUrl(), "");
  EXPECT_EQ(s.ExtraCaFile(), "/etc/orb/ca.pem");
}

TEST(Settings, UnknownKeysAndBrokenFilesAreReported) {
  Settings s = Settings::Defaults();
  s.ApplyJson(R"({"time_endpont_1": "http://typo.example"})", "user.json");
  EXPECT_TRUE(AnyProblemContains(s, "\"time_endpont_1\": unknown setting"));

  // The first text is cut off; the other two are valid JSON but not an object. All must make
  // ApplyJson return false and leave the defaults in force.
  for (const char* text : {"{\"time_endpoint_1\": ", "[1,2]", "\"just text\""}) {
    Settings t = Settings::Defaults();
    EXPECT_FALSE(t.ApplyJson(text, "broken.json")) << text;
    EXPECT_TRUE(AnyProblemContains(t, "broken.json")) << text;
    EXPECT_EQ(t.Origin("time_endpoint_1"), "defaults");
  }
}

TEST(Settings, EnvironmentValuesAreCheckedLikeFileValues) {
  Settings s = Settings::Defaults();
  s.ApplyEnvironment(Env({{"ORBSHRINE_FETCH_TIMEOUT_SECONDS", "10s"},
                          {"ORBSHRINE_TIME_ENDPOINT_3", "https://three.example"},
                          {"ORBSHRINE_CLOUD_ADDRESS", "127.0.0.1:8787"}}));
  // A reader that stopped at the "s" of "10s" would also give 10, so the problem check below is
  // what proves the value was refused. The valid endpoint beside it is still applied: one bad
  // variable does not hold back the others.
  EXPECT_DOUBLE_EQ(s.FetchTimeoutSeconds(), 10);
  EXPECT_EQ(s.TimeEndpoint(3), "https://three.example");
  EXPECT_EQ(s.CloudAddress(), "http://127.0.0.1:8787");
  EXPECT_TRUE(AnyProblemContains(s, "ORBSHRINE_FETCH_TIMEOUT_SECONDS"));
  EXPECT_TRUE(AnyProblemContains(s, "ORBSHRINE_CLOUD_ADDRESS"));
}

TEST(Settings, DescribeNeverShowsTheSecret) {
  Settings s = Settings::Defaults();
  s.ApplyEnvironment(Env({{"ORBSHRINE_CLOUD_TEST_PASSWORD", "hunter2-very-secret"}}));
  // The value stays readable by key for the code that needs it; only the listing hides it.
  EXPECT_EQ(s.Text("cloud_test_password"), "hunter2-very-secret");
  bool listed = false;
  for (const std::string& line : s.Describe()) {
    // Searching for just the start of the password also catches a line that shows part of it.
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    if (line.rfind("cloud_test_password = (set)", 0) == 0) listed = true;
  }
  EXPECT_TRUE(listed);
}

TEST(Settings, EnvironmentNames) {
  EXPECT_EQ(SettingEnvName("time_endpoint_1"), "ORBSHRINE_TIME_ENDPOINT_1");
  EXPECT_EQ(SettingEnvName("extra_ca_file"), "ORBSHRINE_EXTRA_CA_FILE");
}

// Each test works in a folder named after itself. SetUp deletes it first, so files left by a run
// that was cut short cannot leak in.
class LoadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orb-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is handed out.
    std::ofstream(p) << text;
    return p.string();
  }
  fs::path dir;
};

TEST_F(LoadSettingsTest, MissingPerUserFileIsNormal) {
  SettingsSources src;
  src.userFile = (dir / "absent.json").string();
  const Settings s = LoadSettings(src);
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.Origin("time_endpoint_1"), "defaults");
}

TEST_F(LoadSettingsTest, NamedFileReplacesThePerUserFileAndMustExist) {
  SettingsSources src;
  // This file exists and is valid, so an origin of "defaults" below can only mean it was skipped
  // in favour of the named one.
  src.userFile = Write("user.json", R"({"time_endpoint_1": "https://user.example"})");
  src.settingsFile = Write("named.json", R"({"time_endpoint_3": "https://named.example"})");
  src.env = Env({{"ORBSHRINE_TIME_ENDPOINT_3", "https://env.example"}});
  Settings s = LoadSettings(src);
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.Origin("time_endpoint_1"), "defaults") << "the per-user file is not read";
  EXPECT_EQ(s.TimeEndpoint(3), "https://env.example");

  // A missing named file is a problem, unlike a missing per-user file, which is passed over
  // silently.
  src.settingsFile = (dir / "gone.json").string();
  s = LoadSettings(src);
  EXPECT_TRUE(AnyProblemContains(s, "gone.json: cannot read"));
}

TEST_F(LoadSettingsTest, PerUserFileIsLayeredOverDefaults) {
  SettingsSources src;
  src.userFile = Write("user.json", R"({"time_endpoint_1": "https://user.example", "hashtags_en": "#Mine"})");
  const Settings s = LoadSettings(src);
  EXPECT_TRUE(s.problems().empty());
  EXPECT_EQ(s.TimeEndpoint(1), "https://user.example");
  EXPECT_EQ(s.Text("hashtags_en"), "#Mine");
  // The origin is the full path as given, not the bare file name.
  EXPECT_EQ(s.Origin("hashtags_en"), src.userFile);
}

TEST(DefaultUserSettingsFile, FollowsXdgRules) {
  EXPECT_EQ(DefaultUserSettingsFile("/cfg", "/home/u"), "/cfg/orbshrine/settings.json");
  // A relative first argument is ignored like an absent one and the home folder is used. With
  // neither to go on, the result is empty.
  EXPECT_EQ(DefaultUserSettingsFile("relative/cfg", "/home/u"), "/home/u/.config/orbshrine/settings.json");
  EXPECT_EQ(DefaultUserSettingsFile(nullptr, "/home/u"), "/home/u/.config/orbshrine/settings.json");
  EXPECT_EQ(DefaultUserSettingsFile("", nullptr), "");
}

TEST(JoinUrl, PutsExactlyOneSlashBetween) {
  EXPECT_EQ(JoinUrl("http://a:1", "/php/getTime.php"), "http://a:1/php/getTime.php");
  EXPECT_EQ(JoinUrl("http://a:1/", "/php/getTime.php"), "http://a:1/php/getTime.php");
  // Both slashes at the end of the base collapse into one, and the path's missing slash is
  // supplied.
  EXPECT_EQ(JoinUrl("http://a:1/base//", "cgi-bin/json"), "http://a:1/base/cgi-bin/json");
}

}  // namespace
}  // namespace orb::platform
