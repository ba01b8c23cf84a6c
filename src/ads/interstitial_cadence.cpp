#include "ads/interstitial_cadence.h"

#include "ads/interstitial_ads.h"
#include "core/game_manager.h"
#include "core/game_model.h"
#include "core/keys.h"
#include "core/services.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

int32_t CountReturnForInterstitial(engine::Node* gameManager) {
  PlayController* ctl = FindPlayController(gameManager);
  if (!ctl || !gameManager->scene()) return -1;
  platform::PrefStore& prefs = ctl->model().store();
  const int32_t before = prefs.GetInt(Prefs::KEY_ITSL_CNT, Prefs::DEF_ITSL_CNT);
  // Wrapping past the largest int would make the count negative and stop the ads.
  prefs.SetInt(Prefs::KEY_ITSL_CNT, before == INT32_MAX ? 1 : before + 1);
  if (!prefs.Flush()) Services(gameManager->scene()->app()).log->Warn("ITSL_CNT could not be stored");
  const int32_t count = prefs.GetInt(Prefs::KEY_ITSL_CNT, Prefs::DEF_ITSL_CNT);
  if (count % GameManager::ITSL_EVERY == 0) ShowInterstitial(gameManager);
  return count;
}

void ShowInterstitial(engine::Node* gameManager) {
  if (InterstitialAds* ads = FindInterstitialAds(gameManager)) {
    ads->ShowInterstitial();
    return;
  }
  // No component (a scene without one): the same as no ad being ready.
  if (gameManager && gameManager->scene())
    Services(gameManager->scene()->app()).log->Error("Interstitial ad is not ready yet.");
}

}  // namespace orb
