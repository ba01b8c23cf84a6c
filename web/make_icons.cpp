// The page's icons, drawn from the game's own pictures through the same
// SDL_image (nanosvg) the game draws them with: the shrine's sky and gate
// (the top square of bg_shrine.svg) behind a blue orb (orb_blue.svg).
//
//   node make_icons.js IMAGES_DIR OUT_DIR     (cmake/WebPage.cmake builds and runs it)
//
// Writes OUT_DIR/icon-192.png and icon-512.png (rounded corners, for
// launchers that show an icon as it is), maskable-192.png and
// maskable-512.png (the picture to the edges with the orb inside the middle
// 80 % circle, for launchers that cut their own shape) and
// apple-touch-icon.png (180, to the edges: iOS rounds it itself) and
// favicon.png (32, for the browser's tab).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Icon {
    const char* name;
    int size;
    double orb;      // the orb's width, in parts of the icon's
    bool rounded;
};

constexpr Icon kIcons[] = {
    {"icon-192.png", 192, 0.62, true},
    {"icon-512.png", 512, 0.62, true},
    // The safe zone of a maskable icon is the circle of 40 % radius; the
    // orb's glow fades out before the picture's edge.
    {"maskable-192.png", 192, 0.52, false},
    {"maskable-512.png", 512, 0.52, false},
    {"apple-touch-icon.png", 180, 0.58, false},
    // The page's own icon (a tab, a bookmark): small, it comes with the first visit.
    {"favicon.png", 32, 0.62, true},
};

// The shrine's backdrop is 720 x 1280; its top square holds the sky, the gate and the hall.
constexpr int kBackdropW = 720;
constexpr int kBackdropH = 1280;
constexpr double kCornerRadius = 0.18;

SDL_Surface* LoadSvg(const std::string& file, int w, int h) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* raw = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    if (!raw) return nullptr;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    return s;
}

// How much of the pixel (x, y) lies inside a square of side n with rounded
// corners of radius r, from 4 x 4 samples.
double Coverage(int x, int y, int n, double r) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
            const double cx = std::clamp(px, r, n - r), cy = std::clamp(py, r, n - r);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) ++inside;
        }
    return inside / 16.0;
}

bool Draw(const std::string& images, const std::string& out, const Icon& icon) {
    const int n = icon.size;
    SDL_Surface* backdrop = LoadSvg(images + "/bg_shrine.svg", n, n * kBackdropH / kBackdropW);
    const int orbSize = static_cast<int>(std::lround(n * icon.orb));
    SDL_Surface* orb = LoadSvg(images + "/orb_blue.svg", orbSize, orbSize);
    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    bool ok = backdrop && orb && canvas;
    if (ok) {
        SDL_Rect top{0, 0, n, n};
        SDL_SetSurfaceBlendMode(backdrop, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(backdrop, &top, canvas, nullptr);
        SDL_Rect at{(n - orbSize) / 2, (n - orbSize) / 2, orbSize, orbSize};
        SDL_SetSurfaceBlendMode(orb, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(orb, nullptr, canvas, &at);
        if (icon.rounded) {
            SDL_LockSurface(canvas);
            const double r = n * kCornerRadius;
            for (int y = 0; y < n; ++y) {
                auto* row = static_cast<Uint8*>(canvas->pixels) + y * canvas->pitch;
                for (int x = 0; x < n; ++x) row[x * 4 + 3] = static_cast<Uint8>(std::lround(row[x * 4 + 3] * Coverage(x, y, n, r)));
            }
            SDL_UnlockSurface(canvas);
        }
        ok = IMG_SavePNG(canvas, (out + "/" + icon.name).c_str()) == 0;
    }
    if (!ok) std::fprintf(stderr, "make_icons: %s: %s\n", icon.name, SDL_GetError());
    SDL_FreeSurface(canvas);
    SDL_FreeSurface(orb);
    SDL_FreeSurface(backdrop);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons IMAGES_DIR OUT_DIR\n");
        return 2;
    }
    for (const Icon& icon : kIcons)
        if (!Draw(argv[1], argv[2], icon)) return 1;
    return 0;
}
