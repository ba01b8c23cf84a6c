// The saved game as the play screen uses it: values a tool wrote are read as
// meant or kept aside and the player is told once; a change of several keys
// reaches the store whole; points stop at the top of their range; volumes
// stay within the sliders; and the player sees when progress cannot be saved.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "core/stored_model.h"
#include "engine/audio.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using platform::PrefValue;
using testing::GameFixture;

constexpr double kSt = 1704034800;  // 2023-12-31 15:00:00 UTC

std::string Before(double secondsBefore) { return EncodePackedTime(UnixTimeToDateTime(kSt - secondsBefore)); }

// Start, then one more frame for the time fetch to land.
void StartAndFetch(GameFixture& g) {
  g.Start();
  g.Frames(1);
}

bool SetAside(const GameFixture& g, const std::string& key, const std::string& raw) {
  for (const auto& v : g.prefs.setAsideSoFar())
    if (v.key == key && v.raw == raw) return true;
  return false;
}

TEST(SavedValues, ReadAsPlainlyMeantOrKeptAsideAndToldOnce) {
  struct Case {
    const char* what;
    void (*store)(platform::MemoryPrefs&);
    const char* scene;         // where the start ends up
    std::optional<int64_t> score;  // the score in play (GameScene only)
    const char* asideKey;      // the key set aside, or null
    const char* asideRaw;
  };
  const Case cases[] = {
      {"flag as text 1", [](auto& p) { p.SetString("FIRST_PLAY", "1"); }, "GameScene", 500, nullptr, nullptr},
      {"flag as text yes", [](auto& p) { p.SetString("FIRST_PLAY", "yes"); }, "GameScene", 500, "FIRST_PLAY", "yes"},
      {"flag as a float", [](auto& p) { p.SetFloat("FIRST_PLAY", 1); }, "GameScene", 500, "FIRST_PLAY", "1"},
      {"flag as a blob", [](auto& p) { p.PutUnreadableForTest("FIRST_PLAY", "a blob of 2 bytes"); }, "GameScene", 500,
       "FIRST_PLAY", "(a blob of 2 bytes)"},
      {"flag 0 still seeds", [](auto& p) { p.SetInt("FIRST_PLAY", 0); }, "TutorialScene", std::nullopt, nullptr, nullptr},
      {"score as an int", [](auto& p) { p.SetInt("SCORE", 250); }, "GameScene", 250, nullptr, nullptr},
      {"score with spaces", [](auto& p) { p.SetString("SCORE", " 100 "); }, "GameScene", 100, nullptr, nullptr},
      {"score with a plus", [](auto& p) { p.SetString("SCORE", "+100"); }, "GameScene", 100, nullptr, nullptr},
      {"score grouped", [](auto& p) { p.SetString("SCORE", "1,000"); }, "GameScene", 0, "SCORE", "1,000"},
      {"score with decimals", [](auto& p) { p.SetString("SCORE", "100.0"); }, "GameScene", 0, "SCORE", "100.0"},
      {"score as a float", [](auto& p) { p.SetFloat("SCORE", 100); }, "GameScene", 0, "SCORE", "100"},
      {"reference time garbled", [](auto& p) { p.SetString("TIME_1H", "12:30"); }, "GameScene", 500, "TIME_1H", "12:30"},
      {"merging switch garbled", [](auto& p) { p.SetString("ORB_ONE", "maybe"); }, "GameScene", 500, "ORB_ONE", "maybe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    g.device.locale = "en_US";
    g.SetNetworkTime(kSt);
    g.SeedPlayedGame(500);
    g.prefs.SetInt("FCLT_TORO", 7);
    c.store(g.prefs);
    StartAndFetch(g);
    g.Frames(1);
    ASSERT_EQ(g.app->ActiveSceneName(), c.scene);
    if (c.score) {
      EXPECT_EQ(g.gm().getScore(), *c.score);
      EXPECT_EQ(g.prefs.GetInt("FCLT_TORO", 0), 7) << "a played game is never seeded again";
    }
    if (!c.asideKey) {
      EXPECT_TRUE(g.prefs.setAsideSoFar().empty());
      EXPECT_EQ(g.Find("CanvasNotice"), nullptr);
      continue;
    }
    EXPECT_TRUE(SetAside(g, c.asideKey, c.asideRaw));
    ASSERT_NE(g.Find("CanvasNotice"), nullptr);
    EXPECT_NE(g.Text("CanvasNotice/TextNotice").find(std::string("\"") + c.asideKey + "\""), std::string::npos)
        << g.Text("CanvasNotice/TextNotice");
    g.Press("ButtonNoticeOk");
    g.Wait(5);
    EXPECT_EQ(g.Find("CanvasNotice"), nullptr) << "told once";
    g.NewApp();
    StartAndFetch(g);
    EXPECT_EQ(g.Find("CanvasNotice"), nullptr) << "not told again at the next start";
  }
}

TEST(SavedValues, TheNoticeSpeaksThePlayersLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"ja_JP", "読み込めない保存値"}, {"en_US", "could not be read"}, {"zh_CN", "无法读取"}};
  for (const auto& [locale, wording] : cases) {
    GameFixture g;
    g.device.locale = locale;
    g.SetNetworkTime(kSt);
    g.SeedPlayedGame(500);
    g.prefs.SetString("SCORE", "1,000");
    StartAndFetch(g);
    EXPECT_NE(g.Text("CanvasNotice/TextNotice").find(wording), std::string::npos) << locale;
  }
}

TEST(SavedValues, AffectionIsReadAsMeantOrKeptAside) {
  const std::pair<const char*, int64_t> cases[] = {{"12", 12}, {" +12", 12}, {"12,000", 0}, {"1.2e4", 0}};
  for (const auto& [raw, count] : cases) {
    SCOPED_TRACE(raw);
    platform::MemoryPrefs prefs;
    platform::Log log;
    StoredGameModel model(prefs, log);
    prefs.SetString("LOVE_VELKA", raw);
    EXPECT_EQ(model.Affection("VELKA"), count);
    const bool keptAside = !prefs.setAsideSoFar().empty() && prefs.setAsideSoFar()[0].raw == raw;
    EXPECT_EQ(keptAside, count == 0);
  }
}

// A store that keeps what every successful flush made durable: the states a
// power cut can leave behind.
class RecordingPrefs : public platform::MemoryPrefs {
 public:
  bool Flush() override {
    durable.push_back(values_);
    return MemoryPrefs::Flush();
  }
  std::string Text(const std::map<std::string, PrefValue>& state, const std::string& key) const {
    auto it = state.find(key);
    return it == state.end() ? "(absent)" : platform::PrefValueToText(it->second);
  }
  std::vector<std::map<std::string, PrefValue>> durable;
};

// Each change touches two keys; every durable state must hold both old
// values or both new ones.
TEST(OneTransaction, AChangeOfSeveralKeysIsNeverHalfDurable) {
  struct Case {
    const char* what;
    const char* keyA;
    const char* oldA;
    const char* newA;
    const char* keyB;
    const char* oldB;
    const char* newB;
    void (*act)(GameFixture&);
  };
  const Case cases[] = {
      {"a facility level-up", "FCLT_TORO", "1", "2", "SCORE", "1000", "880",
       [](GameFixture& g) {
         g.Press("ButtonMenu");
         g.Frames(1);
         g.Press("CanvasMenu/Content/*[0]/Button");
       }},
      {"an orb collected", "ORB", "1", "0", "SCORE", "1000", "1010",
       [](GameFixture& g) {
         auto blue = g.Orbs(ORB_KIND::BLUE);
         ASSERT_EQ(blue.size(), 1u);
         g.TouchHeld(blue[0]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture g;
    RecordingPrefs rec;
    Services(*g.app).prefs = &rec;
    g.SetNetworkTime(kSt);
    rec.SetInt("FIRST_PLAY", 1);
    rec.SetString("SCORE", "1000");
    rec.SetInt("LEVEL_VELKA", 1);
    rec.SetInt("FCLT_TORO", 1);
    rec.SetString("ORB_ANIME", "OFF");
    rec.SetString("TIME", Before(3.5));  // one blue orb waiting, the next 2.5 s away
    StartAndFetch(g);
    ASSERT_EQ(rec.Text(rec.durable.back(), c.keyA), c.oldA);
    const size_t before = rec.durable.size();
    c.act(g);
    g.Frames(1);
    ASSERT_GT(rec.durable.size(), before);
    EXPECT_EQ(rec.Text(rec.durable.back(), c.keyA), c.newA);
    EXPECT_EQ(rec.Text(rec.durable.back(), c.keyB), c.newB);
    for (size_t i = before; i < rec.durable.size(); ++i) {
      const std::string a = rec.Text(rec.durable[i], c.keyA), b = rec.Text(rec.durable[i], c.keyB);
      EXPECT_TRUE((a == c.oldA && b == c.oldB) || (a == c.newA && b == c.newB))
          << "flush " << i << " left " << c.keyA << " = " << a << " with " << c.keyB << " = " << b;
    }
  }
}

// A new orb's count and its tier's reference time: stored apart, the new
// count with the old time would bring the same orb again after a cut.
TEST(OneTransaction, ASpawnedOrbIsStoredWithItsReferenceTime) {
  GameFixture g;
  RecordingPrefs rec;
  Services(*g.app).prefs = &rec;
  g.SetNetworkTime(kSt);
  rec.SetInt("FIRST_PLAY", 1);
  rec.SetString("SCORE", "1000");
  rec.SetInt("LEVEL_VELKA", 1);
  rec.SetInt("FCLT_TORO", 1);
  const std::string oldTime = Before(1);
  rec.SetString("TIME", oldTime);  // the next blue orb is 2 s away
  StartAndFetch(g);
  const size_t before = rec.durable.size();
  g.Wait(2.5);
  ASSERT_EQ(rec.Text(rec.durable.back(), "ORB"), "1");
  for (size_t i = before; i < rec.durable.size(); ++i) {
    const std::string count = rec.Text(rec.durable[i], "ORB"), time = rec.Text(rec.durable[i], "TIME");
    const bool noOrbYet = count == "0" || count == "(absent)";
    EXPECT_EQ(noOrbYet, time == oldTime) << "flush " << i << " left ORB = " << count << " with TIME = " << time;
  }
}

TEST(Saturation, AnOrbPaidAtTheTopOfTheScoreKeepsTheScoreThere) {
  GameFixture g;
  g.SetNetworkTime(kSt);
  g.SeedPlayedGame(9'223'372'036'854'775'800);
  g.prefs.SetString("ORB_ANIME", "OFF");
  g.prefs.SetString("TIME", Before(3.5));
  StartAndFetch(g);
  auto blue = g.Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 1u);
  g.TouchHeld(blue[0]);
  g.Frames(1);
  EXPECT_EQ(g.gm().getScore(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(g.prefs.GetString("SCORE", ""), "9223372036854775807");
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：9,223,372,036,854,775,807");
}

TEST(StoredVolumes, AreUsedWithinTheSlidersRange) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::pair<float, float> cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 0}, {kInf, 0}, {-kInf, -80}, {6, 0}, {-100, -80}, {-30, -30}};
  for (const auto& [stored, used] : cases) {
    SCOPED_TRACE(stored);
    GameFixture g;
    g.SetNetworkTime(kSt);
    g.SeedPlayedGame();
    g.prefs.SetFloat("VOL_BGM", stored);
    g.prefs.SetFloat("VOL_SE", stored);
    StartAndFetch(g);
    EXPECT_EQ(g.app->audio().mixer.GetFloat("BGMVol", -99), used);
    EXPECT_EQ(g.app->audio().mixer.GetFloat("SEVol", -99), used);
    g.Press("ButtonConfig");
    g.Frames(1);
    for (const char* slider : {"CanvasConfig/SliderBGM", "CanvasConfig/SliderSE"}) {
      engine::Node* s = g.Find(slider);
      ASSERT_TRUE(s && s->slider) << slider;
      EXPECT_EQ(s->slider->value, used) << slider;
      // The clamp is the sliders' own range, as the scene lays them out.
      EXPECT_EQ(s->slider->minValue, Prefs::VAL_VOL_MIN);
      EXPECT_EQ(s->slider->maxValue, Prefs::VAL_VOL_MAX);
    }
  }
}

TEST(SaveProblem, ThePlayerIsToldWhileProgressCannotBeSaved) {
  struct Case {
    platform::SaveProblem problem;
    const char* locale;
    const char* wording;
  };
  const Case cases[] = {
      {platform::SaveProblem::DiskFull, "en_US", "The disk is full: progress cannot be saved until space is freed."},
      {platform::SaveProblem::DiskFull, "ja_JP", "ディスクに空きがない"},
      {platform::SaveProblem::DiskFull, "zh_CN", "磁盘已满"},
      {platform::SaveProblem::Failed, "en_US", "Progress cannot be saved right now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wording);
    GameFixture g;
    g.device.locale = c.locale;
    g.SetNetworkTime(kSt);
    g.SeedPlayedGame();
    StartAndFetch(g);
    EXPECT_EQ(g.Find("ImageSaveWarning"), nullptr);
    g.prefs.FailFlushesForTest(c.problem);
    g.Wait(3.5);  // a blue orb comes and is saved
    ASSERT_NE(g.Find("ImageSaveWarning"), nullptr);
    EXPECT_NE(g.Text("ImageSaveWarning/TextSaveWarning").find(c.wording), std::string::npos)
        << g.Text("ImageSaveWarning/TextSaveWarning");
    // The game goes on under the strip, and the strip goes once a save succeeds.
    g.prefs.FailFlushesForTest(platform::SaveProblem::None);
    g.Wait(3.5);
    EXPECT_EQ(g.Find("ImageSaveWarning"), nullptr);
  }
}

// Orbs stored by the thousand come back, each placed below the menu bar and
// knowing its controller without searching the scene (which made a start
// with many orbs quadratic; bench/startup_bench.cpp measures it).
TEST(ManyStoredOrbs, AllComeBackBelowTheMenuBar) {
  GameFixture g;
  g.SetNetworkTime(kSt);
  g.SeedPlayedGame();
  g.prefs.SetInt("ORB", 3000);
  StartAndFetch(g);
  EXPECT_EQ(g.gm().currentOrb[0], 3000) << "the count is kept, not cut to the capacity";
  auto blue = g.Orbs(ORB_KIND::BLUE);
  ASSERT_EQ(blue.size(), 3000u);
  engine::Node* menuBar = g.Find("CanvasGame/MenuBar");
  ASSERT_NE(menuBar, nullptr);
  const int bar = menuBar->SiblingIndex();
  engine::Node* gmNode = g.app->scene()->Find("GameManager");
  for (engine::Node* orb : blue) {
    ASSERT_EQ(orb->parent(), menuBar->parent());
    ASSERT_LT(orb->SiblingIndex(), bar);
    ASSERT_EQ(orb->Get<OrbManager>()->gameManager, gmNode);
  }
}

}  // namespace
}  // namespace orb
