/*
 * Fills and runs a reward screen whose whole state lives in the preference store behind the
 * PlayController's GameModel: it is read with view() and changed by committing a ModelChange. A
 * click on the opening button first puts the stored claim list in order, then fills the slots and
 * totals from it, and only then activates the canvas. A click on a slot takes the character key
 * from the slot's own text, checks the claim list against the clock once more, and hands over to
 * the screen, which draws, pays and records the reward. Whether a day has turned is decided by
 * Settle, for claims and totals alike.
 */
#include "lv100/lv100_screen.h"

#include <random>

#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/facility.h"
#include "engine/animator.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

using engine::Node;
using Keys = keys::CmnLv100Keys;

namespace {

// Seconds. A popup lives 1 s and the next starts 0.2 s later, so in a long row about five are up
// together: the sixth appears as the first goes.
constexpr float kPopupGap = 0.2f;
constexpr float kPopupLife = 1;
constexpr float kSparkleLife = 1;
constexpr float kHelpDelay = 1;
constexpr const char* kWaitingAnimation = "Animations/Lv100Waiting";

// A null node is skipped, so callers may pass references that were not found.
void SetText(Node* n, const std::string& s) {
  if (n) n->Text().text = s;
}

// Both the node and its button part may be absent; then nothing happens.
void SetInteractable(Node* b, bool on) {
  if (b && b->button) b->button->interactable = on;
}

// Any overflow gives INT64_MAX whatever the signs, so the clamp makes sense for factors that are
// not negative, such as an orb count times its production.
int64_t Multiply(int64_t a, int64_t b) {
  int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

// Stops at the top instead of wrapping to a negative count: INT32_MAX - 1 plus 3 gives INT32_MAX.
int32_t Plus(int32_t a, int b) {
  int32_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? INT32_MAX : r;
}

// A character's last claim: its date in the claim list, with the instant and
// zone this device knows for it.
DayStamp ClaimOf(const platform::PrefStore& v, const std::vector<std::string>& claims, const std::string& key) {
  return ClaimStampOf(claims, v.GetString(Keys::KEY_LV100_CLAIM_STAMPS, Keys::DEF_LV100_CLAIM_STAMPS), key);
}

// The day the totals belong to.
DayStamp TotalsOf(const platform::PrefStore& v) {
  return ReadStamp(v, Keys::KEY_LV100_REWARD_DATE, Keys::DEF_LV100_REWARD_DATE, Keys::KEY_LV100_REWARD_STAMP,
                   Keys::DEF_LV100_REWARD_STAMP);
}

// Whether `key` may claim now: its day has turned since its last claim (a
// claim stamped from the future counts as mended).
bool MayClaim(const platform::PrefStore& v, const std::vector<std::string>& claims, const std::string& key,
              const DailyClock& clock) {
  return Settle(ClaimOf(v, claims, key), clock).newDay;
}

}  // namespace

// ---------------------------------------------------------------- CanvasLv100

void CanvasLv100::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasLv100", canvasLv100);
  f.Ref("textTicketCnt", textTicketCnt);
  f.Ref("textGoldCnt", textGoldCnt);
  f.Ref("textSilverCnt", textSilverCnt);
  f.Ref("textRedCnt", textRedCnt);
  f.Tmpl("popupTemplate", popupTemplate);
  f.Ref("buttonGacha", buttonGacha, false);
  f.Ref("buttonGacha10", buttonGacha10, false);
  f.Value("bgmLv100", bgmLv100);
  f.ChildOf(canvasLv100, "ImageHelp", imageHelp);
  f.ChildOf(canvasLv100, "ImageRewardFrame", imageRewardFrame);
  // The index p is shared: slots[p] belongs to kPanels[p], and ShowPanel relies on the same
  // pairing. The array access is unchecked, so kPanels may hold at most 10 bands and a band at
  // most kMaxSlots slots.
  for (size_t p = 0; p < CmnLv100::kPanels.size(); ++p) {
    const CmnLv100::Band& band = CmnLv100::kPanels[p];
    Node* panel = nullptr;
    f.ChildOf(canvasLv100, CmnLv100::PanelName(band.lv).c_str(), panel);
    for (int i = 0; i < band.slots; ++i) {
      Slot& s = slots[p][static_cast<size_t>(i)];
      // The scene counts buttons from 1 and the array from 0, so slots[p][0] is "Button1". The
      // button must be found before its picture and texts, which are looked up beneath it.
      f.ChildOf(panel, ("Button" + std::to_string(i + 1)).c_str(), s.button);
      f.ChildOf(s.button, "ImageChara", s.image);
      f.ChildOf(s.button, "TextId", s.textId);
      f.ChildOf(s.button, "TextLevel", s.textLevel);
    }
  }
}

PlayController* CanvasLv100::controller() const { return FindPlayController(gameManager); }

void CanvasLv100::DispPyramidChara() {
  PlayController* ctl = controller();
  if (!ctl) return;
  const GameModel& m = ctl->model();
  const auto panels = CmnLv100::FillPyramid(CmnLv100::CharaAll(m.view()));
  const auto claims =
      CmnLv100::SplitClaims(m.view().GetString(Keys::KEY_LV100_BUTTON_DATE, Keys::DEF_LV100_BUTTON_DATE));
  // Without today's date no slot can tell whether it was claimed today.
  const std::optional<DailyClock> clock = ctl->DailyClockNow();
  // One claim list and one clock reading serve the whole pyramid, so no two slots are judged
  // against different days.
  for (size_t p = 0; p < panels.size(); ++p) ShowPanel(p, panels[p], claims, clock);
}

// Works in three passes: blank every slot, count the hidden characters that have claimed, then
// fill and enable from the front. It uses controller() without a null check, so the caller must
// have made sure that there is one.
void CanvasLv100::ShowPanel(size_t p, const CmnLv100::Panel& panel, const std::vector<std::string>& claims,
                            const std::optional<DailyClock>& clock) {
  const platform::PrefStore& v = controller()->model().view();
  const size_t count = static_cast<size_t>(panel.band.slots);
  for (size_t i = 0; i < count; ++i) {
    Slot& s = slots[p][i];
    // Blanking comes first because fewer characters than slots may follow; the slots left over
    // stay empty and disabled, and nothing from an earlier opening remains.
    SetInteractable(s.button, false);
    if (s.image) {
      s.image->Image().path = "";
      s.image->SetAnimator(nullptr);
      // The animation's scale and offset are put back along with removing the animator, so that
      // the picture does not keep the pose it was stopped in.
      s.image->animScale = {1, 1, 1};
      s.image->animOffset = {};
    }
    SetText(s.textId, "");
    SetText(s.textLevel, "");
  }
  // Every hidden character that claimed today holds back one shown one.
  int locked = 0;
  for (const auto& [key, level] : panel.hidden)
    if (clock && !MayClaim(v, claims, key, *clock)) ++locked;
  for (size_t i = 0; i < panel.shown.size() && i < count; ++i) {
    const auto& [key, level] = panel.shown[i];
    Slot& s = slots[p][i];
    if (s.image) s.image->Image().path = CmnChara::GetImgName(CmnChara::COL_ID, key);
    SetText(s.textId, key);
    SetText(s.textLevel, "Lv." + std::to_string(level));
    // A shown character that has claimed is passed over before the lock count is touched, so it
    // does not use up a lock meant for one that could still claim. Without a clock every slot ends
    // here, with picture and texts but disabled.
    if (!clock || !MayClaim(v, claims, key, *clock)) continue;
    if (locked > 0) {
      --locked;
      continue;
    }
    SetInteractable(s.button, true);
    if (s.image) s.image->SetAnimator(std::make_unique<engine::AnimatorPart>(app().FindAnimController(kWaitingAnimation)));
  }
}

void CanvasLv100::DispTodayReward() {
  PlayController* ctl = controller();
  if (!ctl) return;
  GameModel& m = ctl->model();
  if (const auto clock = ctl->DailyClockNow()) {
    const SettledDay day = Settle(TotalsOf(m.view()), *clock);
    // This only requests a new time; the work below goes on with the clock already in hand.
    if (day.askAgain) ctl->AskTimeAgain();
    ModelChange change;
    if (day.newDay) {
      // The zeros and the new stamp travel in one change. A new stamp stored alone would make the
      // previous day's counts pass for today's.
      change.SetInt(Keys::KEY_LV100_TICKET_CNT, 0)
          .SetInt(Keys::KEY_LV100_GOLD_CNT, 0)
          .SetInt(Keys::KEY_LV100_SILVER_CNT, 0)
          .SetInt(Keys::KEY_LV100_RED_CNT, 0);
      WriteStamp(change, Keys::KEY_LV100_REWARD_DATE, Keys::KEY_LV100_REWARD_STAMP, AfterUse(day.stamp, *clock));
    } else if (day.mended) {
      // A mended stamp within the same day is rewritten alone, and the counts stay.
      WriteStamp(change, Keys::KEY_LV100_REWARD_DATE, Keys::KEY_LV100_REWARD_STAMP, day.stamp);
    }
    if (!change.empty()) m.Commit(change);
  }
  ShowTotals();
}

// Reads the stored values, so it has to run after the commit that changes them.
void CanvasLv100::ShowTotals() {
  PlayController* ctl = controller();
  if (!ctl) return;
  const platform::PrefStore& v = ctl->model().view();
  SetText(textTicketCnt, std::to_string(v.GetInt(Keys::KEY_LV100_TICKET_CNT, Keys::DEF_LV100_CNT)));
  SetText(textGoldCnt, std::to_string(v.GetInt(Keys::KEY_LV100_GOLD_CNT, Keys::DEF_LV100_CNT)));
  SetText(textSilverCnt, std::to_string(v.GetInt(Keys::KEY_LV100_SILVER_CNT, Keys::DEF_LV100_CNT)));
  SetText(textRedCnt, std::to_string(v.GetInt(Keys::KEY_LV100_RED_CNT, Keys::DEF_LV100_CNT)));
}

// Does not check whether `key` may claim; the caller must have done that, as
// ButtonLv100Chara::OnClick does. Without a controller or a clock it returns an empty reward and
// stores nothing.
CmnLv100::Reward CanvasLv100::GetLv100Reward(int level, Node* button, const std::string& key) {
  PlayController* ctl = controller();
  if (!ctl) return {};
  std::mt19937_64& rng = app().rng();
  const CmnLv100::Reward r =
      CmnLv100::DrawReward(level, [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); });
  GameModel& m = ctl->model();
  const platform::PrefStore& v = m.view();
  const std::optional<DailyClock> clock = ctl->DailyClockNow();
  // The draw has already advanced the random generator, but this return comes before any popup,
  // sound or commit, so the player never sees a reward that was not stored.
  if (!clock) return {};
  // Popups, 0.2 s apart, tickets first.
  std::vector<std::string> items;
  // The counts must not be negative, as the cast would turn them into huge sizes. One ticket and
  // two gold give "ticket", "orb_gold", "orb_gold", shown at 0, 0.2 and 0.4 s.
  items.insert(items.end(), static_cast<size_t>(r.tickets), "ticket");
  items.insert(items.end(), static_cast<size_t>(r.gold), "orb_gold");
  items.insert(items.end(), static_cast<size_t>(r.silver), "orb_silver");
  items.insert(items.end(), static_cast<size_t>(r.red), "orb_red");
  for (size_t n = 0; n < items.size(); ++n) {
    if (n == 0) PopupItem(items[n], button);
    else StartCoroutine(DelayPopupItem(items[n], button, kPopupGap * static_cast<float>(n)));
  }
  // One orb sound per orb, all at the moment of the claim.
  if (engine::AudioSource* se = ctl->SourceSE()) {
    for (int i = 0; i < r.gold; ++i) se->PlayOneShot(ctl->OrbSound(ORB_KIND::GOLD));
    for (int i = 0; i < r.silver; ++i) se->PlayOneShot(ctl->OrbSound(ORB_KIND::SILVER));
    for (int i = 0; i < r.red; ++i) se->PlayOneShot(ctl->OrbSound(ORB_KIND::RED));
  }
  // Tickets, points, totals and the claim: one commit, so a crash can
  // neither pay this reward twice nor lose it.
  int64_t points = Multiply(r.gold, CmnFacility::getProdOrbGold(v));
  points = SaturatingAdd(points, Multiply(r.silver, CmnFacility::getProdOrbSilver(v)));
  points = SaturatingAdd(points, Multiply(r.red, CmnFacility::getProdOrbRed(v)));
  const int tickets = Plus(m.Tickets(), r.tickets);
  // The totals belong to their reward date. A day that began while the
  // screen was open starts its own totals with this claim, as the next
  // opening would have; added to yesterday's, they would be wiped then.
  const SettledDay totals = Settle(TotalsOf(v), *clock);
  const bool newDay = totals.newDay;
  // With 5 gold stored and 2 drawn, the same day stores 7 and a new day stores 2.
  auto total = [&](const char* k) { return newDay ? 0 : v.GetInt(k, Keys::DEF_LV100_CNT); };
  const std::string list = v.GetString(Keys::KEY_LV100_BUTTON_DATE, Keys::DEF_LV100_BUTTON_DATE);
  // The claim is kept in two places, its date in the claim list and its stamp in the stamp list.
  // Both are written below from this one value, because ClaimOf reads them together.
  const DayStamp claim = AfterUse(Settle(ClaimOf(v, CmnLv100::SplitClaims(list), key), *clock).stamp, *clock);
  ModelChange change;
  WriteStamp(change, Keys::KEY_LV100_REWARD_DATE, Keys::KEY_LV100_REWARD_STAMP, AfterUse(totals.stamp, *clock));
  change.SetTickets(tickets)
      .SetInt(Keys::KEY_LV100_TICKET_CNT, Plus(total(Keys::KEY_LV100_TICKET_CNT), r.tickets))
      .SetInt(Keys::KEY_LV100_GOLD_CNT, Plus(total(Keys::KEY_LV100_GOLD_CNT), r.gold))
      .SetInt(Keys::KEY_LV100_SILVER_CNT, Plus(total(Keys::KEY_LV100_SILVER_CNT), r.silver))
      .SetInt(Keys::KEY_LV100_RED_CNT, Plus(total(Keys::KEY_LV100_RED_CNT), r.red))
      .SetString(Keys::KEY_LV100_BUTTON_DATE, CmnLv100::WithClaim(list, key, claim.date))
      .SetString(Keys::KEY_LV100_CLAIM_STAMPS,
                 WithClaimStamp(v.GetString(Keys::KEY_LV100_CLAIM_STAMPS, Keys::DEF_LV100_CLAIM_STAMPS), key, claim))
      .AddScore(points);
  m.Commit(change);
  ShowTotals();
  // The draws the new tickets allow.
  if (m.Tickets() > 0) SetInteractable(buttonGacha, true);
  if (m.Tickets() > 9) SetInteractable(buttonGacha10, true);
  return r;
}

void CanvasLv100::PopupItem(const std::string& imageFileName, Node* button) {
  if (!popupTemplate || !button) return;
  Node* pop = scene().Instantiate(*popupTemplate, button);
  if (!pop) return;
  pop->Image().path = "Images/" + imageFileName;
  pop->SetAsLastSibling();
  scene().Destroy(pop, kPopupLife);
}

// The name is taken by value because the coroutine outlives the caller's item list; a reference
// would dangle once GetLv100Reward returns.
engine::Routine CanvasLv100::DelayPopupItem(std::string imageFileName, Node* button, float second) {
  // The raw pointer cannot tell whether the button still exists after the wait, so the token is
  // asked instead. For a null button the empty token counts as expired and no popup appears.
  auto alive = button ? button->AliveToken() : std::weak_ptr<bool>();
  co_await engine::WaitForSeconds{second};
  if (!alive.expired()) PopupItem(imageFileName, button);
}

void CanvasLv100::Handlers(engine::TypeRegistration<CanvasLv100>& on) {
  on.On("OnClickHelpButton", &CanvasLv100::OnClickHelpButton)
      .On("OnClickHelpScreen", &CanvasLv100::OnClickHelpScreen);
}

void CanvasLv100::OnClickHelpButton() {
  if (imageHelp) imageHelp->SetActive(true);
}

void CanvasLv100::OnClickHelpScreen() {
  if (imageHelp) imageHelp->SetActive(false);
}

void CanvasLv100::DispHelp() { StartCoroutine(DelayHelp()); }

// Opens the help through the button's own handler, which tolerates a missing picture.
engine::Routine CanvasLv100::DelayHelp() {
  co_await engine::WaitForSeconds{kHelpDelay};
  OnClickHelpButton();
}

// ---------------------------------------------------------------- ButtonLv100

void ButtonLv100::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasLv100", canvasLv100);
}

void ButtonLv100::repairLv100ButtonDate() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  GameModel& m = ctl->model();
  const std::string stored = m.view().GetString(Keys::KEY_LV100_BUTTON_DATE, Keys::DEF_LV100_BUTTON_DATE);
  const std::string repaired = CmnLv100::RepairButtonDate(stored);
  // Commits only when something was cut, and logs the old text first, since the commit overwrites
  // it.
  if (repaired != stored) {
    Services(app()).log->Warn("LV100_BUTTON_DATE cut back before \",,\": " + stored);
    m.Commit(ModelChange().SetString(Keys::KEY_LV100_BUTTON_DATE, repaired));
  }
}

void ButtonLv100::MendImpossibleClaimDates() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  const auto clock = ctl->DailyClockNow();
  // Without a clock no date can be called impossible, so the list is left alone.
  if (!clock) return;
  GameModel& m = ctl->model();
  const std::string stored = m.view().GetString(Keys::KEY_LV100_BUTTON_DATE, Keys::DEF_LV100_BUTTON_DATE);
  std::string stamps = m.view().GetString(Keys::KEY_LV100_CLAIM_STAMPS, Keys::DEF_LV100_CLAIM_STAMPS);
  std::vector<std::string> claims = CmnLv100::SplitClaims(stored);
  std::string mended;
  // Entries after the empty first one come in pairs: key, date.
  for (size_t i = 2; i < claims.size(); i += 2) {
    const std::string& key = claims[i - 1];
    const DayStamp claim = ClaimStampOf(claims, stamps, key);
    // The stamp is looked up by key, so with a key listed twice it can belong to the other entry;
    // an entry whose date differs from it is left as it is.
    if (claim.date != claims[i]) continue;
    const SettledDay day = Settle(claim, *clock);
    if (day.askAgain) ctl->AskTimeAgain();
    if (!day.mended) continue;
    const DayStamp now = Mended(*clock);
    mended += " " + key + " " + claims[i];
    claims[i] = now.date;
    // Updates the working copy, so later entries are looked up in the stamps as already mended.
    stamps = WithClaimStamp(stamps, key, now);
  }
  // The log text doubles as the flag: empty means that no entry was changed and nothing needs
  // storing.
  if (mended.empty()) return;
  std::string out;
  // The empty first entry brings the leading comma back: {"", A, d1} becomes ",A,d1".
  for (size_t i = 0; i < claims.size(); ++i) out += (i ? "," : "") + claims[i];
  Services(app()).log->Warn("LV100_BUTTON_DATE held claims beyond every time answer:" + mended + "; taken as " +
                            Mended(*clock).date);
  m.Commit(ModelChange().SetString(Keys::KEY_LV100_BUTTON_DATE, out).SetString(Keys::KEY_LV100_CLAIM_STAMPS, stamps));
}

void ButtonLv100::Handlers(engine::TypeRegistration<ButtonLv100>& on) {
  on.On("OnClick", &ButtonLv100::OnClick);
}

void ButtonLv100::OnClick() {
  GameServices& sv = Services(app());
  sv.log->Info("Lv100 Button click!");
  PlayController* ctl = FindPlayController(gameManager);
  CanvasLv100* screen = canvasLv100 ? canvasLv100->Get<CanvasLv100>() : nullptr;
  // Checked before anything is repaired or stored, so a miswired scene leaves the saved data
  // untouched.
  if (!ctl || !screen) {
    sv.log->Error("Lv100: the screen or the play controller is missing");
    return;
  }
  // The claim list, and dates in it that a wrong time answer put beyond
  // what can be today.
  repairLv100ButtonDate();
  // Needs the list already cut back, since it walks it in key and date pairs. Both steps come
  // before DispPyramidChara, which decides from the stored list which slots to enable.
  MendImpossibleClaimDates();
  // The screen's own music.
  if (engine::AudioSource* bgm = ctl->SourceBGM()) {
    bgm->SetClip(screen->bgmLv100);
    bgm->loop = true;
    bgm->Play();
  }
  // Pyramid and totals before the screen shows them.
  screen->DispPyramidChara();
  screen->DispTodayReward();
  canvasLv100->SetActive(true);
  // The help on the first visit.
  GameModel& m = ctl->model();
  if (m.view().GetInt(keys::ButtonLv100Keys::KEY_FIRST_LV100, keys::ButtonLv100Keys::DEF_FIRST_LV100) == 0) {
    screen->DispHelp();
    // The flag is stored when the help is scheduled, not when it has been seen, so a later opening
    // does not schedule it again.
    m.Commit(ModelChange().SetInt(keys::ButtonLv100Keys::KEY_FIRST_LV100, 1));
  }
}

// ---------------------------------------------------------------- ButtonLv100Chara

void ButtonLv100Chara::Configure(engine::Fields& f) {
  f.Ref("canvasLv100", canvasLv100);
  f.Ref("gameManager", gameManager);
  f.Child("ImageChara", buttonImageChara);
  f.Child("TextId", textId);
  f.Tmpl("sparkle", sparkle);
}

void ButtonLv100Chara::Handlers(engine::TypeRegistration<ButtonLv100Chara>& on) {
  on.On("OnClick", &ButtonLv100Chara::OnClick);
}

void ButtonLv100Chara::OnClick() {
  GameServices& sv = Services(app());
  PlayController* ctl = FindPlayController(gameManager);
  CanvasLv100* screen = canvasLv100 ? canvasLv100->Get<CanvasLv100>() : nullptr;
  if (!ctl || !screen) return;
  // No claim without today's date: the claim would carry no day.
  const auto clock = ctl->DailyClockNow();
  if (!clock) {
    sv.log->Warn("Lv100 claim refused: the network date is unknown");
    return;
  }
  // The slot's visible text is the character's key, as ShowPanel wrote it; decorating that text
  // would break the claim. A blank slot gives an empty key and stops at the next check.
  const std::string key = textId && textId->text ? textId->text->text : std::string();
  if (key.empty()) return;
  // The slot was enabled against the date of the opening; a clock that has
  // gone back since (a new network time after a resume) must not pay a day
  // that this character has claimed already.
  const platform::PrefStore& v = ctl->model().view();
  const std::vector<std::string> claims =
      CmnLv100::SplitClaims(v.GetString(Keys::KEY_LV100_BUTTON_DATE, Keys::DEF_LV100_BUTTON_DATE));
  if (!MayClaim(v, claims, key, *clock)) {
    sv.log->Warn("Lv100 claim refused: " + key + " claimed on " + CmnLv100::ClaimDate(claims, key) +
                 ", whose day has not ended; today is " + clock->Today());
    // The refused slot is switched off as well, and stays so until ShowPanel enables it again.
    StopWaiting();
    return;
  }
  // The level is read from the parent panel's node name, so renaming a panel in the scene changes
  // what its slots pay. It is the panel's level, not the character's own.
  const int level = CmnLv100::PanelLevelOfName(node().parent() ? node().parent()->name : std::string());
  // Draw, pay and record the claim.
  const CmnLv100::Reward reward = screen->GetLv100Reward(level, &node(), key);
  sv.log->Info("Lv100 reward " + key + " panel " + std::to_string(level) + ": tickets " +
               std::to_string(reward.tickets) + ", gold " + std::to_string(reward.gold) + ", silver " +
               std::to_string(reward.silver) + ", red " + std::to_string(reward.red));
  // Sparkle, and this slot is done for today.
  if (sparkle && screen->imageRewardFrame) {
    if (Node* fx = scene().Instantiate(*sparkle, screen->imageRewardFrame)) scene().Destroy(fx, kSparkleLife);
  }
  // Only this slot changes; the other slots keep the state that the last filling of the pyramid
  // gave them.
  StopWaiting();
}

// Undoes what ShowPanel did to enable the slot but leaves picture and texts, so the character
// stays visible.
void ButtonLv100Chara::StopWaiting() {
  if (buttonImageChara) {
    buttonImageChara->SetAnimator(nullptr);
    buttonImageChara->animScale = {1, 1, 1};
    buttonImageChara->animOffset = {};
  }
  if (node().button) node().button->interactable = false;
}

}  // namespace orb
