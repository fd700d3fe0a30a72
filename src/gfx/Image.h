#pragma once
// A decoded PNG picture held as RGBA pixels in memory; canvases upload it to a texture on
// first use and cache that per renderer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gfx {

class ImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Image : public std::enable_shared_from_this<Image> {
  public:
    // Limits on the images read (covers, advert creatives, snapshots): checked from the
    // PNG header before decoding, so no file can make the decoder take gigabytes.
    static constexpr uint32_t kMaxSide = 8192;
    static constexpr uint64_t kMaxPixels = uint64_t{4096} * 4096;  // 64 MB of RGBA
    static constexpr uint64_t kMaxEncodedBytes = 64 * 1024 * 1024;

    // Decodes a PNG image; throws ImageError on empty data, anything but PNG, a size beyond
    // the limits or undecodable data.
    static std::shared_ptr<Image> FromBytes(const uint8_t* data, size_t size);
    // Reads and decodes a PNG file; throws ImageError naming the file on failure.
    static std::shared_ptr<Image> FromFile(const std::string& path);
    // Wraps RGBA8 pixels (row-major, width * height * 4 bytes, straight alpha).
    static std::shared_ptr<Image> FromRgba(int width, int height, std::vector<uint8_t> rgba);

    int Width() const { return _width; }
    int Height() const { return _height; }
    // RGBA8, straight alpha, rows of Width() * 4 bytes.
    const std::vector<uint8_t>& Pixels() const { return _rgba; }
    // Unique per image for the lifetime of the process (texture cache key).
    uint64_t Id() const { return _id; }

    // A copy scaled to width x height with a tent filter as wide as the scale (bilinear
    // when enlarging, area-weighted when shrinking), in premultiplied alpha so that
    // transparent pixels do not bleed their colour.
    std::shared_ptr<Image> Resized(int width, int height) const;

    // Encodes as PNG (written to a temporary name, then renamed into place); throws
    // ImageError on failure.
    void SavePng(const std::string& path) const;

  private:
    Image(int width, int height, std::vector<uint8_t> rgba);
    int _width = 0;
    int _height = 0;
    std::vector<uint8_t> _rgba;
    uint64_t _id = 0;
};

}  // namespace gfx
