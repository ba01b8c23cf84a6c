#include "scenes/ads_share_behaviours.h"

#include "ads/interstitial_ads.h"
#include "ads/rewarded_ads.h"
#include "engine/scene_loader.h"
#include "share/sns_ctrl.h"

namespace orb {

void RegisterAdsAndShareBehaviours(engine::BehaviourRegistry& r) {
  // Made by the play screen's controller when it starts, not by the scene file.
  r.Register<InterstitialAds>("InterstitialAds");
  r.Register<RewardedAds>("RewardedAds");
  r.Register<DialogReward>("DialogReward");
  r.Register<CameraManager>("CameraManager");
  r.Register<SNSCtrl>("SNSCtrl");
}

}  // namespace orb
