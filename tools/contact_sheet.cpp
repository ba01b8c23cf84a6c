// Contact sheets for the generated pictures: renders SVGs through SDL2_image (the same nanosvg
// loader the game uses), so what we look at is what the player gets, quirks included.
//
//   contact_sheet grid OUT.png [--bg RRGGBB|check] [--cell N] [--cols N] [--pad N] FILE.svg...
//       Each picture is fitted (aspect kept) into an N x N cell; files print in grid order.
//   contact_sheet compose OUT.png [--assets DIR] [--layout FILE] [--stage K] [--guides]
//                         [--scale F] [--extra Images/name:x:y:w:h]...
//       Draws Images/bg_shrine at 720x1280, then every stage picture of the layout file at its
//       place (stages above index K left out), then the extras; --guides outlines the screen bands
//       and the space kept free for the main character.
//   contact_sheet edges FILE.svg...
//       Lists pictures painted right up to their border (likely cut off by their viewBox).
//
// Build: g++ -std=c++20 -O2 tools/contact_sheet.cpp $(pkg-config --cflags --libs sdl2 SDL2_image)
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// When checker is set, fillBackground ignores r, g and b. The default dark grey is what a grid
// gets without --bg, and what compose lays under its background picture.
struct Rgb {
    Uint8 r = 0x30, g = 0x30, b = 0x38;
    bool checker = false;
};

// Accepts "check", or six hex digits with an optional leading '#'. On false, `out` keeps its old
// value. An empty string, as when --bg is the last argument, fails the length test and is refused.
bool parseColour(const std::string& s, Rgb& out) {
    if (s == "check") {
        out.checker = true;
        return true;
    }
    std::string h = s[0] == '#' ? s.substr(1) : s;
    if (h.size() != 6) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(h.c_str(), &end, 16);
    if (*end != '\0') return false;
    // Each Uint8 cast keeps only the low byte of the shifted value: for ff8000, v >> 8 is ff80 and
    // the cast leaves 80, so the result is 255, 128, 0.
    out = Rgb{Uint8(v >> 16), Uint8(v >> 8), Uint8(v), false};
    return true;
}

// RGBA32 means the bytes lie in memory as R, G, B, A on any byte order. The caller owns the
// surface and frees it.
SDL_Surface* newCanvas(int w, int h) {
    return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
}

void fillBackground(SDL_Surface* s, const Rgb& c) {
    if (!c.checker) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, c.r, c.g, c.b));
        return;
    }
    // A checkerboard makes stray transparent or opaque regions obvious.
    for (int y = 0; y < s->h; y += 16)
        for (int x = 0; x < s->w; x += 16) {
            SDL_Rect r{x, y, 16, 16};
            // Column and row parity pick the shade: the tile at (0,0) is light, (16,0) dark,
            // (16,16) light again. Tiles that overhang the right or bottom border are clipped by
            // SDL_FillRect, so the canvas need not be a multiple of 16.
            bool dark = ((x / 16) + (y / 16)) % 2;
            Uint8 v = dark ? 0x9a : 0xc8;
            SDL_FillRect(s, &r, SDL_MapRGB(s->format, v, v, v));
        }
}

// Loads an SVG rasterised at w x h (0 x 0: its own size). Null with a message on failure.
SDL_Surface* loadSvg(const std::string& path, int w, int h) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), SDL_GetError());
        return nullptr;
    }
    // Both sizes must be positive for a sized render; if either is zero, the picture comes out at
    // its own size. Callers that want a given size must therefore never round it down to 0.
    SDL_Surface* s = (w > 0 && h > 0) ? IMG_LoadSizedSVG_RW(rw, w, h) : IMG_LoadSVG_RW(rw);
    // The image loaders leave the stream open, so it is closed here, before the result is checked,
    // which covers the failure path too. The returned surface belongs to the caller.
    SDL_RWclose(rw);
    if (!s) {
        std::fprintf(stderr, "cannot render %s: %s\n", path.c_str(), IMG_GetError());
        return nullptr;
    }
    // Blending makes later blits mix by alpha, so the canvas shows through the transparent parts
    // of the picture.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    return s;
}

// The four bars lie inside r, so the frame never grows past it: with r.h 10 and t 2 the bottom bar
// starts at r.y + 8. The bars overlap at the corners, which does no harm with a single colour.
void outline(SDL_Surface* s, SDL_Rect r, Uint32 colour, int t = 1) {
    SDL_Rect edges[4] = {{r.x, r.y, r.w, t}, {r.x, r.y + r.h - t, r.w, t},
                         {r.x, r.y, t, r.h}, {r.x + r.w - t, r.y, t, r.h}};
    for (auto& e : edges) SDL_FillRect(s, &e, colour);
}

// Returns a process exit status, 0 or 1, which runGrid and runCompose pass on to main. The surface
// stays with the caller.
int save(SDL_Surface* s, const std::string& out) {
    if (IMG_SavePNG(s, out.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), IMG_GetError());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", out.c_str(), s->w, s->h);
    return 0;
}

// Renders each file twice: once at its own size to learn its proportions, then at the size that
// fits the cell, so the vector drawing is rasterised sharply instead of being scaled as pixels.
int runGrid(const std::string& out, std::vector<std::string> args) {
    Rgb bg;
    int cell = 160, cols = 8, pad = 8;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the option's value by moving i on. With nothing left it gives "", which atoi
        // reads as 0, so a trailing --cell falls to its minimum of 8, --cols to 1 and --pad to 0.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : ""; };
        if (a == "--bg") {
            if (!parseColour(next(), bg)) {
                std::fprintf(stderr, "bad --bg colour\n");
                return 2;
            }
        } else if (a == "--cell") cell = std::max(8, std::atoi(next().c_str()));
        else if (a == "--cols") cols = std::max(1, std::atoi(next().c_str()));
        else if (a == "--pad") pad = std::max(0, std::atoi(next().c_str()));
        else files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "grid: no files\n");
        return 2;
    }
    // Fewer files than columns shrinks the sheet instead of leaving empty columns. The empty list
    // was refused above, so cols stays at least 1 and the divisions below are valid.
    cols = std::min<int>(cols, int(files.size()));
    // Rounds up, so a part-filled last row counts: 10 files in 8 columns give (10 + 7) / 8 = 2
    // rows. With cell 160 and pad 8 the sheet is then 8 * 168 + 8 = 1352 wide and 2 * 168 + 8 =
    // 344 high.
    int rows = int((files.size() + cols - 1) / cols);
    SDL_Surface* sheet = newCanvas(cols * (cell + pad) + pad, rows * (cell + pad) + pad);
    fillBackground(sheet, bg);
    int failures = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        int cx = pad + int(i % cols) * (cell + pad), cy = pad + int(i / cols) * (cell + pad);
        std::printf("%3zu (r%zu c%zu) %s\n", i, i / cols, i % cols, files[i].c_str());
        SDL_Surface* native = loadSvg(files[i], 0, 0);
        if (!native) {
            ++failures;
            SDL_Rect r{cx, cy, cell, cell};
            // A solid magenta cell marks a picture that could not be loaded, and keeps the others
            // at their printed row and column.
            SDL_FillRect(sheet, &r, SDL_MapRGB(sheet->format, 255, 0, 255));
            continue;
        }
        // The smaller ratio makes both sides fit. A 200x100 picture in a 160 cell has ratios 0.8
        // and 1.6, so it becomes 160x80 and is centred 40 pixels down.
        double k = std::min(double(cell) / native->w, double(cell) / native->h);
        // The minimum of 1 matters for very thin pictures: a side rounded to 0 would make loadSvg
        // fall back to the picture's own size.
        int w = std::max(1, int(native->w * k + 0.5)), h = std::max(1, int(native->h * k + 0.5));
        SDL_FreeSurface(native);
        SDL_Surface* pic = loadSvg(files[i], w, h);
        if (!pic) {
            ++failures;
            continue;
        }
        SDL_Rect dst{cx + (cell - w) / 2, cy + (cell - h) / 2, w, h};
        SDL_BlitSurface(pic, nullptr, sheet, &dst);
        SDL_FreeSurface(pic);
    }
    int rc = save(sheet, out);
    SDL_FreeSurface(sheet);
    // The sheet is written even when some pictures failed, but the exit status still reports them.
    return rc ? rc : (failures ? 1 : 0);
}

// One picture to draw, in unscaled 720x1280 screen coordinates. Layout entries are drawn by rising
// z; extras leave z at 0 and keep their command-line order.
struct Placed {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0, z = 0;
    size_t order = 0;
};

// Reads the flat layout file {"name": {"x":..,"y":..,"w":..,"h":..,"z":..}, ...}. It is our
// own generator's output, so a small scanner is enough; anything unexpected is reported.
bool readLayout(const std::string& path, std::vector<Placed>& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string t = ss.str();
    size_t p = 0;
    // Commas are skipped like white space, so their placing is not checked.
    auto skip = [&] { while (p < t.size() && (std::isspace((unsigned char)t[p]) || t[p] == ',')) ++p; };
    // Reads a quoted key and its colon, leaving p just after the colon. The key ends at the next
    // quote; backslash escapes are not understood.
    auto str = [&](std::string& s) {
        skip();
        if (p >= t.size() || t[p] != '"') return false;
        size_t e = t.find('"', p + 1);
        if (e == std::string::npos) return false;
        s = t.substr(p + 1, e - p - 1);
        p = e + 1;
        skip();
        if (p >= t.size() || t[p] != ':') return false;
        ++p;
        return true;
    };
    skip();
    if (p >= t.size() || t[p] != '{') return false;
    ++p;
    for (;;) {
        skip();
        if (p < t.size() && t[p] == '}') break;
        Placed e;
        if (!str(e.name)) return false;
        skip();
        if (p >= t.size() || t[p] != '{') return false;
        ++p;
        for (;;) {
            skip();
            if (p < t.size() && t[p] == '}') {
                ++p;
                break;
            }
            std::string field;
            if (!str(field)) return false;
            skip();
            char* end = nullptr;
            double v = std::strtod(t.c_str() + p, &end);
            // strtod that consumes nothing means the value is not a number, or the text has ended.
            // Either way the whole read fails.
            if (end == t.c_str() + p) return false;
            p = size_t(end - t.c_str());
            // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Fields with other
            // names must still hold a number, which is then ignored.
            int iv = int(v + (v < 0 ? -0.5 : 0.5));
            if (field == "x") e.x = iv;
            else if (field == "y") e.y = iv;
            else if (field == "w") e.w = iv;
            else if (field == "h") e.h = iv;
            else if (field == "z") e.z = iv;
        }
        e.order = out.size();
        out.push_back(e);
    }
    // Lower z is drawn first and so ends up underneath. The stable sort keeps file order among
    // equal z.
    std::stable_sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.z < b.z; });
    return true;
}

// Takes the number after the last underscore: "a_b_3" gives 3. A name with no underscore, or no
// digits right after it, gives 0 and so stays in for any --stage of 0 or more.
int stageIndex(const std::string& name) {
    size_t u = name.rfind('_');
    return u == std::string::npos ? 0 : std::atoi(name.c_str() + u + 1);
}

int runCompose(const std::string& out, std::vector<std::string> args) {
    std::string assets = "assets", layout;
    int upto = 1000;
    bool guides = false;
    double scale = 1.0;
    std::vector<Placed> extras;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : ""; };
        if (a == "--assets") assets = next();
        else if (a == "--layout") layout = next();
        else if (a == "--stage") upto = std::atoi(next().c_str());
        else if (a == "--guides") guides = true;
        else if (a == "--scale") scale = std::max(0.1, std::atof(next().c_str()));
        else if (a == "--extra") {
            std::string extra = next();
            Placed e;
            char name[256] = {0};
            // The width 255 leaves room for the terminator in name. All five parts must parse:
            // "Images/lamp:10:20:30:40" gives the name Images/lamp at (10,20), sized 30x40.
            if (std::sscanf(extra.c_str(), "%255[^:]:%d:%d:%d:%d", name, &e.x, &e.y, &e.w, &e.h) != 5) {
                std::fprintf(stderr, "bad --extra %s\n", extra.c_str());
                return 2;
            }
            e.name = name;
            extras.push_back(e);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (layout.empty()) layout = assets + "/Images/stage_layout.json";
    std::vector<Placed> items;
    if (!readLayout(layout, items)) {
        std::fprintf(stderr, "bad layout file %s\n", layout.c_str());
        return 1;
    }
    // Converts layout units to canvas pixels; at --scale 0.5 the canvas is 360x640.
    auto sz = [&](int v) { return int(v * scale + 0.5); };
    SDL_Surface* canvas = newCanvas(sz(720), sz(1280));
    fillBackground(canvas, Rgb{});
    int failures = 0;
    // Draws over whatever is already on the canvas, so the order of calls is the stacking order. A
    // picture that fails is counted and skipped, and the rest are still drawn.
    auto place = [&](const std::string& file, int x, int y, int w, int h) {
        SDL_Surface* pic = loadSvg(file, sz(w), sz(h));
        if (!pic) {
            ++failures;
            return;
        }
        SDL_Rect dst{sz(x), sz(y), pic->w, pic->h};
        SDL_BlitSurface(pic, nullptr, canvas, &dst);
        SDL_FreeSurface(pic);
    };
    place(assets + "/Images/bg_shrine.svg", 0, 0, 720, 1280);
    for (const auto& e : items) {
        if (stageIndex(e.name) > upto) continue;
        place(assets + "/Images/" + e.name + ".svg", e.x, e.y, e.w, e.h);
    }
    for (const auto& e : extras) {
        // The Images/ prefix is optional in --extra; it is cut here because the path below adds it
        // again.
        std::string n = e.name.rfind("Images/", 0) == 0 ? e.name.substr(7) : e.name;
        place(assets + "/Images/" + n + ".svg", e.x, e.y, e.w, e.h);
    }
    // Guides come last so that no picture hides them. Their thickness is in canvas pixels and does
    // not follow the scale.
    if (guides) {
        Uint32 cyan = SDL_MapRGB(canvas->format, 0, 230, 255);
        Uint32 mag = SDL_MapRGB(canvas->format, 255, 0, 200);
        for (int y : {90, 250, 760, 1080, 1168}) {
            SDL_Rect line{0, sz(y), sz(720), 1};
            SDL_FillRect(canvas, &line, cyan);
        }
        // The box spans x 250 to 470, centred on the 720 width, and its foot at 470 + 290 = 760
        // meets one of the cyan lines.
        outline(canvas, SDL_Rect{sz(250), sz(470), sz(220), sz(290)}, mag, 2);
    }
    int rc = save(canvas, out);
    SDL_FreeSurface(canvas);
    return rc ? rc : (failures ? 1 : 0);
}

// Reports pictures whose outermost pixels are painted: a sign that a drawing runs past its
// viewBox and is being cut off.
int runEdges(std::vector<std::string> files) {
    int flagged = 0;
    for (const auto& file : files) {
        SDL_Surface* raw = loadSvg(file, 0, 0);
        if (!raw) {
            ++flagged;
            continue;
        }
        // Converting fixes the layout at four bytes a pixel with alpha last, which the pointer
        // arithmetic in the lambda below relies on.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        int top = 0, bottom = 0, left = 0, right = 0;
        auto alpha = [&](int x, int y) {
            const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
            // The threshold of 40 out of 255 lets faint antialiasing at the border pass without a
            // report.
            return p[3] > 40;
        };
        for (int x = 0; x < s->w; ++x) {
            // Each true adds 1, so these are pixel counts. A painted corner counts for both of its
            // sides.
            top += alpha(x, 0);
            bottom += alpha(x, s->h - 1);
        }
        for (int y = 0; y < s->h; ++y) {
            left += alpha(0, y);
            right += alpha(s->w - 1, y);
        }
        if (top + bottom + left + right) {
            ++flagged;
            std::printf("%s: painted edge pixels top %d bottom %d left %d right %d\n", file.c_str(), top, bottom, left, right);
        }
        SDL_FreeSurface(s);
    }
    std::printf("%d of %zu pictures touch their edges\n", flagged, files.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s grid OUT.png [--bg RRGGBB|check] [--cell N] [--cols N] [--pad N] FILES...\n"
                     "       %s compose OUT.png [--assets DIR] [--layout FILE] [--stage K] [--guides]"
                     " [--scale F] [--extra Images/name:x:y:w:h]...\n"
                     "       %s edges FILE.svg...\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    // Software surfaces only: no window, no video driver needed.
    if (IMG_Init(IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "IMG_Init: %s\n", IMG_GetError());
        return 1;
    }
    std::string mode = argv[1], out = argv[2];
    std::vector<std::string> rest(argv + 3, argv + argc);
    int rc = 2;
    if (mode == "grid") rc = runGrid(out, rest);
    else if (mode == "compose") rc = runCompose(out, rest);
    else if (mode == "edges") {
        // This mode has no output file, so the argument taken as `out` is really the first picture
        // and goes back to the front of the list.
        rest.insert(rest.begin(), out);
        rc = runEdges(rest);
    }
    else std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    IMG_Quit();
    return rc;
}
