#pragma once
// The level-100 reward screen "CanvasLv100": a pyramid of ten panels of
// characters at level 100 and above; once per local day each slotted
// character pays a reward of tickets and gold, silver and red orbs.
//   ButtonLv100       the play screen's button: repairs the claim list,
//                     plays the screen's music, fills and shows the screen.
//   CanvasLv100       the screen: fills the pyramid, keeps today's totals,
//                     pays rewards, shows the help picture.
//   ButtonLv100Chara  on each slot button: claims that character's reward.
// Nothing is reset or claimed while the network date is unknown: the slots
// stay disabled and the totals show what is stored.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/daily_rule.h"
#include "data/lv100.h"
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class PlayController;

class CanvasLv100 : public engine::Behaviour {
 public:
  static constexpr int kMaxSlots = 6;

  void Configure(engine::Fields& f) override;

  void DispPyramidChara();
  void DispTodayReward();
  // Draws and pays the reward of a slot of panel `level`: popups on
  // `button`, sounds, and tickets, points, totals and today's claim of `key`
  // stored in one commit.
  CmnLv100::Reward GetLv100Reward(int level, engine::Node* button, const std::string& key);
  void PopupItem(const std::string& imageFileName, engine::Node* button);
  static void Handlers(engine::TypeRegistration<CanvasLv100>& on);
  void OnClickHelpButton();
  void OnClickHelpScreen();
  void DispHelp();

  PlayController* controller() const;

  engine::Node* gameManager = nullptr;
  engine::Node* canvasLv100 = nullptr;
  engine::Node* textTicketCnt = nullptr;
  engine::Node* textGoldCnt = nullptr;
  engine::Node* textSilverCnt = nullptr;
  engine::Node* textRedCnt = nullptr;
  const engine::Template* popupTemplate = nullptr;
  // The gacha dialog's draw buttons, enabled when a reward brings tickets.
  engine::Node* buttonGacha = nullptr;
  engine::Node* buttonGacha10 = nullptr;
  std::string bgmLv100 = "Sounds/bgm_lv100";
  // Found under the screen.
  engine::Node* imageHelp = nullptr;
  engine::Node* imageRewardFrame = nullptr;
  struct Slot {
    engine::Node* button = nullptr;
    engine::Node* image = nullptr;
    engine::Node* textId = nullptr;
    engine::Node* textLevel = nullptr;
  };
  std::array<std::array<Slot, kMaxSlots>, 10> slots{};

 private:
  void ShowPanel(size_t p, const CmnLv100::Panel& panel, const std::vector<std::string>& claims,
                 const std::optional<DailyClock>& clock);
  void ShowTotals();
  engine::Routine DelayPopupItem(std::string imageFileName, engine::Node* button, float second);
  engine::Routine DelayHelp();
};

class ButtonLv100 : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonLv100>& on);
  void OnClick();
  // Cuts the stored claim list back before its first ",,".
  void repairLv100ButtonDate();
  // Claims stamped from the future (core/daily_rule.h: later than the
  // answers of two fetch rounds) take the day of the earlier answer: spent
  // that day, free the next.
  void MendImpossibleClaimDates();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasLv100 = nullptr;
};

class ButtonLv100Chara : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonLv100Chara>& on);
  void OnClick();

  engine::Node* canvasLv100 = nullptr;
  engine::Node* gameManager = nullptr;
  engine::Node* buttonImageChara = nullptr;
  engine::Node* textId = nullptr;
  const engine::Template* sparkle = nullptr;

 private:
  // This slot is done for today: its picture stops and the button locks.
  void StopWaiting();
};

}  // namespace orb
