// The two game models behind the screens: the stored one commits each change
// whole, the practice one keeps the tutorial's values off the stored game.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/practice_model.h"
#include "core/stored_model.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {
namespace {

// A store that records what each commit made durable.
class RecordingPrefs : public platform::MemoryPrefs {
 public:
  // Each entry is a full copy of the values, not just what changed, and the size tells how many
  // commits were made.
  std::vector<std::map<std::string, platform::PrefValue>> flushed;

 protected:
  // Hooks Commit rather than Flush: a held flush does not get this far until CommitHeld, so
  // counting flushes would hide the batching. The copy is taken before the base class answers,
  // whatever the result.
  bool Commit() override {
    flushed.push_back(values_);
    return MemoryPrefs::Commit();
  }
};

class StoredModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs.SetString("SCORE", "250");
    prefs.SetInt("FCLT_TORO", 3);
    // The model is built before SetUp stores the score, so it has to load it now. Neither the
    // seeding nor the load commits, which lets the tests count from an empty list.
    model.LoadScore();
  }
  RecordingPrefs prefs;
  platform::Log log;
  // Declared after prefs and log because its initializer uses both, and members are built in order
  // of declaration.
  StoredGameModel model{prefs, log};
};

TEST_F(StoredModelTest, APurchaseIsOneFlushHoldingLevelAndScore) {
  ASSERT_TRUE(model.BuyFacilityLevel("FCLT_TORO", 200));
  ASSERT_EQ(prefs.flushed.size(), 1u);
  const auto& disk = prefs.flushed[0];
  // std::get throws on another type, so this also pins how values are stored: the level as an
  // integer (3 + 1), the score as text (250 - 200).
  EXPECT_EQ(std::get<int32_t>(disk.at("FCLT_TORO")), 4);
  EXPECT_EQ(std::get<std::string>(disk.at("SCORE")), "50");
  EXPECT_EQ(model.Score(), 50);
}

TEST_F(StoredModelTest, RefusedChangesTouchNothing) {
  struct Case {
    const char* what;
    bool (*run)(StoredGameModel&);
  };
  // The score is 250, so 251 is the smallest price that must be refused. A negative price that
  // went through would raise the score to 255.
  const Case cases[] = {
      {"price above the score", [](StoredGameModel& m) { return m.BuyFacilityLevel("FCLT_TORO", 251); }},
      {"not a facility", [](StoredGameModel& m) { return m.BuyFacilityLevel("FCLT_NOPE", 1); }},
      {"negative price", [](StoredGameModel& m) { return m.Spend(-5); }},
      {"spend above the score", [](StoredGameModel& m) { return m.Spend(251); }},
  };
  // One model serves all the cases, which works because a refused change leaves nothing behind for
  // the next.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.run(model)) << c.what;
    EXPECT_TRUE(prefs.flushed.empty()) << c.what;
    EXPECT_EQ(model.Score(), 250) << c.what;
    EXPECT_EQ(prefs.GetInt("FCLT_TORO", 0), 3) << c.what;
  }
}

TEST_F(StoredModelTest, PaymentsSaturateAtTheTopOfTheRange) {
  const int64_t top = std::numeric_limits<int64_t>::max();
  // Leaves room for 10 more points, so paying 1000 would overflow if the sum were not clamped.
  model.Commit(ModelChange().SetScore(top - 10));
  model.Pay(1000);
  EXPECT_EQ(model.Score(), top);
  EXPECT_EQ(prefs.GetString("SCORE", ""), std::to_string(top));
  // The lower end clamps too: one above the minimum, less 5, stays at the minimum.
  EXPECT_EQ(SaturatingAdd(std::numeric_limits<int64_t>::min() + 1, -5), std::numeric_limits<int64_t>::min());
}

TEST_F(StoredModelTest, ScoreObserverRunsOnlyWhenTheScoreMoves) {
  int calls = 0;
  // Attached after SetUp has loaded the score, so that load cannot be counted.
  model.onScoreChanged = [&] { ++calls; };
  model.Commit(ModelChange().SetInt("TICKET_CNT", 2));
  EXPECT_EQ(calls, 0);
  model.Pay(5);
  EXPECT_EQ(calls, 1);
}

TEST_F(StoredModelTest, HeldFlushesOfAFrameBecomeOneCommitOfEveryChange) {
  prefs.HoldFlushes(true);
  model.Commit(ModelChange().AddScore(30).SetAffection("VELKA", 1));
  model.Commit(ModelChange().AddScore(30).SetAffection("VELKA", 2));
  // Paid from the score still in memory: 250 + 30 + 30 - 100 = 210, the one value the single
  // commit then carries.
  ASSERT_TRUE(model.BuyFacilityLevel("FCLT_TORO", 100));
  EXPECT_TRUE(prefs.flushed.empty()) << "nothing is committed inside the frame";
  EXPECT_TRUE(prefs.commitOwed());
  EXPECT_EQ(model.Score(), 210);
  EXPECT_EQ(model.Affection("VELKA"), 2) << "reads see what is not yet on disk";
  ASSERT_TRUE(prefs.CommitHeld());
  ASSERT_EQ(prefs.flushed.size(), 1u);
  EXPECT_EQ(std::get<std::string>(prefs.flushed[0].at("SCORE")), "210");
  EXPECT_EQ(std::get<std::string>(prefs.flushed[0].at("LOVE_VELKA")), "2");
  EXPECT_EQ(std::get<int32_t>(prefs.flushed[0].at("FCLT_TORO")), 4);
  // A frame that flushed nothing owes nothing.
  ASSERT_TRUE(prefs.CommitHeld());
  EXPECT_EQ(prefs.flushed.size(), 1u);
  // Not held, every flush is its own commit again.
  prefs.HoldFlushes(false);
  model.Commit(ModelChange().SetTickets(1));
  EXPECT_EQ(prefs.flushed.size(), 2u);
}

TEST_F(StoredModelTest, AHeldCommitThatFailsIsOwedAgainAndReportedByLaterFlushes) {
  prefs.HoldFlushes(true);
  prefs.FailFlushesForTest(platform::SaveProblem::DiskFull);
  // While flushes are held, success means that no failure is known yet, not that the change is on
  // disk.
  EXPECT_TRUE(model.Commit(ModelChange().AddScore(5))) << "no commit has failed yet";
  EXPECT_FALSE(prefs.CommitHeld());
  EXPECT_EQ(prefs.saveProblem(), platform::SaveProblem::DiskFull);
  // The result reports the earlier failure, but the change itself is kept: both additions reach
  // the last commit, 250 + 5 + 5 = 260.
  EXPECT_FALSE(model.Commit(ModelChange().AddScore(5))) << "the last commit failed";
  prefs.FailFlushesForTest(platform::SaveProblem::None);
  EXPECT_TRUE(prefs.CommitHeld());
  EXPECT_EQ(prefs.saveProblem(), platform::SaveProblem::None);
  // Looks at the last entry instead of counting, since a failed attempt may have been recorded
  // too.
  EXPECT_EQ(std::get<std::string>(prefs.flushed.back().at("SCORE")), "260");
}

class PracticeModelTest : public ::testing::Test {
 protected:
  // Every practised value is stored with something other than its practice value, so a read that
  // falls through to the store shows up.
  void SetUp() override {
    stored.SetString("SCORE", "5000");
    stored.SetInt("FCLT_TORO", 40);
    stored.SetInt("TICKET_CNT", 12);
    stored.SetInt("LEVEL_VELKA", 300);
    stored.SetInt("LEVEL_AKANE", 8);
    stored.SetString("main_chara", "AKANE");
    stored.SetFloat("VOL_SE", -6.f);
    stored.SetString("LOVE_VELKA", "77");
  }
  RecordingPrefs stored;
  // Built before SetUp fills the store, so the volume and affection read in the first test must
  // come from the store at the time of reading.
  PracticeGameModel model{stored};
};

TEST_F(PracticeModelTest, StartsFromThePracticeValuesWhateverIsStored) {
  EXPECT_EQ(model.Score(), 100);
  EXPECT_EQ(model.FacilityLevel("FCLT_TORO"), 0);
  EXPECT_EQ(model.Tickets(), 0);
  EXPECT_EQ(model.CharaLevel("VELKA"), 1);
  // Level 0 although 8 is stored: a character the practice lacks is masked, not looked up in the
  // stored game.
  EXPECT_EQ(model.CharaLevel("AKANE"), 0);
  EXPECT_EQ(model.MainChara(), "VELKA");
  // What the tutorial does not practise is the player's own.
  EXPECT_FLOAT_EQ(model.view().GetFloat("VOL_SE", 0), -6.f);
  EXPECT_EQ(model.Affection("VELKA"), 77);
}

TEST_F(PracticeModelTest, PracticeChangesStayInMemoryAndStoredOnesReachTheDisk) {
  ASSERT_TRUE(model.BuyFacilityLevel("FCLT_TORO", 100));
  EXPECT_EQ(model.Score(), 0);
  EXPECT_EQ(model.FacilityLevel("FCLT_TORO"), 1);
  EXPECT_TRUE(stored.flushed.empty());
  EXPECT_EQ(stored.GetInt("FCLT_TORO", 0), 40);
  EXPECT_EQ(stored.GetString("SCORE", ""), "5000");

  // Stored() sends this change to the player's own game while the practice score stands at 0, so a
  // stored score of 0 afterwards would mean that the two got mixed.
  model.Commit(ModelChange().SetAffection("VELKA", 78).Stored());
  ASSERT_EQ(stored.flushed.size(), 1u);
  EXPECT_EQ(std::get<std::string>(stored.flushed[0].at("LOVE_VELKA")), "78");
  EXPECT_EQ(model.Affection("VELKA"), 78);
  EXPECT_EQ(stored.GetString("SCORE", ""), "5000") << "a stored change carries no practice score";
}

TEST_F(PracticeModelTest, OnlyTheLanternRowOpensAndNoneAfterThePurchase) {
  // Row 0 opens with the second argument false and row 1 stays shut with it true, so in these
  // cases the row decides. A true third argument then closes row 0 as well.
  EXPECT_TRUE(model.FacilityRowUsable(0, false, false));
  EXPECT_FALSE(model.FacilityRowUsable(1, true, false));
  EXPECT_FALSE(model.FacilityRowUsable(0, true, true));
}

}  // namespace
}  // namespace orb
