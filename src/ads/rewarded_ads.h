#pragma once
// The rewarded video and its reward dialog.
//
//   RewardedAds   on the play screen: keeps one rewarded ad loaded, opens the
//                 reward dialog by itself once for each stretch of time in
//                 which red, silver or gold orbs wait, and on `show` plays
//                 the ad (waiting up to `timeOut` seconds for one to load,
//                 behind the loading panel). Watching it, or no ad turning up
//                 in time, doubles the red, silver and gold orbs waiting now.
//   DialogReward  the dialog's message box: the waiting counts, their points
//                 and the doubled points; yes plays the ad, no closes it.
//   CameraManager the banner at the bottom of the play screen.
//
// Doubling sets `magnification` to 2 on the waiting orbs: an orb is never
// doubled twice, and orbs that appear later pay the normal amount.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/behaviour.h"

namespace orb::platform {
class FullScreenAd;
class BannerAd;
}  // namespace orb::platform
namespace orb::engine {
class Node;
}

namespace orb {

class RewardedAds : public engine::Behaviour {
 public:
  RewardedAds();
  ~RewardedAds() override;

  void Configure(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  // It shows what other code changed, and a changed frame is always followed by one more.
  double NextWake(double) const override { return kNever; }

  void show();
  void RequestRewardBasedVideo();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* canvasReward = nullptr;
  engine::Node* imageLoadingPanel = nullptr;
  std::unique_ptr<platform::FullScreenAd> rewardedAd;
  bool rewardDisplayed = false;
  float timeOut = 10;

 private:
  engine::Routine show2();
  void Load(bool withKeyword);
  void Double();
  // The dialog's behaviour, found under canvasReward.
  class DialogReward* Dialog() const;
};

class DialogReward : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;

  // Fills the counts and the points of the red, silver and gold orbs waiting now.
  void dispMsg();
  static void Handlers(engine::TypeRegistration<DialogReward>& on);
  void onButtonYes();
  void onButtonNo();

  engine::Node* gameManager = nullptr;
  engine::Node* rewardedAdsManager = nullptr;
  engine::Node* canvasGame = nullptr;
  engine::Node* canvasReward = nullptr;
  engine::Node* textOrbRed = nullptr;
  engine::Node* textOrbSilver = nullptr;
  engine::Node* textOrbGold = nullptr;
  engine::Node* textOrgPt = nullptr;
  engine::Node* textTwicePt = nullptr;
};

class CameraManager : public engine::Behaviour {
 public:
  CameraManager();
  ~CameraManager() override;
  void Start() override;

  std::unique_ptr<platform::BannerAd> bannerView;
};

// Sets magnification 2 on every red, silver and gold orb on `canvasGame`.
// Returns how many orbs that reached.
int DoubleWaitingOrbs(engine::Node* canvasGame);

// Points of r red, s silver and g gold orbs at the production values given,
// in 64-bit arithmetic that saturates instead of wrapping.
int64_t RewardPoints(int64_t r, int64_t s, int64_t g, int64_t pr, int64_t ps, int64_t pg);

}  // namespace orb
