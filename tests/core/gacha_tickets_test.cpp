// Gacha tickets in the play scene: the price ladder of the day, buying, the
// sold-out day, the turn of the day and a purchase made whole or not at all.
#include <climits>
#include <string>

#include "characters/gacha_tickets.h"
#include "core/game_manager.h"
#include "gacha_support.h"

namespace orb {
namespace {

using testing::GachaScene;
using testing::RecordingPrefs;

TEST(TicketPrices, LadderOfTheDay) {
  struct Case {
    int bought;
    int64_t price;  // -1: none left
  } cases[] = {{0, 100},        {1, 500},         {3, 5000},         {9, 5000000},         {10, 10000000},
               {18, 100000000000}, {19, 1000000000000}, {20, -1}, {57, -1}, {-4, 100}};
  for (const Case& c : cases) {
    const auto p = CmnGacha::Price(c.bought);
    EXPECT_EQ(p.value_or(-1), c.price) << c.bought << " bought today";
  }
}

class Tickets : public GachaScene {};

TEST_F(Tickets, OpeningShowsTodaysPrice) {
  struct Case {
    const char* what;
    int storedCount;  // -1: never stored
    const char* storedDate;
    int64_t score;
    const char* desc;
    bool buyable;
    int countAfter;
  } cases[] = {
      {"no purchase ever", -1, nullptr, 100, "チケット１枚／100 P", true, 0},
      {"three bought today", 3, kToday, 5000, "チケット１枚／5,000 P", true, 3},
      {"one point short", 3, kToday, 4999, "チケット１枚／5,000 P", false, 3},
      {"bought yesterday", 7, kYesterday, 100, "チケット１枚／100 P", true, 0},
      {"a date ahead of today", 5, "20240102", 100000, "チケット１枚／50,000 P", true, 5},
      {"all twenty today", 20, kToday, int64_t{1} << 50, "本日の販売は終了しました。また明日！", false, 20},
      {"all twenty yesterday", 20, kYesterday, 100, "チケット１枚／100 P", true, 0},
      {"a count below zero", -3, kToday, 100, "チケット１枚／100 P", true, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = RecordingPrefs();
    g.NewApp();
    Services(*g.app).prefs = &store;
    SeedGame(c.score, 2);
    if (c.storedCount != -1) store.SetInt("TICKET_BUY_CNT", c.storedCount);
    if (c.storedDate) store.SetString("TICKET_BUY_DATE", c.storedDate);
    StartGame();
    Open();
    EXPECT_EQ(Desc(), c.desc);
    EXPECT_EQ(Held(), "2");
    EXPECT_EQ(BuyEnabled(), c.buyable);
    EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", 0), c.countAfter);
    // The reset leaves the date of the last purchase alone.
    EXPECT_EQ(store.GetString("TICKET_BUY_DATE", "19000101"), c.storedDate ? c.storedDate : "19000101");
  }
}

TEST_F(Tickets, ScoreEqualToThePriceBuysAndLeavesNothing) {
  SeedGame(100);
  StartGame();
  Open();
  ASSERT_TRUE(BuyEnabled());
  g.Press("CanvasDialogGacha/ButtonTicket");
  EXPECT_EQ(g.gm().getScore(), 0);
  EXPECT_EQ(g.Text("CanvasGame/TextScore"), "P：0");
  EXPECT_EQ(Held(), "1");
  EXPECT_EQ(Desc(), "チケット１枚／500 P");
  EXPECT_FALSE(BuyEnabled());
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes10"));
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 1);
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", 0), 1);
  EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), kToday);
  EXPECT_EQ(store.GetString("SCORE", ""), "0");
  // Sparkle on the count for a second, and the purchase sound at the effects' level.
  EXPECT_NE(g.Find("CanvasDialogGacha/TextTicket/GachaSparkle"), nullptr);
  EXPECT_EQ(Sounds("Sounds/ticket"), 1);
  EXPECT_FLOAT_EQ(g.app->audio().mixer.GetFloat("GachaVol", -99), 8);
  g.Wait(1.1);
  EXPECT_EQ(g.Find("CanvasDialogGacha/TextTicket/GachaSparkle"), nullptr);
}

TEST_F(Tickets, APurchaseReachesTheDiskWhole) {
  SeedGame(10000, 4);
  store.SetInt("TICKET_BUY_CNT", 2);
  store.SetString("TICKET_BUY_DATE", kToday);
  StartGame();
  Open();
  store.flushed.clear();
  g.Press("CanvasDialogGacha/ButtonTicket");
  ASSERT_FALSE(store.flushed.empty());
  // Whatever flush first shows the new ticket also shows it paid for, counted and dated.
  const RecordingPrefs::Snapshot* first = nullptr;
  for (const auto& s : store.flushed)
    if (RecordingPrefs::At(s, "TICKET_CNT") == "5") {
      first = &s;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RecordingPrefs::At(*first, "SCORE"), "9000");
  EXPECT_EQ(RecordingPrefs::At(*first, "TICKET_BUY_CNT"), "3");
  EXPECT_EQ(RecordingPrefs::At(*first, "TICKET_BUY_DATE"), kToday);
  for (const auto& s : store.flushed)
    EXPECT_EQ(RecordingPrefs::At(s, "SCORE") == "9000", RecordingPrefs::At(s, "TICKET_CNT") == "5")
        << "never paid without the ticket, nor the ticket without pay";
}

TEST_F(Tickets, TheTenthTicketOpensTheTenDraw) {
  SeedGame(1000000, 9);
  StartGame();
  Open();
  g.Frames(1);
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonYes"));
  EXPECT_FALSE(Enabled("CanvasDialogGacha/ButtonYes10"));
  g.Press("CanvasDialogGacha/ButtonTicket");
  EXPECT_EQ(Held(), "10");
  EXPECT_TRUE(Enabled("CanvasDialogGacha/ButtonYes10"));
}

TEST_F(Tickets, TheLastPricesAndTheSoldOutDay) {
  SeedGame(int64_t{3000000000000});
  store.SetInt("TICKET_BUY_CNT", 18);
  store.SetString("TICKET_BUY_DATE", kToday);
  StartGame();
  Open();
  EXPECT_EQ(Desc(), "チケット１枚／100,000,000,000 P");
  g.Press("CanvasDialogGacha/ButtonTicket");
  EXPECT_EQ(Desc(), "チケット１枚／1,000,000,000,000 P") << "the price after purchase 19";
  EXPECT_TRUE(BuyEnabled());
  g.Press("CanvasDialogGacha/ButtonTicket");
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", 0), 20);
  EXPECT_EQ(g.gm().getScore(), 3000000000000 - 100000000000 - 1000000000000);
  EXPECT_EQ(Desc(), "本日の販売は終了しました。また明日！");
  EXPECT_FALSE(BuyEnabled());
  // A press that gets past the disabled button sells nothing either.
  const int64_t score = g.gm().getScore();
  g.Find("CanvasDialogGacha/ButtonTicket")->Get<ButtonTicket>()->OnClick();
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", 0), 20);
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 2);
  EXPECT_EQ(g.gm().getScore(), score);
  // Reopened the same day: still sold out.
  Close();
  Open();
  EXPECT_EQ(Desc(), "本日の販売は終了しました。また明日！");
  EXPECT_FALSE(BuyEnabled());
  // Past midnight, with the dialog still open, the first price is back.
  g.Background(24 * 3600);
  g.Frames(4);
  ASSERT_EQ(g.gm().GetLocalDate().value_or("-"), "20240102");
  EXPECT_EQ(Desc(), "チケット１枚／100 P");
  EXPECT_TRUE(BuyEnabled());
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", -1), 0);
}

TEST_F(Tickets, SoldOutSaysSoInEveryLanguage) {
  struct Case {
    const char* locale;
    const char* soldOut;
    const char* price;
  } cases[] = {
      {"ja_JP", "本日の販売は終了しました。また明日！", "チケット１枚／100 P"},
      {"en_US", "Sold out for today. More tomorrow!", "1 ticket / 100 P"},
      {"zh_CN", "今日已售完，明天再来！", "1张票 / 100 P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    store = RecordingPrefs();
    g.device.locale = c.locale;
    g.NewApp();
    Services(*g.app).prefs = &store;
    SeedGame(1000);
    store.SetInt("TICKET_BUY_CNT", 20);
    store.SetString("TICKET_BUY_DATE", kYesterday);
    StartGame();
    Open();
    EXPECT_EQ(Desc(), c.price);
    store.SetString("TICKET_BUY_DATE", kToday);
    store.SetInt("TICKET_BUY_CNT", 20);
    Close();
    Open();
    EXPECT_EQ(Desc(), c.soldOut);
  }
}

TEST_F(Tickets, NothingIsSoldWhileTodayIsUnknown) {
  SeedGame(100000);
  store.SetInt("TICKET_BUY_CNT", 4);
  store.SetString("TICKET_BUY_DATE", kYesterday);
  StartGame(/*withTime=*/false);
  ASSERT_FALSE(g.gm().GetLocalDate());
  Open();
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", 0), 4) << "no day turns over without a date";
  EXPECT_EQ(Desc(), "チケット１枚／10,000 P");
  EXPECT_EQ(g.Text("CanvasDialogGacha/TextTicketNote"), "日付を確認しています…");
  EXPECT_FALSE(BuyEnabled());
  g.Find("CanvasDialogGacha/ButtonTicket")->Get<ButtonTicket>()->OnClick();
  EXPECT_EQ(store.GetInt("TICKET_CNT", 0), 0);
  EXPECT_EQ(g.gm().getScore(), 100000);
  // The network answers at last (the game asks again when it comes back to
  // the front): the day turns over and the first price is on sale.
  g.SetNetworkTime(kNewYear);
  g.Background(1);
  g.Frames(3);
  ASSERT_EQ(g.gm().GetLocalDate().value_or("-"), kToday);
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", -1), 0);
  EXPECT_EQ(Desc(), "チケット１枚／100 P");
  EXPECT_EQ(g.Text("CanvasDialogGacha/TextTicketNote"), "");
  EXPECT_TRUE(BuyEnabled());
}

TEST_F(Tickets, APurchaseDateFromTheFutureIsMendedOnTheSecondAnswer) {
  // One time answer from the future dated the purchases years ahead: left
  // alone, today's count would hold (sold out, "more tomorrow") until then.
  // One answer alone never moves a stored date back (it may be the wrong one):
  // the opening asks the time again, and that answer agreeing does. The
  // purchases are then taken as made on the day of the first of the two.
  struct Case {
    const char* what;
    const char* storedDate;
    int storedCount;
    const char* desc;
    bool buyable;
  } cases[] = {
      {"sold out in 2095", "20951229", 20, "本日の販売は終了しました。また明日！", false},
      {"two days ahead", "20240103", 5, "チケット１枚／50,000 P", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = RecordingPrefs();
    g.NewApp();
    g.elapsed = 0;
    Services(*g.app).prefs = &store;
    SeedGame(int64_t{1} << 40);
    store.SetInt("TICKET_BUY_CNT", c.storedCount);
    store.SetString("TICKET_BUY_DATE", c.storedDate);
    StartGame();
    Open();
    EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), c.storedDate) << "one answer";
    EXPECT_EQ(Desc(), c.desc);
    Close();
    // The opening asked the time again; its answer lands.
    g.Wait(GameManager::kAskAgainSeconds + 1);
    Open();
    EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), kToday) << "two answers";
    EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", -1), c.storedCount) << "the count is taken as today's";
    EXPECT_EQ(Desc(), c.desc);
    EXPECT_EQ(BuyEnabled(), c.buyable);
    Close();
  }
  // The day after, the ladder starts again.
  g.Background(24 * 3600);
  g.Frames(4);
  ASSERT_EQ(g.gm().GetLocalDate().value_or("-"), "20240102");
  Open();
  EXPECT_EQ(Desc(), "チケット１枚／100 P");
}

TEST_F(Tickets, OnlyAFetchedTimeMendsAPurchaseDate) {
  // One answer finds the stored date from the future and asks the time
  // again. While no second answer comes, nothing is mended: after a resume
  // the clock runs on the last fetch, behind the truth, and is no answer.
  SeedGame(100000);
  store.SetInt("TICKET_BUY_CNT", 3);
  store.SetString("TICKET_BUY_DATE", "20240105");
  StartGame();
  g.FailNetwork();
  Open();
  g.Wait(GameManager::kAskAgainSeconds + 1);
  EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), "20240105");
  Close();
  g.Background(3600);
  g.Frames(2);
  Open();
  EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), "20240105");
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", -1), 3);
  Close();
  // The network is back: the next retry brings the second answer.
  g.SetNetworkTime(kNewYear);
  g.Wait(61);
  Open();
  EXPECT_EQ(store.GetString("TICKET_BUY_DATE", ""), kToday);
  EXPECT_EQ(store.GetInt("TICKET_BUY_CNT", -1), 3);
}

TEST_F(Tickets, StoredValuesAToolWrote) {
  // Tickets held as text, and the most tickets an int holds.
  struct Case {
    const char* what;
    std::function<void(platform::PrefStore&)> seed;
    const char* held;
    bool buyable;
  } cases[] = {
      {"tickets stored as text", [](platform::PrefStore& p) { p.SetString("TICKET_CNT", "lots"); }, "0", true},
      {"negative tickets", [](platform::PrefStore& p) { p.SetInt("TICKET_CNT", -5); }, "0", true},
      {"the most an int holds", [](platform::PrefStore& p) { p.SetInt("TICKET_CNT", INT_MAX); }, "2,147,483,647", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store = RecordingPrefs();
    g.NewApp();
    Services(*g.app).prefs = &store;
    SeedGame(1000);
    c.seed(store);
    StartGame();
    Open();
    EXPECT_EQ(Held(), c.held);
    EXPECT_EQ(BuyEnabled(), c.buyable);
    if (c.buyable) {
      g.Press("CanvasDialogGacha/ButtonTicket");
      EXPECT_EQ(store.GetInt("TICKET_CNT", -1), 1);
      EXPECT_EQ(Held(), "1");
    }
  }
}

}  // namespace
}  // namespace orb
