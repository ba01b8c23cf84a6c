/*
 * Keeps one interstitial ad in hand and silences the play screen's players around its showing.
 * Start requests the first ad, the load callback stores it, and the next Update attaches the event
 * handlers; closing or failing to open then requests a replacement. The flag eventHndlRegistered
 * links these steps: false means that an ad held has no handlers yet. Callbacks may outlive the
 * node, so each checks the node's alive token before it touches the component.
 */
#include "ads/interstitial_ads.h"

#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/services.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/node.h"
#include "platform/ads.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace orb {

InterstitialAds::InterstitialAds() = default;
InterstitialAds::~InterstitialAds() = default;

InterstitialAds* FindInterstitialAds(engine::Node* gameManager) {
  return gameManager ? gameManager->Get<InterstitialAds>() : nullptr;
}

void MutePlayersForAd(engine::Node* gameManager) {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  for (engine::AudioSource* s : {ctl->SourceSE(), ctl->SourceBGM(), ctl->SourceGacha()})
    if (s) s->volume = 0;
}

// Nothing remembers the volumes from before the ad: each player gets its GameManager constant,
// whatever it was set to when muted.
void RestorePlayersAfterAd(engine::Node* gameManager) {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl) return;
  if (auto* s = ctl->SourceBGM()) s->volume = GameManager::VOLUME_BGM;
  if (auto* s = ctl->SourceSE()) s->volume = GameManager::VOLUME_SE;
  if (auto* s = ctl->SourceGacha()) s->volume = GameManager::VOLUME_GACHA;
}

void InterstitialAds::Start() {
  GameServices& sv = Services(app());
  if (sv.settings) {
    Android_Interstitial = sv.settings->Text("ad_unit_android_interstitial");
    ios_Interstitial = sv.settings->Text("ad_unit_ios_interstitial");
  }
  if (!sv.ads) {
    sv.log->Warn("interstitial: no ads service");
    return;
  }
  sv.ads->Initialize([] {});
  RequestInterstitial();
}

void InterstitialAds::RequestInterstitial() {
  GameServices& sv = Services(app());
  // The old ad goes before the load starts, so until the callback delivers a new one
  // ShowInterstitial finds nothing to show and Update nothing to register.
  interstitialAd.reset();
  if (!sv.ads) return;
  std::weak_ptr<bool> alive = node().AliveToken();
  sv.ads->LoadInterstitial(Android_Interstitial, platform::AdRequest{},
                           [this, alive](std::unique_ptr<platform::FullScreenAd> ad, const std::string& error) {
                             // The token is tested before `this` is used, because a load can
                             // finish after the node is destroyed.
                             if (alive.expired()) return;
                             const platform::Log& log = *Services(app()).log;
                             if (!ad) {
                               // No retry: the next chance is the next start of the play screen.
                               log.Warn("interstitial ad failed to load an ad with error : " + error);
                               return;
                             }
                             log.Info("Interstitial ad loaded with response : " + ad->ResponseInfo());
                             interstitialAd = std::move(ad);
                             // A new ad carries no handlers. Clearing the flag makes the next
                             // Update attach them, and NextWake asks for that frame at once.
                             eventHndlRegistered = false;
                           });
}

void InterstitialAds::Update() {
  if (!interstitialAd || eventHndlRegistered) return;
  std::weak_ptr<bool> alive = node().AliveToken();
  platform::FullScreenAd::Events e;
  e.opened = [this, alive] {
    if (!alive.expired()) HandleOnAdOpened();
  };
  e.closed = [this, alive] {
    if (!alive.expired()) HandleOnAdClosed();
  };
  e.failedToOpen = [this, alive](const std::string& error) {
    if (!alive.expired()) HandleOnAdFailedToOpen(error);
  };
  interstitialAd->SetEvents(std::move(e));
  eventHndlRegistered = true;
}

void InterstitialAds::HandleOnAdOpened() {
  Services(app()).log->Info("Interstitial ad full screen content opened.");
  MutePlayersForAd(&node());
}

void InterstitialAds::HandleOnAdClosed() {
  Services(app()).log->Info("Interstitial ad full screen content closed.");
  RequestInterstitial();
  RestorePlayersAfterAd(&node());
}

// Only asks for a replacement: muting happens in the opened handler, so an ad that never opened
// left the volumes alone.
void InterstitialAds::HandleOnAdFailedToOpen(const std::string& error) {
  Services(app()).log->Error("Interstitial ad failed to open full screen content with error : " + error);
  RequestInterstitial();
}

void InterstitialAds::ShowInterstitial() {
  const platform::Log& log = *Services(app()).log;
  if (!interstitialAd || !interstitialAd->CanShow()) {
    log.Error("Interstitial ad is not ready yet.");
    return;
  }
  log.Info("Showing interstitial ad.");
  interstitialAd->Show();
}

}  // namespace orb
