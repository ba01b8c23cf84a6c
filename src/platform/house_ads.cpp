/*
 * Serves adverts from a parsed catalogue through the ad service interface, with a second service
 * that never fills a request. Loads wait in a list until their time comes; Poll() then picks a
 * creative and queues the outcome, and callbacks run from that queue, not inside the call that
 * caused them. Ad and banner handles share their state with the service, while queued events hold
 * it weakly and check that the handle still exists. One full-screen ad can show at a time, and
 * time advances only through Poll().
 */
#include "platform/house_ads.h"

#include <limits>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orb::platform {

using nlohmann::json;

namespace {

// The values also index nextPick_, which keeps a separate rotation for each format.
enum Format { kBanner = 0, kInterstitial = 1, kRewarded = 2 };

// All three languages are required and other keys are ignored. On failure `out` may be partly
// filled, so the caller must discard it.
bool ReadTexts(const json& entry, const char* field, std::map<std::string, std::string>& out, std::string& error,
               const std::string& where) {
  auto it = entry.find(field);
  if (it == entry.end() || !it->is_object()) {
    error = where + ": \"" + field + "\" must be an object of texts by language (jp, en, cs)";
    return false;
  }
  for (const char* lang : {"jp", "en", "cs"}) {
    auto t = it->find(lang);
    if (t == it->end() || !t->is_string() || t->get_ref<const std::string&>().empty()) {
      error = where + ": \"" + field + "\" has no " + lang + " text";
      return false;
    }
    out[lang] = t->get<std::string>();
  }
  return true;
}

bool ReadPicture(const json& entry, const char* field, std::string& out, std::string& error, const std::string& where) {
  auto it = entry.find(field);
  // rfind with position 0 tests only the start of the text, so "Images/a.png" passes and
  // "x/Images/a.png" does not.
  if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().rfind("Images/", 0) != 0) {
    error = where + ": \"" + field + "\" must be a picture under Images/";
    return false;
  }
  out = it->get<std::string>();
  // A resource path names a picture of the game; nothing may climb out of its folder.
  if (out.find("..") != std::string::npos) {
    error = where + ": \"" + field + "\" must not contain \"..\"";
    return false;
  }
  return true;
}

}  // namespace

// All or nothing: the first bad entry ends the parse with an error that names it, counting from 1.
// An empty array is valid and gives an empty catalogue.
std::optional<std::vector<HouseAdCreative>> ParseHouseAdCatalogue(std::string_view text, std::string& error) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    error = "expected a JSON array of ads";
    return std::nullopt;
  }
  std::vector<HouseAdCreative> out;
  for (size_t i = 0; i < doc.size(); ++i) {
    const json& e = doc[i];
    std::string where = "ad " + std::to_string(i + 1);
    if (!e.is_object()) {
      error = where + ": expected an object";
      return std::nullopt;
    }
    HouseAdCreative c;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
      error = where + ": needs an \"id\" text";
      return std::nullopt;
    }
    c.id = id->get<std::string>();
    where += " (" + c.id + ")";
    auto formats = e.find("formats");
    if (formats == e.end() || !formats->is_array() || formats->empty()) {
      error = where + ": \"formats\" must list banner, interstitial or rewarded";
      return std::nullopt;
    }
    for (const json& f : *formats) {
      // A value that is not a string becomes empty text and ends in the unknown-format error,
      // which prints the original JSON.
      const std::string name = f.is_string() ? f.get<std::string>() : std::string();
      if (name == "banner") c.banner = true;
      else if (name == "interstitial") c.interstitial = true;
      else if (name == "rewarded") c.rewarded = true;
      else {
        error = where + ": unknown format " + f.dump();
        return std::nullopt;
      }
    }
    // A picture is required only for the formats listed: a banner-only ad needs no "picture", and
    // the two full-screen formats share one.
    if ((c.interstitial || c.rewarded) && !ReadPicture(e, "picture", c.picture, error, where)) return std::nullopt;
    if (c.banner && !ReadPicture(e, "banner_picture", c.bannerPicture, error, where)) return std::nullopt;
    if (!ReadTexts(e, "title", c.title, error, where) || !ReadTexts(e, "text", c.text, error, where))
      return std::nullopt;
    out.push_back(std::move(c));
  }
  return out;
}

// ---------------------------------------------------------------- handles

struct HouseAds::AdState {
  // Points into config_.catalogue, which must therefore stay unchanged while ads or banners refer
  // to it.
  const HouseAdCreative* creative = nullptr;
  bool rewarded = false;
  bool shown = false;
  bool destroyed = false;
  FullScreenAd::Events events;
};

struct HouseAds::BannerState {
  BannerAd::Events events;
  const HouseAdCreative* creative = nullptr;
  bool loading = false;
  bool shown = false;
  bool destroyed = false;
};

// One list holds both kinds of load: `format` tells whether `done` or `banner` is the one in use.
struct HouseAds::PendingLoad {
  double due = 0;
  int format = kInterstitial;
  LoadDone done;                        // full-screen loads
  std::weak_ptr<BannerState> banner;    // banner loads
};

// Owns the ad state, so the ad stays on screen even if its handle is destroyed before Close().
struct HouseAds::Showing {
  std::shared_ptr<AdState> ad;
  std::function<void(const AdReward&)> earned;
  double rewardAt = 0;
  bool rewardGiven = false;
};

// Keeps a reference to the service and so must not outlive it.
class HouseAds::Ad : public FullScreenAd {
 public:
  Ad(HouseAds& owner, std::shared_ptr<AdState> state) : owner_(owner), state_(std::move(state)) {}
  // The flag is needed because Showing may keep the state alive, and a weak pointer alone would
  // then not reveal that the handle is gone.
  ~Ad() override { state_->destroyed = true; }
  bool CanShow() const override { return !state_->shown && !owner_.showing_; }
  void Show(std::function<void(const AdReward&)> earned) override { owner_.Present(state_, std::move(earned)); }
  void SetEvents(Events events) override { state_->events = std::move(events); }
  std::string ResponseInfo() const override {
    return std::string("house ad ") + state_->creative->id + (state_->rewarded ? " (rewarded)" : " (interstitial)");
  }

 private:
  HouseAds& owner_;
  std::shared_ptr<AdState> state_;
};

class HouseAds::Banner : public BannerAd {
 public:
  Banner(HouseAds& owner, std::shared_ptr<BannerState> state) : owner_(owner), state_(std::move(state)) {}
  ~Banner() override { state_->destroyed = true; }
  void SetEvents(Events events) override { state_->events = std::move(events); }
  void Load(const AdRequest&) override {
    // A second Load() while one is waiting is dropped, so the pair gives a single outcome.
    if (state_->loading) return;
    state_->loading = true;
    PendingLoad p;
    p.due = owner_.now_ + owner_.config_.loadSeconds;
    p.format = kBanner;
    p.banner = state_;
    owner_.pending_.push_back(std::move(p));
  }
  void Show() override {
    // Has no effect before a load has filled; the caller must call Show() again after that.
    if (state_->creative) state_->shown = true;
  }

 private:
  HouseAds& owner_;
  std::shared_ptr<BannerState> state_;
};

// ---------------------------------------------------------------- service

HouseAds::HouseAds(HouseAdsConfig config) : config_(std::move(config)), rng_(config_.seed) {}
HouseAds::~HouseAds() = default;

void HouseAds::Initialize(std::function<void()> done) {
  if (done) Queue(std::move(done));
}

void HouseAds::LoadInterstitial(const std::string&, const AdRequest&, LoadDone done) { Load(false, std::move(done)); }

void HouseAds::LoadRewarded(const std::string&, const AdRequest&, LoadDone done) { Load(true, std::move(done)); }

void HouseAds::Load(bool rewarded, LoadDone done) {
  PendingLoad p;
  // now_ is the time of the last Poll(): with loadSeconds 0.5 and a last Poll at 10, the load is
  // due at 10.5.
  p.due = now_ + config_.loadSeconds;
  p.format = rewarded ? kRewarded : kInterstitial;
  p.done = std::move(done);
  pending_.push_back(std::move(p));
}

std::unique_ptr<BannerAd> HouseAds::CreateBanner(const std::string&, BannerSize, BannerPosition) {
  auto state = std::make_shared<BannerState>();
  // Only a weak reference is kept, so the handle decides how long the banner lives.
  banners_.push_back(state);
  return std::make_unique<Banner>(*this, state);
}

const HouseAdCreative* HouseAds::Pick(int format) {
  // Every answer draws from the random source, so a seed replays the same fills.
  const bool fill = std::uniform_real_distribution<double>(0, 1)(rng_) < config_.fillRate;
  if (!fill) return nullptr;
  const size_t n = config_.catalogue.size();
  for (size_t k = 0; k < n; ++k) {
    // Starts where this format's last pick ended and wraps round. With three ads and a next pick
    // of 3, the order tried is 0, 1, 2. An empty catalogue skips the loop, so there is no division
    // by zero.
    const size_t i = (nextPick_[format] + k) % n;
    const HouseAdCreative& c = config_.catalogue[i];
    if ((format == kBanner && c.banner) || (format == kInterstitial && c.interstitial) ||
        (format == kRewarded && c.rewarded)) {
      nextPick_[format] = i + 1;  // the next request shows the next advert
      return &c;
    }
  }
  return nullptr;
}

// Refusals are reported through failedToOpen from the queue, and `earned` is then dropped without
// being called.
void HouseAds::Present(const std::shared_ptr<AdState>& ad, std::function<void(const AdReward&)> earned) {
  std::weak_ptr<AdState> weak = ad;
  if (ad->shown || showing_) {
    const std::string why = ad->shown ? "The ad has been shown already." : "Another ad is on screen.";
    Queue([weak, why] {
      auto s = weak.lock();
      if (!s || s->destroyed || !s->events.failedToOpen) return;
      // The copy lets the handler replace the ad's events without destroying the function that is
      // running.
      auto h = s->events.failedToOpen;
      h(why);
    });
    return;
  }
  ad->shown = true;
  showing_ = std::make_unique<Showing>();
  showing_->ad = ad;
  showing_->earned = std::move(earned);
  // A rewarded ad started at 100 with rewardedSeconds 5 pays at 105; an interstitial has no wait.
  showing_->rewardAt = now_ + (ad->rewarded ? config_.rewardedSeconds : 0);
  Queue([weak] {
    auto s = weak.lock();
    if (!s || s->destroyed) return;
    if (auto h = s->events.opened) h();
    // Our own adverts earn nothing.
    if (auto h = s->events.paid) h(AdValue{0, "USD"});
  });
}

// Tells the caller when Poll() next has work: at once while events wait or an ad is showing,
// otherwise at the earliest load, or infinity when idle. With loads due at 10.5 and 12, asking at
// 10 gives 10.5 and asking at 11 gives 11.
double HouseAds::NextEventAt(double now) const {
  if (!events_.empty() || showing_) return now;
  double next = std::numeric_limits<double>::infinity();
  for (const PendingLoad& p : pending_) next = std::min(next, p.due);
  return std::max(now, next);
}

void HouseAds::Poll(double now) {
  // Set first, because the reward check, the due loads and anything the handlers start all measure
  // from it.
  now_ = now;
  if (showing_ && showing_->ad->rewarded && !showing_->rewardGiven && now_ >= showing_->rewardAt) {
    // Marked when queued, so later Polls during the same showing cannot pay again.
    showing_->rewardGiven = true;
    std::weak_ptr<AdState> weak = showing_->ad;
    // Copied because the queued event may outlast showing_, which Close() resets.
    auto earned = showing_->earned;
    Queue([weak, earned] {
      auto s = weak.lock();
      if (!s || s->destroyed || !earned) return;
      earned(AdReward{"orb_bonus", 2});
    });
  }
  // Loads that are due, in the order they were asked for.
  std::vector<PendingLoad> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due <= now_) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  for (PendingLoad& p : due) {
    if (p.format == kBanner) {
      auto b = p.banner.lock();
      if (!b || b->destroyed) continue;
      b->loading = false;
      const HouseAdCreative* c = Pick(kBanner);
      std::weak_ptr<BannerState> weak = b;
      // A load without fill leaves the previous creative in place, so a banner already shown keeps
      // its picture.
      if (c) b->creative = c;
      Queue([weak, ok = c != nullptr] {
        auto s = weak.lock();
        if (!s || s->destroyed) return;
        if (ok) {
          if (auto h = s->events.loaded) h();
        } else if (auto h = s->events.loadFailed) {
          h("No fill.");
        }
      });
      continue;
    }
    const HouseAdCreative* c = Pick(p.format);
    std::unique_ptr<FullScreenAd> ad;
    if (c) {
      auto state = std::make_shared<AdState>();
      state->creative = c;
      state->rewarded = p.format == kRewarded;
      ad = std::make_unique<Ad>(*this, state);
    }
    // std::function needs a copyable callable and unique_ptr is move-only, so the ad travels
    // inside a shared_ptr until the event moves it out.
    auto shared = std::make_shared<std::unique_ptr<FullScreenAd>>(std::move(ad));
    Queue([done = std::move(p.done), shared] {
      if (!done) return;
      if (*shared) done(std::move(*shared), "");
      else done(nullptr, "No fill.");
    });
  }
  // Events queued by these handlers wait for the next Poll: between frames, one round at a time.
  auto run = std::move(events_);
  // A moved-from vector has no guaranteed contents, so it is cleared before handlers add to it.
  events_.clear();
  for (auto& e : run) e();
}

std::optional<HouseAds::FullScreen> HouseAds::fullScreen() const {
  if (!showing_) return std::nullopt;
  FullScreen f;
  f.rewarded = showing_->ad->rewarded;
  f.creative = showing_->ad->creative;
  f.secondsLeft = std::max(0.0, showing_->rewardAt - now_);
  // The close button waits for the reward to be handed over.
  if (f.rewarded && !showing_->rewardGiven) f.secondsLeft = std::max(f.secondsLeft, 1e-9);
  return f;
}

// Searches from the newest banner back, so the latest one shown with a creative wins.
const HouseAdCreative* HouseAds::banner() const {
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it) {
    auto b = it->lock();
    if (b && !b->destroyed && b->shown && b->creative) return b->creative;
  }
  return nullptr;
}

bool HouseAds::Close() {
  if (!showing_) return false;
  if (auto f = fullScreen(); !f || !f->closable()) return false;
  // Taken before the reset, which may free the state if the handle is already gone; the closed
  // event then does nothing.
  std::weak_ptr<AdState> weak = showing_->ad;
  showing_.reset();
  Queue([weak] {
    auto s = weak.lock();
    if (!s || s->destroyed) return;
    if (auto h = s->events.closed) h();
  });
  return true;
}

// Ends only the wait: the next Poll() hands over the reward, and the ad stays up until Close().
// The minimum keeps a reward time already past from moving later.
bool HouseAds::Skip() {
  if (!showing_) return false;
  showing_->rewardAt = std::min(showing_->rewardAt, now_);
  return true;
}

// ---------------------------------------------------------------- no fill

void NoFillAds::Initialize(std::function<void()> done) {
  if (done) due_.push_back(std::move(done));
}

void NoFillAds::LoadInterstitial(const std::string&, const AdRequest&, LoadDone done) {
  ++loads_;
  due_.push_back([done = std::move(done)] {
    if (done) done(nullptr, "No fill.");
  });
}

// Goes through LoadInterstitial, which does the counting, so loads_ must not be raised here too.
void NoFillAds::LoadRewarded(const std::string& unit, const AdRequest& request, LoadDone done) {
  LoadInterstitial(unit, request, std::move(done));
}

namespace {

// Borrows the service's queue and counter, so it must not outlive the service. alive_ holds the
// handlers and also marks the banner as existing: once it is destroyed, waiting failures find
// nothing to call.
class NoFillBanner : public BannerAd {
 public:
  explicit NoFillBanner(std::vector<std::function<void()>>& due, int& loads)
      : due_(due), loads_(loads), alive_(std::make_shared<Events>()) {}
  // Assigns into the shared object instead of replacing it, so a load already waiting reports to
  // the newest handlers.
  void SetEvents(Events events) override { *alive_ = std::move(events); }
  void Load(const AdRequest&) override {
    ++loads_;
    std::weak_ptr<Events> weak = alive_;
    due_.push_back([weak] {
      auto e = weak.lock();
      if (e && e->loadFailed) {
        auto h = e->loadFailed;
        h("No fill.");
      }
    });
  }
  void Show() override {}

 private:
  std::vector<std::function<void()>>& due_;
  int& loads_;
  std::shared_ptr<Events> alive_;
};

}  // namespace

std::unique_ptr<BannerAd> NoFillAds::CreateBanner(const std::string&, BannerSize, BannerPosition) {
  return std::make_unique<NoFillBanner>(due_, loads_);
}

double NoFillAds::NextEventAt(double now) const {
  return due_.empty() ? std::numeric_limits<double>::infinity() : now;
}

void NoFillAds::Poll(double) {
  // The list is taken out before running, since a callback that loads again appends to due_; its
  // answer waits for the next Poll().
  auto run = std::move(due_);
  due_.clear();
  for (auto& f : run) f();
}

}  // namespace orb::platform
