// Every daily reset of the play scene under one table of restarts, zones and
// time answers: the level-100 claims, the level-100 totals and the ticket
// price ladder each open a new day exactly where the table says.
#include <optional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

constexpr double kHour = 3600;
constexpr double kDay = 86400;
// 2024-01-10 11:00 UTC: 20:00 in Tokyo, the 9th at UTC-12, the 11th at UTC+14.
constexpr double kT = 1704884400;
constexpr double k2095 = 3944332800;

struct Restart {
  double real;                   // true seconds since kT
  int zoneHours;
  std::optional<double> answer;  // what the time service answers this start (then the truth again)
  bool newDay;
};

struct Table {
  const char* what;
  std::vector<Restart> restarts;
};

const Table kTables[] = {
    {"+14, -12, +14, -12, +14 within minutes",
     {{0, 14, {}, true}, {60, -12, {}, false}, {120, 14, {}, false}, {180, -12, {}, false}, {240, 14, {}, false}}},
    {"-12, +14, -12, +14 within minutes",
     {{0, -12, {}, true}, {60, 14, {}, false}, {120, -12, {}, false}, {180, 14, {}, false}}},
    {"sold out, one answer a week back, then the true time",
     {{0, 9, {}, true}, {60, 9, kT - 7 * kDay + 60, false}, {120, 9, {}, false}}},
    {"a far-future answer, then the true time twice, then midnight in Tokyo",
     {{0, 9, k2095, true}, {60, 9, {}, false}, {120, 9, {}, false}, {4 * kHour + 60, 9, {}, true}}},
};

enum class Reset { Claims, Totals, Ladder };

class DailyResets : public ::testing::TestWithParam<std::tuple<Table, Reset>> {
 protected:
  void StartAt(const Restart& r) {
    g.NewApp();
    g.device.utcOffset = r.zoneHours * 3600;
    g.elapsed = 0;
    g.SetNetworkTime(r.answer.value_or(kT + r.real));
    g.Start();
    g.Frames(2);
    // One answer only: the service tells the truth again from here on.
    g.netTime = kT + r.real - g.elapsed;
  }
  bool SlotOpen() {
    engine::Node* b = g.Find("CanvasLv100/ImageLv100_Panel/Button1");
    return b && b->button && b->button->interactable;
  }

  GameFixture g;
};

TEST_P(DailyResets, OpenANewDayExactlyWhereTheTableSays) {
  const auto& [table, reset] = GetParam();
  g.SeedPlayedGame(int64_t{1} << 50);
  g.prefs.SetInt("LEVEL_PONTA", 100);
  std::vector<bool> want, got;
  for (const Restart& r : table.restarts) {
    want.push_back(r.newDay);
    StartAt(r);
    switch (reset) {
      case Reset::Claims:
        g.Press("CanvasGame/ButtonLv100");
        g.Frames(1);
        got.push_back(SlotOpen());
        if (SlotOpen()) g.Press("CanvasLv100/ImageLv100_Panel/Button1");
        break;
      case Reset::Totals:
        // What this day's claims would have collected.
        g.prefs.SetInt("LV100_TICKET_CNT", 5);
        g.Press("CanvasGame/ButtonLv100");
        g.Frames(1);
        got.push_back(g.Text("CanvasLv100/TextTicketCnt") == "0");
        break;
      case Reset::Ladder:
        g.Press("ButtonGacha");
        g.Frames(1);
        got.push_back(g.Text("CanvasDialogGacha/TextTicketDesc") == "チケット１枚／100 P");
        g.Press("CanvasDialogGacha/ButtonTicket");
        break;
    }
    g.Frames(1);
  }
  EXPECT_EQ(got, want);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Table, Reset>>& i) {
  const Reset r = std::get<1>(i.param);
  const char* name = r == Reset::Claims ? "claims" : r == Reset::Totals ? "totals" : "ladder";
  return std::string(name) + "_table" + std::to_string(i.index / 3);
}

INSTANTIATE_TEST_SUITE_P(EveryReset, DailyResets,
                         ::testing::Combine(::testing::ValuesIn(kTables),
                                            ::testing::Values(Reset::Claims, Reset::Totals, Reset::Ladder)),
                         CaseName);

}  // namespace
}  // namespace orb
