#pragma once
// The play screen's controller, on the scene object "GameManager". It owns
// the score, the six orb tiers (waiting count, capacity, respawn time and
// reference time) and the network clock; every frame it spawns the orbs that
// came due on network time and shows each tier's countdown and free room.
// Other screens reach it by that object name to spend or pay points and to
// push new capacities and respawn times after a level changes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/datetime.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "data/orb_kind.h"
#include "engine/behaviour.h"
#include "engine/math.h"

namespace orb::engine {
class AudioSource;
struct Template;
}  // namespace orb::engine

namespace orb {

class StoredGameModel;
class TimeSync;

class GameManager : public engine::Behaviour, public PlayController, public keys::GameManagerKeys {
 public:
  static constexpr int RESPAWN_TIME_3S = 1;
  static constexpr int RESPAWN_TIME_30S = 2;
  static constexpr int RESPAWN_TIME_5M = 3;
  static constexpr int RESPAWN_TIME_1H = 4;
  static constexpr int RESPAWN_TIME_6H = 5;
  static constexpr int RESPAWN_TIME_12H = 6;
  static constexpr int ITSL_EVERY = 7;
  // The three players' resting volumes; a full-screen ad silences them and
  // brings them back to these.
  static constexpr float VOLUME_BGM = 0.188f;
  static constexpr float VOLUME_SE = 0.429f;
  static constexpr float VOLUME_GACHA = 1.f;
  static constexpr int kTiers = 6;
  // A confirming time answer is asked for this long after the one that found
  // a stored day from the future: long enough for a glitch of the time
  // service to pass, short enough to free a day the same day.
  static constexpr double kAskAgainSeconds = 600;

  GameManager();
  ~GameManager() override;

  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // Network answers and retries, an orb coming due, a countdown's next second.
  double NextWake(double now) const override;
  void OnApplicationPause(bool paused) override;
  // Decides the language before any localised label starts.
  int ExecutionOrder() const override { return -100; }

  void CreateOrb(int respawnTime);
  void CreateOrb(int respawnTime, int orbCnt);
  void CreateNewOrb(int respawnTime, int orbCnt);
  void CreateNewOrb(int respawnTime);
  void SaveGameData();
  void RefreshScoreText() override;
  void RefreshScore();
  int64_t getScore() const;
  void setScore(int64_t s);
  // Today's local date "yyyyMMdd", or nothing before the first network time.
  std::optional<std::string> GetLocalDate() const override;
  std::optional<double> LocalDateTurnsAt(double now) const override;
  std::optional<DailyClock> DailyClockNow() const override;
  void AskTimeAgain() override;

  // The play scene's model and players, for the screens.
  GameModel& model() override;
  engine::AudioSource* SourceSE() override { return audioSourceSE; }
  engine::AudioSource* SourceBGM() override { return audioSourceBGM; }
  engine::AudioSource* SourceGacha() override { return audioSourceGacha; }
  std::string MainMusic() const override { return BGM_main; }
  void ShowFacilityPictures() override;
  std::string OrbSound(ORB_KIND kind) const override { return getScoreSE[static_cast<size_t>(kind)]; }
  void GetOrb(ORB_KIND orbKind, int magnification, int howManyOrb) override;

  static DateTime UnixTimeToDateTime(double unixTime) { return orb::UnixTimeToDateTime(unixTime); }

  // Capacities and respawn times copied in from the rules (CmnChara::getMaxOrb, getTimeOrb).
  void ApplyMaxOrb();
  void ApplyTimeOrb();

  // State. The per-tier arrays are the model's, indexed by tier - 1: _3s, _30s, _5m, _1h, _6h, _12h.
  DateTime ntpPastDateTime, ntpPastDateTimeGmt;
  double startupTime = 0;
  NetworkErrorFlags net;  // flgNetworkError, flgNetworkError2, flgNetworkError3
  std::unique_ptr<StoredGameModel> model_;
  std::array<int, kTiers>& maxOrb;
  std::array<int, kTiers>& timeOrb;
  std::array<int, kTiers>& currentOrb;
  std::array<DateTime, kTiers> lastDateTime{};
  int timeZoneOffsetSeconds = 0;  // timeZoneInfo: the device zone's base offset

  engine::AudioSource* audioSourceSE = nullptr;
  engine::AudioSource* audioSourceBGM = nullptr;
  engine::AudioSource* audioSourceGacha = nullptr;

  // Scene references.
  engine::Node* canvasError = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* textScore = nullptr;
  std::array<engine::Node*, kTiers> textRemTime{};
  std::array<engine::Node*, kTiers> textMaxOrb{};
  engine::Node* imageMokugyo = nullptr;
  engine::Node* imageBonz = nullptr;
  engine::Node* buttonLv100 = nullptr;
  // Orbs are put just below this sibling (the menu bar), so they never cover the buttons.
  engine::Node* orbLayerTop = nullptr;
  const engine::Template* orbTemplate = nullptr;
  const engine::Template* scorePopup = nullptr;
  const engine::Template* levelUpEffect = nullptr;
  const engine::Template* particleTapEffect = nullptr;
  const engine::Template* particleDragEffect = nullptr;
  std::array<std::string, kTiers> getScoreSE;  // getScoreSE_3s ... getScoreSE_12h
  std::string BGM_main, BGM_lv100;

  NetClockState& clock() const;

  // Told in the frame in which a fetched network time lands, after the tiers
  // took in the time that passed: the network time then, and how many orbs
  // each tier made in that frame (those of the time away, on a start or a
  // resume).
  std::function<void(const DateTime& now, const std::array<int, kTiers>& made)> onTimeLanded;
  // A network time has been fetched since the play screen started or the app
  // last resumed: ntpPastDateTime is the time, not a guess.
  bool timeFresh() const { return timeFresh_; }
  // When the network time is asked for again (the error overlay's notice reads it).
  const TimeSync* timeSync() const { return sync_.get(); }

 private:
  // Whether tier t (1 to 6) counts towards its next orb, with reference time R.
  bool TierRuns(int t, const DateTime& R) const;
  bool TierUnlocked(int tier) const;
  // "ORB_ONE": waiting blue, green and purple orbs shown as one per batch.
  bool OrbOneOn() const;
  void TierStep(int tier);
  void ShowCountdown(int tier, double waitSeconds);
  // The reference time a tier takes "now": the current network time, or none
  // (tick 0) while no time has been fetched since the last anchoring (the
  // clock is then unset, or lags by the time away), so the tier counts from
  // the time's arrival.
  DateTime ReferenceNow() const;
  void ShowScore();
  void ShowMainCharacter();
  void PutWaitingOrbs();
  void LoadReferenceTimes();
  engine::Node* NewOrbObject();
  engine::Node* MakeEffect(const engine::Template* t, engine::Node* parent, engine::Vec3 pos, float life);

  std::unique_ptr<TimeFetcher> fetcher_;
  std::unique_ptr<TimeSync> sync_;
  bool timeFresh_ = false;  // a fetch has landed since the last anchoring
  int answersRound_ = -1;   // the fetch round whose answer the store's latest one is
  // The answer a confirming round was asked for, and when that round goes out.
  std::optional<int64_t> askedAgainAfter_;
  std::optional<double> askAgainAt_;
};

// "N0": whole number with thousands grouped by commas, the same in every language.
std::string FormatN0(int64_t v);

// Shared by both scenes' collections: the colour of a kind's score popup,
// and the striking instrument's motion for one collected orb.
engine::Color ScorePopupColor(ORB_KIND kind);
void PlayGetMotion(engine::Node* mokugyo);

}  // namespace orb
