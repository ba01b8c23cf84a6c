#pragma once
// Gacha tickets: the daily price ladder and the two buttons that deal in it.
//   ButtonGacha   the play screen's gacha button: opens "CanvasDialogGacha".
//   ButtonTicket  the dialog's buy button: one ticket for today's price.
// The price of the next ticket climbs twenty steps with every ticket bought
// on the same local day and falls back to the first step on a later day.
// Once the twentieth is bought there is no price left: the dialog says so and
// the buy button stays disabled until the next local day. While today's date
// is unknown (no network time yet) nothing is sold and no day turns over.
//
// In the tutorial the dialog runs on the practice model: the purchase always
// costs the first price out of the practice score of 100 and stores nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/daily_rule.h"
#include "core/keys.h"
#include "data/lang.h"
#include "engine/behaviour.h"

namespace orb::engine {
class AudioMixer;
class AudioSource;
class Node;
struct Template;
}  // namespace orb::engine

namespace orb::platform {
class Log;
class PrefStore;
}  // namespace orb::platform

namespace orb {

class GameModel;
class PlayController;

class CmnGacha : public keys::CmnGachaKeys {
 public:
  static constexpr int kPriceSteps = 20;
  // Price in points of the next ticket, by the number bought today.
  static constexpr std::array<int64_t, kPriceSteps> ticketPrice = {
      100,           500,           1000,           5000,           10000,           50000,          100000,
      500000,        1000000,       5000000,        10000000,       50000000,        100000000,      500000000,
      1000000000,    5000000000,    10000000000,    50000000000,    100000000000,    1000000000000};

  // The stamp of the last purchase: TICKET_BUY_DATE, with its instant and
  // zone where this device knows them.
  static DayStamp BuyStamp(const platform::PrefStore& prefs);
  // Today's purchase count back to 0 when a new day has begun since the last
  // purchase (core/daily_rule.h), and a purchase stamp from the future
  // mended, in one commit. The stamp is otherwise left to the purchase.
  static SettledDay resetTodayTicketBuyCnt(GameModel& model, const platform::Log& log, const DailyClock& clock);
  // The price after `boughtToday` purchases; nothing once all twenty are sold.
  // A count below 0 (an edited store) is taken as 0.
  static std::optional<int64_t> Price(int boughtToday);
};

// What the buy button can offer right now, in the play scene.
struct TicketOffer {
  int tickets = 0;               // held
  int boughtToday = 0;           // counted against today's date
  std::optional<int64_t> price;  // of the next ticket; none when sold out
  bool dateKnown = false;        // the network gave today's date
  bool buyable = false;          // all of the above allow a purchase now
};
TicketOffer CurrentTicketOffer(PlayController& ctl);

// The dialog's ticket texts: "TextTicket" the count held, "TextTicketDesc"
// the next price (or that today's tickets are sold out).
std::string TicketCountText(int tickets);
std::string TicketPriceText(std::optional<int64_t> price, Language lang);
// Messages of the buy line.
std::string MesSoldOut(Language lang);
std::string MesWaitingForDate(Language lang);

// "GachaVol" for a purchase: the sound-effect level raised by 8 dB, never above 20 dB.
float TicketGachaVol(float volSe);

class ButtonGacha : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonGacha>& on);
  void OnClick();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasDialogGacha = nullptr;
  engine::Node* buttonTicket = nullptr;
  std::string gameSoundShot = "gameSoundShot";
  std::string optionSoundShot = "optionSoundShot";
};

class ButtonTicket : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  // The day turning (local midnight), or a date arriving.
  double NextWake(double now) const override;
  // Turns the day over (and lifts the sold-out state) while the dialog stays open.
  void Update() override;
  static void Handlers(engine::TypeRegistration<ButtonTicket>& on);
  void OnClick();

  // Ticket texts, the buy line's note and the buy button from the stored game.
  void ShowOffer();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasDialogGacha = nullptr;
  engine::Node* textTicket = nullptr;
  engine::Node* textTicketDesc = nullptr;
  engine::Node* textTicketNote = nullptr;
  engine::Node* buttonGacha = nullptr;
  engine::Node* buttonGacha10 = nullptr;
  const engine::Template* sparkle = nullptr;
  std::string levelUpSE = "Sounds/ticket";
  engine::AudioSource* audioSourceGacha = nullptr;
  engine::AudioSource* audioSourceSE = nullptr;
  engine::AudioSource* audioSourceBGM = nullptr;
  engine::AudioMixer* audioMixer = nullptr;

 private:
  void TakeSources();
  void BuyInPlay(PlayController& ctl);
  void BuyInPractice(PlayController& ctl);
  void Sparkle();
  void PlaySound();
  // The local date the offer on screen was computed for ("" while unknown),
  // and when the day of the last purchase ends (UTC seconds).
  void RememberDay(PlayController& ctl);
  std::string shownDate_;
  std::optional<int64_t> turnsAtUtc_;
  bool checkDay_ = false;
};

}  // namespace orb
