#pragma once
// The tutorial's play screen controller, on the tutorial scene's
// "GameManager". It looks like the play screen but plays nothing by itself:
// the practice model (score 100, fixed capacities and respawn times, nothing
// stored), orbs only when the script asks for them, countdown texts that only
// take their colours. It holds the script's step `seqNo`, and turns the
// shared screens' cues into the script's steps on the right screen.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/game_model.h"
#include "engine/behaviour.h"

namespace orb::engine {
class AudioSource;
class Node;
struct Template;
}  // namespace orb::engine

namespace orb {

class PracticeGameModel;
class TutorialScriptHooks;

class Tutorial_GameManager : public engine::Behaviour, public PlayController {
 public:
  static constexpr int kTiers = 6;

  Tutorial_GameManager();
  ~Tutorial_GameManager() override;

  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // It only repaints what the screens wrote, and a changed frame is always followed by one more.
  double NextWake(double) const override { return kNever; }

  // One orb of tier respawnTime (1 = 3 s ... 6 = 12 h) at a random spot, as
  // the play screen puts one.
  void CreateOrb(int respawnTime);
  void RefreshScoreText() override;
  void RefreshScore() { RefreshScoreText(); }
  int64_t getScore() const;
  void setScore(int64_t s);

  // PlayController.
  GameModel& model() override;
  std::optional<std::string> GetLocalDate() const override { return std::nullopt; }
  engine::AudioSource* SourceSE() override { return audioSourceSE; }
  engine::AudioSource* SourceBGM() override { return audioSourceBGM; }
  engine::AudioSource* SourceGacha() override { return audioSourceGacha; }
  std::string MainMusic() const override { return {}; }
  std::string OrbSound(ORB_KIND kind) const override;
  // Every tutorial orb counts as one and pays once: blue 10 points, the
  // other kinds their production.
  void GetOrb(ORB_KIND orbKind, int magnification, int howManyOrb) override;
  void Cue(TutorialCue cue, engine::Node* screen) override;

  // The script's step, shared by every screen's copy (never stored).
  int32_t seqNo = 0;

  engine::AudioSource* audioSourceSE = nullptr;
  engine::AudioSource* audioSourceBGM = nullptr;
  engine::AudioSource* audioSourceGacha = nullptr;

  // Scene references.
  engine::Node* canvasError = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* textScore = nullptr;
  std::array<engine::Node*, kTiers> textRemTime{};
  engine::Node* imageMokugyo = nullptr;
  const engine::Template* orbTemplate = nullptr;
  // Orbs go just below this child of the play canvas (the guide's box): over
  // the touch area and the rest of the screen, under the box.
  engine::Node* orbLayerTop = nullptr;
  const engine::Template* scorePopup = nullptr;
  std::array<std::string, kTiers> getScoreSE;  // getScoreSE_3s ... getScoreSE_12h
  // The play screen's lantern picture, shown when the player comes back from a menu.
  engine::Node* imageFcltToro1 = nullptr;
  // Every screen's tutorial touch area, each carrying a copy of the script.
  std::vector<engine::Node*> scripts;

 private:
  std::vector<TutorialScriptHooks*> Scripts() const;
  void ShowScore();

  std::unique_ptr<PracticeGameModel> model_;
};

}  // namespace orb
