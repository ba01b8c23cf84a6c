#pragma once
// The desktop game's own ads service: it serves house ads, pictures and texts
// that tell the player about the game's own features, from a small catalogue
// in the settings ("ads_catalogue"). Loads take the configured latency and
// fill at the configured rate; a rewarded ad runs a countdown before it
// grants its reward and shows its close button, an interstitial can be
// closed at once.
//
// It draws nothing itself: the front end asks what is on screen
// (fullScreen(), banner()) and draws it over the game, and passes the
// player's press of the close button to Close().
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"

namespace orb::platform {

struct HouseAdCreative {
  std::string id;
  bool banner = false, interstitial = false, rewarded = false;
  std::string picture;        // full-screen picture, a resource path ("Images/ad_gacha")
  std::string bannerPicture;  // the banner's picture
  // Texts by language key: "jp", "en", "cs".
  std::map<std::string, std::string> title, text;
};

// Reads a catalogue: a JSON array of
//   {"id", "formats": ["banner"|"interstitial"|"rewarded"...], "picture",
//    "banner_picture", "title": {"jp","en","cs"}, "text": {"jp","en","cs"}}.
// Nothing and a message naming the entry when it does not fit.
std::optional<std::vector<HouseAdCreative>> ParseHouseAdCatalogue(std::string_view json, std::string& error);

struct HouseAdsConfig {
  std::vector<HouseAdCreative> catalogue;
  double loadSeconds = 1.5;
  double fillRate = 1;
  double rewardedSeconds = 15;
  uint64_t seed = 0;
};

class HouseAds : public AdsService {
 public:
  explicit HouseAds(HouseAdsConfig config);
  ~HouseAds() override;

  void SetMainThreadDelivery(bool) override {}
  void Initialize(std::function<void()> done) override;
  void LoadInterstitial(const std::string& unit, const AdRequest& request, LoadDone done) override;
  void LoadRewarded(const std::string& unit, const AdRequest& request, LoadDone done) override;
  std::unique_ptr<BannerAd> CreateBanner(const std::string& unit, BannerSize size, BannerPosition position) override;
  void Poll(double now) override;
  double NextEventAt(double now) const override;

  // The full-screen ad on screen.
  struct FullScreen {
    bool rewarded = false;
    const HouseAdCreative* creative = nullptr;
    // Seconds of the countdown still to run; the close button shows at 0.
    double secondsLeft = 0;
    bool closable() const { return secondsLeft <= 0; }
  };
  std::optional<FullScreen> fullScreen() const;
  // The creative of the banner on screen, or null.
  const HouseAdCreative* banner() const;

  // The viewer pressed the close button. False, changing nothing, when no ad
  // shows or its countdown still runs.
  bool Close();
  // The countdown ends now (the reward is earned at the next Poll). False when no ad shows.
  bool Skip();
  void SetFillRate(double rate) { config_.fillRate = rate; }
  double fillRate() const { return config_.fillRate; }

 private:
  struct AdState;
  struct BannerState;
  class Ad;
  class Banner;
  struct PendingLoad;
  friend class Ad;
  friend class Banner;

  void Load(bool rewarded, LoadDone done);
  const HouseAdCreative* Pick(int format);
  void Present(const std::shared_ptr<AdState>& ad, std::function<void(const AdReward&)> earned);
  void Queue(std::function<void()> event) { events_.push_back(std::move(event)); }

  HouseAdsConfig config_;
  std::mt19937_64 rng_;
  double now_ = 0;
  std::vector<PendingLoad> pending_;
  std::vector<std::function<void()>> events_;
  std::vector<std::weak_ptr<BannerState>> banners_;
  size_t nextPick_[3] = {0, 0, 0};
  struct Showing;
  std::unique_ptr<Showing> showing_;
};

}  // namespace orb::platform
