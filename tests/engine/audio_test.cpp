// The audio model: mixer parameters and mix states in decibels, and players
// whose events are recorded with the level they were played at.
#include "engine/audio.h"

#include <gtest/gtest.h>

#include "engine/app.h"

namespace orb::engine {
namespace {

// Checks the mixer's decibel arithmetic, the events that players record and the conversion from
// decibels to linear gain. MixerTest prepares three states that name different sets of groups, so
// the tests can tell a group that a state sets from one that it leaves alone. A state takes effect
// through TransitionTo, and a fade moves on through Advance, or through App::Step in the app test.
// The source tests use a bare AudioSystem and read the events back from history().
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mixer.groupParam = {{"BGM", "BGMVol"}, {"SE", "SEVol"}, {"Gacha", "GachaVol"}};
    mixer.AddState("Main", MixState{{{"BGM", 0}, {"SE", 0}}});
    mixer.AddState("Gacha", MixState{{{"BGM", -20}, {"Gacha", 0}}});
    mixer.AddState("Lv100", MixState{{{"BGM", -10}, {"SE", -6}}});
  }
  AudioMixer mixer;
};

TEST_F(MixerTest, ParametersKeepTheirValues) {
  EXPECT_EQ(mixer.GetFloat("BGMVol"), 0);
  EXPECT_EQ(mixer.GetFloat("BGMVol", -80), -80);  // unset: the caller's default
  mixer.SetFloat("BGMVol", -12.5f);
  EXPECT_EQ(mixer.GetFloat("BGMVol", -80), -12.5f);
  mixer.SetFloat("BGMVol", 0);
  EXPECT_EQ(mixer.GetFloat("BGMVol", -80), 0);
}

TEST_F(MixerTest, GroupGainIsMasterPlusGroupPlusState) {
  mixer.SetFloat("MasterVol", -3);
  mixer.SetFloat("BGMVol", -10);
  mixer.SetFloat("SEVol", -4);
  mixer.SetFloat("GachaVol", 2);
  struct Case {
    const char* state;  // nullptr = none reached yet
    const char* group;
    float want;
  };
  // The rows run in order on one mixer, so the nullptr rows must stay first: once a state is
  // reached, the later rows cannot return to having none. Gacha with BGM gives -3 - 10 - 20 = -33,
  // while Gacha with SE stays at -3 - 4 = -7 because that state does not name SE.
  const Case cases[] = {
      {nullptr, "BGM", -13}, {nullptr, "SE", -7},  {nullptr, "Other", -3}, {"Gacha", "BGM", -33},
      {"Gacha", "SE", -7},   {"Gacha", "Gacha", -1}, {"Lv100", "BGM", -23}, {"Lv100", "SE", -13},
      {"Main", "BGM", -13},
  };
  for (const Case& c : cases) {
    if (c.state) {
      ASSERT_TRUE(mixer.TransitionTo(c.state, 0));
    }
    EXPECT_FLOAT_EQ(mixer.GroupDb(c.group), c.want) << (c.state ? c.state : "-") << " " << c.group;
  }
}

TEST_F(MixerTest, TransitionsMoveOverTheirTime) {
  ASSERT_TRUE(mixer.TransitionTo("Main", 0));
  ASSERT_TRUE(mixer.TransitionTo("Gacha", 2));
  EXPECT_EQ(mixer.currentState(), "Gacha");
  // A timed transition changes the current state's name at once but leaves the level where it was.
  // The fade is linear in decibels: -20 over 2 s gives -5 after 0.5 s and -15 after 1.5 s, and
  // overshooting the end stays at -20.
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), 0);
  mixer.Advance(0.5f);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -5);
  mixer.Advance(1);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -15);
  mixer.Advance(5);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -20);
}

TEST_F(MixerTest, AChangeOfMindMidwayStartsFromWhereTheMixIs) {
  ASSERT_TRUE(mixer.TransitionTo("Main", 0));
  ASSERT_TRUE(mixer.TransitionTo("Gacha", 1));
  mixer.Advance(0.5f);
  ASSERT_FLOAT_EQ(mixer.GroupDb("BGM"), -10);
  // The dialog closes halfway through the fade: no jump, then back to the main mix.
  ASSERT_TRUE(mixer.TransitionTo("Main", 1));
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -10);
  mixer.Advance(0.5f);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -5);
  mixer.Advance(0.5f);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), 0);
  // Same for a group that only one of the states names.
  ASSERT_TRUE(mixer.TransitionTo("Lv100", 1));
  mixer.Advance(0.5f);
  ASSERT_FLOAT_EQ(mixer.GroupDb("SE"), -3);
  ASSERT_TRUE(mixer.TransitionTo("Gacha", 0));
  // Gacha does not name SE, so the group returns to 0 dB, at once because the time is 0.
  EXPECT_FLOAT_EQ(mixer.GroupDb("SE"), 0);
}

TEST_F(MixerTest, UnknownStatesAreRefused) {
  ASSERT_TRUE(mixer.TransitionTo("Gacha", 0));
  EXPECT_FALSE(mixer.TransitionTo("Nope", 1));
  EXPECT_EQ(mixer.currentState(), "Gacha");
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -20);
}

TEST(AudioAppTest, FramesAdvanceTheMixer) {
  App app;
  app.AddScene("S", [](Scene&) { return LoadResult{}; });
  app.LoadScene(0);
  app.audio().mixer.AddState("Quiet", MixState{{{"BGM", -40}}});
  ASSERT_TRUE(app.audio().mixer.TransitionTo("Quiet", 1));
  app.Step(0.25f);
  EXPECT_FLOAT_EQ(app.audio().mixer.GroupDb("BGM"), -10);
  app.SetPaused(true);
  app.Step(0.25f);  // no frame, no fade
  EXPECT_FLOAT_EQ(app.audio().mixer.GroupDb("BGM"), -10);
}

TEST(AudioSourceTest, PlayersRecordWhatPlayedAtWhatLevel) {
  AudioSystem audio;
  audio.mixer.groupParam = {{"BGM", "BGMVol"}, {"SE", "SEVol"}, {"Gacha", "GachaVol"}};
  audio.mixer.SetFloat("MasterVol", -2);
  audio.mixer.SetFloat("SEVol", -6);
  audio.now = 12.5;
  AudioSource& se = audio.Source("SE", "SE");
  EXPECT_EQ(&audio.Source("SE", "SE"), &se);  // one player per name
  se.volume = 0.5f;
  se.PlayOneShot("get_orb_blue", 0.8f);
  se.PlayOneShot("");  // nothing to play
  AudioSource& bgm = audio.Source("BGM", "BGM");
  bgm.SetClip("BGM_main");
  bgm.Stop();  // not playing: nothing to record
  bgm.Play();
  EXPECT_TRUE(bgm.playing());
  audio.mixer.SetFloat("BGMVol", -20);
  bgm.Stop();
  EXPECT_FALSE(bgm.playing());

  const auto& h = audio.history();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].kind, AudioEvent::OneShot);
  EXPECT_EQ(h[0].source, "SE");
  EXPECT_EQ(h[0].clip, "get_orb_blue");
  EXPECT_FLOAT_EQ(h[0].volume, 0.4f);
  EXPECT_FLOAT_EQ(h[0].groupDb, -8);
  EXPECT_EQ(h[0].time, 12.5);
  EXPECT_EQ(h[1].kind, AudioEvent::Play);
  EXPECT_EQ(h[1].clip, "BGM_main");
  // The level is taken when the event is recorded: Play has just the master's -2, while Stop comes
  // after BGMVol was set and has -2 - 20 = -22.
  EXPECT_FLOAT_EQ(h[1].groupDb, -2);
  EXPECT_EQ(h[2].kind, AudioEvent::Stop);
  EXPECT_FLOAT_EQ(h[2].groupDb, -22);

  // The front end drains what is new; the history stays for tests.
  EXPECT_EQ(audio.Drain().size(), 3u);
  EXPECT_TRUE(audio.Drain().empty());
  EXPECT_EQ(audio.history().size(), 3u);
  audio.ClearHistory();
  EXPECT_TRUE(audio.history().empty());
}

TEST(AudioSourceTest, TheHistoryStaysBounded) {
  AudioSystem audio;
  AudioSource& se = audio.Source("SE", "SE");
  for (int i = 0; i < 10000; ++i) se.PlayOneShot("tap" + std::to_string(i));
  EXPECT_LE(audio.history().size(), 4096u);
  EXPECT_EQ(audio.history().back().clip, "tap9999");  // the newest is kept
}

TEST(DbToLinearTest, Decibels) {
  // The gain is 10^(dB/20), so -20 gives 0.1. At -80 the formula alone would give 0.0001, which is
  // outside the 1e-5 tolerance, so that level has to count as silence.
  const std::pair<float, float> cases[] = {{0, 1}, {-20, 0.1f}, {-40, 0.01f}, {20, 10}, {-6.0206f, 0.5f}, {-80, 0}, {-120, 0}};
  for (auto [db, want] : cases) EXPECT_NEAR(DbToLinear(db), want, 1e-5) << db;
}

}  // namespace
}  // namespace orb::engine
