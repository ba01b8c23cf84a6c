#include "characters/gacha_tickets.h"

#include <algorithm>
#include <climits>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/practice_model.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

using engine::Node;

namespace {

// The sparkle sits half a unit (of 100 canvas pixels) left of the ticket count.
constexpr float kSparkleOffsetX = -50;
constexpr float kSparkleLife = 1;
constexpr float kMixSeconds = 0.01f;

void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

void SetInteractable(Node* b, bool on) {
  if (b && b->button) b->button->interactable = on;
}

}  // namespace

// ---------------------------------------------------------------- CmnGacha

DayStamp CmnGacha::BuyStamp(const platform::PrefStore& prefs) {
  return ReadStamp(prefs, KEY_TICKET_BUY_DATE, DEF_TICKET_BUY_DATE, KEY_TICKET_BUY_STAMP, DEF_TICKET_BUY_STAMP);
}

std::optional<int64_t> CmnGacha::Price(int boughtToday) {
  const int i = std::max(0, boughtToday);
  if (i >= kPriceSteps) return std::nullopt;
  return ticketPrice[static_cast<size_t>(i)];
}

SettledDay CmnGacha::resetTodayTicketBuyCnt(GameModel& model, const platform::Log& log, const DailyClock& clock) {
  const DayStamp stamp = BuyStamp(model.view());
  log.Info(std::string("KEY_TICKET_BUY_DATE=") + stamp.date);
  const SettledDay day = Settle(stamp, clock);
  ModelChange change;
  if (day.mended) {
    log.Warn("ticket purchase date " + stamp.date + " lies beyond every time answer; taken as " + day.stamp.date);
    WriteStamp(change, KEY_TICKET_BUY_DATE, KEY_TICKET_BUY_STAMP, day.stamp);
  }
  if (day.newDay && model.view().GetInt(KEY_TICKET_BUY_CNT, DEF_TICKET_BUY_CNT) != 0) change.SetInt(KEY_TICKET_BUY_CNT, 0);
  if (!change.empty()) model.Commit(change);
  return day;
}

namespace {

// What a new local date (or a newly fetched one) changes in the ladder.
void TurnTheDay(PlayController& ctl, const platform::Log& log) {
  if (const auto clock = ctl.DailyClockNow())
    if (CmnGacha::resetTodayTicketBuyCnt(ctl.model(), log, *clock).askAgain) ctl.AskTimeAgain();
}

}  // namespace

TicketOffer CurrentTicketOffer(PlayController& ctl) {
  GameModel& m = ctl.model();
  const platform::PrefStore& v = m.view();
  TicketOffer o;
  o.tickets = std::max(0, m.Tickets());
  const std::optional<DailyClock> clock = ctl.DailyClockNow();
  o.dateKnown = clock.has_value();
  int count = v.GetInt(CmnGacha::KEY_TICKET_BUY_CNT, CmnGacha::DEF_TICKET_BUY_CNT);
  // The count belongs to its day: a new one starts again at the first price.
  if (clock && Settle(CmnGacha::BuyStamp(v), *clock).newDay) count = 0;
  o.boughtToday = std::max(0, count);
  o.price = CmnGacha::Price(o.boughtToday);
  o.buyable = o.dateKnown && o.price && m.Score() >= *o.price && o.tickets < INT32_MAX;
  return o;
}

std::string TicketCountText(int tickets) { return FormatN0(tickets); }

std::string TicketPriceText(std::optional<int64_t> price, Language lang) {
  if (!price) return MesSoldOut(lang);
  return CmnLang::Ticket1Per(lang) + FormatN0(*price) + " P";
}

std::string MesSoldOut(Language lang) {
  return SelectText(lang, "Sold out for today. More tomorrow!", "本日の販売は終了しました。また明日！",
                    "今日已售完，明天再来！");
}

std::string MesWaitingForDate(Language lang) {
  return SelectText(lang, "Checking today's date online...", "日付を確認しています…", "正在联网确认日期…");
}

float TicketGachaVol(float volSe) { return std::min(volSe + 8.f, 20.f); }

// ---------------------------------------------------------------- ButtonGacha

void ButtonGacha::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasDialogGacha", canvasDialogGacha);
  f.Ref("buttonTicket", buttonTicket);
  f.Value("gameSoundShot", gameSoundShot);
  f.Value("optionSoundShot", optionSoundShot);
}

void ButtonGacha::Handlers(engine::TypeRegistration<ButtonGacha>& on) {
  on.On("OnClick", &ButtonGacha::OnClick);
}

void ButtonGacha::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Gacha button click!");
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) {
    sv.log->Error("gacha: no play controller on " + (gameManager ? gameManager->Path() : std::string("-")));
    return;
  }
  // A new day starts the price ladder again; without today's date no day turns over.
  if (!ctl->model().practice()) {
    TurnTheDay(*ctl, *sv.log);
  }
  // Music down while the dialog is open. The dialog's place in the draw
  // order is the scene's: over the menus, under the error overlay.
  app().audio().mixer.TransitionTo(optionSoundShot, kMixSeconds);
  // Texts and buttons, from the price ladder as it stands now.
  if (ButtonTicket* t = buttonTicket ? buttonTicket->Get<ButtonTicket>() : nullptr) t->ShowOffer();
  // Show; the first showing also starts the dialog's own controllers.
  if (canvasDialogGacha) canvasDialogGacha->SetActive(true);
}

// ---------------------------------------------------------------- ButtonTicket

void ButtonTicket::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasDialogGacha", canvasDialogGacha);
  f.Ref("textTicket", textTicket);
  f.Ref("textTicketDesc", textTicketDesc);
  f.Ref("textTicketNote", textTicketNote);
  f.Ref("buttonGacha", buttonGacha);
  f.Ref("buttonGacha10", buttonGacha10);
  f.Tmpl("sparkle", sparkle);
  f.Value("levelUpSE", levelUpSE);
}

void ButtonTicket::TakeSources() {
  // The scene's three shared players; the play screen's controller holds the same ones.
  engine::AudioSystem& audio = app().audio();
  PlayController* c = FindPlayController(gameManager);
  audioSourceGacha = c && c->SourceGacha() ? c->SourceGacha() : &audio.Source("Gacha", "Gacha");
  audioSourceSE = c && c->SourceSE() ? c->SourceSE() : &audio.Source("SE", "SE");
  audioSourceBGM = c && c->SourceBGM() ? c->SourceBGM() : &audio.Source("BGM", "BGM");
  audioMixer = &audio.mixer;
}

void ButtonTicket::Start() { TakeSources(); }

void ButtonTicket::ShowOffer() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  if (ctl->model().practice()) {
    SetText(textTicket, "x0");
    return;
  }
  const Language lang = app().Shared<LangState>().language;
  const TicketOffer o = CurrentTicketOffer(*ctl);
  SetText(textTicket, TicketCountText(o.tickets));
  SetText(textTicketDesc, TicketPriceText(o.price, lang));
  SetText(textTicketNote, o.dateKnown || !o.price ? "" : MesWaitingForDate(lang));
  SetInteractable(&node(), o.buyable);
  // Tickets can come from elsewhere (the level-100 rewards, a restore): the
  // draw buttons follow what is held.
  SetInteractable(buttonGacha, o.tickets >= 1);
  SetInteractable(buttonGacha10, o.tickets >= 10);
  RememberDay(*ctl);
  checkDay_ = true;
}

void ButtonTicket::RememberDay(PlayController& ctl) {
  shownDate_ = ctl.GetLocalDate().value_or("");
  const std::optional<DailyClock> clock = ctl.DailyClockNow();
  turnsAtUtc_ = clock ? TurnsAt(Settle(CmnGacha::BuyStamp(ctl.model().view()), *clock).stamp, *clock) : std::nullopt;
}

double ButtonTicket::NextWake(double now) const {
  if (!checkDay_) return kNever;
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl || ctl->model().practice()) return kNever;
  if (ctl->GetLocalDate().value_or("") != shownDate_) return now;
  // A little early rather than a frame late: the clock's seconds and the network time's ticks round apart.
  std::optional<double> turns = ctl->LocalDateTurnsAt(now);
  // The day of the last purchase may end later than local midnight (it was
  // spent in a zone further west).
  if (const auto clock = ctl->DailyClockNow(); clock && turnsAtUtc_) {
    const double at = now + static_cast<double>(*turnsAtUtc_ - clock->now);
    turns = turns ? std::min(*turns, at) : at;
  }
  return turns ? std::max(now, *turns - 0.001) : kNever;
}

void ButtonTicket::Update() {
  if (!checkDay_) return;
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl || ctl->model().practice()) return;
  const std::optional<std::string> today = ctl->GetLocalDate();
  const std::optional<DailyClock> clock = ctl->DailyClockNow();
  const bool turned = clock && turnsAtUtc_ && clock->now >= *turnsAtUtc_;
  if (today.value_or("") == shownDate_ && !turned) return;
  // Midnight passed, the day of the last purchase ended, or the network told us the date at last.
  TurnTheDay(*ctl, *Services(app()).log);
  ShowOffer();
}

void ButtonTicket::Handlers(engine::TypeRegistration<ButtonTicket>& on) {
  on.On("OnClick", &ButtonTicket::OnClick);
}

void ButtonTicket::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Ticket button click!");
  if (!audioMixer) TakeSources();  // pressed before the first frame of the dialog
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) {
    sv.log->Error("ticket: no play controller");
    return;
  }
  if (ctl->model().practice()) BuyInPractice(*ctl);
  else BuyInPlay(*ctl);
}

void ButtonTicket::BuyInPlay(PlayController& ctl) {
  GameModel& m = ctl.model();
  const TicketOffer o = CurrentTicketOffer(ctl);
  const std::optional<DailyClock> clock = ctl.DailyClockNow();
  // Nothing to sell, no date to sell it on, or too few points.
  if (!o.buyable || !clock) {
    Services(app()).log->Info("ticket: not for sale now (" + std::string(!o.price ? "sold out today" : !clock ? "date unknown" : "too few points") + ")");
    ShowOffer();
    return;
  }
  const int64_t price = *o.price;
  const int held = o.tickets + 1;
  const int bought = o.boughtToday + 1;
  // The purchase's day: today, or the later one the ladder already stands on.
  const DayStamp stamp = AfterUse(Settle(CmnGacha::BuyStamp(m.view()), *clock).stamp, *clock);
  // Count, tickets, date and the score in one commit: never paid and not
  // given, never given and not paid.
  ModelChange change;
  change.SetInt(CmnGacha::KEY_TICKET_BUY_CNT, bought).SetTickets(held).SetScore(m.Score() - price);
  WriteStamp(change, CmnGacha::KEY_TICKET_BUY_DATE, CmnGacha::KEY_TICKET_BUY_STAMP, stamp);
  m.Commit(change);
  ctl.RefreshScoreText();
  // The next price and the tickets held; the draws they allow.
  const Language lang = app().Shared<LangState>().language;
  const std::optional<int64_t> next = CmnGacha::Price(bought);
  SetText(textTicketDesc, TicketPriceText(next, lang));
  SetText(textTicket, TicketCountText(held));
  SetText(textTicketNote, "");
  if (held > 0) SetInteractable(buttonGacha, true);
  if (held > 9) SetInteractable(buttonGacha10, true);
  // Seen and heard only once the purchase is stored.
  Sparkle();
  PlaySound();
  // The next one, if it can be afforded (and exists).
  if (!next || m.Score() < *next) SetInteractable(&node(), false);
  RememberDay(ctl);
}

void ButtonTicket::BuyInPractice(PlayController& ctl) {
  // The practice purchase: 100 points, none held, none bought today.
  const int64_t price = CmnGacha::ticketPrice[0];
  ctl.model().Commit(ModelChange().SetScore(PracticeGameModel::kStartScore - price));
  ctl.RefreshScoreText();
  const Language lang = app().Shared<LangState>().language;
  SetText(textTicketDesc, TicketPriceText(CmnGacha::ticketPrice[1], lang));
  SetText(textTicket, TicketCountText(1));
  SetInteractable(buttonGacha, true);
  Sparkle();
  PlaySound();
  SetInteractable(&node(), false);
  ctl.Cue(TutorialCue::TicketBought, canvasDialogGacha);
}

void ButtonTicket::Sparkle() {
  if (!sparkle || !textTicket) return;
  if (Node* fx = scene().Instantiate(*sparkle, textTicket)) {
    fx->position = {kSparkleOffsetX, 0, 0};
    scene().Destroy(fx, kSparkleLife);
  }
}

void ButtonTicket::PlaySound() {
  const platform::PrefStore& prefs = *Services(app()).prefs;
  if (audioMixer) audioMixer->SetFloat("GachaVol", TicketGachaVol(ReadVolumeDb(prefs, Prefs::KEY_VOL_SE, Prefs::DEF_VOL_SE)));
  if (audioSourceGacha) audioSourceGacha->PlayOneShot(levelUpSE);
}

}  // namespace orb
