#pragma once
// The level-100 rewards: which characters sit in which panel of the pyramid,
// the claim list ("LV100_BUTTON_DATE"), and the reward table per panel.
// Pure rules on stored values; the screen is lv100/lv100_screen.h.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orb {

namespace platform {
class PrefStore;
}

class CmnLv100 {
 public:
  static constexpr int LV100 = 100;
  // A claim date that is before every real one.
  static constexpr const char* kNoDate = "19000101";

  // One character and its stored level.
  using Chara = std::pair<std::string, int>;

  struct Band {
    int lv;     // the band starts here: 100, 200 ... 1000
    int slots;  // buttons in the panel
  };
  // Bottom to top.
  static constexpr std::array<Band, 10> kPanels{{{100, 6}, {200, 5}, {300, 5}, {400, 4}, {500, 4},
                                                      {600, 3}, {700, 3}, {800, 2}, {900, 1}, {1000, 1}}};

  struct Panel {
    Band band;
    std::vector<Chara> shown;   // on the buttons, lowest level first
    std::vector<Chara> hidden;  // of the band, pushed out of the slots
  };

  struct Reward {
    int tickets = 0, gold = 0, silver = 0, red = 0;
  };
  // A uniform integer from lo to hi inclusive.
  using Uniform = std::function<int(int lo, int hi)>;

  // Walks the roster in order and stops at the first character at level 100
  // or more.
  static bool IsLv100overChara(const platform::PrefStore& prefs);
  // Every roster character at level 100 or more, in roster order.
  static std::vector<Chara> CharaAll(const platform::PrefStore& prefs);
  // The ten panels filled from the bottom: a panel takes its own band first
  // (the highest levels shown, the rest hidden), then, while slots are free,
  // the lowest-levelled characters of the higher bands.
  static std::array<Panel, 10> FillPyramid(std::vector<Chara> charaAll);
  // The panel level a slot button's parent stands for ("ImageLv300_Panel" ->
  // 300), or 0 for any other name.
  static int PanelLevelOfName(const std::string& parentName);
  static std::string PanelName(int lv);

  // The stored claim list cut back before its first ",,", as it is repaired
  // at every opening.
  static std::string RepairButtonDate(const std::string& stored);
  static std::vector<std::string> SplitClaims(const std::string& stored);
  // A key's last claim date: the entry after the key when it stands at a
  // position above 0, else "19000101".
  static std::string ClaimDate(const std::vector<std::string>& claims, const std::string& key);
  // The list after `key` claimed on `today`.
  static std::string WithClaim(const std::string& stored, const std::string& key, const std::string& today);

  // The reward of a panel (0 pays nothing).
  static Reward DrawReward(int panelLevel, const Uniform& uniform);
};

}  // namespace orb
