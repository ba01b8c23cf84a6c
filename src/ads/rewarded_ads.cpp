/*
 * Offers the player double points for waiting orbs in return for a video. Update watches the
 * controller's orb counts and opens the dialog; its yes button leads through show to a coroutine
 * that waits for an ad, and the ad's callbacks end in Double, which marks the orbs on the game
 * canvas. Ad callbacks can outlive the node, so each checks the node's alive token before it
 * touches the object. The banner runs on its own and shares only the ads service.
 */
#include "ads/rewarded_ads.h"

#include <cstdio>

#include "ads/interstitial_ads.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "data/facility.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene_loader.h"
#include "platform/ads.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {

using engine::Node;

namespace {

constexpr int kRed = static_cast<int>(ORB_KIND::RED);
constexpr int kSilver = static_cast<int>(ORB_KIND::SILVER);
constexpr int kGold = static_cast<int>(ORB_KIND::GOLD);

// Only these three kinds count; orbs of another kind neither open the dialog nor keep it from
// opening again.
bool Waiting(const TierState& t) { return t.currentOrb[kRed] > 0 || t.currentOrb[kSilver] > 0 || t.currentOrb[kGold] > 0; }

// %g drops trailing zeros, so 10.0 reads 10 and 2.5 stays 2.5.
std::string FormatAmount(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Searches depth first, the node itself before its children, and returns the first dialog found or
// null.
DialogReward* FindDialog(Node* n) {
  if (!n) return nullptr;
  if (auto* d = n->Get<DialogReward>()) return d;
  for (const auto& c : n->children())
    if (DialogReward* d = FindDialog(c.get())) return d;
  return nullptr;
}

}  // namespace

// Looks at the direct children only and skips nodes already marked destroyed. The result also
// counts orbs that were doubled before, so it is not the number newly doubled.
int DoubleWaitingOrbs(Node* canvasGame) {
  if (!canvasGame) return 0;
  int n = 0;
  for (const auto& c : canvasGame->children()) {
    auto* om = c->Get<OrbManager>();
    if (!om || c->destroyed()) continue;
    if (om->orbKind == ORB_KIND::RED || om->orbKind == ORB_KIND::SILVER || om->orbKind == ORB_KIND::GOLD) {
      // Set, never multiplied: a second reward leaves a doubled orb at 2.
      om->magnification = 2;
      ++n;
    }
  }
  return n;
}

// 3 red at 10, 2 silver at 50 and 1 gold at 200 give 30 + 100 + 200 = 330.
int64_t RewardPoints(int64_t r, int64_t s, int64_t g, int64_t pr, int64_t ps, int64_t pg) {
  int64_t sum = 0;
  for (auto [count, prod] : {std::pair{r, pr}, std::pair{s, ps}, std::pair{g, pg}}) {
    int64_t p = 0;
    // A product that does not fit becomes INT64_MAX, and SaturatingAdd then keeps the sum from
    // wrapping.
    if (__builtin_mul_overflow(count, prod, &p)) p = INT64_MAX;
    sum = SaturatingAdd(sum, p);
  }
  return sum;
}

// ---------------------------------------------------------------- RewardedAds

RewardedAds::RewardedAds() = default;
// Defined here because the header only declares FullScreenAd, and unique_ptr needs the complete
// type to delete it.
RewardedAds::~RewardedAds() = default;

void RewardedAds::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("canvasGame", canvasGame);
  f.Ref("canvasReward", canvasReward);
  f.Ref("imageLoadingPanel", imageLoadingPanel);
  f.Value("timeOut", timeOut);
  // A reward canvas without a dialog under it is reported as a field error; a missing canvas is
  // not, and the code below checks for null.
  if (canvasReward && !FindDialog(canvasReward)) f.Error("canvasReward holds no DialogReward");
}

DialogReward* RewardedAds::Dialog() const { return FindDialog(canvasReward); }

// Drops any ad still held, then loads the first one with the keyword from the settings; the loads
// after a showing go without it.
void RewardedAds::Start() {
  GameServices& sv = Services(app());
  if (!sv.ads) {
    sv.log->Warn("rewarded: no ads service");
    return;
  }
  sv.ads->Initialize([] {});
  rewardedAd.reset();
  sv.log->Info("Loading the rewarded ad.");
  Load(true);
}

void RewardedAds::RequestRewardBasedVideo() { Load(false); }

// Returns before the ad is there: rewardedAd changes only when the callback brings one. A failed
// load is logged and starts no other.
void RewardedAds::Load(bool withKeyword) {
  GameServices& sv = Services(app());
  if (!sv.ads) return;
  platform::AdRequest request;
  if (withKeyword && sv.settings) request.keywords.push_back(sv.settings->Text("ad_rewarded_keyword"));
  const std::string unit = sv.settings ? sv.settings->Text("ad_unit_rewarded") : std::string();
  std::weak_ptr<bool> alive = node().AliveToken();
  sv.ads->LoadRewarded(unit, request, [this, alive](std::unique_ptr<platform::FullScreenAd> ad, const std::string& error) {
    // The token expires with the node, so this test has to come before any use of this.
    if (alive.expired()) return;
    const platform::Log& log = *Services(app()).log;
    if (!ad) {
      log.Warn("Rewarded ad failed to load an ad with error : " + error);
      return;
    }
    log.Info("Rewarded ad loaded with response : " + ad->ResponseInfo());
    rewardedAd = std::move(ad);
    platform::FullScreenAd::Events e;
    e.paid = [this, alive](const platform::AdValue& v) {
      if (alive.expired()) return;
      Services(app()).log->Info("Rewarded ad paid " + std::to_string(v.micros) + " " + v.currency + ".");
      Double();
    };
    e.opened = [this, alive] {
      if (alive.expired()) return;
      Services(app()).log->Info("HandleRewardBasedVideoStarted event received");
      MutePlayersForAd(gameManager);
    };
    e.closed = [this, alive] {
      if (alive.expired()) return;
      // A shown ad is used up, so the next one is requested as soon as it closes.
      RequestRewardBasedVideo();
      Services(app()).log->Info("HandleRewardBasedVideoClosed event received");
      RestorePlayersAfterAd(gameManager);
    };
    rewardedAd->SetEvents(std::move(e));
  });
}

// rewardDisplayed makes the dialog open once per stretch of waiting orbs. With 2 red orbs it
// opens; after a no it stays closed while they wait, and only its texts are renewed. At 0 the flag
// clears, and the next orb opens it again.
void RewardedAds::Update() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  const TierState& t = ctl->model().tiers();
  DialogReward* dialog = Dialog();
  if (rewardDisplayed) {
    if (dialog) dialog->dispMsg();
    // Once every red, silver and gold orb is collected, the next one opens the dialog again.
    if (!Waiting(t)) rewardDisplayed = false;
  } else if (Waiting(t)) {
    // The texts are filled before the canvas appears, so it never opens with old counts.
    if (dialog) dialog->dispMsg();
    rewardDisplayed = true;
    if (canvasReward) canvasReward->SetActive(true);
  }
}

void RewardedAds::show() { StartCoroutine(show2()); }

// Runs over several frames so the game goes on while it waits. With timeOut 10 and a start at 42 s
// it gives up at 52 s; with an ad already held, the loop is skipped and the panel goes on and off
// within one frame.
engine::Routine RewardedAds::show2() {
  const platform::Log& log = *Services(app()).log;
  log.Info("Rewarded show2()");
  log.Info(std::string("rewardedAd=") + (rewardedAd ? rewardedAd->ResponseInfo() : "null"));
  const double deadline = app().realtimeSinceStartup() + timeOut;
  if (imageLoadingPanel) imageLoadingPanel->SetActive(true);
  while (!rewardedAd && app().realtimeSinceStartup() < deadline) co_await engine::NextFrame{};
  if (imageLoadingPanel) imageLoadingPanel->SetActive(false);
  if (canvasReward) canvasReward->SetActive(false);
  // Holding an ad is not enough, it must also be able to show; otherwise the orbs are doubled at
  // once.
  if (rewardedAd && rewardedAd->CanShow()) {
    std::weak_ptr<bool> alive = node().AliveToken();
    rewardedAd->Show([this, alive](const platform::AdReward& r) {
      if (alive.expired()) return;
      Services(app()).log->Info("Rewarded ad rewarded the user. Type: " + r.type + ", amount: " + FormatAmount(r.amount) +
                                ".");
      Double();
    });
  } else {
    // The reward never depends on the ad.
    Double();
  }
}

// Reached from the paid event, from the reward and from the way without an ad. Several calls for
// one showing do no harm, since an orb already at 2 stays there.
void RewardedAds::Double() { DoubleWaitingOrbs(canvasGame); }

// ---------------------------------------------------------------- DialogReward

void DialogReward::Configure(engine::Fields& f) {
  f.Ref("gameManager", gameManager);
  f.Ref("rewardedAdsManager", rewardedAdsManager);
  f.Ref("canvasGame", canvasGame);
  f.Ref("canvasReward", canvasReward);
  f.Ref("textOrbRed", textOrbRed);
  f.Ref("textOrbSilver", textOrbSilver);
  f.Ref("textOrbGold", textOrbGold);
  f.Ref("textOrgPt", textOrgPt);
  f.Ref("textTwicePt", textTwicePt);
  if (rewardedAdsManager && !rewardedAdsManager->Get<RewardedAds>())
    f.Error("rewardedAdsManager " + rewardedAdsManager->Path() + " carries no RewardedAds");
}

// Without a play controller the texts stay as they are. Each text node may be missing on its own.
void DialogReward::dispMsg() {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  GameModel& m = ctl->model();
  const auto& c = m.tiers().currentOrb;
  const int64_t r = c[kRed], s = c[kSilver], g = c[kGold];
  const int64_t points = RewardPoints(r, s, g, CmnFacility::getProdOrb(m.view(), ORB_KIND::RED),
                                      CmnFacility::getProdOrb(m.view(), ORB_KIND::SILVER),
                                      CmnFacility::getProdOrb(m.view(), ORB_KIND::GOLD));
  auto set = [](Node* n, const std::string& t) {
    if (n) n->Text().text = t;
  };
  set(textOrbRed, std::to_string(r));
  set(textOrbSilver, std::to_string(s));
  set(textOrbGold, std::to_string(g));
  set(textOrgPt, FormatN0(points));
  set(textTwicePt, FormatN0(SaturatingAdd(points, points)));
}

void DialogReward::Handlers(engine::TypeRegistration<DialogReward>& on) {
  on.On("onButtonYes", &DialogReward::onButtonYes)
      .On("onButtonNo", &DialogReward::onButtonNo);
}

// The dialog is not hidden here; show2 does that when its wait for an ad is over.
void DialogReward::onButtonYes() {
  Services(app()).log->Info("Reward dialog: yes");
  if (auto* ads = rewardedAdsManager ? rewardedAdsManager->Get<RewardedAds>() : nullptr) ads->show();
}

// Closes without doubling. rewardDisplayed stays set, so Update does not bring the dialog back for
// the same orbs.
void DialogReward::onButtonNo() {
  Services(app()).log->Info("Reward dialog: no");
  if (canvasReward) canvasReward->SetActive(false);
}

// ---------------------------------------------------------------- CameraManager

CameraManager::CameraManager() = default;
CameraManager::~CameraManager() = default;

void CameraManager::Start() {
  GameServices& sv = Services(app());
  if (!sv.ads) {
    sv.log->Warn("banner: no ads service");
    return;
  }
  // Asked for before Initialize and the banner's load, so that their callbacks come on the main
  // thread.
  sv.ads->SetMainThreadDelivery(true);
  sv.ads->Initialize([] {});
  const std::string unit = sv.settings ? sv.settings->Text("ad_unit_banner") : std::string();
  bannerView = sv.ads->CreateBanner(unit, platform::BannerSize::Standard, platform::BannerPosition::Bottom);
  if (!bannerView) return;
  std::weak_ptr<bool> alive = node().AliveToken();
  platform::BannerAd::Events e;
  e.loaded = [this, alive] {
    if (alive.expired()) return;
    Services(app()).log->Info("ロードされました - 表示します");
    bannerView->Show();
  };
  e.loadFailed = [this, alive](const std::string&) {
    if (alive.expired()) return;
    // No retry: the strip keeps the game's own picture.
    Services(app()).log->Info("ロード失敗しました");
  };
  // The events are set before Load, so a result cannot arrive ahead of its handler.
  bannerView->SetEvents(std::move(e));
  bannerView->Load(platform::AdRequest{});
}

}  // namespace orb
