/*
 * Draws shapes, lines, images and text through an SDL renderer, using plain fills and cached
 * textures. Rounded rectangles, circles and axis-aligned lines all go through Impl::RoundedShape,
 * which splits them into fills and masks; slanted lines are one mask each. Masks and text are
 * stored white and tinted when drawn, so a cached texture serves every colour. BeginFrame must
 * come before a frame's drawing, as it takes the output size and drops old clips, and EndFrame
 * after it, as it tells the caches that the frame is over. The clip stack decides what is skipped
 * before any texture is made.
 */
#include "gfx/SdlCanvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Log.h"
#include "gfx/Coverage.h"
#include "gfx/FontLibrary.h"
#include "gfx/TextureCache.h"

namespace gfx {

namespace {

// Shape geometry is snapped to 1/16 pixel so that equal shapes share their masks.
constexpr double kSubpixel = 16.0;
int Quantize(double v) {
    return static_cast<int>(std::lround(v * kSubpixel));
}
// The same rounding, back in pixels: 10.3 becomes 165 / 16 = 10.3125.
double Snap(double v) {
    return Quantize(v) / kSubpixel;
}

// Stands in for "far away" when a corner mask must not see the shape's other edges.
constexpr double kFar = 100000.0;

// Limits handed to the three texture caches below: 48, 32 and 96 times 2^20.
constexpr size_t kTextBudget = 48u << 20;
constexpr size_t kMaskBudget = 32u << 20;
constexpr size_t kImageBudget = 96u << 20;
// Counts entries in the map of measured texts, which EndFrame checks.
constexpr size_t kMeasureCacheLimit = 20000;

// Values outside 0 to 1 are clamped first, as they would wrap around in a byte. 0.5 becomes 127.5,
// rounded to 128.
Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Adds the int's raw bytes. The width is fixed, so numbers in a key need no separator, and the key
// may contain zero bytes.
void AppendInt(std::string& key, int v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A half-open box: x1 and y1 lie just outside. Boxes that do not meet intersect to an inverted
// one, [0, 10) and [20, 30) to x0 = 20 and x1 = 10, which Empty reports as empty.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    PixelBox Intersect(const PixelBox& o) const {
        return PixelBox{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1),
                        std::min(y1, o.y1)};
    }
};

}  // namespace

// The state behind the canvas. The renderer is borrowed and not destroyed here. Each entry of
// clips is already cut to the ones below it, so the last is the clip in force.
struct SdlCanvas::Impl {
    SDL_Renderer* renderer = nullptr;
    int width = 0, height = 0;
    std::vector<PixelBox> clips;
    // Each kind of texture has its own budget, so a screen full of images does not use up the one
    // for text.
    TextureCache text{kTextBudget};
    TextureCache masks{kMaskBudget};
    TextureCache images{kImageBudget};
    // Keyed by the cleaned line, a zero byte and the FaceKey number, as built in MeasureText.
    std::unordered_map<std::string, SizeF> measured;
    bool fontFailureLogged = false;

    PixelBox Bounds() const {
        PixelBox all{0, 0, width, height};
        return clips.empty() ? all : clips.back();
    }
    // Drawing must pass this test first, since an empty clip is not handed to SDL. FillPixels does
    // not ask; it relies on the check in RoundedShape.
    bool Visible(const PixelBox& box) const { return !box.Intersect(Bounds()).Empty(); }

    // Brings SDL's clip rectangle in line with the stack, so it has to follow each push and pop.
    void ApplyClip() {
        if (clips.empty()) {
            SDL_RenderSetClipRect(renderer, nullptr);
            return;
        }
        const PixelBox& b = clips.back();
        if (b.Empty())
            return;  // nothing is drawn at all while the clip is empty (see Visible)
        SDL_Rect rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        SDL_RenderSetClipRect(renderer, &rect);
    }

    // Fills whole pixels with the colour at `coverage` of its alpha.
    void FillPixels(int x0, int y0, int x1, int y1, Color c, float coverage) {
        if (x1 <= x0 || y1 <= y0 || coverage <= 0)
            return;
        // The colour's alpha and the coverage are multiplied before rounding, so a faint edge can
        // round to 0 and is then skipped.
        Uint8 a = ToByte(c.a * coverage);
        if (a == 0)
            return;
        // Opaque fills replace the pixels: the same result, and far cheaper in software.
        SDL_SetRenderDrawBlendMode(renderer, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), a);
        SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderFillRect(renderer, &rect);
    }

    // Rows [from, to) of the columns [c0, c1) (or columns of rows when !rows), each at its
    // own coverage; neighbours of equal coverage merge into one fill.
    void FillRuns(bool rows, int c0, int c1, int from, int to, Color c,
                  const std::function<float(int)>& coverage) {
        if (c1 <= c0)
            return;
        // Runs are formed on the rounded alpha byte. For an opaque bar from 2.5 to 6 the coverages
        // are 0.5, 1, 1 and 1, which makes two fills: row 2 at 128 and rows 3 to 5 at 255.
        int runStart = from;
        Uint8 runAlpha = 0;
        auto flush = [&](int end) {
            if (end > runStart && runAlpha > 0) {
                // FillPixels multiplies by c.a again, so it is divided out here. With c.a = 0.5
                // and coverage 0.5 the byte is 64; 64 / 255 / 0.5 is about 0.502, and FillPixels
                // comes back to 64.
                float cov = runAlpha / 255.0f / std::max(c.a, 1e-6f);
                if (rows)
                    FillPixels(c0, runStart, c1, end, c, cov);
                else
                    FillPixels(runStart, c0, end, c1, c, cov);
            }
        };
        for (int p = from; p < to; ++p) {
            Uint8 a = ToByte(c.a * coverage(p));
            // The first position opens a run whatever its alpha; flush then sees an empty run and
            // draws nothing.
            if (p == from || a != runAlpha) {
                flush(p);
                runStart = p;
                runAlpha = a;
            }
        }
        // The last run has no change of alpha after it to end it.
        flush(to);
    }

    // Draws an alpha mask covering the pixel block at (bx, by), generated on first use.
    void DrawMask(const std::string& key, int bx, int by, int bw, int bh, Color c,
                  const std::function<float(int, int)>& coverage) {
        if (bw <= 0 || bh <= 0 || !Visible(PixelBox{bx, by, bx + bw, by + bh}))
            return;
        // On a hit, coverage is not called at all, so the key must contain everything the mask's
        // size and pixels depend on. The colour and the position stay out of it.
        const TextureCache::Entry* entry = masks.Find(key);
        if (!entry) {
            std::vector<Uint32> pixels(static_cast<size_t>(bw) * bh);
            // Each pixel is white with the coverage as its alpha: coverage 0.5 gives 0x80FFFFFF.
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x)
                    pixels[static_cast<size_t>(y) * bw + x] =
                        (static_cast<Uint32>(ToByte(coverage(x, y))) << 24) | 0x00FFFFFFu;
            SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STATIC, bw, bh);
            if (!texture)
                return;
            SDL_UpdateTexture(texture, nullptr, pixels.data(), bw * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            entry = masks.Insert(key, texture, bw, bh);
        }
        // Colour and alpha are set at each draw, because the texture may last have been used for a
        // shape of another colour.
        SDL_SetTextureColorMod(entry->texture, ToByte(c.r), ToByte(c.g), ToByte(c.b));
        SDL_SetTextureAlphaMod(entry->texture, ToByte(c.a));
        SDL_Rect dst{bx, by, bw, bh};
        SDL_RenderCopy(renderer, entry->texture, nullptr, &dst);
    }

    // A rounded rectangle, filled (thickness <= 0) or as a ring of that thickness inside
    // its edge. Corners and small shapes are masks; straight edges are rows and columns of
    // partial coverage; the interior is one fill.
    void RoundedShape(RectF rect, float radius, float thickness, Color c) {
        bool fill = thickness <= 0;
        // Written as !(w > 0) so that NaN is turned away along with zero and negative sizes.
        if (c.a <= 0 || !(rect.w > 0) || !(rect.h > 0))
            return;
        // The edges are snapped, not the width and height, so shapes that share an edge also share
        // it after snapping.
        double L = Snap(rect.x), T = Snap(rect.y), R = Snap(rect.x + rect.w),
               B = Snap(rect.y + rect.h);
        // A very thin shape can have both its edges snapped to the same sixteenth, and nothing is
        // left to draw.
        if (R <= L || B <= T)
            return;
        double half = std::min(R - L, B - T) * 0.5;
        // A radius beyond half the shorter side is cut to that half, which gives fully rounded
        // ends.
        double rad = std::clamp(Snap(radius), 0.0, half);
        double t = fill ? 0.0 : std::clamp(Snap(thickness), 0.0, half);
        // A stroke thinner than 1/32 pixel snaps to 0. It must end here, since a ring of no
        // thickness has nothing to show.
        if (!fill && t <= 0)
            return;
        // The block of whole pixels the shape touches, partly covered ones included.
        int X0 = static_cast<int>(std::floor(L)), Y0 = static_cast<int>(std::floor(T));
        int X1 = static_cast<int>(std::ceil(R)), Y1 = static_cast<int>(std::ceil(B));
        if (!Visible(PixelBox{X0, Y0, X1, Y1}))
            return;

        auto shapeCoverage = [fill, rad, t](const ShapeBox& box) {
            return [fill, rad, t, box](int x, int y) {
                return fill ? Coverage::Fill(x, y, box, rad) : Coverage::Stroke(x, y, box, rad, t);
            };
        };
        // The first letter keeps fills, strokes and the lines from DrawLine apart in the shared
        // cache. The box is relative to its pixel block, so equal shapes at different whole-pixel
        // positions get the same key.
        auto maskKey = [fill, rad, t](int bw, int bh, const ShapeBox& box) {
            std::string key(1, fill ? 'F' : 'S');
            for (int v : {bw, bh, Quantize(box.left), Quantize(box.top), Quantize(box.right),
                          Quantize(box.bottom), Quantize(rad), Quantize(t)})
                AppendInt(key, v);
            return key;
        };
        // Takes the block in canvas pixels, but the shape's box relative to the block's top left
        // corner.
        auto mask = [&](int bx0, int by0, int bx1, int by1, ShapeBox box) {
            DrawMask(maskKey(bx1 - bx0, by1 - by0, box), bx0, by0, bx1 - bx0, by1 - by0, c,
                     shapeCoverage(box));
        };

        // A ring thicker than its radius has an inner corner further in than the rounding, so the
        // corner piece must reach as far as the larger of the two.
        double corner = fill ? rad : std::max(rad, t);
        // The columns and rows between the corner pieces, rounded inwards so that no curved pixel
        // is among them. With L = 10.25, R = 110.25 and a corner of 8 they run from ceil(18.25) =
        // 19 to floor(102.25) = 102.
        int ix0 = static_cast<int>(std::ceil(L + corner)),
            ix1 = static_cast<int>(std::floor(R - corner));
        int iy0 = static_cast<int>(std::ceil(T + corner)),
            iy1 = static_cast<int>(std::floor(B - corner));
        const bool wide = ix1 - ix0 >= 2, tall = iy1 - iy0 >= 2;
        // Small shapes are one mask; larger ones are split so their masks stay small and
        // are shared between sizes.
        if ((!wide && !tall) || (X1 - X0 <= 48 && Y1 - Y0 <= 48)) {
            mask(X0, Y0, X1, Y1, ShapeBox{L - X0, T - Y0, R - X0, B - Y0});
            return;
        }
        // Coverage of a row (across the whole height) or a column (across the whole width).
        auto acrossRows = [&](int row) {
            return fill ? Coverage::Span(T, B, row)
                        : Coverage::Span(T, T + t, row) + Coverage::Span(B - t, B, row);
        };
        auto acrossColumns = [&](int col) {
            return fill ? Coverage::Span(L, R, col)
                        : Coverage::Span(L, L + t, col) + Coverage::Span(R - t, R, col);
        };
        if (!tall) {
            // A thin horizontal bar: two end caps and rows of the middle. The caps do not
            // depend on the length, so a growing bar (a progress bar) reuses them.
            mask(X0, Y0, ix0, Y1, ShapeBox{L - X0, T - Y0, kFar, B - Y0});
            // The right cap is measured from ix1, with the left edge moved far away, so it sees
            // only the right end.
            mask(ix1, Y0, X1, Y1, ShapeBox{-kFar, T - Y0, R - ix1, B - Y0});
            FillRuns(true, ix0, ix1, Y0, Y1, c, acrossRows);
            return;
        }
        // Here the shape must be tall, as shapes that are neither were drawn above. It is the same
        // split turned on its side: top and bottom caps with columns between them.
        if (!wide) {
            mask(X0, Y0, X1, iy0, ShapeBox{L - X0, T - Y0, R - X0, kFar});
            mask(X0, iy1, X1, Y1, ShapeBox{L - X0, -kFar, R - X0, B - iy1});
            FillRuns(false, iy0, iy1, X0, X1, c, acrossColumns);
            return;
        }
        // Each corner sees only its own two edges. With L = 10.25, T = 20 and radius 8 the first
        // block is columns 10 to 18, and its box starts at 0.25 and 0.
        mask(X0, Y0, ix0, iy0, ShapeBox{L - X0, T - Y0, kFar, kFar});
        mask(ix1, Y0, X1, iy0, ShapeBox{-kFar, T - Y0, R - ix1, kFar});
        mask(X0, iy1, ix0, Y1, ShapeBox{L - X0, -kFar, kFar, B - iy1});
        mask(ix1, iy1, X1, Y1, ShapeBox{-kFar, -kFar, R - ix1, B - iy1});

        // Between the top corners a ring shows only its top band; the bottom band is left to
        // bottomRow.
        auto topRow = [&](int row) {
            return fill ? Coverage::Span(T, B, row) : Coverage::Span(T, T + t, row);
        };
        auto bottomRow = [&](int row) {
            return fill ? Coverage::Span(T, B, row) : Coverage::Span(B - t, B, row);
        };
        // The four corners, these two strips and the middle rows cover the shape without
        // overlapping. An overlap would show in translucent colours, as those pixels would be
        // blended twice. Inside a ring the coverage is 0 and FillRuns draws nothing.
        FillRuns(true, ix0, ix1, Y0, iy0, c, topRow);
        FillRuns(true, ix0, ix1, iy1, Y1, c, bottomRow);
        FillRuns(false, iy0, iy1, X0, X1, c, acrossColumns);
    }
};

// Running BeginFrame here makes the size and the clip valid even before the first frame.
SdlCanvas::SdlCanvas(SDL_Renderer* renderer) : _impl(std::make_unique<Impl>()) {
    _impl->renderer = renderer;
    BeginFrame();
}

SdlCanvas::~SdlCanvas() = default;

// Clips left over from an unbalanced frame are dropped, both from the stack and from SDL.
void SdlCanvas::BeginFrame() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_impl->renderer, &w, &h);
    _impl->width = w;
    _impl->height = h;
    _impl->clips.clear();
    SDL_RenderSetClipRect(_impl->renderer, nullptr);
    SDL_SetRenderDrawBlendMode(_impl->renderer, SDL_BLENDMODE_BLEND);
}

void SdlCanvas::EndFrame() {
    _impl->text.EndFrame();
    _impl->masks.EndFrame();
    _impl->images.EndFrame();
    // The map is emptied as a whole and only between frames, so it may grow past the limit within
    // one frame.
    if (_impl->measured.size() > kMeasureCacheLimit)
        _impl->measured.clear();
}

SdlCanvas::CacheStats SdlCanvas::Stats() const {
    CacheStats s;
    s.textTextures = _impl->text.Count();
    s.maskTextures = _impl->masks.Count();
    s.imageTextures = _impl->images.Count();
    s.bytes = _impl->text.Bytes() + _impl->masks.Bytes() + _impl->images.Bytes();
    return s;
}

int SdlCanvas::Width() const {
    return _impl->width;
}
int SdlCanvas::Height() const {
    return _impl->height;
}

// SDL_RenderClear ignores the clip rectangle and the blend mode, so the whole output takes this
// colour, alpha included.
void SdlCanvas::Clear(Color c) {
    SDL_SetRenderDrawColor(_impl->renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_RenderClear(_impl->renderer);
}

// Like Clear but held to the current clip: without blending, the colour replaces the pixels.
// RecordingCanvas uses it in place of Clear when it redraws a region.
void SdlCanvas::FillClip(Color c) {
    const PixelBox b = _impl->Bounds();
    if (b.Empty())
        return;
    SDL_SetRenderDrawBlendMode(_impl->renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_impl->renderer, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
    SDL_Rect rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
    SDL_RenderFillRect(_impl->renderer, &rect);
}

void SdlCanvas::FillRoundedRect(RectF rect, float radius, Color c) {
    _impl->RoundedShape(rect, radius, 0, c);
}

void SdlCanvas::StrokeRoundedRect(RectF rect, float radius, float thickness, Color c) {
    // RoundedShape takes a thickness of 0 or less to mean a filled shape, so such strokes must
    // stop here.
    if (thickness > 0)
        _impl->RoundedShape(rect, radius, thickness, c);
}

// A circle is a square whose corner radius is half its side.
void SdlCanvas::FillCircle(float cx, float cy, float radius, Color c) {
    if (radius > 0)
        _impl->RoundedShape(RectF{cx - radius, cy - radius, 2 * radius, 2 * radius}, radius, 0, c);
}

void SdlCanvas::DrawLine(float x0, float y0, float x1, float y1, float thickness, Color c) {
    if (!(thickness > 0) || c.a <= 0)
        return;
    float half = thickness * 0.5f;
    // The ends are cut flat at the end points: (10, 5) to (50, 5) with thickness 2 fills x 10 to
    // 50 and y 4 to 6. If both points are equal, the rectangle has no height and nothing is drawn.
    if (x0 == x1 || y0 == y1) {  // axis-aligned: an exact rectangle
        float l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1),
              b = std::max(y0, y1);
        RectF rect = x0 == x1 ? RectF{x0 - half, t, thickness, b - t}
                              : RectF{l, y0 - half, r - l, thickness};
        _impl->RoundedShape(rect, 0, 0, c);
        return;
    }
    // Half the thickness plus one pixel leaves room for the antialiased rim on every side.
    double pad = half + 1.0;
    int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - pad));
    int by0 = static_cast<int>(std::floor(std::min(y0, y1) - pad));
    int bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + pad));
    int by1 = static_cast<int>(std::ceil(std::max(y0, y1) + pad));
    // The end points are taken relative to the block, so a line moved by whole pixels finds the
    // same mask. With x0 = 10.3 as the left end and thickness 2, the block starts at 8 and ax is
    // 2.3, snapped to 2.3125.
    double ax = Snap(x0 - bx0), ay = Snap(y0 - by0), ex = Snap(x1 - bx0), ey = Snap(y1 - by0);
    double th = Snap(thickness);
    std::string key(1, 'L');
    // The key holds the block's size and each value the coverage function below uses.
    for (int v : {bx1 - bx0, by1 - by0, Quantize(ax), Quantize(ay), Quantize(ex), Quantize(ey),
                  Quantize(th)})
        AppendInt(key, v);
    _impl->DrawMask(key, bx0, by0, bx1 - bx0, by1 - by0, c,
                    [=](int x, int y) { return Coverage::Segment(x, y, ax, ay, ex, ey, th); });
}

void SdlCanvas::DrawImage(const Image& image, RectF dst, Color tint, float cornerRadius) {
    if (tint.a <= 0 || !(dst.w > 0) || !(dst.h > 0))
        return;
    // The edges are rounded to whole pixels, and the size follows from them. x = 10.6 with w = 0.3
    // gives 11 and 11, a width of 0, which is raised to 1.
    int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
    int w = std::max(1, static_cast<int>(std::lround(dst.x + dst.w)) - x0);
    int h = std::max(1, static_cast<int>(std::lround(dst.y + dst.h)) - y0);
    if (!_impl->Visible(PixelBox{x0, y0, x0 + w, y0 + h}))
        return;
    // Very large targets are drawn by the renderer's own scaling rather than cached.
    constexpr int64_t kMaxCachedPixels = 4096LL * 4096LL;
    double radius = std::clamp(Snap(cornerRadius), 0.0, std::min(w, h) * 0.5);
    std::string key;
    // The id is wider than an int and goes in as two numbers, the low 31 bits and those above:
    // 2^31 + 5 becomes 5 and 1.
    AppendInt(key, static_cast<int>(image.Id() & 0x7fffffff));
    AppendInt(key, static_cast<int>(image.Id() >> 31));
    // The target size is part of the key because the cached pixels are already scaled to it; each
    // size of an image has its own texture.
    for (int v : {w, h, Quantize(radius)})
        AppendInt(key, v);
    const TextureCache::Entry* entry = _impl->images.Find(key);
    if (!entry) {
        // The limit is 16,777,216 pixels. Above it the texture has the image's own size, and
        // SDL_RenderCopy stretches it to the target.
        bool scaled = static_cast<int64_t>(w) * h <= kMaxCachedPixels;
        std::shared_ptr<Image> pixels;
        try {
            pixels = scaled ? image.Resized(w, h)
                            : Image::FromRgba(image.Width(), image.Height(), image.Pixels());
        } catch (const ImageError& e) {
            core::Log::Exception(e);
            return;
        }
        // Works on a copy, since the image's own pixels must stay as they are.
        std::vector<uint8_t> rgba = pixels->Pixels();
        // The corners are worked out for w by h pixels, which only a scaled copy has.
        if (radius > 0 && scaled) {
            ShapeBox box{0, 0, static_cast<double>(w), static_cast<double>(h)};
            for (int y = 0; y < h; ++y) {
                // Only rows and columns within the radius of an edge can be cut.
                bool edgeRow = y < radius + 1 || y >= h - radius - 1;
                for (int x = 0; x < w; ++x) {
                    if (!edgeRow && x >= radius + 1 && x < w - radius - 1)
                        continue;
                    uint8_t& a = rgba[(static_cast<size_t>(y) * w + x) * 4 + 3];
                    // The coverage scales the alpha that is already there, so transparent parts
                    // stay transparent: 200 at coverage 0.5 becomes 100.
                    a = static_cast<uint8_t>(std::lround(a * Coverage::Fill(x, y, box, radius)));
                }
            }
        }
        SDL_Texture* texture =
            SDL_CreateTexture(_impl->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              pixels->Width(), pixels->Height());
        if (!texture) {
            core::Log::Errorf("cannot create an image texture: {}", SDL_GetError());
            return;
        }
        SDL_UpdateTexture(texture, nullptr, rgba.data(), pixels->Width() * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        // Only a weak reference goes along, so a cached texture does not keep its image alive.
        entry = _impl->images.Insert(key, texture, pixels->Width(), pixels->Height(),
                                     std::weak_ptr<const void>(image.weak_from_this()));
    }
    SDL_SetTextureColorMod(entry->texture, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
    SDL_SetTextureAlphaMod(entry->texture, ToByte(tint.a));
    SDL_Rect rect{x0, y0, w, h};
    SDL_RenderCopy(_impl->renderer, entry->texture, nullptr, &rect);
}

namespace {

// Fonts are used in whole pixel sizes from 1 to 512: 13.5 becomes 14 and 0.3 becomes 1. Zero,
// negative and NaN sizes give 0, which callers take as nothing to draw or measure.
int FontPixels(float pixelSize) {
    if (!(pixelSize > 0))
        return 0;
    return std::clamp(static_cast<int>(std::lround(pixelSize)), 1, 512);
}

// The pixel size and the face in one number, for the text caches' keys.
int FaceKey(int px, FontFace face) {
    // Multiplying by 4 leaves the two low bits free for the face: 14 pixels, bold and condensed,
    // is 56 + 1 + 2 = 59.
    return px * 4 + (face.bold ? 1 : 0) + (face.condensed ? 2 : 0);
}

// One line: line breaks and other control characters are not drawn.
std::string SingleLine(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // The comparison is made unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and
    // up, are kept. Zero bytes are dropped, which lets the cache keys use one as the end of the
    // text.
    for (char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t')
            out.push_back(ch == '\t' ? ' ' : ch);
    return out;
}

}  // namespace

SizeF SdlCanvas::MeasureText(std::string_view utf8, float pixelSize, FontFace face) {
    int px = FontPixels(pixelSize);
    if (px == 0)
        return {};
    std::string key = SingleLine(utf8);
    key.push_back('\0');
    AppendInt(key, FaceKey(px, face));
    auto it = _impl->measured.find(key);
    if (it != _impl->measured.end())
        return it->second;
    TTF_Font* font = nullptr;
    try {
        font = FontLibrary::Instance().Get(px, face);
    } catch (const FontError& e) {
        // Without a font the size is estimated at half the pixel size per byte and 1.2 times it in
        // height: 10 bytes at 20 pixels give 100 by 24. The estimate is not cached, so a later
        // call tries the font again.
        if (!_impl->fontFailureLogged)
            core::Log::Exception(e);
        _impl->fontFailureLogged = true;
        return SizeF{0.5f * px * static_cast<float>(utf8.size()), 1.2f * px};
    }
    // The first zero byte ends the text within the key, so this gives back the cleaned line.
    std::string line = key.substr(0, key.find('\0'));
    int w = 0, h = 0;
    // An empty line is 0 wide but still has the font's height.
    if (!line.empty())
        TTF_SizeUTF8(font, line.c_str(), &w, &h);
    SizeF size{static_cast<float>(w), static_cast<float>(TTF_FontHeight(font))};
    _impl->measured.emplace(std::move(key), size);
    return size;
}

void SdlCanvas::DrawText(std::string_view utf8, float x, float yTop, float pixelSize, FontFace face,
                         Color c) {
    int px = FontPixels(pixelSize);
    if (px == 0 || c.a <= 0 || utf8.empty())
        return;
    std::string line = SingleLine(utf8);
    // A line of spaces only would leave no mark, so no texture is made for it.
    if (line.find_first_not_of(' ') == std::string::npos)
        return;
    int x0 = static_cast<int>(std::lround(x)), y0 = static_cast<int>(std::lround(yTop));
    std::string key = line;
    key.push_back('\0');
    AppendInt(key, FaceKey(px, face));
    const TextureCache::Entry* entry = _impl->text.Find(key);
    if (!entry) {
        // Cull before rendering anything new: the extent is known from the metrics.
        SizeF extent = MeasureText(line, static_cast<float>(px), face);
        if (!_impl->Visible(PixelBox{x0, y0, x0 + static_cast<int>(std::ceil(extent.w)) + 1,
                                     y0 + static_cast<int>(std::ceil(extent.h)) + 1}))
            return;
        TTF_Font* font = nullptr;
        try {
            font = FontLibrary::Instance().Get(px, face);
        } catch (const FontError&) {
            return;  // logged once by MeasureText
        }
        // Rendered in white, because the colour is applied when the texture is drawn and is not
        // part of the key.
        SDL_Surface* surface =
            TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (!surface)
            return;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(_impl->renderer, surface);
        // The size has to be read before the surface is freed; the texture holds its own copy of
        // the pixels.
        int w = surface->w, h = surface->h;
        SDL_FreeSurface(surface);
        if (!texture)
            return;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        entry = _impl->text.Insert(key, texture, w, h);
    }
    // Needed here as well: a text found in the cache has skipped the check above, and the rendered
    // size is now known.
    if (!_impl->Visible(PixelBox{x0, y0, x0 + entry->width, y0 + entry->height}))
        return;
    SDL_SetTextureColorMod(entry->texture, ToByte(c.r), ToByte(c.g), ToByte(c.b));
    SDL_SetTextureAlphaMod(entry->texture, ToByte(c.a));
    SDL_Rect dst{x0, y0, entry->width, entry->height};
    SDL_RenderCopy(_impl->renderer, entry->texture, nullptr, &dst);
}

void SdlCanvas::PushClip(RectF r) {
    PixelBox box{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.x + r.w)),
                 static_cast<int>(std::lround(r.y + r.h))};
    // An empty result is pushed too, so that each PushClip still has its own PopClip.
    // RecordingCanvas rounds and cuts finite clips the same way, which keeps its bounds in step
    // with what is drawn.
    box = box.Intersect(_impl->Bounds());
    _impl->clips.push_back(box);
    _impl->ApplyClip();
}

// Returns to the clip around the one removed, or to the whole output once the stack is empty. An
// unmatched call changes nothing.
void SdlCanvas::PopClip() {
    if (_impl->clips.empty()) {
        core::Log::Warning("canvas: PopClip without PushClip");
        return;
    }
    _impl->clips.pop_back();
    _impl->ApplyClip();
}

}  // namespace gfx
