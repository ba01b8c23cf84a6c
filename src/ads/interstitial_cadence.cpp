#include "ads/interstitial_cadence.h"

#include "core/game_manager.h"
#include "core/keys.h"
#include "core/services.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace orb {

int32_t CountReturnForInterstitial(engine::App& app) {
  GameServices& sv = Services(app);
  platform::PrefStore& prefs = *sv.prefs;
  const int32_t before = prefs.GetInt(Prefs::KEY_ITSL_CNT, Prefs::DEF_ITSL_CNT);
  // Wrapping past the largest int would make the count negative and stop the ads.
  prefs.SetInt(Prefs::KEY_ITSL_CNT, before == INT32_MAX ? 1 : before + 1);
  prefs.Flush();
  const int32_t count = prefs.GetInt(Prefs::KEY_ITSL_CNT, Prefs::DEF_ITSL_CNT);
  if (count % GameManager::ITSL_EVERY == 0) ShowInterstitial(app);
  return count;
}

void ShowInterstitial(engine::App& app) { Services(app).log->Error("Interstitial ad is not ready yet."); }

}  // namespace orb
