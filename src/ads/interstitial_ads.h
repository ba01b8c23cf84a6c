#pragma once
// The interstitial: a full-screen ad shown on every seventh return to the
// play screen (interstitial_cadence.h). The play screen's controller adds
// this component to its own object when it starts; it loads one ad, shows it
// when asked and loads the next after each showing. A load that fails is not
// tried again until the play screen starts anew, and a showing asked for
// while no ad is ready is simply skipped.
//
// While the ad is on screen the play screen's three players are silent;
// afterwards they come back at their resting volumes.
#include <memory>
#include <string>

#include "engine/behaviour.h"

namespace orb::platform {
class FullScreenAd;
}

namespace orb {

class InterstitialAds : public engine::Behaviour {
 public:
  InterstitialAds();
  ~InterstitialAds() override;

  void Start() override;
  void Update() override;
  // Until it has asked for its ad's events.
  double NextWake(double now) const override { return interstitialAd && !eventHndlRegistered ? now : kNever; }

  // Drops the ad held and loads a new one.
  void RequestInterstitial();
  // Shows the ad if one is ready; otherwise logs that none is.
  void ShowInterstitial();

  // The ad units (settings). The Android unit is the one loaded.
  std::string Android_Interstitial;
  std::string ios_Interstitial;
  std::unique_ptr<platform::FullScreenAd> interstitialAd;
  bool eventHndlRegistered = false;

 private:
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleOnAdFailedToOpen(const std::string& error);
};

// The interstitial component of the play screen's controller object, or null.
InterstitialAds* FindInterstitialAds(engine::Node* gameManager);

// The three players of the play screen on `gameManager`: silent while a
// full-screen ad shows, at their resting volumes after it.
void MutePlayersForAd(engine::Node* gameManager);
void RestorePlayersAfterAd(engine::Node* gameManager);

}  // namespace orb
