// The house-ads service, its catalogue and settings, and the desktop share sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device.h"
#include "platform/house_ads.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/share_sheet.h"

namespace orb::platform {
namespace {

namespace fs = std::filesystem;

// Advert a offers all three formats and b only interstitials. The tests lean on this order and
// split: interstitials alternate a, b, while a banner can only be a. AdSettings also embeds this
// text in a settings file and expects two entries back.
const char* kCatalogue = R"([
  {"id": "a", "formats": ["banner", "interstitial", "rewarded"], "picture": "Images/ad_a",
   "banner_picture": "Images/ad_banner_a",
   "title": {"jp": "t", "en": "t", "cs": "t"}, "text": {"jp": "x", "en": "x", "cs": "x"}},
  {"id": "b", "formats": ["interstitial"], "picture": "Images/ad_b",
   "title": {"jp": "t", "en": "t", "cs": "t"}, "text": {"jp": "x", "en": "x", "cs": "x"}}
])";

// Builds a service configuration whose defaults always fill, after a 2 second load, with a 10
// second rewarded countdown. The catalogue result is dereferenced directly, so kCatalogue has to
// stay one that the parser accepts.
HouseAdsConfig Config(double fill = 1, double load = 2, double rewarded = 10) {
  HouseAdsConfig c;
  std::string error;
  c.catalogue = *ParseHouseAdCatalogue(kCatalogue, error);
  c.fillRate = fill;
  c.loadSeconds = load;
  c.rewardedSeconds = rewarded;
  return c;
}

// Holds what a load callback delivered. The count tells a load that has not answered yet (calls 0)
// from one that answered without an advert (calls 1, ad null).
struct Loaded {
  std::unique_ptr<FullScreenAd> ad;
  std::string error;
  int calls = 0;
};

// The callback keeps a reference to l and moves the advert into it, so l must outlive any load
// still waiting for a Poll.
AdsService::LoadDone Into(Loaded& l) {
  return [&l](std::unique_ptr<FullScreenAd> ad, const std::string& error) {
    l.ad = std::move(ad);
    l.error = error;
    ++l.calls;
  };
}

// Times are absolute seconds given to Poll. With a 2 second latency the first load is not due at
// 1.9 but is at 2.0; the second, requested after that poll, is due at 4.0 and gets the next advert
// in the catalogue.
TEST(HouseAds, ALoadCompletesAfterItsLatencyBetweenFramesAndAdvertsTakeTurns) {
  HouseAds ads(Config());
  Loaded first, second;
  ads.LoadInterstitial("u", {}, Into(first));
  ads.Poll(1.9);
  EXPECT_EQ(first.calls, 0);
  ads.Poll(2.0);
  ASSERT_EQ(first.calls, 1);
  ASSERT_TRUE(first.ad);
  EXPECT_EQ(first.ad->ResponseInfo(), "house ad a (interstitial)");
  ads.LoadInterstitial("u", {}, Into(second));
  ads.Poll(4.0);
  ASSERT_TRUE(second.ad);
  EXPECT_EQ(second.ad->ResponseInfo(), "house ad b (interstitial)");
}

TEST(HouseAds, FillRateZeroNeverFillsAndNoFillAdsNeither) {
  HouseAds ads(Config(0));
  Loaded l;
  ads.LoadRewarded("u", {}, Into(l));
  ads.Poll(5);
  EXPECT_EQ(l.calls, 1);
  EXPECT_FALSE(l.ad);
  EXPECT_EQ(l.error, "No fill.");

  // NoFillAds has no latency to wait out, yet it still answers from Poll and not from inside the
  // load call, so callers see the same order of events with either service.
  NoFillAds none;
  Loaded n;
  none.LoadInterstitial("u", {}, Into(n));
  EXPECT_EQ(n.calls, 0) << "never from inside the call";
  none.Poll(0);
  EXPECT_EQ(n.calls, 1);
  EXPECT_EQ(n.error, "No fill.");
}

// Show and Close only queue their events; the next Poll delivers them. The poll at 2.1 brings both
// opened and paid, and the last two polls check that closed is not repeated.
TEST(HouseAds, AnInterstitialShowsOnceAndEachEventFiresOnce) {
  HouseAds ads(Config());
  Loaded l;
  ads.LoadInterstitial("u", {}, Into(l));
  ads.Poll(2);
  ASSERT_TRUE(l.ad);
  int opened = 0, closed = 0, failed = 0, paid = 0;
  FullScreenAd::Events e;
  e.opened = [&] { ++opened; };
  e.closed = [&] { ++closed; };
  e.failedToOpen = [&](const std::string&) { ++failed; };
  e.paid = [&](const AdValue&) { ++paid; };
  l.ad->SetEvents(e);
  EXPECT_TRUE(l.ad->CanShow());
  l.ad->Show();
  EXPECT_EQ(opened, 0) << "events wait for the poll";
  EXPECT_FALSE(l.ad->CanShow());
  ads.Poll(2.1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(paid, 1);
  ASSERT_TRUE(ads.fullScreen());
  EXPECT_TRUE(ads.fullScreen()->closable());
  // A second Show on a used advert is answered with failedToOpen at the next poll and leaves the
  // one on screen open, as the successful Close below shows.
  l.ad->Show();  // shown already
  ads.Poll(2.2);
  EXPECT_EQ(failed, 1);
  // Only the first Close finds something to close, so a double click on the button cannot count
  // twice.
  EXPECT_TRUE(ads.Close());
  EXPECT_FALSE(ads.Close());
  ads.Poll(2.3);
  ads.Poll(2.4);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(ads.fullScreen());
}

// The load is due at 1 and the advert is shown at that time, so its 10 second countdown ends at
// 11. At 5 there are 10 - (5 - 1) = 6 seconds left. Close is refused until the reward has been
// granted, and the later poll at 12 must not grant it again.
TEST(HouseAds, ARewardedAdGrantsItsRewardAtTheEndOfTheCountdownThenCloses) {
  HouseAds ads(Config(1, 1, 10));
  Loaded l;
  ads.LoadRewarded("u", {}, Into(l));
  ads.Poll(1);
  ASSERT_TRUE(l.ad);
  int rewards = 0;
  l.ad->Show([&](const AdReward&) { ++rewards; });
  ads.Poll(5);
  ASSERT_TRUE(ads.fullScreen());
  EXPECT_NEAR(ads.fullScreen()->secondsLeft, 6, 1e-9);
  EXPECT_FALSE(ads.Close()) << "no close button during the countdown";
  ads.Poll(11);
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(ads.Close());
  ads.Poll(12);
  EXPECT_EQ(rewards, 1);
}

// Without Skip this countdown would run from 1 to 31. Skip ends it at 2 but grants nothing itself:
// Close stays refused until the poll at 2.1 has delivered the reward, so a player cannot lose it
// by closing early.
TEST(HouseAds, SkipEndsTheCountdownAndTheRewardComesWithTheNextPoll) {
  HouseAds ads(Config(1, 1, 30));
  Loaded l;
  ads.LoadRewarded("u", {}, Into(l));
  ads.Poll(1);
  int rewards = 0;
  l.ad->Show([&](const AdReward&) { ++rewards; });
  ads.Poll(2);
  EXPECT_TRUE(ads.Skip());
  EXPECT_FALSE(ads.Close()) << "the reward is handed over first";
  ads.Poll(2.1);
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(ads.Close());
  EXPECT_FALSE(ads.Skip());
}

// The handlers capture local variables, so an event delivered after its owner is gone could reach
// dead objects. Here opened is already queued when the advert is destroyed, and the poll at 3 must
// drop it.
TEST(HouseAds, ADestroyedAdOrBannerDeliversNothingMore) {
  HouseAds ads(Config());
  Loaded l;
  ads.LoadInterstitial("u", {}, Into(l));
  ads.Poll(2);
  int opened = 0;
  FullScreenAd::Events e;
  e.opened = [&] { ++opened; };
  l.ad->SetEvents(e);
  l.ad->Show();
  l.ad.reset();
  ads.Poll(3);
  EXPECT_EQ(opened, 0);

  int loaded = 0;
  auto banner = ads.CreateBanner("u", BannerSize::Standard, BannerPosition::Bottom);
  banner->SetEvents({[&] { ++loaded; }, {}});
  banner->Load({});
  // The banner goes while its load is still under way. Polling at 10 is well past the 2 second
  // latency, so a callback that had survived would have fired by then.
  banner.reset();
  ads.Poll(10);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(ads.banner(), nullptr);
}

// Two conditions must both hold before banner() returns an advert: the load has finished and Show
// has been called. Finishing the load alone only fires the loaded handler.
TEST(HouseAds, TheBannerShowsItsAdvertOnceLoadedAndShown) {
  HouseAds ads(Config());
  auto banner = ads.CreateBanner("u", BannerSize::Standard, BannerPosition::Bottom);
  int loaded = 0;
  banner->SetEvents({[&] { ++loaded; }, {}});
  banner->Load({});
  ads.Poll(2);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(ads.banner(), nullptr) << "shown only when the game says so";
  banner->Show();
  ASSERT_NE(ads.banner(), nullptr);
  EXPECT_EQ(ads.banner()->id, "a") << "the only advert with a banner";
}

// Entries are counted from 1 in the messages, and the id is added once it is known. Most samples
// also lack later fields, so the expected message has to appear even though more is missing.
// "Images/../../x" has the right prefix and is refused for its dots alone.
TEST(HouseAdCatalogue, EntriesThatDoNotFitAreNamed) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{}", "expected a JSON array"},
      {"[1]", "ad 1: expected an object"},
      {R"([{"formats": ["banner"]}])", "ad 1: needs an \"id\""},
      {R"([{"id": "x", "formats": ["popup"]}])", "ad 1 (x): unknown format \"popup\""},
      {R"([{"id": "x", "formats": ["interstitial"], "picture": "/etc/passwd"}])", "must be a picture under Images/"},
      {R"([{"id": "x", "formats": ["interstitial"], "picture": "Images/../../x"}])", "must not contain \"..\""},
      {R"([{"id": "x", "formats": ["interstitial"], "picture": "Images/a", "title": {"jp": "t", "en": "t"},
           "text": {"jp": "x", "en": "x", "cs": "x"}}])",
       "\"title\" has no cs text"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseHouseAdCatalogue(c.json, error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

// A refused value must leave the default in place and also be listed in problems(). The kept
// column repeats the defaults, so a changed default needs a change here. A share template needs
// {text} and a web address: one sample lacks the first, the other the second.
TEST(AdSettings, BadValuesKeepTheShippedOnes) {
  struct Case {
    const char* json;
    const char* key;
    const char* kept;
  } cases[] = {
      {R"({"ads_fill_rate": 1.5})", "ads_fill_rate", "1"},
      {R"({"ads_fill_rate": "half"})", "ads_fill_rate", "1"},
      {R"({"ads_enabled": "yes"})", "ads_enabled", "on"},
      {R"({"ads_load_seconds": 0})", "ads_load_seconds", "1.5"},
      {R"({"share_url_template": "https://share.example/post"})", "share_url_template", ""},
      {R"({"share_url_template": "file:///x?{text}"})", "share_url_template", ""},
  };
  for (const Case& c : cases) {
    // Fresh settings for each case, so a problem recorded by an earlier one cannot satisfy the
    // check.
    Settings s = Settings::Defaults();
    s.ApplyJson(c.json, "test");
    EXPECT_EQ(s.Text(c.key), c.kept) << c.json;
    EXPECT_FALSE(s.problems().empty()) << c.json;
  }
  Settings s = Settings::Defaults();
  const std::string before = s.Text("ads_catalogue");
  // One incomplete entry refuses the whole catalogue and the former one stays; the valid list
  // applied next replaces it with its two adverts.
  s.ApplyJson(R"({"ads_catalogue": [{"id": "x"}]})", "test");
  EXPECT_EQ(s.Text("ads_catalogue"), before);
  s.ApplyJson(std::string(R"({"ads_catalogue": )") + kCatalogue + "}", "test");
  std::string error;
  ASSERT_TRUE(ParseHouseAdCatalogue(s.Text("ads_catalogue"), error)) << error;
  EXPECT_EQ(ParseHouseAdCatalogue(s.Text("ads_catalogue"), error)->size(), 2u);
  EXPECT_TRUE(s.SetText("ads_enabled", "off", "env"));
  EXPECT_FALSE(s.AdsEnabled());
}

// The language texts are covered by the parse, which refuses an entry lacking one. Picture names
// carry no extension, so .svg is added before looking in the asset folder.
TEST(ShippedCatalogue, EveryAdvertHasItsPicturesInThreeLanguages) {
  const Settings s = Settings::Defaults();
  std::string error;
  auto cat = ParseHouseAdCatalogue(s.Text("ads_catalogue"), error);
  ASSERT_TRUE(cat) << error;
  ASSERT_FALSE(cat->empty());
  for (const HouseAdCreative& c : *cat) {
    EXPECT_TRUE(c.banner && c.interstitial && c.rewarded) << c.id;
    for (const std::string& pic : {c.picture, c.bannerPicture})
      EXPECT_TRUE(fs::exists(fs::path(ORB_ASSET_DIR) / (pic + ".svg"))) << pic;
  }
}

// ---------------------------------------------------------------- share sheet

class TempDir {
 public:
  TempDir() {
    path = fs::temp_directory_path() / ("orb-share-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before its destructor may have left, since old numbered
    // pictures would shift the numbers the tests expect.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Spaces become %20 rather than +, and text beyond ASCII is encoded byte by byte from its UTF-8
// form, so one character gives three escapes here. A template may hold {text} more than once, and
// each is filled.
TEST(UrlEncode, EncodesEverythingButTheUnreservedCharacters) {
  EXPECT_EQ(UrlEncode("Velka Lv.3 100%\n#Orb"), "Velka%20Lv.3%20100%25%0A%23Orb");
  EXPECT_EQ(UrlEncode("a&b=c/d?e"), "a%26b%3Dc%2Fd%3Fe");
  EXPECT_EQ(UrlEncode("愛"), "%E6%84%9B");
  EXPECT_EQ(FillShareTemplate("https://s.example/post?t={text}&u={text}", "a b"), "https://s.example/post?t=a%20b&u=a%20b");
}

// The second argument is appended to the text as it is, bringing its own line break, and the
// joined text goes to both the clipboard and the address. The "shared" folder does not exist
// beforehand, so the sheet has to create it.
TEST(DesktopShareSheet, CopiesTheTextKeepsNumberedPicturesAndOpensTheShareAddress) {
  TempDir t;
  const fs::path shot = t.path / "KD_ScreenShot.png";
  std::ofstream(shot) << "png bytes";
  MemoryClipboard clip;
  FixedDevice device;
  Log log;
  DesktopShareSheet sheet(clip, device, log, (t.path / "shared").string(), "https://s.example/intent?text={text}");
  sheet.Share("Velka Lv.1 Affection 0%\n#OrbShrine", "\n【Android】https://a", shot.string());
  EXPECT_EQ(clip.Text(), "Velka Lv.1 Affection 0%\n#OrbShrine\n【Android】https://a");
  EXPECT_EQ(sheet.notice().serial, 1);
  EXPECT_TRUE(sheet.notice().copied);
  EXPECT_EQ(sheet.notice().savedPicture, (t.path / "shared" / "orbshrine-share-0001.png").string());
  EXPECT_TRUE(sheet.notice().openedBrowser);
  EXPECT_EQ(device.lastOpenedUrl, "https://s.example/intent?text=" + UrlEncode(clip.Text()));
  sheet.Share("again", "", shot.string());
  EXPECT_EQ(sheet.notice().savedPicture, (t.path / "shared" / "orbshrine-share-0002.png").string());
  EXPECT_TRUE(fs::exists(t.path / "shared" / "orbshrine-share-0001.png")) << "an earlier share is kept";
  // No partly written copy may stay beside the finished picture.
  EXPECT_FALSE(fs::exists(t.path / "shared" / "orbshrine-share-0002.png.part"));
}

// Each part of a share stands alone: a picture that cannot be copied leaves savedPicture empty,
// while the text still reaches the clipboard and is reported as copied.
TEST(DesktopShareSheet, AMissingPictureStillCopiesTheTextAndSaysSo) {
  TempDir t;
  MemoryClipboard clip;
  FixedDevice device;
  Log log;
  DesktopShareSheet sheet(clip, device, log, (t.path / "shared").string(), "");
  sheet.Share("text", "", (t.path / "none.png").string());
  EXPECT_EQ(clip.Text(), "text");
  EXPECT_TRUE(sheet.notice().copied);
  EXPECT_EQ(sheet.notice().savedPicture, "");
  EXPECT_FALSE(sheet.notice().openedBrowser);
  EXPECT_EQ(device.lastOpenedUrl, "") << "no template, no browser";
}

}  // namespace
}  // namespace orb::platform
