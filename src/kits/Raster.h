#pragma once
// A small RGBA float raster for padkit's cover art: gradients, antialiased shapes, glows,
// text set with FreeType (DejaVu Sans Bold), and PNG output through libpng.

#include <cstdint>
#include <string>
#include <vector>

namespace kits {

struct Rgb {
    float r = 0, g = 0, b = 0;
    static Rgb Hex(const std::string& hex);  // "#RRGGBB"
    Rgb Mix(const Rgb& o, float t) const {
        return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t};
    }
    Rgb Scale(float k) const { return {r * k, g * k, b * k}; }
};

class Raster {
  public:
    Raster(int width, int height);
    int Width() const { return _w; }
    int Height() const { return _h; }

    // Blends colour c with coverage a (0..1) over pixel (x, y).
    void Blend(int x, int y, const Rgb& c, float a);
    void Add(int x, int y, const Rgb& c, float a);  // additive light
    Rgb At(int x, int y) const;

    void LinearGradient(const Rgb& a, const Rgb& b, float angleDeg);
    void FillCircle(float cx, float cy, float radius, const Rgb& c, float alpha);
    void Ring(float cx, float cy, float radius, float thickness, const Rgb& c, float alpha);
    void Glow(float cx, float cy, float radius, const Rgb& c, float strength);
    void FillRoundedRect(float x, float y, float w, float h, float radius, const Rgb& c,
                         float alpha);
    void Grain(uint64_t seed, float amount);
    void Vignette(float amount);

    // Text with its top-left at (x, y) in pixels; returns the advance width.
    float Text(const std::string& fontPath, const std::string& utf8, float x, float y,
               float pixelSize, const Rgb& c, float alpha);
    float MeasureText(const std::string& fontPath, const std::string& utf8, float pixelSize);

    void Draw(const Raster& src, int x, int y);  // opaque copy
    Raster Downscale(int factor) const;

    void WritePng(const std::string& path) const;  // throws on I/O error
    std::vector<uint8_t> PngBytes() const;         // the same PNG in memory

  private:
    int _w, _h;
    std::vector<float> _px;  // RGB
};

}  // namespace kits
