#pragma once
// The interstitial cadence: every return to the play screen (a menu's return
// button, closing the gacha dialog) counts in "ITSL_CNT", and every
// GameManager::ITSL_EVERY-th one shows an interstitial ad. The counter lives
// in the preference store, keeps counting across runs and is never reset.
// Only the play scene counts; callers check the scene.
#include <cstdint>

namespace orb::engine {
class App;
}

namespace orb {

// Adds one return, stores it, and shows the interstitial on every seventh.
// Returns the new count.
int32_t CountReturnForInterstitial(engine::App& app);

// InterstitialAds.ShowInterstitial. No interstitial component exists yet, so
// no ad is ever ready: it logs the error the component logs without a loaded
// ad, and the skipped showing is not made up later.
void ShowInterstitial(engine::App& app);

}  // namespace orb
