// Every text the game ships, in every language, drawn the way the player sees
// it: in that language's own face, with no missing-glyph boxes, and inside
// the label it is laid out in, at its largest values too.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "core/save_document.h"
#include "core/services.h"
#include "backup/backup_screens.h"
#include "backup/cloud_connector.h"
#include "core/retry_notice.h"
#include "data/chara.h"
#include "data/facility.h"
#include "data/lang.h"
#include "data/localizer.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/text_layout.h"
#include "facilities/row_marks.h"
#include "frontend/fonts.h"
#include "frontend/painter.h"
#include "frontend/render.h"
#include "frontend/text_cache.h"
#include "platform/embedded.h"
#include "scenes/startup_notice.h"
#include "scenes/widget_localizers.h"
#include "settings/config.h"
#include "support/game_fixture.h"

namespace orb::frontend {
namespace {

using engine::Node;

// Pairs the two forms of a language the tests need: `lang` picks the strings, while `tag` picks
// the font faces and marks the failure messages. Both must mean the same language in a row, or its
// texts would be checked against another language's faces.
struct Lang {
  Language lang;
  const char* tag;
  // The faces that may draw this language's text; anything else (the last
  // resort) means the language's own face lacks a character.
  std::set<std::string> faces;
};

// Feeds the face test as a plain loop and LabelFitTest as its parameters, so a row added here
// reaches both. The family names are compared as whole strings with what TextCache::FaceFamily
// returns.
const Lang kLanguages[] = {
    {Language::jp, "ja", {"Noto Sans CJK JP"}},
    {Language::cs, "zh-Hans", {"Noto Sans CJK SC"}},
    // "P：" and untranslated Japanese come from the Japanese face.
    {Language::en, "en", {"Quicksand", "Noto Sans CJK JP"}},
};

// What a laid-out label shows in a language (the TextLocalizer's rule).
std::string Shown(const nlohmann::json& text, Language lang) {
  // A plain string has no translations, so every language shows it as it stands. An object goes
  // through the localizer below, with a missing "en", "cs" or "text" key read as an empty string.
  if (text.is_string()) return text.get<std::string>();
  TextLocalizer loc;
  loc.englishText = text.value("en", "");
  loc.csText = text.value("cs", "");
  return loc.Apply(lang, text.value("text", ""), 0).text;
}

// Collects texts depth first and appends them to `out`, so repeated texts stay in the list. An
// object can give a label text and dropdown options at the same level, and its other members are
// still searched.
void SceneTexts(const nlohmann::json& j, Language lang, std::vector<std::string>& out) {
  if (j.is_object()) {
    if (j.contains("text") && (j["text"].is_object() || j["text"].is_string())) out.push_back(Shown(j["text"], lang));
    // Dropdown options are taken as written, with no choice by language. The walk below enters
    // them again but adds nothing, since a bare string is neither an object nor an array.
    if (j.contains("dropdown") && j["dropdown"].contains("options"))
      for (const auto& o : j["dropdown"]["options"]) out.push_back(o.get<std::string>());
    // "text" is skipped because it was collected above. Its object form has an inner "text"
    // string, so walking into it would add the untranslated text as a second label in every
    // language.
    for (const auto& [k, v] : j.items())
      if (k != "text") SceneTexts(v, lang, out);
  } else if (j.is_array()) {
    for (const auto& v : j) SceneTexts(v, lang, out);
  }
}

// Every text of the game in one language: the scene files, the shared
// texts, the tables and the messages the screens build.
std::vector<std::string> ShippedTexts(Language lang) {
  std::vector<std::string> out;
  // `rfind(prefix, 0) == 0` is a starts-with test, so only embedded files under scenes/ are parsed
  // as JSON.
  for (std::string_view file : assets::List())
    if (file.rfind("scenes/", 0) == 0) SceneTexts(nlohmann::json::parse(*assets::Find(file)), lang, out);
  for (auto f : {CmnLang::MaxCount, CmnLang::ProdTime, CmnLang::Hour, CmnLang::Min, CmnLang::Sec,
                 CmnLang::Ticket1Per, CmnLang::ToggleOrbOne1, CmnLang::ToggleOrbOne2, CmnLang::LevelOrder,
                 CmnLang::Standard})
    out.push_back(f(lang));
  for (const auto& f : CmnFacility::Catalogue()) out.push_back(CmnFacility::getFcltyName(f.key, lang));
  // The roster's names, in the language's columns.
  const int cols[3][2] = {{4, 5}, {1, 2}, {6, 7}};  // en, jp, cs
  // Picks the row of column numbers: Japanese takes {1, 2}, Chinese {6, 7} and anything else {4,
  // 5}. The numbers count tab-separated cells from zero.
  const int* c = cols[lang == Language::jp ? 1 : IsChinese(lang) ? 2 : 0];
  std::istringstream roster(std::string(*assets::Find("data/roster.tsv")));
  std::string line;
  std::getline(roster, line);  // header
  while (std::getline(roster, line)) {
    // Splitting with getline yields no cell after a final tab, so a row whose last name is empty
    // comes out shorter than the header. That is why each column is compared with the row's size
    // before it is read.
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) cells.push_back(cell);
    for (int k = 0; k < 2; ++k)
      if (static_cast<int>(cells.size()) > c[k]) out.push_back(cells[static_cast<size_t>(c[k])]);
  }
  for (const auto& l : Config::LanguageLabels(lang)) out.push_back(l);
  out.push_back(StartupNotice::MesSaveSetAside(lang));
  out.push_back(StartupNotice::MesPathCopied(lang));
  out.push_back(StartupNotice::MesCopyFailed(lang));
  out.push_back(NetworkRetryNotice::MesRetryIn(lang, 60));
  out.push_back(NetworkRetryNotice::MesRetryIn(lang, 1));
  out.push_back(NetworkRetryNotice::MesRetrying(lang));
  out.push_back(FcltRowMarks::MesNextLevel(lang));
  out.push_back(FcltRowMarks::MesMaxLevel(lang));
  // The cast relies on the orb kinds being numbered from 0 to kOrbKindCount - 1 without gaps.
  for (int k = 0; k < kOrbKindCount; ++k) out.push_back(FcltRowMarks::MesUnlocks(static_cast<ORB_KIND>(k), lang));
  // The durations run from 3 seconds to 12 hours (43200 / 3600), so that the words for short and
  // long times are both among the texts checked.
  for (int s : {3, 30, 300, 3600, 21600, 43200}) out.push_back(CmnChara::formatTimeFromSeconds(s, lang));
  // Numbers as the screens write them.
  out.push_back("P：-9,223,372,036,854,775,808 Lv.100 +10 P:+800 P:- 500x2 12:00");
  return out;
}

// Gives the font tests a painter to build a TextCache on, without a window. The surface is only
// there for the painter to stand on; the tests look at the cache's faces and images, not at these
// 16x16 pixels.
class ShippedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no subsystem flags SDL starts without video, so the tests need no display. A failed
    // assertion here keeps the test body from running.
    ASSERT_EQ(SDL_Init(0), 0);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    painter = std::make_unique<SurfacePainter>(surface);
  }
  void TearDown() override {
    // The painter was built on the surface, so it goes first; freeing the surface before it would
    // leave the painter with a dangling pointer.
    painter.reset();
    SDL_FreeSurface(surface);
  }
  SDL_Surface* surface = nullptr;
  std::unique_ptr<SurfacePainter> painter;
};

// Resolves each character to a face through the cache and compares that face's family with the
// language's allowed set. This catches a fallback that draws a perfectly good glyph from the wrong
// face as well as a glyph that is missing everywhere.
TEST_F(ShippedTextTest, EveryTextIsDrawnInItsLanguagesFaceWithNoMissingGlyph) {
  for (const Lang& l : kLanguages) {
    std::string error;
    // Each language gets its own cache, because the tag decides which faces are found and in what
    // order they are tried.
    TextCache cache(*painter, FindFontFaces(l.tag, "", error), l.tag);
    ASSERT_TRUE(cache.ok()) << l.tag << ": " << error << cache.error();
    // Face 0 is the first one tried, so a wrong font set shows up here once, ahead of the reports
    // for single characters. For English either of its two families passes.
    EXPECT_TRUE(l.faces.count(cache.FaceFamily(0))) << l.tag << " is drawn in " << cache.FaceFamily(0);
    // Holds the messages already reported. A message includes the whole text, so a text that
    // appears twice in the list is reported once, while the same character in two different texts
    // is reported for each.
    std::set<std::string> reported;
    for (const std::string& text : ShippedTexts(l.lang)) {
      if (text.empty()) continue;
      // The loop has no step of its own: NextCodePoint moves `i` past the bytes it decoded, so a
      // three-byte kanji advances it by three.
      for (size_t i = 0; i < text.size();) {
        const char32_t c = engine::NextCodePoint(text, i);
        // Spaces, line breaks and the ideographic space (U+3000) leave no ink, so it does not
        // matter which face they come from.
        if (c == U' ' || c == U'\n' || c == 0x3000) continue;
        const int face = cache.FaceFor(c);
        // The family is asked for before `face` is tested, so FaceFamily has to accept the
        // negative value that means no face has the character.
        const std::string family = cache.FaceFamily(face);
        if (face < 0 || !l.faces.count(family)) {
          std::ostringstream what;
          what << l.tag << ": U+" << std::hex << static_cast<uint32_t>(c) << " in \"" << text << "\" "
               << (face < 0 ? "has no glyph in any face" : "is drawn in " + family);
          if (reported.insert(what.str()).second) ADD_FAILURE() << what.str();
        }
      }
      // The loop above only asks which face would be used. This draws the whole text in the
      // default style and expects an image back, which is also why empty texts were skipped.
      TextStyle style;
      EXPECT_NE(cache.Get(text, style), nullptr) << l.tag << ": \"" << text << "\" drew nothing";
    }
  }
}

// The same kanji drawn in Japanese and in Chinese: the faces give them
// their regional shapes, so the two drawings differ.
TEST_F(ShippedTextTest, KanjiTakeTheShapesOfTheirLanguage) {
  // Draws the same two characters with one language's faces and returns them as a mask of ones and
  // zeros, row by row. The mask stays empty when no image comes back.
  auto draw = [&](const char* tag, const char* family) {
    std::string error;
    auto cache = std::make_unique<TextCache>(*painter, FindFontFaces(tag, "", error), tag);
    EXPECT_EQ(cache->FaceFamily(cache->FaceFor(U'骨')), family);
    TextStyle style;
    style.size = 64;
    style.rgb = 0xffffff;
    std::vector<uint8_t> alpha;
    if (PaintImage* img = cache->Get("骨直", style); img && img->surface) {
      SDL_Surface* s = img->surface;
      // SDL asks for a surface to be locked before its pixels are read directly, as some surfaces
      // have no valid pixel pointer until then.
      SDL_LockSurface(s);
      // Rows are stepped by the pitch, which is in bytes and may be larger than four times the
      // width. The fourth byte of a pixel is read as its alpha, so x = 2 reads byte 2 * 4 + 3 = 11
      // of the row. Comparing it with 127 keeps the shape and drops faint differences at the
      // edges.
      for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
          alpha.push_back(static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3] > 127);
      SDL_UnlockSurface(s);
    }
    return alpha;
  };
  const std::vector<uint8_t> ja = draw("ja", "Noto Sans CJK JP"), zh = draw("zh-Hans", "Noto Sans CJK SC");
  // Two empty masks would be equal, and an empty one would say nothing about shapes, so the
  // Japanese drawing must exist before the two are compared.
  ASSERT_FALSE(ja.empty());
  EXPECT_NE(ja, zh);
}

// Each label of the screens with each language's texts, and the labels that
// show values with the largest ones, stay inside their rectangles.
class LabelFitTest : public ::testing::TestWithParam<Lang> {};

// A played game on the play screen, on a device set to `lang`.
void StartPlayedGame(testing::GameFixture& g, Language lang) {
  // The play screen takes its language from the device's locale, so this has to be set before
  // Start. The saved game must be seeded before it too, and the one frame after it lets the screen
  // come up.
  g.device.locale = lang == Language::cs ? "zh_CN" : lang == Language::jp ? "ja_JP" : "en_US";
  g.SetNetworkTime(1704034800);
  g.SeedPlayedGame();
  g.Start();
  g.Frames(1);
}

// Visits a node before its children and does not look at whether it is active, so labels of closed
// screens are reached too. `f` is called only for nodes that have a text, so callbacks may use
// `n.text` unchecked.
void WalkLabels(Node& n, const std::function<void(Node&)>& f) {
  if (n.text) f(n);
  for (const auto& c : n.children()) WalkLabels(*c, f);
}

// Works in passes over the whole tree: localise what has not started, write the largest values,
// then measure. The order matters, because localising after the values were written could replace
// them with the label's ordinary text.
TEST_P(LabelFitTest, EveryLabelFitsAtItsLongestText) {
  const Lang& l = GetParam();
  RenderConfig config;
  SoftwareCanvas canvas(config);
  ASSERT_TRUE(canvas.ok()) << canvas.error();
  // The order here must match the index worked out below: 0 for English, 1 for Japanese, 2 for
  // Chinese.
  const char* locales[] = {"en_US", "ja_JP", "zh_CN"};
  for (const char* sceneName : {"GameScene", "TutorialScene"}) {
    testing::GameFixture g;
    g.device.locale = locales[static_cast<int>(l.lang == Language::cs ? 2 : l.lang == Language::jp ? 1 : 0)];
    SetCurrentLanguage(*g.app, l.lang);  // the tutorial scene, started on its own, keeps it
    g.SetNetworkTime(1704034800);
    g.SeedPlayedGame();
    g.Start(sceneName);
    g.Frames(1);
    engine::Scene& scene = *g.app->scene();
    // Rows come from their template; one of each is enough.
    Node* scratch = scene.root().AddChild("Scratch");
    // A scene need not have all three templates; one it lacks is passed over. The instances hang
    // under the scratch node so that the walks below meet their labels as well.
    for (const char* t : {"FcltRow", "ScorePopup", "Orb"})
      if (const engine::Template* tp = scene.FindTemplate(t)) scene.Instantiate(*tp, scratch);
    // Labels of hidden screens have not localised themselves yet.
    WalkLabels(scene.root(), [&](Node& n) {
      // Only localizers that have not started are applied by hand; the others have had their turn.
      // Apply gets the label's present text and size as its source, and a returned size of 0
      // leaves the size alone.
      if (auto* loc = n.Get<TextLocalizerBehaviour>(); loc && !loc->started()) {
        const LocalizedText r = loc->values.Apply(l.lang, n.text->text, n.text->fontSize);
        n.text->text = r.text;
        if (r.fontSize) n.text->fontSize = r.fontSize;
      }
    });
    // The largest values each value label shows.
    const std::pair<const char*, std::string> extremes[] = {
        {"TextScore", "P：9,223,372,036,854,775,807"},
        {"txtName", CmnFacility::getFcltyName("FCLT_SHIMENAWA", l.lang)},
        {"txtCost", "+310,000,000"},
        {"TextAddProd", "P:+8,000,000"},
        {"TextAddProdCaption", FcltRowMarks::MesMaxLevel(l.lang)},
        {"TextUnlock", FcltRowMarks::MesUnlocks(ORB_KIND::SILVER, l.lang)},
        {"TextProdOrbGold", ":310,000,000 / 12" + CmnLang::Hour(l.lang)},
        {"TextProdOrbSilver", ":93,000,000 / 6" + CmnLang::Hour(l.lang)},
        {"TextMaxOrb_3S", "-135"},
        {"TextRemTime_12H", "23:59"},
        {"TextCnt", "135"},
        {"TextOrgPt", "9,223,372,036,854,775,807"},
        {"TextTwicePt", "9,223,372,036,854,775,807"},
        {"TextOrbRed", "135"},
        {"TextOrbSilver", "135"},
        {"TextOrbGold", "135"},
        {"ScorePopup", "310000000x2"},
        {"TextNotice", StartupNotice::MesSaveSetAside(l.lang)},
        {"TextKeeping", Config::MesKeeping(SaveKeeping::MayBeCleared, l.lang)},
        // The back-off waits a minute at most; the count never has more digits.
        {"TextRetry", NetworkRetryNotice::MesRetryIn(l.lang, 60)},
        {"TextPath", "/home/a-player-with-a-long-name/.local/share/orbshrine/prefs.sqlite3.corrupt-20261231-235959"},
    };
    // Values are matched by node name alone, so every label of that name in the scene gets the
    // value, whichever screen it is on. Labels without an entry keep their localised text.
    WalkLabels(scene.root(), [&](Node& n) {
      for (const auto& [name, text] : extremes)
        if (n.name == name) n.text->text = text;
      // These labels are all called plain "Text", so the parent tells them apart: directly under a
      // "Button" they get a long price, and under a parent whose name starts with "ImageOrb" they
      // get a count.
      if (n.name == "Text" && n.parent() && n.parent()->name == "Button") n.text->text = "69,014,933,154,270";
      if (n.name == "Text" && n.parent() && n.parent()->name.rfind("ImageOrb", 0) == 0) n.text->text = "135";
    });
    WalkLabels(scene.root(), [&](Node& n) {
      // An empty label has nothing to measure, and labels named txtId are left out of the check.
      if (n.text->text.empty() || n.name == "txtId") return;
      const LabelLayout lay = canvas.Layout(n);
      std::string lines;
      for (const auto& s : lay.lines) lines += "[" + s + "]";
      EXPECT_TRUE(lay.fits) << l.tag << " " << sceneName << ": " << n.Path() << " \"" << n.text->text
                            << "\" does not fit: " << lay.width << "x" << lay.height << " at size " << lay.fontSize
                            << " in " << n.WorldRect().w << "x" << n.WorldRect().h << " " << lines;
    });
  }
}

// Every character's long name, in every language, as the detail dialog's
// title: inside its box (two lines at most, shrunk where needed), and the box
// and the drawn text both end before the close button beside them.
TEST_P(LabelFitTest, EveryCharacterTitleFitsBeforeTheCloseButton) {
  const Lang& l = GetParam();
  RenderConfig config;
  SoftwareCanvas canvas(config);
  ASSERT_TRUE(canvas.ok()) << canvas.error();
  testing::GameFixture g;
  StartPlayedGame(g, l.lang);
  engine::Scene& scene = *g.app->scene();
  engine::PathMatch titles = scene.FindPath("CanvasDialog/ImageMsgBox/Text[0]", true);
  engine::PathMatch closes = scene.FindPath("CanvasDialog/ImageMsgBox/ButtonNo", true);
  // Exactly one match is required for each path: none would leave nothing to measure, and several
  // would make it unclear which box is meant.
  ASSERT_EQ(titles.nodes.size(), 1u);
  ASSERT_EQ(closes.nodes.size(), 1u);
  Node& title = *titles.nodes[0];
  const engine::Rect close = closes.nodes[0]->WorldRect();
  const engine::Rect box = title.WorldRect();
  // Checks the box itself once, apart from any name, since its place beside the button comes from
  // the screen's layout.
  EXPECT_LE(box.x + box.w, close.x) << "the title's box runs under the close button";
  const auto& roster = CmnChara::tableChara();
  // Without rows the loop below would pass without having checked a single name.
  ASSERT_GT(roster.rowCount(), 0u);
  for (size_t r = 0; r < roster.rowCount(); ++r) {
    const std::string name = CmnChara::GetLongName(CmnChara::COL_ID, roster.Cell(r, "ID"), l.lang);
    title.text->text = name;
    const LabelLayout lay = canvas.Layout(title);
    std::string lines;
    for (const auto& s : lay.lines) lines += "[" + s + "]";
    // Fitting alone is not enough: a title that fits on three lines still fails, with its lines
    // printed in brackets to show where it broke.
    EXPECT_TRUE(lay.fits && lay.lines.size() <= 2)
        << l.tag << ": \"" << name << "\" does not fit its title: " << lay.width << "x" << lay.height << " at size "
        << lay.fontSize << " in " << box.w << "x" << box.h << " " << lines;
    const auto drawn = canvas.TextBox(title);
    ASSERT_TRUE(drawn) << name;
    // The box holds x, y, width and height, so [0] + [2] is its right edge. One pixel is allowed
    // for the margin around the drawn text: with the button at x = 600, a box at 100 passes at
    // width 501 and fails at 502.
    EXPECT_LE((*drawn)[0] + (*drawn)[2], close.x + 1)
        << l.tag << ": \"" << name << "\" runs under the close button " << lines;
  }
}

// A row of the local-backups list and of the import list at the largest
// values (the largest score, the longest character name at Lv.1000, in each
// language): every line stays on one line inside its box, a number is never
// broken, and no text runs under the row's button.
TEST_P(LabelFitTest, TheSavedGameRowsFitAtTheirLargestValues) {
  const Lang& l = GetParam();
  RenderConfig config;
  SoftwareCanvas canvas(config);
  ASSERT_TRUE(canvas.ok()) << canvas.error();
  testing::GameFixture g;
  StartPlayedGame(g, l.lang);
  engine::Scene& scene = *g.app->scene();
  // The row is built from its template, so no backup has to exist on disk. Its labels and its
  // button are measured in the same place, so comparing their positions holds wherever the scratch
  // node stands.
  Node* row = scene.Instantiate(*scene.FindTemplate("SaveRow"), scene.root().AddChild("Scratch"));
  ASSERT_TRUE(row);
  Node* button = row->FindDescendant("Button");
  ASSERT_TRUE(button);
  const engine::Rect room = button->WorldRect();
  // Starts with no character and is replaced by any roster entry with a longer line. Score and
  // level are the same for all, so only the name decides. Length is counted in UTF-8 bytes, not in
  // drawn width, and the first of equal lengths is kept.
  SaveSummary top{INT64_MAX, "", 1000};
  for (size_t i = 0; i < CmnChara::tableChara().rowCount(); ++i) {
    const std::string id = CmnChara::tableChara().Cell(i, "ID");
    SaveSummary s{INT64_MAX, id, 1000};
    if (BestCharaText(s, l.lang).size() > BestCharaText(top, l.lang).size()) top = s;
  }
  // Each label is listed with every text it may have to hold, so both problem messages and both
  // button captions are tried in the one row.
  const std::pair<const char*, std::vector<std::string>> lines[] = {
      {"TextDate", {"2026-12-31 23:59:59"}},
      {"TextScore", {"P：" + FormatN0(INT64_MAX)}},
      {"TextChara", {BestCharaText(top, l.lang)}},
      {"TextProblem", {SelectText(l.lang, "Cannot be read", "読み込めません", "无法读取"),
                       SelectText(l.lang, "Cannot be imported", "読み込めません", "无法导入")}},
      {"Text", {SelectText(l.lang, "Restore", "復元", "恢复"), SelectText(l.lang, "Import", "読み込む", "导入")}},
  };
  for (const auto& [name, texts] : lines) {
    Node* n = row->FindDescendant(name);
    ASSERT_TRUE(n && n->text) << name;
    for (const std::string& text : texts) {
      n->text->text = text;
      const LabelLayout lay = canvas.Layout(*n);
      std::string shown;
      for (const auto& s : lay.lines) shown += "[" + s + "]";
      // A label may fit its box by wrapping, which would split a number or a date over two lines,
      // so a single line is required as well.
      EXPECT_TRUE(lay.fits && lay.lines.size() == 1)
          << l.tag << ": " << name << " \"" << text << "\" does not fit on one line: " << lay.width << "x"
          << lay.height << " at size " << lay.fontSize << " in " << n->WorldRect().w << "x" << n->WorldRect().h
          << " " << shown;
      // The button's own caption lies inside the button, so the check against its left edge
      // applies only to the other labels.
      if (n->parent() == button) continue;
      const auto drawn = canvas.TextBox(*n);
      ASSERT_TRUE(drawn) << text;
      EXPECT_LE((*drawn)[0] + (*drawn)[2], room.x + 1) << l.tag << ": \"" << text << "\" runs under the button";
    }
  }
}

// What the cloud screens write into their lines at run time, at its longest
// (the largest score, the longest names, a long address), stays inside the
// line in each language. (An address of hundreds of characters without a
// break has to be split between characters; that is left to the layout.)
TEST_P(LabelFitTest, TheCloudScreensMessagesFitTheirLines) {
  const Lang& l = GetParam();
  RenderConfig config;
  SoftwareCanvas canvas(config);
  ASSERT_TRUE(canvas.ok()) << canvas.error();
  testing::GameFixture g;
  StartPlayedGame(g, l.lang);
  engine::Scene& scene = *g.app->scene();
  // Gives null both when nothing matches and when several nodes do, so a path has to name exactly
  // one node, on a closed screen too.
  auto find = [&](const std::string& path) {
    engine::PathMatch m = scene.FindPath(path, true);
    return m.nodes.size() == 1 ? m.nodes[0] : nullptr;
  };
  // The result of `find` is used at once here, so each of these screens must exist exactly once in
  // the scene. The assertion after them covers only a node that lacks its behaviour.
  auto* backup = find("CanvasBackup")->Get<CanvasBackup>();
  auto* restore = find("CanvasRestore")->Get<CanvasRestore>();
  auto* conflict = find("CanvasBackupConflict")->Get<CanvasBackupConflict>();
  auto* remove = find("CanvasDeleteAccount")->Get<CanvasDeleteAccount>();
  auto* list = find("CanvasRestoreList")->Get<CanvasRestoreList>();
  auto* confirm = find("CanvasRestoreConfirm")->Get<CanvasRestoreConfirm>();
  auto* connector = find("CloudConnector")->Get<CloudConnector>();
  ASSERT_TRUE(backup && restore && conflict && remove && list && confirm && connector);
  // 67 characters without a space, so wrapping at spaces cannot divide it.
  const std::string address = "kannushi.of.the.mountain.shrine.by.the.old.cedar@shrine.example.org";
  std::string longestName;
  for (size_t i = 0; i < CmnChara::tableChara().rowCount(); ++i) {
    const std::string name = CmnChara::GetShortName(CmnChara::COL_ID, CmnChara::tableChara().Cell(i, "ID"), l.lang);
    // Compares bytes of UTF-8, and the strict comparison keeps the first of several equally long
    // names.
    if (name.size() > longestName.size()) longestName = name;
  }
  const std::string chara = longestName + " Lv.1000";
  const std::string score = "P：9,223,372,036,854,775,807";
  // The connector is filled by hand in place of a cloud answer. This has to come before the click
  // below, because the note of the replace question is read from its label right after it.
  connector->conflictCloud = {INT64_MAX, longestName, 1000, "2026/12/23 15:04"};
  connector->summaryOlder = true;
  connector->backupTimeStamp = "20261223030405";
  connector->hi_chara = longestName;
  connector->hi_level = 1000;
  connector->backupCount = 2;
  conflict->onClickReplace();
  // Kept as a copy, since the loop at the end writes into the same label.
  const std::string replaceNote = find("CanvasReplaceConfirm/ImageMsgBox/TextMessage")->text->text;
  // A row of the older backups, from its template.
  Node* rows = scene.root().AddChild("Scratch");
  // The paths below find the row by its name under the scratch node, so the instance must be
  // called CloudBackupRow; otherwise the lookup fails its assertion.
  Node* row = scene.Instantiate(*scene.FindTemplate("CloudBackupRow"), rows);
  ASSERT_TRUE(row);
  const std::string rowPath = "Scratch/CloudBackupRow/";

  // The messages are all built here, before the loop overwrites any label. The texts written out
  // in three languages are tried in every run, so the row's labels must hold each of them whatever
  // the current language.
  const std::pair<std::string, std::vector<std::string>> lines[] = {
      {"CanvasBackup/ImageMsgBox/TextMessage",
       {backup->MesBackupSuccess(), backup->MesBackupFailed(), backup->MesIncorrectIDPw(), backup->MesCannotContin(),
        conflict->MesKeptCloud(), remove->MesDeleted(address), backup->MesSlowedDown(300)}},
      {"CanvasRestore/ImageMsgBox/TextMessage",
       {restore->MesExceedNum(), restore->MesFaildRestore(), restore->MesCannotContin(), confirm->MesChanged(),
        confirm->MesSuccess(), restore->MesSlowedDown(300)}},
      {"CanvasBackupConflict/ImageMsgBox/TextMessage", {conflict->MesChangedAgain()}},
      {"CanvasBackupConflict/ImageMsgBox/ColumnDevice/TextScore", {score}},
      {"CanvasBackupConflict/ImageMsgBox/ColumnDevice/TextChara", {chara}},
      {"CanvasBackupConflict/ImageMsgBox/ColumnCloud/TextTime", {"2026/12/23 15:04", "----/--/--"}},
      {"CanvasReplaceConfirm/ImageMsgBox/TextQuestion", {conflict->MesReplaceQuestion()}},
      {"CanvasReplaceConfirm/ImageMsgBox/TextMessage", {replaceNote}},
      {"CanvasDeleteAccount/ImageMsgBox/TextMessage",
       {remove->MesEnterIdPw(), remove->MesNotDeleted(), remove->MesNoAnswer(), remove->MesSlowedDown(300),
        backup->MesIncorrectIDPw()}},
      {"CanvasDeleteConfirm/ImageMsgBox/TextQuestion", {remove->MesQuestion(address), remove->MesQuestion("a@b.cd")}},
      {"CanvasRestoreList/ImageMsgBox/TextNote", {list->MesTitleNote()}},
      {"CanvasRestoreList/ImageMsgBox/TextEmpty", {list->MesEmpty()}},
      {"CanvasRestoreList/ImageMsgBox/TextMessage", {list->MesNoRestoresLeft(), restore->MesFaildRestore()}},
      {"CanvasRestoreConfirm/ImageMsgBox/TextMessage", {restore->ConfirmationText()}},
      {rowPath + "TextDate", {"2026/12/23 15:04 (current)", "2026/12/23 15:04（現在）", "2026/12/23 15:04（当前）"}},
      {rowPath + "TextScore", {score}},
      {rowPath + "TextChara", {chara}},
      {rowPath + "TextCount", {"Restores left: 2", "残り復元回数：2", "剩余还原次数：2"}},
  };
  for (const auto& [path, texts] : lines) {
    Node* n = find(path);
    ASSERT_TRUE(n && n->text) << path;
    for (const std::string& text : texts) {
      n->text->text = text;
      const LabelLayout lay = canvas.Layout(*n);
      std::string shown;
      for (const auto& s : lay.lines) shown += "[" + s + "]";
      // Only the room counts here, not the number of lines, since these messages may wrap.
      EXPECT_TRUE(lay.fits) << l.tag << ": " << path << " \"" << text << "\" does not fit: " << lay.width << "x"
                            << lay.height << " at size " << lay.fontSize << " in " << n->WorldRect().w << "x"
                            << n->WorldRect().h << " " << shown;
    }
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the hyphen in
// "zh-Hans" would be refused and "zh" stands in for it. One side is made a std::string because
// comparing two `const char*` would compare addresses.
INSTANTIATE_TEST_SUITE_P(Languages, LabelFitTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.tag == std::string("zh-Hans") ? "zh" : info.param.tag); });

}  // namespace
}  // namespace orb::frontend
