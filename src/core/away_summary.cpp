/*
 * Measures how long the player was gone and fills a panel with that time and the orbs made
 * meanwhile. Start hooks Landed into the game manager and keeps the layout's positions; until then
 * nothing can land here. While network time is fresh, Update stores the visit at intervals, and a
 * pause stores it too. A start or resume arms waiting_, the next landing disarms it, compares
 * network time with the stored visit, and calls Show if the absence was long enough and orbs came
 * back.
 */
#include "core/away_summary.h"

#include <algorithm>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "core/services.h"
#include "data/facility.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace orb {

using engine::Node;
using Keys = keys::AwaySummaryKeys;

namespace {

// Indexed by the same k that is cast to ORB_KIND in Show, and used to build the cells' node names,
// so order and spelling must match both the enum and the layout.
constexpr const char* kKindNames[kOrbKindCount] = {"Blue", "Green", "Purple", "Red", "Silver", "Gold"};

std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Shows at most two units and drops the rest: 3900 s is 65 minutes, giving "1 hour 5 minutes",
// while 90000 s gives "1 day 1 hour". Under a minute, or below zero, reads "0 minutes".
std::string AwayDurationText(int64_t seconds, Language lang) {
  const int64_t minutes = std::max<int64_t>(0, seconds) / 60;
  const int64_t d = minutes / (24 * 60), h = minutes / 60 % 24, m = minutes % 60;
  std::string en, jp, cs;
  if (d > 0) {
    en = Plural(d, "day", "days") + (h ? " " + Plural(h, "hour", "hours") : "");
    jp = std::to_string(d) + "日" + (h ? std::to_string(h) + "時間" : "");
    cs = std::to_string(d) + "天" + (h ? std::to_string(h) + "小时" : "");
  } else if (h > 0) {
    en = Plural(h, "hour", "hours") + (m ? " " + Plural(m, "minute", "minutes") : "");
    jp = std::to_string(h) + "時間" + (m ? std::to_string(m) + "分" : "");
    cs = std::to_string(h) + "小时" + (m ? std::to_string(m) + "分钟" : "");
  } else {
    en = Plural(m, "minute", "minutes");
    jp = std::to_string(m) + "分";
    cs = std::to_string(m) + "分钟";
  }
  return SelectText(lang, en, jp, cs);
}

void AwaySummary::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasAway", canvasAway);
  f.ChildOf(canvasAway, "TextDuration", textDuration);
  f.ChildOf(canvasAway, "TextTotal", textWorth);
  f.ChildOf(canvasAway, "ImageAwayBox", box);
  f.ChildOf(canvasAway, "ButtonAwayOk", buttonOk);
  for (int k = 0; k < kOrbKindCount; ++k) {
    const std::string cell = std::string("Cell") + kKindNames[k];
    f.ChildOf(canvasAway, cell.c_str(), cells[k]);
    f.ChildOf(canvasAway, (cell + "/TextCount").c_str(), cellCounts[k]);
    f.ChildOf(canvasAway, (cell + "/TextWorth").c_str(), cellWorths[k]);
  }
}

void AwaySummary::Start() {
  // Without a game manager gm_ stays null, and Update and NextWake then do nothing.
  gm_ = gameManager ? gameManager->Get<GameManager>() : nullptr;
  if (!gm_) return;
  gm_->onTimeLanded = [this](const DateTime& now, const std::array<int, kOrbKindCount>& made) { Landed(now, made); };
  // The cells fill from the first place on: the layout's places, in order.
  for (int k = 0; k < kOrbKindCount; ++k)
    if (cells[k]) cellX_[k] = cells[k]->position.x, cellY_[k] = cells[k]->position.y;
  // Show moves these nodes, so their original heights are taken here once. Cells are left out
  // because Show places them itself.
  if (box) {
    boxHeight_ = box->size.y;
    for (const auto& c : box->children()) {
      bool cell = false;
      for (Node* n : cells) cell = cell || n == c.get();
      if (cell) continue;
      (c.get() == textWorth || c.get() == buttonOk ? below_ : above_).emplace_back(c.get(), c->position.y);
    }
  }
  waiting_ = true;
}

// In seconds. A missing, zero or negative setting falls back to 5 minutes, that is 300 s.
double AwaySummary::Threshold() const {
  const GameServices& sv = Services(app());
  const double minutes = sv.settings ? sv.settings->Number("away_summary_minutes") : 0;
  return (minutes > 0 ? minutes : 5) * 60;
}

double AwaySummary::NextWake(double now) const {
  if (!gm_ || !gm_->timeFresh()) return kNever;
  // A negative lastStored_ means this object has stored no visit yet, so the first is due at once.
  return lastStored_ < 0 ? now : std::max(now, lastStored_ + kSeenEverySeconds);
}

void AwaySummary::Update() {
  if (!gm_ || !gm_->timeFresh()) return;
  const double now = app().realtimeSinceStartup();
  if (lastStored_ < 0 || now - lastStored_ >= kSeenEverySeconds) StoreVisit(gm_->ntpPastDateTime);
}

void AwaySummary::OnApplicationPause(bool paused) {
  AwayClock& clock = app().Shared<AwayClock>();
  const double now = app().realtimeSinceStartup();
  if (paused) {
    // Must come before pausedAt is set: StoreVisit clears the background time, so the coming pause
    // is counted from this visit.
    if (gm_ && gm_->timeFresh()) StoreVisit(gm_->ntpPastDateTime);
    clock.pausedAt = now;
    return;
  }
  // A resume with no pause before it adds nothing.
  if (clock.pausedAt >= 0) clock.background += now - clock.pausedAt;
  clock.pausedAt = -1;
  waiting_ = true;
}

// Resets the shared clock together with the stored date, since Landed subtracts one from the other
// and both must start at the same moment.
void AwaySummary::StoreVisit(const DateTime& now) {
  platform::PrefStore& prefs = *Services(app()).prefs;
  prefs.SetString(Keys::KEY_AWAY_LAST_SEEN, EncodePackedTime(now));
  prefs.Flush();
  AwayClock& clock = app().Shared<AwayClock>();
  clock.seenAt = app().realtimeSinceStartup();
  clock.background = 0;
  lastStored_ = clock.seenAt;
}

void AwaySummary::Landed(const DateTime& now, const std::array<int, kOrbKindCount>& made) {
  if (!waiting_) return;  // a second endpoint's answer: the time away was counted already
  waiting_ = false;
  GameServices& sv = Services(app());
  const std::optional<DateTime> lastSeen = ReadReferenceTime(*sv.prefs, Keys::KEY_AWAY_LAST_SEEN, *sv.log);
  const AwayClock& clock = app().Shared<AwayClock>();
  // Time played since the stored visit. Stored at 100, paused at once, resumed at 700, landing at
  // 720: 720 - 100 - 600 = 20 s played, so of 620 s by network time 600 count as away. Both this
  // and lastSeen must be read before StoreVisit overwrites them.
  const double foreground = std::max(0.0, app().realtimeSinceStartup() - clock.seenAt - clock.background);
  // Stored at once: counted here, the same time is never counted again.
  StoreVisit(now);
  // The visit is already stored by now, so an absence skipped here is not reported later.
  if (!lastSeen || gm_->model().practice() || app().HasPendingLoad()) return;
  const double away = now.SecondsSince(*lastSeen) - foreground;
  int64_t orbs = 0;
  for (int n : made) orbs += n;
  sv.log->Info("away summary: " + std::to_string(static_cast<int64_t>(away)) + " s away, " + std::to_string(orbs) +
               " orbs came back");
  if (away < Threshold() || orbs == 0) return;
  // Still open from an earlier return: the two add up.
  if (!canvasAway || !canvasAway->activeSelf()) {
    shownSeconds_ = 0;
    shownCounts_.fill(0);
  }
  // With the panel still open, 600 s and then 900 s read as 25 minutes.
  shownSeconds_ += static_cast<int64_t>(away);
  for (int k = 0; k < kOrbKindCount; ++k) shownCounts_[k] += made[k];
  Show();
}

void AwaySummary::Show() {
  const Language lang = app().Shared<LangState>().language;
  const platform::PrefStore& prefs = *Services(app()).prefs;
  if (textDuration)
    textDuration->Text().text = SelectText(lang, "You were away for " + AwayDurationText(shownSeconds_, lang) + ".",
                                           AwayDurationText(shownSeconds_, lang) + "のあいだ留守にしていました。",
                                           "您离开了" + AwayDurationText(shownSeconds_, lang) + "。");
  int64_t total = 0;
  int place = 0;
  for (int k = 0; k < kOrbKindCount; ++k) {
    const int64_t n = shownCounts_[k];
    int64_t worth = 0;
    // A product too large for 64 bits is held at the maximum instead of wrapping to a negative
    // worth.
    if (__builtin_mul_overflow(n, static_cast<int64_t>(CmnFacility::getProdOrb(prefs, static_cast<ORB_KIND>(k))), &worth))
      worth = INT64_MAX;
    total = SaturatingAdd(total, worth);
    if (!cells[k]) continue;
    cells[k]->SetActive(n > 0);
    if (n <= 0) continue;
    // Used cells close up: if just Green and Gold came back, they take the first and second
    // places.
    cells[k]->position.x = cellX_[place];
    cells[k]->position.y = cellY_[place];
    ++place;
    if (cellCounts[k]) cellCounts[k]->Text().text = "× " + FormatN0(n);
    if (cellWorths[k]) cellWorths[k]->Text().text = "P：" + FormatN0(worth);
  }
  // Rows of two cells; the box loses the height of the rows not in use.
  if (box && place > 0) {
    // Three kinds in use need 2 of the 3 rows, so the box loses one row's pitch, measured between
    // places 0 and 2.
    const int rows = (place + 1) / 2, allRows = (kOrbKindCount + 1) / 2;
    const float pitch = allRows > 1 ? cellY_[0] - cellY_[2] : 0;
    const float cut = pitch * static_cast<float>(allRows - rows);
    box->size.y = boxHeight_ - cut;
    // Half the cut on either side keeps the contents in line with a box shrinking about its
    // middle. Working from the stored heights keeps repeated calls from adding up.
    for (auto& [n, y] : above_) n->position.y = y - cut / 2;
    for (auto& [n, y] : below_) n->position.y = y + cut / 2;
    // Hidden cells shift as well, but get a fresh place above before they are shown again.
    for (int k = 0; k < kOrbKindCount; ++k)
      if (cells[k]) cells[k]->position.y -= cut / 2;
  }
  if (textWorth)
    textWorth->Text().text = SelectText(lang, "Worth P：" + FormatN0(total) + " in all", "合計 P：" + FormatN0(total),
                                        "合计 P：" + FormatN0(total));
  if (canvasAway) canvasAway->SetActive(true);
}

}  // namespace orb
