#pragma once
// Registration of the ads (interstitial, rewarded video with its dialog,
// banner) and of the share buttons.
namespace orb::engine {
class BehaviourRegistry;
}

namespace orb {

void RegisterAdsAndShareBehaviours(engine::BehaviourRegistry& r);

}  // namespace orb
