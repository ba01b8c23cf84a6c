#pragma once
// The interstitial cadence: every return to the play screen (a menu's return
// button, closing the gacha dialog) counts in "ITSL_CNT", and every
// GameManager::ITSL_EVERY-th one shows an interstitial ad. The counter lives
// in the preference store, keeps counting across runs and is never reset.
// Only the play scene counts; callers check the model (`practice()`).
#include <cstdint>

namespace orb::engine {
class Node;
}

namespace orb {

// Adds one return, stores it, and on every seventh asks the interstitial
// component on `gameManager` (the screen's declared "gameManager" field) to
// show its ad; with no ad ready the showing is skipped and not made up later.
// Returns the new count, or -1 when `gameManager` is not the play screen's
// controller object.
int32_t CountReturnForInterstitial(engine::Node* gameManager);

// InterstitialAds.ShowInterstitial of the component on `gameManager`.
void ShowInterstitial(engine::Node* gameManager);

}  // namespace orb
