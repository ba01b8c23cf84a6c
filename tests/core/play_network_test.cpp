// The play screen when network time is missing, late or wrong: the error
// overlay, the retries, and tiers that keep spawning on time whatever the
// clock did meanwhile.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/encodings.h"
#include "core/network_time.h"
#include "core/time_sync.h"
#include "core/keys.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

constexpr double kSt = 1704034800;  // 2023-12-31 15:00:00 UTC, the true time at the fixture's start
constexpr int kTierSeconds[] = {3, 30, 300, 3600, 21600, 43200};
// The game's own key names, so a test can never set a key the game does not read.
constexpr auto kTimeKeys = keys::GameManagerKeys::KEYS_TIME;
constexpr auto kCountKeys = keys::GameManagerKeys::KEYS_ORB;

std::string PackedUnix(double st) { return EncodePackedTime(UnixTimeToDateTime(st)); }

// A played game, orbs paying at a touch.
struct NetGame : GameFixture {
  NetGame() {
    SeedPlayedGame();
    prefs.SetString("ORB_ANIME", "OFF");
  }
  // Every tier unlocked: capacities 11, 5, 3, 1, 1, 1.
  void UnlockAllTiers() {
    for (const char* f : {"FCLT_OMIKUJI", "FCLT_KOMAINU", "FCLT_KOMAGITSUNE", "FCLT_OMIKOSHI", "FCLT_AKSIC"})
      prefs.SetInt(f, 1);
  }
  // The true time now, on the network wall clock.
  DateTime TrueNow() const { return UnixTimeToDateTime(kSt + elapsed); }
  // Time passes to `target` seconds after the fixture's start, mostly in the
  // background (each resume fetches, as it does on a phone), then in frames.
  void AdvanceTo(double target) {
    if (target - elapsed > 1) Background(target - elapsed - 0.5);
    while (elapsed < target) Frames(1);
  }
  bool OverlayShown() {
    engine::Node* n = app->scene()->Find("CanvasError");
    return n && n->ActiveInHierarchy();
  }
  // A device in `locale` without network: the first round has failed.
  void StartOffline(const char* locale) {
    device.locale = locale;
    FailNetwork();
    Start();
    Frames(1);
  }
};

class PlayNetwork : public ::testing::Test, public NetGame {};

TEST(PlayNetworkOverlay, ShowsInThePlayersLanguageWhileBothEndpointsFail) {
  struct Case {
    const char* locale;
    const char* text;
  };
  const Case cases[] = {
      {"ja_JP", "通信エラー\nネットワークに接続してください"},
      {"en_US", "Network error\nPlease connect to the network"},
      {"zh_CN", "网络错误\n请连接网络"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    NetGame g;
    g.StartOffline(c.locale);
    ASSERT_TRUE(g.OverlayShown());
    EXPECT_EQ(g.Text("CanvasError/TextError"), c.text);
  }
}

// The line under the overlay: when the next round goes out, counted down in
// whole seconds, or that one is out now, in the player's language.
TEST(PlayNetworkOverlay, TheRetryLineCountsDownToTheNextRoundInThePlayersLanguage) {
  struct Case {
    const char* locale;
    const char* inThree;  // just after the first round failed
    const char* inOne;    // in the last second before the next
    const char* out;      // while that round is out
    const char* inSix;    // after it failed too
  };
  const Case cases[] = {
      {"en_US", "Trying again in 3 seconds", "Trying again in 1 second", "Trying again…", "Trying again in 6 seconds"},
      {"ja_JP", "3秒後にもう一度接続します", "1秒後にもう一度接続します", "もう一度接続しています…",
       "6秒後にもう一度接続します"},
      {"zh_CN", "3秒后重新连接", "1秒后重新连接", "正在重新连接…", "6秒后重新连接"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    NetGame g;
    g.StartOffline(c.locale);
    ASSERT_TRUE(g.OverlayShown());
    const std::optional<double> retryAt = g.gm().timeSync()->retryAt();
    ASSERT_TRUE(retryAt.has_value());
    EXPECT_EQ(g.Text("CanvasError/TextRetry"), c.inThree);
    while (g.app->realtimeSinceStartup() < *retryAt - 0.5) g.Frames(1);
    EXPECT_EQ(g.Text("CanvasError/TextRetry"), c.inOne);
    g.http.SetPollsToComplete(0);  // the next round hangs
    while (g.app->realtimeSinceStartup() < *retryAt) g.Frames(1);
    g.Frames(1);
    EXPECT_TRUE(g.OverlayShown());
    EXPECT_EQ(g.Text("CanvasError/TextRetry"), c.inOne) << "a round that may fail at once flashes no words";
    g.Wait(0.5);
    EXPECT_EQ(g.Text("CanvasError/TextRetry"), c.out);
    g.http.Release();
    g.Frames(2);
    EXPECT_EQ(g.Text("CanvasError/TextRetry"), c.inSix);
  }
}

// Offline, the play screen rests: nothing on the overlay or under it moves,
// and the game is next due when the countdown shows its next second or the
// next round goes out, never at the next frame.
TEST_F(PlayNetwork, TheOverlayWakesTheGameOnlyForItsCountdownAndItsRounds) {
  FailNetwork();
  Start();
  Frames(2);  // the failure lands, the overlay shows, and the frame after it
  ASSERT_TRUE(OverlayShown());
  EXPECT_FALSE(app->Animating()) << "the overlay holds the screen under it still";
  const double retryAt = *gm().timeSync()->retryAt();
  http.SetPollsToComplete(0);  // the next round will hang
  // Each second of the countdown: due exactly then, and the line changes
  // there; its last second ends with the round.
  for (int shown = 3; shown >= 1; --shown) {
    SCOPED_TRACE(shown);
    const double due = retryAt - (shown - 1);
    EXPECT_DOUBLE_EQ(app->NextEventTime(), due);
    const std::string before = Text("CanvasError/TextRetry");
    while (app->realtimeSinceStartup() + kFrame < due) {
      Frames(1);
      ASSERT_EQ(Text("CanvasError/TextRetry"), before);
      ASSERT_DOUBLE_EQ(app->NextEventTime(), due);
    }
    Frames(1);
    if (shown > 1) {
      EXPECT_NE(Text("CanvasError/TextRetry"), before);
    }
  }
  // The round went out with the last second: the line says so after a
  // moment, and then nothing is due while it is out.
  ASSERT_GT(http.Pending(), 0);
  EXPECT_NEAR(app->NextEventTime(), retryAt + 0.5, 0.02);
  Wait(2);
  ASSERT_GT(http.Pending(), 0);
  EXPECT_EQ(Text("CanvasError/TextRetry"), "もう一度接続しています…");
  EXPECT_GT(app->NextEventTime(), app->realtimeSinceStartup() + 60);
  EXPECT_FALSE(app->Animating());

  // The server answers: the overlay goes and the screen moves again.
  SetNetworkTime(kSt);
  http.Release();
  http.SetPollsToComplete(1);
  Frames(3);
  EXPECT_FALSE(OverlayShown());
  EXPECT_TRUE(app->Animating()) << "the main character sways again";
}

TEST_F(PlayNetwork, OrbsStartAsSoonAsAnAnswerComes) {
  prefs.SetString("TIME", PackedUnix(kSt - 100));  // blue: 100 s of offline time to credit
  prefs.SetInt("FCLT_OMIKUJI", 1);                 // green: a new tier, no reference yet
  FailNetwork();
  Start();
  Wait(10);
  EXPECT_TRUE(OverlayShown());
  EXPECT_EQ(gm().currentOrb[0], 0);
  // Rounds at 0 s, about 3 s and about 9 s: a back-off, not a request every frame.
  EXPECT_EQ(http.calls().size(), 6u);

  SetNetworkTime(kSt);  // the server comes back
  while (!gm().clock().HasTime() && elapsed < 30) Frames(1);
  Frames(1);
  ASSERT_TRUE(gm().clock().HasTime());
  EXPECT_FALSE(OverlayShown());
  EXPECT_EQ(gm().currentOrb[0], 11);
  // The answer counts from the sending of the retry that brought it, not
  // from the start of the outage: the clock is not ahead of the true time.
  EXPECT_NEAR(gm().ntpPastDateTime.SecondsSince(TrueNow()), 0, 0.1);
  EXPECT_EQ(gm().currentOrb[1], 0);
  Wait(30.1);
  EXPECT_EQ(gm().currentOrb[1], 1);
}

TEST_F(PlayNetwork, ResumesAgainstAHangingServerLeaveOneRequestPerEndpoint) {
  SetNetworkTime(kSt);
  http.SetPollsToComplete(0);
  Start();
  for (int i = 0; i < 100; ++i) {
    Background(60);
    Frames(1);
  }
  EXPECT_EQ(http.Pending(), 2);
  EXPECT_EQ(http.calls().size(), 2u);
  // The requests from the start answer at last: the clock is right, not
  // ahead by the hundred minutes they were open.
  http.Release();
  http.SetPollsToComplete(1);
  Frames(2);
  ASSERT_TRUE(gm().clock().HasTime());
  EXPECT_NEAR(gm().ntpPastDateTime.SecondsSince(TrueNow()), 0, 0.1);
}

TEST(PlayNetworkClock, AClockThatWentWrongDoesNotFreezeTheTiers) {
  enum class Source { ThisRun, SavedGame };
  struct Case {
    const char* name;
    double ahead;  // seconds the wrong clock was ahead of the true time
    Source source;
  };
  const Case cases[] = {
      {"an answer from 2096, then the true time", 4'000'000'000 - kSt, Source::ThisRun},
      {"an answer 30 days ahead, then the true time", 30 * 86400.0, Source::ThisRun},
      {"an answer an hour ahead, then the true time", 3600, Source::ThisRun},
      {"a saved game whose times came from an answer from 2096", 4'000'000'000 - kSt, Source::SavedGame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetGame g;
    g.UnlockAllTiers();
    if (c.source == Source::ThisRun) {
      g.SetNetworkTime(kSt + c.ahead);
      g.Start();
      g.Wait(1);  // the tiers now count on the wrong clock
      g.SetNetworkTime(kSt);
      g.Background(1);  // the next resume brings the true time
    } else {
      for (int i = 0; i < 6; ++i) g.prefs.SetString(kTimeKeys[i], PackedUnix(kSt + c.ahead));
      g.SetNetworkTime(kSt);
      g.Start();
    }
    g.Frames(1);
    ASSERT_LT(g.gm().ntpPastDateTime.SecondsSince(g.TrueNow()), 1);
    const double landed = g.elapsed;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(kTimeKeys[i]);
      g.AdvanceTo(landed + kTierSeconds[i] - 1);
      EXPECT_EQ(g.gm().currentOrb[i], 0);
      g.AdvanceTo(landed + kTierSeconds[i] + 1);
      EXPECT_EQ(g.gm().currentOrb[i], 1);
    }
  }
}

TEST_F(PlayNetwork, AResumeCreditsTheTimeAwayOnce) {
  // The provisional time after a resume lags by the time away; references
  // set before the pause lie ahead of it and must stay where they are.
  SetNetworkTime(kSt);
  Start();
  Frames(1);
  Wait(15.5);
  ASSERT_EQ(gm().currentOrb[0], 5);
  http.SetPollsToComplete(10);
  Background(6);
  Frames(5);
  EXPECT_EQ(gm().currentOrb[0], 5) << "nothing comes due on the lagging time";
  Frames(10);
  EXPECT_EQ(gm().currentOrb[0], 7);
}

TEST_F(PlayNetwork, AnOrbCollectedBeforeTheResumeFetchLandsDoesNotComeBackAtOnce) {
  // After a resume the clock lags by the time away until the fetch lands: a
  // reference taken from it then would hand that time out again.
  prefs.SetInt("FCLT_AKSIC", 1);
  prefs.SetInt("ORB_12H", 1);
  SetNetworkTime(kSt);
  Start();
  Frames(1);
  http.SetPollsToComplete(0);
  Background(13 * 3600);
  Frames(5);
  auto gold = Orbs(ORB_KIND::GOLD);
  ASSERT_EQ(gold.size(), 1u);
  TouchHeld(gold[0]);
  Frames(5);
  http.Release();
  http.SetPollsToComplete(1);
  Frames(2);
  EXPECT_EQ(gm().currentOrb[5], 0);
  const double arrived = gm().ntpPastDateTime.SecondsSince(UnixTimeToDateTime(kSt));
  AdvanceTo(arrived + 43200 - 2);
  EXPECT_EQ(gm().currentOrb[5], 0);
  AdvanceTo(arrived + 43200 + 2);
  EXPECT_EQ(gm().currentOrb[5], 1);
}

TEST(PlayNetworkClock, NoTierCountsFromTheUnsetClock) {
  struct Case {
    const char* name;
    int tier;  // 4 to 6
    int count;
    double storedAgo;      // seconds before the true start time; < 0: no stored reference
    bool collect;          // the waiting orb is collected before any time arrives
    bool restart;          // the game is closed and opened again before it does
    double dueAfterStart;  // < 0: one tier period after the time arrives
    double moreWithoutTime = 0;  // seconds of further play, still without an answer
  };
  const Case cases[] = {
      {"red collected offline", 4, 1, 5 * 3600, true, false, -1},
      {"silver collected offline", 5, 1, 7 * 3600, true, false, -1},
      {"gold collected offline, the game closed before the time came", 6, 1, 13 * 3600, true, true, -1},
      {"gold collected an hour before this run", 6, 0, 3600, false, false, 11 * 3600},
      {"a silver tier that never had a reference", 5, 0, -1, false, false, -1},
      {"a red tier that never had a reference, over an hour without time", 4, 0, -1, false, false, -1, 3700},
  };
  const char* const facility[] = {"", "", "", "FCLT_KOMAGITSUNE", "FCLT_OMIKOSHI", "FCLT_AKSIC"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int i = c.tier - 1;
    NetGame g;
    g.prefs.SetInt(facility[i], 1);
    g.prefs.SetInt(kCountKeys[i], c.count);
    if (c.storedAgo >= 0) g.prefs.SetString(kTimeKeys[i], PackedUnix(kSt - c.storedAgo));
    g.SetNetworkTime(kSt);
    g.http.SetPollsToComplete(0);  // no answer yet, and no failure either
    g.Start();
    g.Wait(20);
    ASSERT_FALSE(g.gm().clock().HasTime());
    ASSERT_FALSE(g.OverlayShown());
    if (c.collect) {
      auto orbs = g.Orbs(KindOfTier(c.tier));
      ASSERT_EQ(orbs.size(), 1u);
      g.TouchHeld(orbs[0]);
      EXPECT_EQ(g.gm().currentOrb[i], 0);
    }
    g.Wait(c.moreWithoutTime);
    g.Wait(20);
    EXPECT_EQ(g.gm().currentOrb[i], 0) << "nothing comes due on the unset clock";
    // Nothing stored may come from the unset clock: either no reference ("0")
    // or one that was fetched.
    const std::string stored = g.prefs.GetString(kTimeKeys[i], "");
    if (!stored.empty() && stored != "0") {
      const auto t = DecodePackedTime(stored, g.log);
      ASSERT_TRUE(t.has_value()) << stored;
      EXPECT_EQ(t->tag(), kNetTimeTag) << stored;
    }
    if (c.restart) {
      g.NewApp();
      g.Start();
      g.Wait(5);
    }
    g.http.Release();
    g.http.SetPollsToComplete(1);
    g.Frames(2);
    ASSERT_TRUE(g.gm().clock().HasTime());
    // On the fetched clock, which ran ahead by the time the answer took (the
    // fake server stamps its answer when it finally sends it).
    const double arrived = g.gm().ntpPastDateTime.SecondsSince(UnixTimeToDateTime(kSt));
    const double due = c.dueAfterStart >= 0 ? c.dueAfterStart : arrived + kTierSeconds[i];
    EXPECT_EQ(g.gm().currentOrb[i], 0) << "nothing fills at once when the time arrives";
    g.AdvanceTo(due - 2);
    EXPECT_EQ(g.gm().currentOrb[i], 0);
    g.AdvanceTo(due + 2);
    EXPECT_EQ(g.gm().currentOrb[i], 1);
  }
}

}  // namespace
}  // namespace orb
