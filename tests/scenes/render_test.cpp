// Drawing the screen tree: what lands on the canvas for pictures, text,
// disabled controls, clipping and the caret, read back from the software
// canvas and from the PNG that SaveScreenshot writes.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/fonts.h"
#include "frontend/picture_cache.h"
#include "frontend/render.h"
#include "frontend/window.h"

namespace orb::frontend {
namespace {

using engine::App;
using engine::Color;
using engine::Node;

namespace fs = std::filesystem;

// One pixel as four channels of 0 to 255. They are signed ints, so that tests can subtract two
// channels, or sum three, without wrapping round.
struct Px {
  int r, g, b, a;
};
// Takes a pixel in ARGB8888 order, alpha in the top byte: 0xFF0000FF becomes r 0, g 0, b 255, a
// 255. Surfaces in another layout have to be converted before their pixels come here.
Px Split(uint32_t argb) {
  return {static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff), static_cast<int>(argb & 0xff),
          static_cast<int>(argb >> 24)};
}

// Owns a fresh folder of its own for as long as it lives, so that tests running side by side do
// not share files. The folder goes with everything in it when the object does.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "orb_render_XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // writable buffer and not c_str().
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // With an error_code, remove_all reports a failure there instead of throwing, which in a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Writes a PNG of a single colour. The surface is ARGB8888, so the fill value is the argb number
// itself with no SDL_MapRGBA. The ASSERT leaves this function only: a caller goes on after a
// failure, though the test is marked as failed.
void WritePng(const fs::path& file, int w, int h, uint32_t argb) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, argb);
  ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

// Decodes UTF-8 into code points (the test strings are well formed).
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and the mask keeps its payload bits: 0x1F for two bytes,
    // 0x0F for three, 0x07 for four. For オ, bytes E3 82 AA, n is 3 and cp goes 0x3, then 0xC2,
    // then 0x30AA.
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// A scene built in code on a black canvas, with its own asset folder holding
// a white PNG, a 2:1 PNG and a red SVG, so no test depends on the game's art.
class RenderTest : public ::testing::Test {
 protected:
  // Prepares the files, the log and one scene, but loads nothing. A test may still change config
  // before its first Draw, which is when the canvas reads it.
  void SetUp() override {
    fs::create_directories(assets.path / "Images");
    WritePng(assets.path / "Images/white.png", 8, 8, 0xFFFFFFFF);
    WritePng(assets.path / "Images/wide.png", 20, 10, 0xFFFFFFFF);
    std::ofstream(assets.path / "Images/red.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
           "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
    config.assetDir = assets.path.string();
    // Collects the app's log lines in order, so that tests can count the complaints as well as
    // read them.
    app.SetLogSink([this](engine::LogLevel, const std::string& line) { log.push_back(line); });
    // The scene's builder looks up the build member when the scene is loaded, not here. One
    // registration therefore serves every later Load, whatever function that passes in.
    app.AddScene("RenderTest", [this](engine::Scene& s) {
      if (build) build(s.root());
      return engine::LoadResult{};
    });
  }

  // A node whose rectangle is (x, y, w, h) from the parent's top-left corner.
  static Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h) {
    // Node positions count upwards from the anchor while canvas rows count downwards. Anchor and
    // pivot at (0, 1) are the top-left corner, and y is negated: a Box at y 200 of the root gets
    // position.y -200 and is found by At from row 200 down.
    Node* n = parent->AddChild(name);
    n->anchor = {0, 1};
    n->pivot = {0, 1};
    n->position = {x, -y, 0};
    n->size = {w, h};
    return n;
  }
  // A Box with a colour and no picture path, which is drawn as a plain rectangle. Tests use it
  // where the expected pixel value should follow from the colour alone.
  static Node* Fill(Node* parent, const std::string& name, float x, float y, float w, float h, Color c) {
    Node* n = Box(parent, name, x, y, w, h);
    n->Image().color = c;
    return n;
  }
  // The text is white, so its strokes stand out from the black canvas and Ink can count them.
  // Alignment, wrapping and outline keep the defaults of TextPart unless the test sets them
  // afterwards.
  static Node* Label(Node* parent, const std::string& name, float x, float y, float w, float h, const std::string& text,
                     int size = 40) {
    Node* n = Box(parent, name, x, y, w, h);
    engine::TextPart& t = n->Text();
    t.text = text;
    t.fontSize = size;
    t.color = {1, 1, 1, 1};
    return n;
  }

  // LoadScene merely asks for the load; ApplyPendingLoad carries it out, so the scene is complete
  // on return. Taking b by value lets a test pass the build member itself to build the same scene
  // again.
  engine::Scene& Load(std::function<void(Node&)> b) {
    build = std::move(b);
    app.LoadScene(0);
    app.ApplyPendingLoad();
    return *app.scene();
  }
  // Makes the canvas at the first call and keeps it for later ones, so what it has loaded stays
  // with it. A change to config after that has no effect until the test resets or replaces the
  // canvas.
  void Draw() {
    if (!canvas) canvas = std::make_unique<SoftwareCanvas>(config);
    ASSERT_TRUE(canvas->ok()) << canvas->error();
    canvas->Draw(*app.scene());
  }
  Px At(int x, int y) const { return Split(canvas->Pixel(x, y)); }
  // Pixels in the rectangle brighter than the black background.
  int Ink(int x, int y, int w, int h) const {
    // The limit applies to the sum of the three channels: a grey of 40, 40, 40 adds up to 120 and
    // is not counted, 41, 41, 41 is. That leaves out the faintest edge pixels of smoothed text.
    // The right and bottom borders are exclusive.
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        const Px p = At(i, j);
        if (p.r + p.g + p.b > 120) ++n;
      }
    return n;
  }

  // Declared first and so destroyed last: the folder is still there while the canvas and the app
  // are torn down.
  TempDir assets;
  RenderConfig config;
  App app;
  std::function<void(Node&)> build;
  // Null until the first Draw. Resetting it plays the part of a restart of the game, since the
  // next Draw builds a new canvas from config.
  std::unique_ptr<SoftwareCanvas> canvas;
  std::vector<std::string> log;
};

TEST_F(RenderTest, TheGameFontCoversLatinKanaAndCjk) {
  std::string error;
  const std::string font = FindFont(error);
  ASSERT_FALSE(font.empty()) << error;
  // This test makes no canvas, so it starts SDL_ttf itself and shuts it down again at the end,
  // after closing the font.
  ASSERT_EQ(TTF_Init(), 0);
  // Font collections hold several faces in one file; index 0 picks the first.
  TTF_Font* f = TTF_OpenFontIndex(font.c_str(), 32, 0);
  ASSERT_NE(f, nullptr) << TTF_GetError();
  // Walks the string by code point, because SDL_ttf is asked about whole characters and not about
  // UTF-8 bytes.
  for (uint32_t cp : CodePoints("オーブ神社 Orb Shrine 宝珠神社 ポイント 点数"))
    EXPECT_TRUE(TTF_GlyphIsProvided32(f, cp)) << "no glyph for U+" << std::hex << cp;
  TTF_CloseFont(f);
  TTF_Quit();
}

// Checks the setting twice: in FindFont directly, then through SaveScreenshot, which gets the path
// from config. In both cases the error has to name the file, and the failed screenshot must leave
// no file behind.
TEST_F(RenderTest, FontSettingWinsAndAMissingFileIsAClearError) {
  std::string error;
  EXPECT_EQ(FindFont("/no/such/font.ttf", error), "");
  EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos) << error;

  config.fontPath = "/no/such/font.ttf";
  Load([](Node& root) { Label(&root, "L", 0, 0, 720, 100, "Orb"); });
  std::string shotError;
  EXPECT_FALSE(SaveScreenshot(*app.scene(), config, (assets.path / "x.png").string(), shotError));
  EXPECT_NE(shotError.find("/no/such/font.ttf"), std::string::npos) << shotError;
  EXPECT_FALSE(fs::exists(assets.path / "x.png"));
}

// Four cells of 100 by 100 stand side by side from row 200, with the missing character in cell 3
// as the reference. The title above is checked just for having ink.
TEST_F(RenderTest, MixedScriptTextDrawsRealGlyphsNotMissingBoxes) {
  // U+10FFFD is in no font: it draws the font's missing-glyph shape.
  Load([](Node& root) {
    Label(&root, "Title", 0, 0, 720, 120, "オーブ神社 Orb Shrine 宝珠神社", 44);
    for (int i = 0; i < 4; ++i) {
      static const char* kChars[] = {"宝", "オ", "社", "\xF4\x8F\xBF\xBD"};
      Label(&root, std::string("Glyph") + std::to_string(i), 100.f * i, 200, 100, 100, kChars[i], 64);
    }
  });
  Draw();
  EXPECT_GT(Ink(0, 0, 720, 120), 2000);
  // Each glyph's ink pattern differs from the missing glyph's.
  auto pattern = [&](int cell) {
    std::vector<bool> p;
    for (int y = 200; y < 300; ++y)
      for (int x = cell * 100; x < cell * 100 + 100; ++x) {
        const Px q = At(x, y);
        p.push_back(q.r + q.g + q.b > 120);
      }
    return p;
  };
  const std::vector<bool> notdef = pattern(3);
  for (int cell = 0; cell < 3; ++cell) {
    // An empty cell would differ from the missing-glyph shape too and pass the next check, so the
    // cell must first be shown to have ink.
    EXPECT_GT(Ink(cell * 100, 200, 100, 100), 200) << "cell " << cell;
    EXPECT_NE(pattern(cell), notdef) << "cell " << cell << " drew the missing glyph";
  }
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheCanvas) {
  Load([](Node& root) {
    Fill(&root, "Left", 0, 0, 360, 1280, {1, 0, 0, 1});
    Fill(&root, "Right", 360, 0, 360, 1280, {0, 0, 1, 1});
  });
  const std::string file = (assets.path / "shot.png").string();
  std::string error;
  ASSERT_TRUE(SaveScreenshot(*app.scene(), config, file, error)) << error;
  SDL_Surface* loaded = IMG_Load(file.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // The pixel layout IMG_Load returns depends on the file. Converting to ARGB8888 makes the shifts
  // in Split fit.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 720);
  EXPECT_EQ(s->h, 1280);
  // Pitch is the row length in bytes and may include padding, so the row is found with a byte
  // pointer and the column with a 32-bit one.
  auto px = [&](int x, int y) {
    return Split(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x]);
  };
  EXPECT_EQ(px(100, 640).r, 255);
  EXPECT_EQ(px(100, 640).b, 0);
  EXPECT_EQ(px(600, 640).b, 255);
  EXPECT_EQ(px(600, 640).r, 0);
  SDL_FreeSurface(s);

  EXPECT_FALSE(SaveScreenshot(*app.scene(), config, (assets.path / "no/such/dir/x.png").string(), error));
  EXPECT_FALSE(error.empty());
}

// The window draws through an SDL_Renderer, screenshots straight into memory;
// both must show the same frame.
TEST_F(RenderTest, WindowAndMemoryPathsDrawTheSameFrame) {
  Load([](Node& root) {
    Box(&root, "Back", 0, 0, 720, 1280)->Image() = {"Images/red.svg", {0.3f, 0.3f, 0.6f, 1}};
    for (int i = 0; i < 12; ++i) {
      Node* n = Box(&root, "Pic", 40.f * i, 60.f * i, 96, 96);
      // The three remainders mix picture, tint and fill: odd i use the SVG, i of 0, 3, 6 and 9 are
      // drawn at alpha 0.6, and 0, 4 and 8 are half filled. Steps of 40 and 60 with boxes of 96
      // make neighbours overlap, so blending order matters too.
      n->Image() = {i % 2 ? "Images/red.svg" : "Images/white.png", {1, 1, 1, i % 3 ? 1.f : 0.6f}, i % 4 ? 1.f : 0.5f};
    }
    Node* panel = Fill(&root, "Panel", 100, 700, 500, 400, {0, 0, 0, 0.5f});
    panel->clipChildren = true;
    // The label runs from x 50 to 650 while the panel covers 100 to 600, so the outlined text is
    // cut by the clip on both sides if it reaches that far. With the disabled button and the
    // missing picture, the scene covers the special drawing cases as well.
    Label(panel, "Text", -50, 20, 600, 100, "オーブ神社 Orb Shrine 宝珠神社", 40)->Text().outline = 2;
    Fill(panel, "Off", 50, 200, 200, 80, {1, 1, 1, 1})->Button().interactable = false;
    Box(&root, "Lost", 500, 1150, 100, 100)->Image().path = "Images/not_there";
  });
  Draw();

  // A software renderer on a memory surface gives CanvasRenderer a real SDL_Renderer whose result
  // can be read back pixel by pixel without a display.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  {
    // Lives in its own block so that it is destroyed before the renderer it draws with.
    CanvasRenderer windowPath(renderer, config);
    ASSERT_TRUE(windowPath.ok()) << windowPath.error();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    windowPath.Draw(*app.scene());
    SDL_RenderPresent(renderer);
  }
  int differ = 0, ink = 0;
  for (int y = 0; y < 1280; ++y)
    for (int x = 0; x < 720; ++x) {
      const Px a = At(x, y);
      const Px b = Split(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch)[x]);
      // The two paths may round blending and scaling differently, so up to 6 steps per channel
      // count as equal.
      if (std::abs(a.r - b.r) > 6 || std::abs(a.g - b.g) > 6 || std::abs(a.b - b.b) > 6) ++differ;
      if (a.r + a.g + a.b > 0) ++ink;
    }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  // Two black frames would agree perfectly, so more than half of the canvas must be drawn on.
  // After that fewer than 921 of the 921,600 pixels, about one in a thousand, may differ.
  EXPECT_GT(ink, 720 * 1280 / 2);
  EXPECT_LT(differ, 720 * 1280 / 1000) << differ << " pixels differ";
}

// Seven cells of 100 by 100 stand in one row, each with one variation, and are probed at single
// points. The 20 by 10 picture kept in aspect becomes 100 by 50, from row 25 to 75, so row 10 is
// black and row 50 white. White at half alpha over black gives about 127, hence the range 110 to
// 145.
TEST_F(RenderTest, PicturesAreTintedFilledAndKeptInAspect) {
  Load([](Node& root) {
    Box(&root, "Plain", 0, 0, 100, 100)->Image().path = "Images/white.png";
    Box(&root, "Tinted", 100, 0, 100, 100)->Image() = {"Images/white.png", {0, 1, 0, 1}};
    Box(&root, "Svg", 200, 0, 100, 100)->Image().path = "Images/red.svg";
    Box(&root, "Half", 300, 0, 100, 100)->Image() = {"Images/white.png", {1, 1, 1, 1}, 0.5f};
    Box(&root, "Aspect", 400, 0, 100, 100)->Image() = {"Images/wide.png", {1, 1, 1, 1}, 1, true};
    Box(&root, "Stretched", 500, 0, 100, 100)->Image().path = "Images/wide.png";
    Box(&root, "Faded", 600, 0, 100, 100)->Image() = {"Images/white.png", {1, 1, 1, 0.5f}};
  });
  Draw();
  EXPECT_EQ(At(50, 50).g, 255);
  const Px tinted = At(150, 50);
  EXPECT_EQ(tinted.g, 255);
  EXPECT_EQ(tinted.r, 0);
  const Px svg = At(250, 50);
  EXPECT_GT(svg.r, 240);
  EXPECT_LT(svg.g, 20);
  EXPECT_GT(At(320, 50).r, 240);  // left half shown
  EXPECT_EQ(At(380, 50).r, 0);    // right half not
  EXPECT_EQ(At(450, 10).r, 0);    // letterbox band above the 2:1 picture
  EXPECT_GT(At(450, 50).r, 240);
  EXPECT_GT(At(550, 10).r, 240);  // without preserveAspect it fills the rectangle
  const int faded = At(650, 50).r;
  EXPECT_GT(faded, 110);
  EXPECT_LT(faded, 145);
}

TEST_F(RenderTest, RastersAreKeptInTheCacheFolderAndFoundByTheNextStart) {
  TempDir cache;
  // Has to be set before the first Draw, because that is when the canvas is made from config.
  config.cacheDir = cache.path.string();
  Load([](Node& root) { Box(&root, "Svg", 0, 0, 100, 100)->Image().path = "Images/red.svg"; });
  Draw();
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(cache.path))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << "one raster, of the size drawn";
  const fs::path raster = files[0];
  const auto whole = fs::file_size(raster);
  // The file holds 16 bytes and then four bytes for each of the 100 by 100 pixels, 40,016 in all.
  // The raster is kept at the drawn size, not at the SVG's own 10 by 10.
  EXPECT_EQ(whole, 16u + 100 * 100 * 4);
  EXPECT_GT(At(50, 50).r, 240);

  // The next start draws from the file: paint it blue and see blue.
  {
    std::fstream f(raster, std::ios::in | std::ios::out | std::ios::binary);
    // Skips the first 16 bytes and overwrites the pixels alone. The file then still passes as this
    // picture's raster, and blue on the canvas can come from nowhere but the file.
    f.seekp(16);
    const uint32_t blue = 0xFF0000FF;
    for (int i = 0; i < 100 * 100; ++i) f.write(reinterpret_cast<const char*>(&blue), 4);
  }
  // Without this the old canvas would go on drawing and the changed file would not be put to the
  // test.
  canvas.reset();
  Draw();
  EXPECT_EQ(At(50, 50).b, 255);
  EXPECT_EQ(At(50, 50).r, 0);

  // A file cut short is not used; the picture is rasterised and kept again.
  fs::resize_file(raster, whole / 2);
  canvas.reset();
  Draw();
  EXPECT_GT(At(50, 50).r, 240);
  EXPECT_EQ(fs::file_size(raster), whole);

  // A picture that changed (a new version of the game) never finds the old raster.
  std::ofstream(assets.path / "Images/red.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
         "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>";
  canvas.reset();
  Draw();
  EXPECT_GT(At(50, 50).g, 240);
  EXPECT_LT(At(50, 50).r, 20);
}

// Pictures with soft edges and gradients, where any difference in
// rasterising would show.
void WriteArt(const fs::path& images) {
  // The images get widths of 30, 47, 64 and 81 at a constant height and viewBox, and differ in
  // colour and curve. A picture mixed up with another would show in a pixel comparison. The folder
  // must exist already, which SetUp sees to.
  const char* colours[] = {"#e03030", "#30a0e0", "#f0c020", "#40c070"};
  for (int i = 0; i < 4; ++i) {
    std::ofstream(images / ("art" + std::to_string(i) + ".svg"))
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 30 + 17 * i << "\" height=\"40\" viewBox=\"0 0 30 40\">"
        << "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"" << colours[i]
        << "\"/><stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0.3\"/></linearGradient></defs>"
        << "<circle cx=\"15\" cy=\"18\" r=\"13.3\" fill=\"url(#g)\"/>"
        << "<path d=\"M2 38 Q15 " << 20 + i << " 28 38\" stroke=\"#202020\" stroke-width=\"1.7\" fill=\"none\"/></svg>";
  }
}

// The window rasterises a frame's pictures on workers, the first frame's
// before the display is open; what it draws must not differ by a pixel.
TEST_F(RenderTest, AFrameWithItsPicturesMadeOnWorkersIsPixelForPixelTheFrameMadeWithout) {
  WriteArt(assets.path / "Images");
  Load([](Node& root) {
    for (int i = 0; i < 48; ++i) {
      // Width repeats after 7 pictures, height after 5 and the art after 4, which share no factor,
      // so none of the 48 nodes repeats another's art and size together. Columns are 78 apart and
      // boxes up to 94 wide, so some neighbours overlap and drawing order shows.
      Node* n = Box(&root, "Pic", 13.f * (i % 8) * 6, 150.f * (i / 8) + (i % 3) * 7, 40.f + 9 * (i % 7), 50.f + 11 * (i % 5));
      n->Image() = {"Images/art" + std::to_string(i % 4), {1, 1, 1, 1}, 1, i % 2 == 0};
    }
    Node* panel = Box(&root, "Panel", 100, 900, 300, 200);
    panel->clipChildren = true;
    Box(panel, "Inside", -60, -30, 400, 300)->Image().path = "Images/art2";
  });
  auto frame = [&](int threads, bool ahead) {
    // A new PictureFiles and a new canvas for each frame keep rasters of an earlier run from being
    // used again. With ahead set, the pictures are asked for before the canvas exists; otherwise
    // the work starts while drawing.
    config.pictures = std::make_shared<PictureFiles>(assets.path.string(), "", threads);
    if (ahead) WantPictures(*app.scene(), *config.pictures);
    canvas = std::make_unique<SoftwareCanvas>(config);
    Draw();
    std::vector<uint32_t> px;
    for (int y = 0; y < 1280; ++y)
      for (int x = 0; x < 720; ++x) px.push_back(canvas->Pixel(x, y));
    return px;
  };
  const std::vector<uint32_t> serial = frame(0, false);
  // Guards against comparing empty frames. The mask drops alpha, as a black background may well be
  // opaque.
  int ink = 0;
  for (uint32_t p : serial) ink += (p & 0xFFFFFF) != 0;
  EXPECT_GT(ink, 50000);
  for (const bool ahead : {false, true}) {
    const std::vector<uint32_t> parallel = frame(4, ahead);
    int differ = 0;
    for (size_t i = 0; i < serial.size(); ++i) differ += serial[i] != parallel[i];
    EXPECT_EQ(differ, 0) << (ahead ? "made before the frame" : "made at the frame's first picture");
  }
  // The streamed message is evaluated only if the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(RenderTest, ACacheFolderThatCannotBeWrittenIsSaidOnceAndThePicturesStillShow) {
  WriteArt(assets.path / "Images");
  TempDir cache;
  // A file where the folder should be: nothing can be made under it, not even by root.
  std::ofstream(cache.path / "pictures") << "not a folder";
  config.cacheDir = cache.path.string();
  Load([](Node& root) {
    for (int i = 0; i < 4; ++i) Box(&root, "Pic", 150.f * i, 0, 120, 160)->Image().path = "Images/art" + std::to_string(i);
    Box(&root, "Svg", 0, 300, 100, 100)->Image().path = "Images/red.svg";
  });
  config.pictures = std::make_shared<PictureFiles>(assets.path.string(), config.cacheDir, 3);
  WantPictures(*app.scene(), *config.pictures);
  Draw();
  EXPECT_GT(At(50, 350).r, 240);
  EXPECT_GT(Ink(0, 0, 600, 160), 4 * 2000);
  // Five pictures are made by three workers and none of them can be kept, yet the log must hold a
  // single line.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("pictures cannot be kept in " + cache.path.string()), std::string::npos) << log[0];
}

// SDL_image's rasteriser, except for pictures whose file says "broken":
// those fail as SDL_image fails (a zero-sized picture, say), with SDL's error
// set on the thread that tried.
SDL_Surface* RasteriseUnlessBroken(SDL_RWops* svg, int w, int h) {
  // Remembers the position and goes back to it after the peek, so that the real rasteriser reads
  // the picture from the start.
  const Sint64 at = SDL_RWtell(svg);
  // Zero-filled and read one byte short, so the text is terminated for strstr whatever the file's
  // length. The word has to stand within the first 63 bytes, as it does in the test's broken.svg.
  char head[64] = {};
  SDL_RWread(svg, head, 1, sizeof head - 1);
  SDL_RWseek(svg, at, RW_SEEK_SET);
  if (std::strstr(head, "broken")) {
    SDL_SetError("cannot rasterise %dx%d on this thread", w, h);
    return nullptr;
  }
  return IMG_LoadSizedSVG_RW(svg, w, h);
}

TEST_F(RenderTest, APictureThatCannotBeRasterisedOnAWorkerIsReportedOnceAndShownAsAHole) {
  std::ofstream(assets.path / "Images/broken.svg") << "<svg width=\"10\" height=\"10\"><!-- broken --></svg>";
  Load([](Node& root) {
    Box(&root, "Broken", 100, 100, 200, 200)->Image().path = "Images/broken";
    Box(&root, "Fine", 400, 100, 100, 100)->Image().path = "Images/red";
  });
  // The last argument replaces the rasteriser that the workers call. It fails for one picture and
  // passes the other on to SDL_image, so the test also shows that a failure does not hold up its
  // neighbour.
  config.pictures = std::make_shared<PictureFiles>(assets.path.string(), "", 2, &RasteriseUnlessBroken);
  WantPictures(*app.scene(), *config.pictures);
  // Long enough for the workers to have tried it (either way it must be the same).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Draw();
  EXPECT_GT(At(450, 150).r, 240);
  Draw();
  Draw();
  const Px edge = At(100, 200);
  EXPECT_EQ(edge.r, 255);
  EXPECT_EQ(edge.g, 0);
  EXPECT_EQ(edge.b, 255);
  EXPECT_EQ(At(200, 200).r, 0);
  // SDL keeps its error text per thread. The worker's message therefore has to travel with the
  // failed result to reach this line, and three draws must still report it once.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("broken.svg cannot be rasterised: cannot rasterise 200x200 on this thread"), std::string::npos)
      << log[0];
}

TEST_F(RenderTest, TheFingerprintChangesWithWhatIsDrawnAndOnlyWithThat) {
  Node* pic = nullptr;
  Node* label = nullptr;
  Node* hidden = nullptr;
  Load([&](Node& root) {
    pic = Box(&root, "Pic", 10, 10, 100, 100);
    pic->Image().path = "Images/red.svg";
    label = Label(&root, "Label", 10, 200, 300, 60, "P：100");
    hidden = Box(&root, "Hidden", 0, 0, 50, 50);
    hidden->Image().color = {1, 1, 1, 1};
    hidden->SetActive(false);
  });
  struct Case {
    const char* what;
    std::function<void()> change;
    bool shows;
  };
  // The changes add up, each made on top of the ones before, so their order matters. The picture
  // goes from x 10 to 10.2 with no visible change and then to 11.2, a pixel further. The hidden
  // object is shown before it is made transparent, and its last move, already transparent, must
  // change nothing.
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"a fifth of a pixel", [&] { pic->position.x += 0.2f; }, false},
      {"a whole pixel", [&] { pic->position.x += 1; }, true},
      {"the label's text", [&] { label->Text().text = "P：101"; }, true},
      {"the tint", [&] { pic->Image().color.g = 0.5f; }, true},
      {"the picture", [&] { pic->Image().path = "Images/white.png"; }, true},
      {"the fill", [&] { pic->Image().fillAmount = 0.5f; }, true},
      {"an animator's fade", [&] { label->animAlpha = 0.5f; }, true},
      {"a hidden object", [&] { hidden->position.x += 40; }, false},
      {"shown", [&] { hidden->SetActive(true); }, true},
      {"a transparent one moving", [&] { hidden->Image().color.a = 0, hidden->position.x += 40; }, true},
      {"it moving on", [&] { hidden->position.x += 40; }, false},
  };
  uint64_t before = FrameSignature(*app.scene());
  for (const Case& c : cases) {
    c.change();
    const uint64_t after = FrameSignature(*app.scene());
    EXPECT_EQ(after != before, c.shows) << c.what;
    // The next case is measured against this state, not against the first frame.
    before = after;
  }
}

// Without a GPU the window redraws only the part of the canvas that changed.
// Whatever changes, it must then show what a whole redraw shows, pixel for
// pixel, at the canvas's own scale and at the default window's odd one; and
// the small changes of an idle screen must stay small.
TEST_F(RenderTest, APartialRedrawShowsWhatAWholeRedrawShows) {
  // Copied into a string at once, because setenv may invalidate the pointer that getenv returned.
  // Unset and empty are treated alike when the value is put back.
  const std::string oldDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  // Must come before the video subsystem starts, since SDL picks its driver then. The dummy driver
  // has window surfaces but needs no display.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  Node* countdown = nullptr;
  Node* wide = nullptr;
  Node* chara = nullptr;
  Node* layer = nullptr;
  Node* under = nullptr;
  Node* orbs = nullptr;
  // Captures the node pointers by reference. When the same function builds the scene again for the
  // second window size, they are set to the new nodes and the cases below can use them unchanged.
  Load([&](Node& root) {
    Box(&root, "Back", 0, 0, 720, 1280)->Image() = {"Images/red.svg", {0.3f, 0.3f, 0.6f, 1}};
    orbs = Box(&root, "Orbs", 0, 0, 720, 1280);
    for (int i = 0; i < 6; ++i) Box(orbs, "Orb", 60.f + 100 * i, 300, 80, 80)->Image().path = "Images/red.svg";
    countdown = Label(&root, "Countdown", 300, 100, 120, 50, "00:09", 36);
    countdown->Text().align = engine::HAlign::Center;
    wide = Label(&root, "Wide", 310, 180, 100, 50, "P", 36);
    wide->Text().align = engine::HAlign::Center;
    wide->Text().outline = 2;
    chara = Box(&root, "Chara", 200, 500, 300, 360);
    chara->Image().path = "Images/white.png";
    layer = Fill(&root, "Layer", 0, 0, 720, 1280, {0, 0, 0, 0.5f});
    under = Box(layer, "Dialog", 100, 950, 520, 200);
    under->Image() = {"Images/wide.png", {0.9f, 0.8f, 0.2f, 1}};
  });
  // Shared by two cases: one stores the new orb here and the next destroys it, so they must stay
  // in this order.
  Node* added = nullptr;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool small;  // redrawn in part, a small part
  };
  // Run in order on one living scene, each case starting from what the last one left. The flag
  // adds a limit on the redrawn area; the case without it is checked for correct pixels alone.
  const Case cases[] = {
      {"a countdown ticks", [&] { countdown->Text().text = "00:08"; }, true},
      {"a label grows past its rectangle", [&] { wide->Text().text = "P：123456789012"; }, true},
      {"and shrinks back into it", [&] { wide->Text().text = "P：1"; }, true},
      {"an orb appears", [&] { added = Box(orbs, "Orb", 300, 700, 80, 80), added->Image().path = "Images/red.svg"; }, true},
      {"an orb goes", [&] { app.scene()->DestroyImmediate(added); }, true},
      {"the first orb goes", [&] { app.scene()->DestroyImmediate(orbs->children().front().get()); }, true},
      {"the character sways a third of a pixel", [&] { chara->animOffset.y += 0.3f; }, true},
      {"and three pixels", [&] { chara->animOffset.y += 3; }, true},
      {"the dialog under the layer changes", [&] { under->Image().color.g = 0.2f; }, true},
      {"a label is hidden", [&] { countdown->SetActive(false); }, true},
      {"two orbs change places", [&] { orbs->children().back()->SetSiblingIndex(0); }, false},
      {"nothing changes", [] {}, true},
  };
  // The second size is 0.625 of the canvas in both directions, so canvas edges can fall between
  // window pixels: x 300 lands on 187.5. A redrawn part that was rounded too tightly would leave
  // stale pixels along its border.
  for (const auto& [w, h] : {std::pair{720, 1280}, std::pair{450, 800}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    SDL_Window* liveWin = SDL_CreateWindow("live", 0, 0, w, h, 0);
    SDL_Window* wholeWin = SDL_CreateWindow("whole", 0, 0, w, h, 0);
    ASSERT_TRUE(liveWin && wholeWin) << SDL_GetError();
    {
      // The block ends the canvases before their windows are destroyed.
      WindowCanvas live(liveWin, nullptr, config), whole(wholeWin, nullptr, config);
      ASSERT_TRUE(live.ok() && whole.ok()) << live.error() << whole.error();
      // Gives the live window a complete first frame, so that the changes that follow have
      // something to be partial to.
      live.Present(app.scene());
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        live.Present(app.scene());
        const std::array<int, 4> r = live.redrawn();
        if (c.small) {
          // A quarter of the canvas is 230,400 pixels. The largest things that change fit well
          // below that: the character covers 300 by 360, or 108,000, and the dialog 520 by 200, or
          // 104,000.
          EXPECT_LT(r[2] * r[3], 720 * 1280 / 4) << "redrew " << r[2] << "x" << r[3];
        }
        // Forces the second window to draw everything again. It is the reference, so it must not
        // depend on what it showed before.
        whole.Invalidate();
        whole.Present(app.scene());
        SDL_Surface* a = SDL_GetWindowSurface(liveWin);
        SDL_Surface* b = SDL_GetWindowSurface(wholeWin);
        ASSERT_TRUE(a && b && a->w == b->w && a->h == b->h);
        int differ = 0;
        for (int y = 0; y < a->h; ++y) {
          const auto* pa = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
          const auto* pb = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b->pixels) + y * b->pitch);
          // Leaves out the top byte, which is alpha or unused and not visible in a window.
          for (int x = 0; x < a->w; ++x) differ += (pa[x] & 0xFFFFFF) != (pb[x] & 0xFFFFFF);
        }
        EXPECT_EQ(differ, 0) << "pixels the partial redraw left wrong";
      }
    }
    SDL_DestroyWindow(liveWin);
    SDL_DestroyWindow(wholeWin);
    // The next size starts from the same screen.
    Load(build);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (oldDriver.empty()) unsetenv("SDL_VIDEODRIVER");
  else setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1);
}

// Switching an object off hides everything under it, while a colour with alpha 0 hides just the
// object itself. The green child at 300 to 400 is therefore seen, and the point (450, 150),
// covered by its clear parent alone, stays black.
TEST_F(RenderTest, SkipsInactiveAndTransparentObjectsButNotTheirVisibleChildren) {
  Load([](Node& root) {
    Node* hidden = Fill(&root, "Hidden", 0, 0, 200, 200, {1, 1, 1, 1});
    Fill(hidden, "UnderHidden", 0, 0, 100, 100, {1, 0, 0, 1});
    hidden->SetActive(false);
    Node* clear = Fill(&root, "Clear", 300, 0, 200, 200, {1, 1, 1, 0});
    Fill(clear, "UnderClear", 0, 0, 100, 100, {0, 1, 0, 1});
    Node* animated = Fill(&root, "AnimatedOut", 0, 300, 200, 200, {1, 1, 1, 1});
    animated->animAlpha = 0;
  });
  Draw();
  EXPECT_EQ(Ink(0, 0, 200, 200), 0);
  EXPECT_EQ(At(450, 150).g, 0);
  EXPECT_EQ(At(350, 50).g, 255);
  EXPECT_EQ(Ink(0, 300, 200, 200), 0);
}

TEST_F(RenderTest, ControlsThatCannotBeUsedDrawDimmed) {
  using Make = void (*)(Node&, bool interactable);
  struct Case {
    const char* kind;
    Make make;
  };
  const Case cases[] = {
      {"button", [](Node& n, bool on) { n.Button().interactable = on; }},
      {"toggle", [](Node& n, bool on) { (n.toggle = std::make_unique<engine::TogglePart>())->interactable = on; }},
      {"slider", [](Node& n, bool on) { (n.slider = std::make_unique<engine::SliderPart>())->interactable = on; }},
      {"dropdown", [](Node& n, bool on) { (n.dropdown = std::make_unique<engine::DropdownPart>())->interactable = on; }},
      {"input", [](Node& n, bool on) { (n.input = std::make_unique<engine::InputPart>())->interactable = on; }},
  };
  Load([&](Node& root) {
    // Builds a grid with one row of 100 pixels per kind, the disabled control in the left column
    // and the usable one in the right. The control is 80 high, which leaves rows 82 to 98 for its
    // mark, and the inner button covers the last 30 columns at the top.
    for (int i = 0; i < 5; ++i) {
      for (int on = 0; on < 2; ++on) {
        Node* c = Fill(&root, cases[i].kind, 100.f * on, 100.f * i, 100, 80, {1, 1, 1, 1});
        cases[i].make(*c, on == 1);
        // A plain child goes with its control (drawn in the gap below it, over
        // black); a control inside keeps its own state.
        Fill(c, "Mark", 0, 82, 20, 16, {1, 1, 1, 1});
        Node* inner = Fill(c, "Inner", 70, 0, 30, 30, {1, 1, 1, 1});
        inner->Button();
      }
    }
  });
  Draw();
  for (int i = 0; i < 5; ++i) {
    const int y = 100 * i;
    SCOPED_TRACE(cases[i].kind);
    EXPECT_EQ(At(150, y + 50).r, 255);  // usable: as laid out
    // White at full strength would read 255 and a control that was not drawn 0, so the range
    // between 60 and 140 accepts neither. The mark must match this value exactly, which shows that
    // it is dimmed once and by the same amount.
    const int dim = At(50, y + 50).r;
    EXPECT_GT(dim, 60);
    EXPECT_LT(dim, 140);
    EXPECT_EQ(At(10, y + 90).r, dim);   // its plain child is dimmed with it
    EXPECT_EQ(At(85, y + 15).r, 255);   // the usable control inside is not
  }
}

// The outer clip covers 100 to 400 and the inner node 200 to 600 in both directions, so what
// remains is 200 to 400. The big child spans 0 to 1000 and would fill everything without the
// clips. Pixel 399 is drawn and 400 is not: the far edge is exclusive.
TEST_F(RenderTest, ClipsChildrenToNestedRectangles) {
  Load([](Node& root) {
    Node* outer = Box(&root, "Outer", 100, 100, 300, 300);
    outer->clipChildren = true;
    Node* inner = Box(outer, "Inner", 100, 100, 400, 400);  // reaches past the outer edge
    inner->clipChildren = true;
    Fill(inner, "Big", -200, -200, 1000, 1000, {1, 1, 1, 1});
    Fill(&root, "After", 600, 600, 50, 50, {1, 0, 0, 1});  // drawn with the clip lifted again
  });
  Draw();
  EXPECT_EQ(At(250, 250).r, 255);  // inside both
  EXPECT_EQ(At(150, 150).r, 0);    // inside outer, outside inner
  EXPECT_EQ(At(450, 250).r, 0);    // inside inner, outside outer
  EXPECT_EQ(At(50, 50).r, 0);
  EXPECT_EQ(At(399, 399).r, 255);
  EXPECT_EQ(At(400, 399).r, 0);
  EXPECT_EQ(At(625, 625).r, 255);
}

// A pointer at a control (drawOnTop) shows over the control's later siblings,
// within the clip it stands in, but stays under the screens drawn after its own.
TEST_F(RenderTest, AnObjectOnTopIsDrawnOverTheRestOfItsScreenOnly) {
  Load([](Node& root) {
    Node* screen = Box(&root, "Screen", 0, 0, 720, 1280);
    Node* list = Box(screen, "List", 0, 0, 400, 400);
    list->clipChildren = true;
    Node* control = Fill(list, "Control", 100, 100, 100, 100, {0, 0, 1, 1});
    Node* pointer = Fill(control, "Pointer", 0, 150, 100, 250, {1, 0, 0, 1});  // reaches past the list
    pointer->drawOnTop = true;
    Fill(screen, "Later", 0, 200, 720, 100, {0, 1, 0, 1});  // a later sibling across the pointer
    Fill(&root, "NextScreen", 0, 280, 720, 100, {1, 1, 1, 1});
  });
  Draw();
  const Px over = At(150, 260);
  EXPECT_EQ(over.r, 255) << "over the later sibling";
  EXPECT_EQ(over.g, 0);
  EXPECT_EQ(At(150, 350).g, 255) << "under the next screen";
  EXPECT_EQ(At(150, 350).b, 255);
  EXPECT_EQ(At(150, 420).r, 0) << "clipped to the list";
  EXPECT_EQ(At(300, 260).g, 255) << "the later sibling beside it";
}

// Each label has rows of its own, and ink is counted in the part where the text belongs and in the
// part that must stay empty. For the bottom-aligned one these are the lower and upper halves of
// rows 200 to 400.
TEST_F(RenderTest, TextAlignsAndWrapsInsideItsRectangle) {
  Load([](Node& root) {
    Label(&root, "Left", 0, 0, 720, 60, "Orb", 40)->Text().align = engine::HAlign::Left;
    Label(&root, "Right", 0, 100, 720, 60, "Orb", 40)->Text().align = engine::HAlign::Right;
    Label(&root, "Bottom", 0, 200, 200, 200, "Orb", 40)->Text().valign = engine::VAlign::Bottom;
    // The Japanese sentence has 21 characters and no spaces, far too wide for 240 pixels at size
    // 30. Wrapping must therefore break between characters, since breaking at spaces alone would
    // run past the right edge.
    const std::string longText = "オーブをタップしてポイントを集めましょう。Tap the orbs to collect points.";
    Label(&root, "Wrapped", 0, 500, 240, 400, longText, 30)->Text().valign = engine::VAlign::Top;
    Node* one = Label(&root, "OneLine", 0, 1000, 240, 50, longText, 30);
    one->Text().wrap = false;
    one->Text().align = engine::HAlign::Left;
  });
  Draw();
  EXPECT_GT(Ink(0, 0, 200, 60), 50);
  EXPECT_EQ(Ink(520, 0, 200, 60), 0);
  EXPECT_EQ(Ink(0, 100, 200, 60), 0);
  EXPECT_GT(Ink(520, 100, 200, 60), 50);
  EXPECT_EQ(Ink(0, 200, 200, 100), 0);
  EXPECT_GT(Ink(0, 300, 200, 100), 50);
  // Wrapped: several lines, nothing right of the rectangle.
  EXPECT_GT(Ink(0, 500, 240, 40), 50);
  EXPECT_GT(Ink(0, 580, 240, 40), 50);
  EXPECT_EQ(Ink(240, 500, 480, 400), 0);
  // Unwrapped: one line that runs past the rectangle.
  EXPECT_GT(Ink(240, 1000, 480, 50), 50);
}

// Two pictures drawn twice must give two log lines, one per path and in drawing order. A path that
// leads out of the asset folder is reported in the same way as a name that is not there.
TEST_F(RenderTest, MissingPictureDrawsAMagentaBoxAndIsLoggedOnce) {
  Load([](Node& root) {
    Box(&root, "Lost", 100, 100, 200, 200)->Image().path = "Images/not_there";
    Box(&root, "Escape", 400, 100, 200, 200)->Image().path = "../secret";
  });
  Draw();
  Draw();
  const Px edge = At(100, 200);
  EXPECT_EQ(edge.r, 255);
  EXPECT_EQ(edge.g, 0);
  EXPECT_EQ(edge.b, 255);
  EXPECT_EQ(At(200, 200).r, 0);  // an outline, not a filled box
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Images/not_there"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("../secret"), std::string::npos) << log[1];
}

TEST_F(RenderTest, FocusedInputFieldShowsACaretAfterItsText) {
  Node* field = nullptr;
  Load([&](Node& root) {
    field = Fill(&root, "InputMail", 100, 100, 400, 80, {0, 0, 0, 1});
    field->input = std::make_unique<engine::InputPart>();
    Node* text = Label(field, "Text", 10, 0, 380, 80, "", 36);
    text->Text().align = engine::HAlign::Left;
  });
  Draw();
  EXPECT_EQ(Ink(100, 100, 400, 80), 0);
  // A press and a release at the middle of the field, as a player would tap it. Focus is what
  // brings up the caret: the same empty field drew nothing before.
  app.PointerDown({300, 140});
  app.PointerUp({300, 140});
  ASSERT_EQ(app.focusedInput(), field);
  Draw();
  // The label starts 10 pixels inside the field, at column 110, so the caret is looked for in the
  // narrow strip of columns 108 to 115.
  EXPECT_GT(Ink(108, 100, 8, 80), 30);  // at the start of the empty field
  App::SetInputText(*field, "abc");
  Draw();
  // With text in the field, the two columns before the label's left edge must be black and the ink
  // lies from column 110 on.
  EXPECT_EQ(Ink(108, 100, 2, 80), 0);
  EXPECT_GT(Ink(110, 100, 120, 80), 100);
}

}  // namespace
}  // namespace orb::frontend

namespace orb::frontend {
namespace {

// Compares SvgSize, which reads the size from the text, with the surface SDL_image makes of the
// same bytes. If the two disagreed, code that plans with the first would not fit pictures made by
// the second.
TEST(SvgSizeTest, ReadsTheSizeTheRasteriserGivesEveryPictureOfTheGame) {
  int checked = 0;
  for (const auto& e : fs::directory_iterator(fs::path(ORB_ASSET_DIR) / "Images")) {
    if (e.path().extension() != ".svg") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    ASSERT_TRUE(SvgSize(svg, w, h)) << e.path();
    // Reads straight from the string's memory without copying it, so svg has to outlive the
    // stream. IMG_LoadSVG_RW leaves the stream open, hence the close afterwards.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = IMG_LoadSVG_RW(rw);
    SDL_RWclose(rw);
    ASSERT_TRUE(s) << e.path();
    EXPECT_EQ(w, s->w) << e.path();
    EXPECT_EQ(h, s->h) << e.path();
    SDL_FreeSurface(s);
    ++checked;
  }
  // An asset folder without SVG files would otherwise pass with nothing compared.
  EXPECT_GT(checked, 0);
}

// Works in two rounds: first all the sizes are asked for, which gives the workers a queue, and
// then each raster is collected and compared with the one made without workers. Collecting at once
// would leave little to run side by side.
TEST(PictureFilesTest, WorkersRasteriseEveryPictureOfTheGameAsTheDrawingThreadDoes) {
  PictureFiles serial(ORB_ASSET_DIR, "", 0), parallel(ORB_ASSET_DIR, "", 4);
  struct Want {
    const PictureFile* file;
    int w, h;
  };
  std::vector<Want> wants;
  std::string problem;
  for (const auto& e : fs::directory_iterator(fs::path(ORB_ASSET_DIR) / "Images")) {
    if (e.path().extension() != ".svg") continue;
    const PictureFile* f = parallel.Open("Images/" + e.path().stem().string(), problem);
    ASSERT_TRUE(f) << problem;
    for (const auto& [w, h] : {std::pair{f->nativeW / 2, f->nativeH / 2}, std::pair{96, 96}}) {
      int rw, rh;
      // Turns the size wanted on screen into the size to rasterise. Want and Raster must be given
      // that same result, or the raster made ahead would not be the one collected.
      PictureFiles::RasterSize(*f, w, h, rw, rh);
      wants.push_back({f, rw, rh});
      parallel.Want(*f, rw, rh);
    }
  }
  ASSERT_GT(wants.size(), 100u);
  for (const Want& w : wants) {
    std::string error, warning;
    // The file records belong to the PictureFiles that opened them, so the serial one opens the
    // picture itself. The part of the path from Images/ on is the name relative to the asset
    // folder.
    SDL_Surface* a = serial.Raster(*serial.Open(w.file->file.substr(w.file->file.find("Images/")), problem), w.w, w.h,
                                   error, warning);
    SDL_Surface* b = parallel.Raster(*w.file, w.w, w.h, error, warning);
    ASSERT_TRUE(a && b) << w.file->file << ": " << error;
    ASSERT_EQ(a->w, b->w);
    ASSERT_EQ(a->h, b->h);
    bool same = true;
    // Compares the width times four bytes of a row and not the whole pitch, because padding at a
    // row's end has no defined content. The loop stops at the first row that differs.
    for (int y = 0; y < a->h && same; ++y)
      same = std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch, static_cast<uint8_t*>(b->pixels) + y * b->pitch,
                         static_cast<size_t>(a->w) * 4) == 0;
    EXPECT_TRUE(same) << w.file->file << " at " << w.w << "x" << w.h;
    // Raster hands its surfaces over to the caller, who frees both.
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
  }
}

TEST(SvgSizeTest, TakesPlainPixelsOrTheViewBoxAndNothingElse) {
  struct Case {
    const char* svg;
    bool ok;
    int w, h;
  };
  // Width and height win over the viewBox, so the first case gives 128 by 64 and not 10 by 10.
  // Fractions are cut off and not rounded: 20.7px gives 20. Percentages, centimetres, a width
  // without a height and a negative viewBox are refused here, where no usable viewBox can step in.
  const Case cases[] = {
      {R"(<svg xmlns="x" width="128" height="64" viewBox="0 0 10 10">)", true, 128, 64},
      {R"(<?xml version="1.0"?><svg width='30px' height='20.7px'>)", true, 30, 20},
      {"<svg\nwidth=\"12\"\nheight=\"14\">", true, 12, 14},
      {R"(<svg viewBox="0 0 300 150">)", true, 300, 150},
      {R"(<svg width="50%" height="50%">)", false, 0, 0},
      {R"(<svg width="3cm" height="2cm">)", false, 0, 0},
      {R"(<svg width="100">)", false, 0, 0},
      {R"(<svg viewBox="0 0 -5 10">)", false, 0, 0},
      {R"(<svg>)", false, 0, 0},
      {"not a picture", false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(SvgSize(c.svg, w, h), c.ok) << c.svg;
    // The size is looked at on success alone; what a refused text leaves in w and h is not laid
    // down here.
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.svg;
      EXPECT_EQ(h, c.h) << c.svg;
    }
  }
}

}  // namespace
}  // namespace orb::frontend
