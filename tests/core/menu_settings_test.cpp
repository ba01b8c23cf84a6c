// The settings panel: volumes on the mixer, the language choice and its
// reload, the two orb options, the version and the privacy-policy link.
#include <cstdio>
#include <fstream>
#include <string>

#include "data/lang.h"
#include "core/services.h"
#include "engine/audio.h"
#include "platform/device.h"
#include "settings/config.h"
#include "support/game_fixture.h"

namespace orb {
namespace {

using testing::GameFixture;

// Drives the panel through node paths, as a player would. SetUp only seeds the store and the
// clock; each test calls Start itself, so it can store its own values first.
class SettingsPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2024-01-01 00:00 in Tokyo.
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame(100);
  }
  void Open() {
    g.Press("ButtonConfig");
    g.Frames(1);
  }
  void Leave() {
    g.Press("CanvasConfig/ButtonRtn");
    g.Frames(1);
  }
  // Hands back a reference, so the path must exist; a missing one is reported by name first.
  engine::Node& Node(const std::string& path) {
    engine::Node* n = g.Find(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  // A loaded scene may reuse the old one's memory: tell them apart by a marker object.
  void MarkScene() { g.app->scene()->root().AddChild("TestMarker"); }
  // Needs MarkScene before the step under test. Without a marker it returns false, just as after a
  // reload.
  bool SameScene() { return g.app->scene()->Find("TestMarker") != nullptr; }
  // Entries are 0 automatic, 1 Japanese, 2 English and 3 simplified Chinese, stored as auto, jp,
  // en and cs.
  void Choose(int entry) { engine::App::SetDropdown(Node("CanvasConfig/DropdownLanguage"), entry); }
  int SeSounds() {
    int n = 0;
    // Counts only since the last ClearHistory, and only this clip played as a one-shot on SE; a
    // match adds 1.
    for (const auto& e : g.app->audio().history())
      n += e.kind == engine::AudioEvent::OneShot && e.source == "SE" && e.clip == "Sounds/get_blue";
    return n;
  }

  GameFixture g;
};

TEST_F(SettingsPanel, OpeningFillsTheControlsFromTheStoreWithoutStoringOrPlaying) {
  g.prefs.SetFloat("VOL_BGM", -30);
  g.prefs.SetString("ORB_ONE", "ON");
  g.device.version = "1.4.2";
  g.Start();
  g.Frames(2);  // the first network time lands, and the play screen stores the visit
  g.app->audio().ClearHistory();
  // Taken after the first frames, so the visit stored there isn't blamed on the panel.
  const int flushes = g.prefs.flushCount();
  Open();
  EXPECT_FLOAT_EQ(Node("CanvasConfig/SliderBGM").slider->value, -30);
  EXPECT_FLOAT_EQ(Node("CanvasConfig/SliderSE").slider->value, 0);
  EXPECT_TRUE(Node("CanvasConfig/ToggleOrbOne").toggle->isOn);
  // This toggle is inverted: with nothing stored, ORB_ANIME reads as ON, so "disable" is off.
  EXPECT_FALSE(Node("CanvasConfig/ToggleDisableOrbAnime").toggle->isOn);
  EXPECT_EQ(g.Text("CanvasConfig/TextVersion"), "Ver.1.4.2") << "no space after Ver.";
  EXPECT_EQ(g.Text("CanvasConfig/ToggleOrbOne/Label1"), CmnLang::ToggleOrbOne1(Language::jp));
  EXPECT_EQ(g.Text("CanvasConfig/ToggleOrbOne/Label2"), CmnLang::ToggleOrbOne2(Language::jp));
  EXPECT_EQ(Node("CanvasConfig/DropdownLanguage").dropdown->value, 0);
  // Filling a control could run its change handler, which would store a default or play the pickup
  // sound. The absent keys, the unchanged flush count and the zero sounds rule that out.
  EXPECT_FALSE(g.prefs.HasKey("VOL_SE"));
  EXPECT_FALSE(g.prefs.HasKey("lang"));
  EXPECT_EQ(g.prefs.flushCount(), flushes);
  EXPECT_EQ(SeSounds(), 0);
}

TEST_F(SettingsPanel, SlidersSetTheMixerAndTheStore) {
  g.Start();
  Open();
  engine::AudioMixer& mixer = g.app->audio().mixer;
  engine::App::SetSlider(Node("CanvasConfig/SliderBGM"), -24);
  // The fallback 99 lies outside the slider's range, so a missing value can't pass for a stored
  // one.
  EXPECT_FLOAT_EQ(mixer.GetFloat("BGMVol", 99), -24);
  EXPECT_FLOAT_EQ(g.prefs.GetFloat("VOL_BGM", 99), -24);
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -24);

  g.app->audio().ClearHistory();
  engine::App::SetSlider(Node("CanvasConfig/SliderSE"), -12);
  engine::App::SetSlider(Node("CanvasConfig/SliderSE"), -80);
  EXPECT_FLOAT_EQ(g.prefs.GetFloat("VOL_SE", 99), -80);
  // Stops the test on a wrong count, because front() and back() below need entries.
  ASSERT_EQ(SeSounds(), 2) << "the pickup sound plays at each move";
  // Each event keeps the group level it was played at. The first has to show -12, so the mixer
  // must be set before the sound plays.
  EXPECT_FLOAT_EQ(g.app->audio().history().front().groupDb, -12);
  // The plain formula would give 10^(-80/20) = 0.0001, so an exact 0 means the bottom of the range
  // is treated as silence.
  EXPECT_FLOAT_EQ(engine::DbToLinear(g.app->audio().history().back().groupDb), 0) << "the left end is silence";

  // The slider reaches from silence to the full level, no further.
  engine::App::SetSlider(Node("CanvasConfig/SliderSE"), 6);
  // 6 is above the top of the range and is stored as 0.
  EXPECT_FLOAT_EQ(g.prefs.GetFloat("VOL_SE", 99), 0);

  g.Find("CanvasConfig")->Get<Config>()->SetMaster(-6);
  // The master level adds to the group's own: -24 + -6 = -30. It goes to the mixer only and is not
  // stored.
  EXPECT_FLOAT_EQ(mixer.GroupDb("BGM"), -30);
  EXPECT_FALSE(g.prefs.HasKey("MasterVol"));
}

TEST_F(SettingsPanel, ADraggedVolumeIsStoredOnceWhenTheFingerLetsGo) {
  g.Start();
  Open();
  engine::Node& slider = Node("CanvasConfig/SliderBGM");
  const engine::Rect r = slider.WorldRect();
  const float y = r.y + r.h / 2;
  const int flushes = g.prefs.flushCount();
  // The press lands at 90% of the width; the moves then step from 80% down to 20%, one frame each.
  g.app->PointerDown({r.x + r.w * 0.9f, y});
  for (int step = 8; step >= 2; --step) {
    g.app->PointerMove({r.x + r.w * step / 10.f, y}, true);
    g.Frames(1);
  }
  // 20% of a range from -80 to 0 is about -64. The loose bound leaves room for the handle's
  // margins.
  EXPECT_LT(g.app->audio().mixer.GetFloat("BGMVol", 99), -50) << "the mixer follows the drag";
  EXPECT_EQ(g.prefs.flushCount(), flushes) << "nothing is stored while the finger moves";
  g.app->PointerUp({r.x + r.w * 0.2f, y});
  // Releasing writes exactly once, however many moves came before.
  EXPECT_EQ(g.prefs.flushCount(), flushes + 1);
  // Compared with the slider's own value, so the test needn't know how a pointer position maps to
  // decibels.
  EXPECT_FLOAT_EQ(g.prefs.GetFloat("VOL_BGM", 99), slider.slider->value);
}

TEST_F(SettingsPanel, OrbTogglesStoreTheirSwitches) {
  g.Start();
  Open();
  // Switching "disable" on stores OFF, while the next toggle stores its state directly. The second
  // round of presses must write the opposite values back.
  g.Press("CanvasConfig/ToggleDisableOrbAnime");
  EXPECT_EQ(g.prefs.GetString("ORB_ANIME", ""), "OFF");
  g.Press("CanvasConfig/ToggleOrbOne");
  EXPECT_EQ(g.prefs.GetString("ORB_ONE", ""), "ON");
  g.Press("CanvasConfig/ToggleDisableOrbAnime");
  g.Press("CanvasConfig/ToggleOrbOne");
  EXPECT_EQ(g.prefs.GetString("ORB_ANIME", ""), "ON");
  EXPECT_EQ(g.prefs.GetString("ORB_ONE", ""), "OFF");
}

TEST_F(SettingsPanel, AnimationOffSurvivesARestart) {
  g.Start();
  Open();
  g.Press("CanvasConfig/ToggleDisableOrbAnime");
  // Only the app is rebuilt; the store belongs to the fixture and carries the setting over.
  g.NewApp();
  g.Start();
  Open();
  EXPECT_TRUE(Node("CanvasConfig/ToggleDisableOrbAnime").toggle->isOn);
  // The tick itself must be found too, which covers what the player sees besides the toggle's
  // state.
  EXPECT_NE(g.Find("CanvasConfig/ToggleDisableOrbAnime/Checkmark"), nullptr);
}

TEST_F(SettingsPanel, ChangingTheLanguageReloadsThePlayScreenInIt) {
  g.prefs.SetString("lang", "jp");
  g.Start();
  Open();
  EXPECT_EQ(Node("CanvasConfig/DropdownLanguage").dropdown->value, 1);
  EXPECT_EQ(Node("CanvasConfig/DropdownLanguage").dropdown->options[2], "英語");
  Choose(2);
  EXPECT_EQ(g.prefs.GetString("lang", ""), "en");
  // The choice is stored at once, but the shared language changes only when the panel is left.
  EXPECT_EQ(g.app->Shared<LangState>().language, Language::jp) << "not before leaving";
  MarkScene();
  Leave();
  EXPECT_FALSE(SameScene()) << "scene 0 was loaded again";
  EXPECT_EQ(g.app->ActiveSceneName(), "GameScene");
  EXPECT_EQ(g.app->Shared<LangState>().language, Language::en);
  EXPECT_EQ(g.Text("ButtonMenu/Caption"), "Shrine");
  Open();
  const auto& options = Node("CanvasConfig/DropdownLanguage").dropdown->options;
  EXPECT_EQ(options, (std::vector<std::string>{"Automatic selection(Default)", "Japanese", "English",
                                               "Chinese(Simplified)"}));
  // The closed dropdown's caption must follow the selected entry as well as the list.
  EXPECT_EQ(g.Text("CanvasConfig/DropdownLanguage/Label"), "English");
  EXPECT_EQ(g.Text("CanvasConfig/ToggleOrbOne/Label1"), "Combine Yin Yang balls (B, G, P) into one");
}

TEST_F(SettingsPanel, ChoosingTheStoredLanguageAgainDoesNotReload) {
  g.prefs.SetString("lang", "jp");
  g.Start();
  Open();
  // Goes from jp to cs and back to jp. What decides the reload is the value on leaving against the
  // one on opening, not whether anything was touched in between.
  Choose(3);
  Choose(1);
  MarkScene();
  Leave();
  EXPECT_TRUE(SameScene());
  EXPECT_EQ(g.Find("CanvasConfig"), nullptr) << "the panel just closes";
  EXPECT_EQ(g.prefs.GetString("lang", ""), "jp");
}

TEST_F(SettingsPanel, WithoutAStoredLanguage) {
  g.Start();
  MarkScene();
  Open();
  Leave();
  EXPECT_TRUE(SameScene()) << "no change: the panel just closes";
  EXPECT_EQ(g.Find("CanvasConfig"), nullptr);
  // Any choice now stores a value, which differs from the empty one before.
  Open();
  // Entry 0 is already selected, so going through 1 makes the return to 0 a real change that gets
  // stored.
  Choose(1);
  Choose(0);
  EXPECT_EQ(g.prefs.GetString("lang", ""), "auto");
  Leave();
  // The selection looks as it did at first, yet a stored "auto" differs from no stored value, so
  // the scene reloads.
  EXPECT_FALSE(SameScene());
}

TEST_F(SettingsPanel, LanguageListLabelsAndUnknownValues) {
  struct Case {
    const char* locale;
    const char* stored;  // nullptr: no "lang"
    int entry;
    const char* firstLabel;
  } cases[] = {
      {"ja_JP", nullptr, 0, "自動選択(デフォルト)"},
      {"zh_CN", nullptr, 0, "自动选择(Default)"},
      {"en_US", "auto", 0, "Automatic selection(Default)"},
      {"en_US", "cs", 3, "自动选择(Default)"},  // the stored choice wins over the device
      {"ja_JP", "klingon", 0, "Automatic selection(Default)"},  // unknown: English texts, laid-out selection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + (c.stored ? c.stored : "(none)"));
    // A new game for each case, so no stored language or locale carries over. Both are set before
    // Start.
    GameFixture f;
    f.SetNetworkTime(1704034800);
    f.SeedPlayedGame(100);
    f.device.locale = c.locale;
    if (c.stored) f.prefs.SetString("lang", c.stored);
    f.Start();
    f.Press("ButtonConfig");
    f.Frames(1);
    engine::Node* d = f.Find("CanvasConfig/DropdownLanguage");
    ASSERT_NE(d, nullptr);
    // An unknown stored value leaves the dropdown at 0, and its labels are English even on a
    // Japanese device.
    EXPECT_EQ(d->dropdown->value, c.entry);
    EXPECT_EQ(d->dropdown->options.at(0), c.firstLabel);
  }
}

// The privacy-policy button opens the configured address, or else the page
// that comes with the game, and then always shows what happened with the
// address and a copy button; with no address at all it says so.
TEST(PolicyButton, OpensTheAddressOrShowsItToCopy) {
  const std::string page = ::testing::TempDir() + "orb policy test.html";
  { std::ofstream(page) << "<!doctype html><title>policy</title>"; }
  const std::string ownPage = platform::FileUrl(page);
  // The setting takes precedence over the game's own page. What the browser gets and what the box
  // shows are separate, since without a browser the address is still offered for copying.
  struct Case {
    const char* name;
    std::string setting;
    std::string own;
    bool browser;
    std::string opened;  // what the browser gets ("" = nothing)
    std::string shown;   // the address shown ("" = none)
    std::string (*message)(Language);
  } cases[] = {
      {"the setting's address", "https://policy.example/p", ownPage, true, "https://policy.example/p",
       "https://policy.example/p", ButtonPolicy::MesOpening},
      {"the game's own page", "", ownPage, true, ownPage, ownPage, ButtonPolicy::MesOpening},
      {"no browser", "", ownPage, false, "", ownPage, ButtonPolicy::MesNotOpened},
      {"no address at all", "", "", true, "", "", ButtonPolicy::MesNoAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture g;
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame();
    g.device.locale = "en_US";
    g.device.hasBrowser = c.browser;
    // The setting is spliced into the JSON text without escaping, so table entries must not
    // contain quotes or backslashes.
    ASSERT_TRUE(g.settings.ApplyJson(R"({"privacy_policy_url": ")" + c.setting + R"("})", "test"));
    Services(*g.app).ownPolicyPage = c.own;
    g.Start();
    g.Press("ButtonConfig");
    g.Frames(1);
    g.Press("CanvasConfig/ButtonPolicy");
    g.Frames(1);
    // Stays empty both without a browser and without an address; the message checked below tells
    // the two apart.
    EXPECT_EQ(g.device.lastOpenedUrl, c.opened);
    ASSERT_NE(g.Find("CanvasConfig/ImagePolicyAddress"), nullptr) << "the box is shown";
    EXPECT_EQ(g.Text("CanvasConfig/ImagePolicyAddress/TextPolicyMessage"), c.message(Language::en));
    // With nothing to copy, neither the address box nor the copy button may appear, though the
    // message box still does.
    if (c.shown.empty()) {
      EXPECT_EQ(g.Find("CanvasConfig/ImagePolicyAddress/AddressBox"), nullptr);
      EXPECT_EQ(g.Find("CanvasConfig/ButtonCopyAddress"), nullptr);
    } else {
      EXPECT_EQ(g.Text("CanvasConfig/TextPolicyAddress"), c.shown);
      g.Press("CanvasConfig/ButtonCopyAddress");
      // The clipboard must get the very address on show, and the button's caption then confirms
      // the copy.
      EXPECT_EQ(g.device.clipboard, c.shown);
      EXPECT_EQ(g.Text("CanvasConfig/ButtonCopyAddress/Text"), ButtonPolicy::MesCopied(Language::en));
    }
    g.Press("CanvasConfig/ButtonPolicyOk");
    g.Frames(1);
    EXPECT_EQ(g.Find("CanvasConfig/ImagePolicyAddress"), nullptr) << "OK closes the box";
    EXPECT_NE(g.Find("CanvasConfig/ButtonPolicy"), nullptr) << "and the panel stays";
  }
  std::remove(page.c_str());
}

}  // namespace
}  // namespace orb
