// Every screen a player reads, drawn in each language at its largest values
// (the largest score, levels of 1000, the longest names, every facility at
// its top level): no text overflows the room its label gives it, and none
// runs under a picture, a control or another text drawn after it on the same
// screen. What is drawn after is worked out as the renderer draws: tree
// order, objects drawn on top after the rest of their screen, inside the
// clips of the scroll views. With ORB_SCREEN_FIT_SHOTS=DIR set, each screen
// is also written there as a PNG to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "core/save_document.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/facility.h"
#include "data/lang.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"
#include "support/case_name.h"
#include "support/stored_game_fixture.h"
#include "support/tutorial_fixture.h"

namespace orb::frontend {
namespace {

using engine::Node;
using engine::Rect;

struct Lang {
  Language lang;
  const char* locale;
  const char* tag;
};

// A character's top level.
constexpr int kTopLevel = 1000;

const Lang kLanguages[] = {{Language::jp, "ja_JP", "ja"}, {Language::en, "en_US", "en"}, {Language::cs, "zh_CN", "zh"}};

// One object as the renderer draws it: its place in the order and the clip it is drawn in.
struct Drawn {
  Node* node;
  const Node* screen;  // the top-level object it belongs to
  Rect clip;
};

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

Rect Positive(Rect r) {
  if (r.w < 0) r.x += r.w, r.w = -r.w;
  if (r.h < 0) r.y += r.h, r.h = -r.h;
  return r;
}

// The renderer's order (CanvasRenderer::Impl::DrawNode): depth first; an
// object drawn on top waits until the rest of its screen is drawn, keeping
// the clip it stands in.
void Walk(Node& n, const Node* screen, Rect clip, bool onTop, std::vector<Drawn>& out,
          std::vector<std::pair<Node*, Rect>>& deferred) {
  if (!n.activeSelf()) return;
  if (n.drawOnTop && !onTop) {
    deferred.push_back({&n, clip});
    return;
  }
  out.push_back({&n, screen, clip});
  if (n.clipChildren && n.parent()) clip = Intersect(clip, Positive(n.WorldRect()));
  for (const auto& c : n.children()) Walk(*c, screen, clip, onTop, out, deferred);
}

std::vector<Drawn> DrawOrder(engine::Scene& scene) {
  std::vector<Drawn> out;
  const Rect canvas{0, 0, engine::kCanvasWidth, engine::kCanvasHeight};
  for (const auto& screen : scene.root().children()) {
    std::vector<std::pair<Node*, Rect>> deferred;
    Walk(*screen, screen.get(), canvas, false, out, deferred);
    for (size_t i = 0; i < deferred.size(); ++i) Walk(*deferred[i].first, screen.get(), deferred[i].second, true, out, deferred);
  }
  return out;
}

bool Within(const Node& n, const Node& ancestor) {
  for (const Node* p = &n; p; p = p->parent())
    if (p == &ancestor) return true;
  return false;
}

bool ShowsText(const Node& n) {
  return n.text && !n.text->text.empty() && n.text->color.a * n.animAlpha > 0.05f && n.ActiveInHierarchy();
}

// What a player would see in place of the text beneath: a picture or a
// coloured plate that is mostly opaque, or another text. Objects drawn on
// top of their screen (a tutorial arrow, a score popup rising) pass over it
// by design.
bool Hides(const Node& n) {
  if (!n.ActiveInHierarchy()) return false;
  for (const Node* p = &n; p; p = p->parent())
    if (p->drawOnTop) return false;
  if (ShowsText(n)) return true;
  return n.image && n.image->color.a * n.animAlpha >= 0.5f && n.size.x > 0 && n.size.y > 0;
}

class ScreenFit : public ::testing::TestWithParam<Lang> {
 protected:
  void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }

  // Draws the scene and checks every text shown under `roots` (a screen or
  // parts of one) against its room and against what is drawn after it.
  void Check(const std::string& what, engine::Scene& scene, const std::vector<Node*>& roots) {
    SCOPED_TRACE(std::string(GetParam().tag) + " " + what);
    for (Node* r : roots) ASSERT_NE(r, nullptr) << "a part of the screen is missing";
    canvas.Draw(scene);
    if (const char* dir = std::getenv("ORB_SCREEN_FIT_SHOTS"); dir && *dir) {
      std::string error, name = what;
      for (char& c : name) c = c == ' ' ? '_' : c;
      EXPECT_TRUE(canvas.SavePng(std::string(dir) + "/" + GetParam().tag + "_" + name + ".png", error)) << error;
    }
    const std::vector<Drawn> order = DrawOrder(scene);
    int texts = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      Node& label = *order[i].node;
      if (!ShowsText(label)) continue;
      if (std::none_of(roots.begin(), roots.end(), [&](Node* r) { return Within(label, *r); })) continue;
      const auto box = canvas.TextBox(label);
      if (!box) continue;
      // A pixel of the box is margin (CanvasRenderer::TextBox); outlines reach a little further.
      const Rect drawn = Intersect(Rect{static_cast<float>((*box)[0] + 2), static_cast<float>((*box)[1] + 2),
                                        static_cast<float>((*box)[2] - 4), static_cast<float>((*box)[3] - 4)},
                                   order[i].clip);
      if (drawn.w <= 0 || drawn.h <= 0) continue;  // scrolled out of view
      ++texts;
      const LabelLayout lay = canvas.Layout(label);
      std::string lines;
      for (const auto& s : lay.lines) lines += "[" + s + "]";
      EXPECT_TRUE(lay.fits) << label.Path() << " \"" << label.text->text << "\" overflows its "
                            << label.WorldRect().w << "x" << label.WorldRect().h << ": " << lay.width << "x"
                            << lay.height << " at size " << lay.fontSize << " " << lines;
      for (size_t j = i + 1; j < order.size(); ++j) {
        Node& above = *order[j].node;
        if (order[j].screen != order[i].screen) break;
        if (Within(above, label) || Within(label, above) || !Hides(above)) continue;
        Rect r;
        if (ShowsText(above)) {
          const auto b = canvas.TextBox(above);
          if (!b) continue;
          r = {static_cast<float>((*b)[0] + 2), static_cast<float>((*b)[1] + 2), static_cast<float>((*b)[2] - 4),
               static_cast<float>((*b)[3] - 4)};
        } else {
          r = Positive(above.WorldRect());
        }
        const Rect hit = Intersect(Intersect(drawn, r), order[j].clip);
        EXPECT_FALSE(hit.w > 2 && hit.h > 2)
            << label.Path() << " \"" << label.text->text << "\" runs under " << above.Path() << " ("
            << static_cast<int>(hit.w) << "x" << static_cast<int>(hit.h) << " at " << static_cast<int>(hit.x)
            << "," << static_cast<int>(hit.y) << ")";
      }
    }
    EXPECT_GT(texts, 0) << "nothing was checked";
  }

  // The game in this language with a played saved game at its largest values.
  void Prepare(testing::GameFixture& g, platform::PrefStore& store) {
    g.device.locale = GetParam().locale;
    g.SetNetworkTime(1704034800);
    store.SetInt("FIRST_PLAY", 1);
    store.SetString("SCORE", std::to_string(INT64_MAX));
    store.SetString("main_chara", "VELKA");
    store.SetString("LOVE_VELKA", "100000");
    for (const auto& f : CmnFacility::Catalogue()) store.SetInt(f.key, kFacilityMaxLevel);
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
      store.SetInt(CmnChara::KEY_LEVEL_ + CmnChara::tableChara().Cell(r, "ID"), kTopLevel);
  }

  Node* Find(testing::GameFixture& g, const std::string& path) {
    engine::PathMatch m = g.app->scene()->FindPath(path, false);
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  }

  // The roster key whose name in this language is the longest of its kind.
  std::string Longest(bool longName) {
    std::string best, bestName;
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r) {
      const std::string id = CmnChara::tableChara().Cell(r, "ID");
      const std::string name = longName ? CmnChara::GetLongName(CmnChara::COL_ID, id, GetParam().lang)
                                        : CmnChara::GetShortName(CmnChara::COL_ID, id, GetParam().lang);
      if (name.size() > bestName.size()) best = id, bestName = name;
    }
    return best;
  }

  static RenderConfig Config() {
    RenderConfig c;
    c.assetDir = ORB_ASSET_DIR;
    return c;
  }
  RenderConfig config = Config();
  SoftwareCanvas canvas{config};
};

TEST_P(ScreenFit, ThePlayScreenWithATapsPopupRisingPastThePanels) {
  testing::GameFixture g;
  Prepare(g, g.prefs);
  g.Start();
  g.Frames(2);
  g.Press("ImageBonz");
  g.Frames(12);  // the popup is over the tier panels now
  Check("play", *g.app->scene(), {Find(g, "CanvasGame")});
}

TEST_P(ScreenFit, TheFacilityListWithEveryRowAtItsTopLevel) {
  testing::GameFixture g;
  Prepare(g, g.prefs);
  g.prefs.SetInt("FCLT_CHOZU", 99);  // one row still to buy, at its highest price
  g.Start();
  g.Press("ButtonMenu");
  g.Frames(2);
  Node* view = Find(g, "CanvasMenu/ScrollView");
  ASSERT_TRUE(view && view->scroll && view->scroll->content);
  const float full = view->scroll->content->size.y - view->size.y;
  for (float at : {0.f, full / 2, full}) {
    view->scroll->scrollY = at;
    g.Frames(1);
    Check("facilities at " + std::to_string(static_cast<int>(at)), *g.app->scene(), {Find(g, "CanvasMenu")});
  }
}

TEST_P(ScreenFit, TheCharacterListAndTheLongestTitledDetail) {
  testing::GameFixture g;
  Prepare(g, g.prefs);
  const std::string title = Longest(true);
  g.prefs.SetString("main_chara", title);
  g.prefs.SetString("LOVE_" + title, "100000");
  g.prefs.SetString("chara_order", "OrderStandard");
  g.Start();
  g.Press("ButtonChara");
  g.Frames(2);
  Check("characters", *g.app->scene(), {Find(g, "CanvasChara")});
  // The longest short name's slot, and its detail with the longest title.
  const std::optional<size_t> found = CmnChara::tableChara().FindRow("ID", title);
  ASSERT_TRUE(found);
  const int row = static_cast<int>(*found);
  Node* view = Find(g, "CanvasChara/ScrollView");
  view->scroll->scrollY = static_cast<float>(row / 4) * 224;
  g.Frames(1);
  Check("characters scrolled", *g.app->scene(), {Find(g, "CanvasChara")});
  g.Press("CanvasChara/Content/*[" + std::to_string(row / 4) + "]/ButtonSd" + std::to_string(row % 4 + 1));
  g.Frames(2);
  Check("character detail", *g.app->scene(), {Find(g, "CanvasDialog")});
}

TEST_P(ScreenFit, TheGachaResultsAtLevelOneThousand) {
  for (bool fast : {false, true}) {
    testing::GameFixture g;
    Prepare(g, g.prefs);
    for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
      g.prefs.SetInt(CmnChara::KEY_LEVEL_ + CmnChara::tableChara().Cell(r, "ID"), kTopLevel - 1);
    g.prefs.SetInt("TICKET_CNT", 20);
    g.prefs.SetInt("TOGGLE_FAST_GACHA", fast ? 1 : 0);
    g.Start();
    g.Press("ButtonGacha");
    g.Frames(2);
    Check("gacha", *g.app->scene(), {Find(g, "CanvasDialogGacha")});
    g.Press("CanvasDialogGacha/ButtonYes10");
    g.Wait(fast ? 6.2 : 2.5);
    std::vector<Node*> shown;
    for (const auto& c : Find(g, "CanvasDialogGacha")->children())
      if (c->name.rfind("Gacha", 0) == 0 && c->name != "GachaBack" && c->name != "GachaWhiteOut" && c->activeSelf())
        shown.push_back(c.get());
    Check(fast ? "gacha fast panel" : "gacha result", *g.app->scene(), shown);
  }
}

TEST_P(ScreenFit, TheLocalBackupsAndImportListsAtTheLargestValues) {
  testing::StoredGameFixture g(GetParam().locale);
  Prepare(g, *g.store);
  // The longest short name is the best character: the only one at 1000.
  for (size_t r = 0; r < CmnChara::tableChara().rowCount(); ++r)
    g.store->SetInt(CmnChara::KEY_LEVEL_ + CmnChara::tableChara().Cell(r, "ID"), 1);
  g.store->SetInt(CmnChara::KEY_LEVEL_ + Longest(false), kTopLevel);
  ASSERT_TRUE(g.store->Flush());
  std::string error;
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(g.backups->Take(1704034800 + i, error).empty()) << error;
  g.Start();
  g.Frames(2);
  g.Press("ButtonConfig");
  g.Frames(1);
  Check("settings", *g.app->scene(), {Find(g, "CanvasConfig")});
  g.Press("CanvasConfig/ButtonBackups");
  g.Frames(1);
  Check("local backups", *g.app->scene(), {Find(g, "CanvasSaveList")});
  g.Press("CanvasSaveList/Content/*[0]/Button");
  g.Frames(1);
  Check("restore question", *g.app->scene(), {Find(g, "CanvasSaveConfirm")});
  g.Press("CanvasSaveConfirm/ButtonNo");
  g.Press("CanvasSaveList/ButtonRtn");
  g.Frames(1);
  for (int i = 0; i < 3; ++i) {
    g.Press("CanvasConfig/ButtonExport");
    g.Frames(1);
    g.Press("CanvasNotice/ButtonNoticeOk");
    g.Frames(1);
  }
  g.Press("CanvasConfig/ButtonImport");
  g.Frames(1);
  Check("import list", *g.app->scene(), {Find(g, "CanvasSaveList")});
}

TEST_P(ScreenFit, TheSettingsPolicyBoxWithALongAddress) {
  testing::GameFixture g;
  Prepare(g, g.prefs);
  g.device.hasBrowser = false;
  Services(*g.app).ownPolicyPage =
      "file:///home/a-player-with-a-rather-long-name/.local/share/orbshrine/assets/privacy.html";
  g.Start();
  g.Press("ButtonConfig");
  g.Frames(1);
  g.Press("CanvasConfig/ButtonPolicy");
  g.Frames(1);
  Check("privacy policy", *g.app->scene(), {Find(g, "CanvasConfig/ImagePolicyAddress")});
}

TEST_P(ScreenFit, TheRewardDialogAtTheLargestTotals) {
  testing::GameFixture g;
  Prepare(g, g.prefs);
  for (const char* k : {"ORB_1H", "ORB_6H", "ORB_12H"}) g.prefs.SetInt(k, 135);
  g.Start();
  g.Wait(2);
  Node* dialog = Find(g, "CanvasReward");
  ASSERT_NE(dialog, nullptr) << "the offer opens by itself over the waiting orbs";
  // Beyond what any waiting orbs pay: the totals at the largest score (drawn before the dialog's next frame).
  for (const char* t : {"TextOrgPt", "TextTwicePt"}) Find(g, std::string("CanvasReward/") + t)->text->text = FormatN0(INT64_MAX);
  Check("reward", *g.app->scene(), {dialog});
}

// The guide's box over the collection practice's ten orbs.
TEST_P(ScreenFit, TheTutorialsCollectionPractice) {
  testing::GameFixture g;
  g.device.locale = GetParam().locale;
  g.SetNetworkTime(1704034800);
  g.SeedPlayedGame(5000);
  SetCurrentLanguage(*g.app, GetParam().lang);  // the play screen decides it; the tutorial, started alone, keeps it
  g.Start("TutorialScene");
  testing::TouchUntil(g, 9);
  g.Press("ButtonMenu");
  g.Frames(1);
  testing::TouchUntil(g, 12);
  g.Press("CanvasMenu/Content/*[0]/Button");
  g.Frames(1);
  testing::TouchUntil(g, 20);
  g.Press("CanvasMenu/ButtonRtn");
  g.Frames(1);
  testing::TouchUntil(g, 26);
  ASSERT_EQ(g.Orbs(ORB_KIND::BLUE).size(), 10u);
  Check("tutorial practice", *g.app->scene(), {Find(g, "CanvasGame/ImageTutorialMsgBox")});
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenFit, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
}  // namespace orb::frontend
