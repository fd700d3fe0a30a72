/*
 * Draws into one float buffer, three values per pixel row by row, and encodes it as an 8-bit RGB
 * PNG. Shapes and text work out a coverage per pixel and hand it to Blend, glows to Add, and those
 * two drop whatever falls off the canvas. Gradient, grain and vignette write to the buffer
 * directly. The order of calls shows in the picture, since a step works on what is already there:
 * LinearGradient overwrites the whole canvas, so it belongs first. Values may leave 0..1 along the
 * way and are clamped only when the PNG is written.
 */
#include "kits/Raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "kits/Rng.h"

namespace kits {

// The first character is dropped unchecked, so the leading "#" is required. "#FF8000" parses to
// 0xFF8000 and gives r = 1, g = 128/255 (about 0.5), b = 0. An empty string or one without hex
// digits after the first character throws from the standard library.
Rgb Rgb::Hex(const std::string& hex) {
    auto v = std::stoul(hex.substr(1), nullptr, 16);
    return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f};
}

// The buffer starts at zero, which is black. Widening the width to size_t first keeps the product
// from overflowing int.
Raster::Raster(int width, int height) : _w(width), _h(height), _px(size_t(width) * height * 3) {}

void Raster::Blend(int x, int y, const Rgb& c, float a) {
    if (x < 0 || y < 0 || x >= _w || y >= _h || a <= 0)
        return;
    // A coverage above 1 would carry the pixel past the target colour. Below that it moves part of
    // the way: 0.2 towards 1.0 at a = 0.25 gives 0.4.
    a = std::min(a, 1.0f);
    float* p = &_px[(size_t(y) * _w + x) * 3];
    p[0] += (c.r - p[0]) * a;
    p[1] += (c.g - p[1]) * a;
    p[2] += (c.b - p[2]) * a;
}

// Unlike in Blend, a has no upper cap. The result stays at or below 1 as long as the pixel and c *
// a do: 0.5 lit with 0.5 gives 1 - 0.5 * 0.5 = 0.75.
void Raster::Add(int x, int y, const Rgb& c, float a) {
    if (x < 0 || y < 0 || x >= _w || y >= _h || a <= 0)
        return;
    float* p = &_px[(size_t(y) * _w + x) * 3];
    // Screen blend: brightens without blowing out.
    p[0] = 1 - (1 - p[0]) * (1 - c.r * a);
    p[1] = 1 - (1 - p[1]) * (1 - c.g * a);
    p[2] = 1 - (1 - p[2]) * (1 - c.b * a);
}

// No bounds check here, unlike Blend and Add: the caller must stay inside the canvas.
Rgb Raster::At(int x, int y) const {
    const float* p = &_px[(size_t(y) * _w + x) * 3];
    return {p[0], p[1], p[2]};
}

void Raster::LinearGradient(const Rgb& a, const Rgb& b, float angleDeg) {
    float ang = angleDeg * 3.14159265358979323846f / 180.0f;
    float dx = std::cos(ang), dy = std::sin(ang);
    // The extent of the canvas along the gradient's direction, so that t reaches 0 and 1 at the
    // outermost corners at whatever angle. As y grows downwards, 90 degrees runs from top to
    // bottom.
    float span = std::fabs(dx) * _w + std::fabs(dy) * _h;
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) {
            float t = ((x - _w / 2.0f) * dx + (y - _h / 2.0f) * dy) / span + 0.5f;
            t = std::clamp(t, 0.0f, 1.0f);
            // Smoothstep eases both ends: on a canvas 100 wide at 0 degrees, x = 75 has t = 0.75,
            // which becomes 0.84.
            t = t * t * (3 - 2 * t);
            Rgb c = a.Mix(b, t);
            float* p = &_px[(size_t(y) * _w + x) * 3];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
}

void Raster::FillCircle(float cx, float cy, float radius, const Rgb& c, float alpha) {
    // Two spare pixels around the circle keep the soft edge inside the box, also after the casts
    // cut off fractions.
    int x0 = static_cast<int>(cx - radius - 2), x1 = static_cast<int>(cx + radius + 2);
    int y0 = static_cast<int>(cy - radius - 2), y1 = static_cast<int>(cy + radius + 2);
    for (int y = std::max(0, y0); y <= std::min(_h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(_w - 1, x1); ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage falls from 1 to 0 across one pixel at the edge: with radius 10, a pixel
            // centre at distance 9.5 gets 1, at 10 gets 0.5 and at 10.5 gets 0.
            Blend(x, y, c, std::clamp(radius - d + 0.5f, 0.0f, 1.0f) * alpha);
        }
}

void Raster::Ring(float cx, float cy, float radius, float thickness, const Rgb& c, float alpha) {
    float outer = radius + thickness / 2;
    int x0 = static_cast<int>(cx - outer - 2), x1 = static_cast<int>(cx + outer + 2);
    int y0 = static_cast<int>(cy - outer - 2), y1 = static_cast<int>(cy + outer + 2);
    for (int y = std::max(0, y0); y <= std::min(_h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(_w - 1, x1); ++x) {
            // Distance from the ring's centre line, so the inner and outer edges are softened by
            // the same formula. With radius 20 and thickness 4, distances 18 and 22 from the
            // centre both give coverage 0.5.
            float d = std::fabs(std::hypot(x + 0.5f - cx, y + 0.5f - cy) - radius);
            Blend(x, y, c, std::clamp(thickness / 2 - d + 0.5f, 0.0f, 1.0f) * alpha);
        }
}

void Raster::Glow(float cx, float cy, float radius, const Rgb& c, float strength) {
    int x0 = static_cast<int>(cx - radius), x1 = static_cast<int>(cx + radius);
    int y0 = static_cast<int>(cy - radius), y1 = static_cast<int>(cy + radius);
    for (int y = std::max(0, y0); y <= std::min(_h - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(_w - 1, x1); ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            if (d >= 1)
                continue;
            // Quadratic falloff: a quarter of the strength at half the radius and nothing at the
            // rim, so the box needs no padding.
            float a = (1 - d) * (1 - d) * strength;
            Add(x, y, c, a);
        }
}

void Raster::FillRoundedRect(float rx, float ry, float w, float h, float radius, const Rgb& c,
                             float alpha) {
    for (int y = std::max(0, int(ry) - 1); y <= std::min(_h - 1, int(ry + h) + 1); ++y)
        for (int x = std::max(0, int(rx) - 1); x <= std::min(_w - 1, int(rx + w) + 1); ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // Signed distance to the outline: qx and qy are measured from the rectangle shrunk by
            // radius, and out is negative inside. For w = 100, h = 40, radius = 10, the middle of
            // the right edge has qx = 10 and qy = -10, so out = 0 and coverage is 0.5. The radius
            // should not exceed half the shorter side.
            float qx = std::fabs(px - (rx + w / 2)) - (w / 2 - radius);
            float qy = std::fabs(py - (ry + h / 2)) - (h / 2 - radius);
            float out = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                        std::min(std::max(qx, qy), 0.0f) - radius;
            Blend(x, y, c, std::clamp(0.5f - out, 0.0f, 1.0f) * alpha);
        }
}

void Raster::Grain(uint64_t seed, float amount) {
    Rng rng(seed);
    // One draw per channel, not per pixel, so the noise is coloured. Nothing is clamped here.
    for (float& v : _px)
        v += static_cast<float>(rng.Bipolar()) * amount;
}

void Raster::Vignette(float amount) {
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) {
            float dx = (x - _w / 2.0f) / (_w / 2.0f), dy = (y - _h / 2.0f) / (_h / 2.0f);
            // The halved square sum is 1 in the corners and 0.5 in the middle of an edge. With
            // amount 0.4, corners keep 0.6 of their brightness, edge middles 0.8 and the centre
            // all of it.
            float k = 1 - amount * std::min(1.0f, (dx * dx + dy * dy) * 0.5f);
            float* p = &_px[(size_t(y) * _w + x) * 3];
            p[0] *= k, p[1] *= k, p[2] *= k;
        }
}

namespace {

// Owns a FreeType library and one face opened from it. It must not be copied, as both copies would
// release the same handles.
struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Face(const std::string& path) {
        if (FT_Init_FreeType(&lib) != 0)
            throw std::runtime_error("FreeType init failed");
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
            // The destructor does not run when the constructor throws, so the library is released
            // by hand.
            FT_Done_FreeType(lib);
            throw std::runtime_error(path + ": cannot load font");
        }
    }
    ~Face() {
        // The face goes first: releasing the library also destroys the faces it still holds.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

// Decodes UTF-8 to code points without validating it. The lead byte sets the length and the bytes
// after it add six bits each: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9. A sequence cut off
// at the end of the string yields the bits it has, with no read past the end.
std::vector<uint32_t> Utf8(const std::string& s) {
    std::vector<uint32_t> cps;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        cps.push_back(cp);
        i += n;
    }
    return cps;
}

// Walks the text once, handing each rendered glyph to the callback with its pen position, and
// returns the total advance. MeasureText and Text share it, so their widths agree. The font is
// opened anew per call, and the glyph slot is overwritten by the next load, so the callback must
// use it at once.
template <typename Fn>
float Layout(const std::string& fontPath, const std::string& utf8, float pixelSize, Fn&& glyph) {
    Face f(fontPath);
    // A width of 0 means the same as the height. The fraction is dropped: 24.9 sets 24.
    FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize));
    float pen = 0;
    FT_UInt prev = 0;
    // FreeType's metrics count in 1/64 pixel: 1152 is 18 pixels.
    float ascender = f.face->size->metrics.ascender / 64.0f;
    for (uint32_t cp : Utf8(utf8)) {
        FT_UInt gi = FT_Get_Char_Index(f.face, cp);
        if (prev && gi && FT_HAS_KERNING(f.face)) {
            FT_Vector k;
            FT_Get_Kerning(f.face, prev, gi, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.0f;
        }
        // A glyph that fails to load takes no space, and the next one is kerned against the last
        // that did load.
        if (FT_Load_Glyph(f.face, gi, FT_LOAD_RENDER) != 0)
            continue;
        glyph(f.face->glyph, pen, ascender);
        pen += f.face->glyph->advance.x / 64.0f;
        prev = gi;
    }
    return pen;
}

}  // namespace

float Raster::MeasureText(const std::string& fontPath, const std::string& utf8, float pixelSize) {
    return Layout(fontPath, utf8, pixelSize, [](FT_GlyphSlot, float, float) {});
}

float Raster::Text(const std::string& fontPath, const std::string& utf8, float x, float y,
                   float pixelSize, const Rgb& c, float alpha) {
    return Layout(fontPath, utf8, pixelSize, [&](FT_GlyphSlot g, float pen, float ascender) {
        const FT_Bitmap& bm = g->bitmap;
        // Only the drawing position is rounded; pen keeps its fraction, so rounding errors do not
        // add up along the line.
        int ox = static_cast<int>(std::lround(x + pen)) + g->bitmap_left;
        // y is the top of the line, and the baseline lies ascender below it. bitmap_top counts
        // upwards from the baseline: y = 10, ascender 18 and bitmap_top 14 put the first row at
        // 14.
        int oy = static_cast<int>(std::lround(y + ascender)) - g->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned col = 0; col < bm.width; ++col) {
                // Rows lie pitch bytes apart, which can be more than the width.
                float a = bm.buffer[r * bm.pitch + col] / 255.0f;
                Blend(ox + static_cast<int>(col), oy + static_cast<int>(r), c, a * alpha);
            }
    });
}

// Goes through Blend, so a source that hangs over an edge, also at negative x or y, is clipped.
void Raster::Draw(const Raster& src, int x, int y) {
    for (int sy = 0; sy < src._h; ++sy)
        for (int sx = 0; sx < src._w; ++sx)
            Blend(x + sx, y + sy, src.At(sx, sy), 1.0f);
}

Raster Raster::Downscale(int factor) const {
    // Averages blocks of factor by factor pixels. The division drops what does not fill a block:
    // at factor 2, a width of 1001 gives 500 and the last column is ignored.
    Raster out(_w / factor, _h / factor);
    for (int y = 0; y < out._h; ++y)
        for (int x = 0; x < out._w; ++x) {
            float acc[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const float* p = &_px[(size_t(y * factor + dy) * _w + x * factor + dx) * 3];
                    acc[0] += p[0], acc[1] += p[1], acc[2] += p[2];
                }
            float* q = &out._px[(size_t(y) * out._w + x) * 3];
            float k = 1.0f / (factor * factor);
            q[0] = acc[0] * k, q[1] = acc[1] * k, q[2] = acc[2] * k;
        }
    return out;
}

void Raster::WritePng(const std::string& path) const {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        throw std::runtime_error(path + ": cannot be written");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero and leads
    // into the cleanup. It has to be set before the calls below that can fail.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(fp);
        throw std::runtime_error(path + ": PNG encoding failed");
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, static_cast<png_uint_32>(_w), static_cast<png_uint_32>(_h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(_w) * 3);
    for (int y = 0; y < _h; ++y) {
        for (int i = 0; i < _w * 3; ++i) {
            // Without the clamp, values pushed out of range, by Grain for one, would wrap around
            // in the cast to a byte.
            float v = std::clamp(_px[size_t(y) * _w * 3 + i], 0.0f, 1.0f);
            row[i] = static_cast<png_byte>(std::lround(std::pow(v, 1.0f) * 255.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    if (std::fclose(fp) != 0)
        throw std::runtime_error(path + ": cannot be written");
}

std::vector<uint8_t> Raster::PngBytes() const {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // The io pointer is the out vector passed above, which grows by each piece libpng
            // hands over.
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(_w), static_cast<png_uint_32>(_h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(_w) * 3);
    for (int y = 0; y < _h; ++y) {
        for (int i = 0; i < _w * 3; ++i) {
            // Must match the conversion in WritePng for both to give the same pixels.
            const float v = std::clamp(_px[size_t(y) * _w * 3 + i], 0.0f, 1.0f);
            row[i] = static_cast<png_byte>(std::lround(v * 255.0f));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace kits
