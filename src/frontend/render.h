#pragma once
// Drawing the screen tree with SDL2. CanvasRenderer draws a scene onto the
// 720x1280 portrait canvas of an SDL renderer (the window's, scaled and
// letterboxed) or of an ARGB8888 surface in memory; SoftwareCanvas and
// SaveScreenshot are the in-memory form that needs no display, used for the
// headless screenshot and the share picture.
//
// Drawing order is tree order: an object, then its children, siblings in
// order; an object marked drawOnTop waits until the rest of its screen (the
// top-level object above it) is drawn. Inactive objects and their subtrees are skipped, as are parts that
// are fully transparent. Controls that are not interactable draw dimmed,
// with everything under them that is not a control of its own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;

namespace orb::engine {
class Node;
class Scene;
}

namespace orb::frontend {

class PictureFiles;

struct RenderConfig {
  std::string assetDir;  // "" = the game's own (FindAssetDir)
  std::string fontPath;  // "" = each language's own faces (FindFontFaces); else this file first
  std::string cacheDir;  // rasterised pictures kept between runs ("" = none)
  // The picture files and their workers, when the caller started them
  // earlier (see WantPictures); null = the renderer's own, from the folders above.
  std::shared_ptr<PictureFiles> pictures;
};

// The picture files of `config` (its own, or new ones from its folders, with
// as many workers as pay).
std::shared_ptr<PictureFiles> OpenPictureFiles(const RenderConfig& config);
// Starts rasterising, on the workers of `files`, every picture the scene
// would draw now at the size it would draw it: the window calls it before it
// opens the display, so the first frame finds its pictures made.
void WantPictures(const engine::Scene& scene, PictureFiles& files);

// How a label is drawn: at what size (after shrinking to fit), in which
// lines, and whether it stays inside its rectangle.
struct LabelLayout {
  int fontSize = 0;
  std::vector<std::string> lines;
  int width = 0, height = 0;  // on the canvas
  bool fits = true;
};

class CanvasRenderer {
 public:
  // The renderer must outlive this object; its output is taken to be the
  // 720x1280 canvas (set a logical size on window renderers).
  CanvasRenderer(SDL_Renderer* renderer, const RenderConfig& config);
  // Draws straight into a 720x1280 ARGB8888 surface that the caller keeps
  // opaque. This is the fast software path: it blits run-length encoded
  // pictures, which SDL's software renderer cannot.
  CanvasRenderer(SDL_Surface* target, const RenderConfig& config);
  ~CanvasRenderer();
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  // False when there is no usable font (pictures still draw, text does not).
  bool ok() const;
  const std::string& error() const;

  // Draws the scene, and the App's overlay over it unless `withOverlay` is
  // false (the game's own picture, without what the platform shows on top),
  // over what is on the renderer; does not clear or present. With a region,
  // only the pixels inside it are drawn.
  // Problems (a missing picture) go to the scene's App log, once each.
  void Draw(const engine::Scene& scene, bool withOverlay = true, const SDL_Rect* region = nullptr);
  // The layout Draw gives a label now, in its App's text language. A label
  // fits when no line is wider than its rectangle and, with several lines,
  // they stay inside its height.
  LabelLayout Layout(const engine::Node& label);
  // The canvas pixels a label's text covers when drawn now ({x, y, w, h});
  // nothing when it draws no text. Glyphs may reach past the label's own
  // rectangle (text that overflows, outlines), so this is what a partial
  // redraw must cover for it.
  // `dim` as the label is drawn, so that the text made for the box is the one drawn.
  std::optional<std::array<int, 4>> TextBox(const engine::Node& label, bool dim);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A 720x1280 canvas in memory, drawn on the CPU. Keeps its pictures and text
// between frames, so a repeated draw costs only the blits.
class SoftwareCanvas {
 public:
  explicit SoftwareCanvas(const RenderConfig& config);
  ~SoftwareCanvas();
  SoftwareCanvas(const SoftwareCanvas&) = delete;
  SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Clears to black and draws the scene (and the overlay, see CanvasRenderer::Draw).
  void Draw(const engine::Scene& scene, bool withOverlay = true);
  void Clear();
  bool SavePng(const std::string& path, std::string& error) const;
  // The pixel at canvas (x, y) as 0xAARRGGBB; 0 outside the canvas.
  uint32_t Pixel(int x, int y) const;
  LabelLayout Layout(const engine::Node& label) { return canvas_ ? canvas_->Layout(label) : LabelLayout{}; }
  // See CanvasRenderer::TextBox.
  std::optional<std::array<int, 4>> TextBox(const engine::Node& label, bool dim = false) {
    return canvas_ ? canvas_->TextBox(label, dim) : std::nullopt;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  std::unique_ptr<CanvasRenderer> canvas_;
  std::string error_;
};

// A fingerprint of what Draw would put on the canvas: every shown picture,
// label and clip with its rectangle in whole pixels, its tint and its
// content, and the caret. Two frames with the same fingerprint look the same.
// The DrawnParts below folded into one number.
uint64_t FrameSignature(const engine::Scene& scene);

// One shown part of the tree: its fingerprint and
// the canvas pixels it covers. A label's glyphs or a caret may reach past
// their object's rectangle, so those are not `bounded`. Two parts look the
// same when their fingerprints do: the rectangle, a pixel wider than the
// object on each side, covers it wherever within the same whole pixel the
// object stands, so an object that moves by less than the painter shows
// needs no redraw.
struct DrawnPart {
  const void* node;
  uint64_t print;
  int x, y, w, h;
  bool bounded;
  bool dim = false;  // drawn dimmed (in the print too): a label's text is laid out in that shade
  bool operator==(const DrawnPart& o) const { return node == o.node && print == o.print && bounded == o.bounded; }
};
void DrawnParts(const engine::Scene& scene, std::vector<DrawnPart>& out);
// The parts of the subtrees under `nodes` alone, each from its own rectangle
// down: what can have changed in a frame in which only animators moved
// them. Comparable only with another list made this way.
void DrawnPartsOf(const std::vector<engine::Node*>& nodes, std::vector<DrawnPart>& out);
// Where a part that is not `bounded` paints: `before` says whether it is
// one of the parts shown now (else one about to be). Nothing when not known.
using PartExtent = std::function<std::optional<std::array<int, 4>>(const DrawnPart&, bool before)>;
// The canvas rectangle that changed from `before` to `after` ({x, y, w, h},
// w = 0 when nothing did), or nothing when only a whole redraw is safe:
// parts that changed their order, or a changed, added or removed part that
// is not bounded and whose extent is not known.
std::optional<std::array<int, 4>> ChangedRegion(const std::vector<DrawnPart>& before,
                                                const std::vector<DrawnPart>& after,
                                                const PartExtent& extent = nullptr);

// Draws the scene into a fresh software canvas and writes it as a PNG file.
// Needs no display. False with `error` set when it cannot.
bool SaveScreenshot(const engine::Scene& scene, const RenderConfig& config, const std::string& pngPath,
                    std::string& error, bool withOverlay = true);

}  // namespace orb::frontend
