#pragma once
// The ads service as the game uses it: full-screen interstitial and rewarded
// ads that are loaded, shown once and destroyed, and a banner at the bottom
// of the screen. The surface is what a mobile ads SDK offers, so one can sit
// behind it on a phone build; the desktop game serves its own house ads
// (house_ads.h), tests use NoFillAds.
//
// Every callback and event runs on the main thread between frames, from
// Poll, never from inside a call the game makes. An ad whose handle the game
// has destroyed delivers nothing more.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orb::platform {

struct AdRequest {
  std::vector<std::string> keywords;
};

// What a rewarded ad grants once the viewer has earned it.
struct AdReward {
  std::string type;
  double amount = 0;
};

// The revenue an impression brought, in micros of the currency.
struct AdValue {
  int64_t micros = 0;
  std::string currency;
};

// A loaded interstitial or rewarded ad. Destroying the handle destroys the ad.
class FullScreenAd {
 public:
  struct Events {
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(const std::string& error)> failedToOpen;
    std::function<void(const AdValue& value)> paid;
  };

  virtual ~FullScreenAd() = default;
  // False for an ad that is not ready or was shown already.
  virtual bool CanShow() const = 0;
  // Shows the ad over the game. `earned` (rewarded ads) is called once the
  // viewer has earned the reward.
  virtual void Show(std::function<void(const AdReward&)> earned = {}) = 0;
  virtual void SetEvents(Events events) = 0;
  // The service's description of the answer that filled the request (for logs).
  virtual std::string ResponseInfo() const = 0;
};

enum class BannerSize { Standard };
enum class BannerPosition { Bottom };

// A banner view. It stays where it was put until its handle is destroyed.
class BannerAd {
 public:
  struct Events {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> loadFailed;
  };

  virtual ~BannerAd() = default;
  virtual void SetEvents(Events events) = 0;
  virtual void Load(const AdRequest& request) = 0;
  virtual void Show() = 0;
};

class AdsService {
 public:
  // Either an ad, or nothing and an error ("No fill." when nothing was to be had).
  using LoadDone = std::function<void(std::unique_ptr<FullScreenAd> ad, const std::string& error)>;

  virtual ~AdsService() = default;
  // Asks for events on the main thread; this service only delivers them there.
  virtual void SetMainThreadDelivery(bool on) = 0;
  virtual void Initialize(std::function<void()> done) = 0;
  virtual void LoadInterstitial(const std::string& unit, const AdRequest& request, LoadDone done) = 0;
  virtual void LoadRewarded(const std::string& unit, const AdRequest& request, LoadDone done) = 0;
  virtual std::unique_ptr<BannerAd> CreateBanner(const std::string& unit, BannerSize size,
                                                 BannerPosition position) = 0;
  // Completes loads and delivers events that are due; the front end calls it
  // between frames with its clock (seconds, virtual in headless runs).
  virtual void Poll(double now) = 0;
  // The first clock time at which Poll would deliver something: `now` when
  // it has events waiting (or an ad on screen counts down), infinity when
  // nothing is on its way. The front ends skip no Poll before it.
  virtual double NextEventAt(double now) const = 0;
};

// A service with no inventory: every load fails with "No fill." at the next
// Poll. For tests, and for a build with ads switched off.
class NoFillAds : public AdsService {
 public:
  void SetMainThreadDelivery(bool) override {}
  void Initialize(std::function<void()> done) override;
  void LoadInterstitial(const std::string& unit, const AdRequest& request, LoadDone done) override;
  void LoadRewarded(const std::string& unit, const AdRequest& request, LoadDone done) override;
  std::unique_ptr<BannerAd> CreateBanner(const std::string& unit, BannerSize size, BannerPosition position) override;
  void Poll(double now) override;
  double NextEventAt(double now) const override;

  // Loads asked for so far (interstitial, rewarded and banner).
  int loadsRequested() const { return loads_; }

 private:
  std::vector<std::function<void()>> due_;
  int loads_ = 0;
};

}  // namespace orb::platform
