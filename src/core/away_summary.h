#pragma once
// "While you were away": when the play screen starts or the app resumes and
// the network time shows that the player was gone for a while (the setting
// away_summary_minutes), a small panel says for how long, how many orbs of
// each kind came back meanwhile and what they are worth at today's levels.
//
// The orbs are the ones the play screen made when the time away was credited
// (GameManager::onTimeLanded): the panel counts what the tier rules put on
// screen and pays nothing itself. The time of the last visit is kept under
// "AWAY_LAST_SEEN" (keys.h) while the screen runs and when the app goes to the
// background, and is moved on as soon as a summary is counted, so a restart
// right after shows none.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/datetime.h"
#include "data/lang.h"
#include "data/orb_kind.h"
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
}

namespace orb {

class GameManager;

// How long the play screen was in the foreground since the last visit was
// stored, for the whole run: a resume without network time lets the player
// play for a while on the real-time clock, and that time was no time away.
struct AwayClock {
  double seenAt = 0;       // real-time clock when the last visit was stored (0: the launch)
  double background = 0;   // seconds in the background since then
  double pausedAt = -1;    // when the app went to the background, while it is there
};

// "1 hour 5 minutes" in the player's language.
std::string AwayDurationText(int64_t seconds, Language lang);

class AwaySummary : public engine::Behaviour {
 public:
  // The visit is stored this often while the play screen has network time.
  static constexpr double kSeenEverySeconds = 60;

  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // The next time the visit is stored, once network time is known.
  double NextWake(double now) const override;
  void OnApplicationPause(bool paused) override;

  engine::Node* gameManager = nullptr;
  engine::Node* canvasAway = nullptr;
  engine::Node* textDuration = nullptr;
  engine::Node* textWorth = nullptr;
  // The box, and what sits below the cells: the box shrinks to the rows in use.
  engine::Node* box = nullptr;
  engine::Node* buttonOk = nullptr;
  // One cell per kind (blue ... gold) with "TextCount" and "TextWorth".
  std::array<engine::Node*, kOrbKindCount> cells{};
  std::array<engine::Node*, kOrbKindCount> cellCounts{};
  std::array<engine::Node*, kOrbKindCount> cellWorths{};

  // What the panel shows now (added up while it stays open).
  int64_t shownSeconds() const { return shownSeconds_; }
  const std::array<int64_t, kOrbKindCount>& shownCounts() const { return shownCounts_; }

 private:
  void Landed(const DateTime& now, const std::array<int, kOrbKindCount>& made);
  void StoreVisit(const DateTime& now);
  void Show();
  double Threshold() const;

  GameManager* gm_ = nullptr;
  bool waiting_ = false;  // a start or resume whose landing is still to come
  double lastStored_ = -1;
  std::array<float, kOrbKindCount> cellX_{}, cellY_{};
  // Laid-out heights and positions, by which the box is shrunk.
  float boxHeight_ = 0;
  std::vector<std::pair<engine::Node*, float>> above_, below_;
  int64_t shownSeconds_ = 0;
  std::array<int64_t, kOrbKindCount> shownCounts_{};
};

}  // namespace orb
