#include "gfx/Image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gfx {

namespace {

std::atomic<uint64_t> g_nextImageId{1};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The chunks of a PNG that make the picture, after checking that every chunk lies within
// the data: libpng would otherwise take the memory a damaged length claims (gigabytes for
// a few bytes) before noticing the end of the data. Ancillary chunks other than
// transparency and colour space (texts, profiles, animation, ...) are left out: they are
// compressed data the app never shows. Critical chunks all stay, so libpng still refuses
// one it does not know.
std::vector<uint8_t> PictureChunks(const uint8_t* data, size_t size, const std::string& what) {
    std::vector<uint8_t> out(data, data + 8);
    out.reserve(size);
    size_t pos = 8;
    while (pos < size) {
        if (size - pos < 12)
            throw ImageError(what + ": truncated PNG chunk at byte " + std::to_string(pos));
        const uint32_t length = BigEndian32(data + pos);
        if (length > size - pos - 12)
            throw ImageError(what + ": PNG chunk at byte " + std::to_string(pos) + " claims " +
                             std::to_string(length) + " bytes, more than the data holds");
        const uint8_t* type = data + pos + 4;
        const bool ancillary = (type[0] & 0x20) != 0;
        const bool keep = !ancillary || std::memcmp(type, "tRNS", 4) == 0 ||
                          std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0 ||
                          std::memcmp(type, "cHRM", 4) == 0;
        if (keep)
            out.insert(out.end(), data + pos, data + pos + 12 + length);
        pos += 12 + size_t{length};
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    return out;
}

// Images come from content and adverts, so only PNG is decoded (not every format
// SDL2_image knows, whose other loaders have no business seeing downloaded bytes), by
// libpng's reader from memory, which fails cleanly at the end of the data (SDL2_image's
// PNG loader does not and can spin on a damaged file), and the size in the header is
// checked before any pixel memory is taken.
std::shared_ptr<Image> DecodePng(const uint8_t* data, size_t size, const std::string& what) {
    if (!data || size == 0)
        throw ImageError(what + ": image data is empty");
    // Signature, then the IHDR chunk: length, "IHDR", width, height, ...
    if (size < 33 || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0 ||
        std::memcmp(data + 12, "IHDR", 4) != 0)
        throw ImageError(what + ": not a PNG image");
    if (size > Image::kMaxEncodedBytes)
        throw ImageError(what + ": image of " + std::to_string(size) +
                         " bytes exceeds the limit of " + std::to_string(Image::kMaxEncodedBytes));
    const uint32_t width = BigEndian32(data + 16), height = BigEndian32(data + 20);
    if (width == 0 || height == 0 || width > Image::kMaxSide || height > Image::kMaxSide ||
        uint64_t{width} * height > Image::kMaxPixels)
        throw ImageError(what + ": image of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels exceeds the limits (" +
                         std::to_string(Image::kMaxSide) + " a side, " +
                         std::to_string(Image::kMaxPixels) + " pixels)");
    const std::vector<uint8_t> chunks = PictureChunks(data, size, what);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, chunks.data(), chunks.size()))
        throw ImageError(what + ": cannot decode image (" + png.message + ")");
    // The header read by libpng is the one checked above.
    if (png.width != width || png.height != height) {
        png_image_free(&png);
        throw ImageError(what + ": cannot decode image (inconsistent header)");
    }
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        const std::string message = png.message;
        png_image_free(&png);
        throw ImageError(what + ": cannot decode image (" + message + ")");
    }
    return Image::FromRgba(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
}

}  // namespace

Image::Image(int width, int height, std::vector<uint8_t> rgba)
    : _width(width), _height(height), _rgba(std::move(rgba)), _id(g_nextImageId++) {}

std::shared_ptr<Image> Image::FromBytes(const uint8_t* data, size_t size) {
    return DecodePng(data, size, "image data");
}

std::shared_ptr<Image> Image::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ImageError(path + ": cannot open");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw ImageError(path + ": cannot read");
    if (static_cast<uint64_t>(size) > kMaxEncodedBytes)
        throw ImageError(path + ": image of " + std::to_string(size) +
                         " bytes exceeds the limit of " + std::to_string(kMaxEncodedBytes));
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw ImageError(path + ": cannot read");
    return DecodePng(bytes.data(), bytes.size(), path);
}

std::shared_ptr<Image> Image::FromRgba(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        throw ImageError("RGBA pixel buffer does not match its size");
    return std::shared_ptr<Image>(new Image(width, height, std::move(rgba)));
}

void Image::SavePng(const std::string& path) const {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_rgba.data()),
                                                          _width, _height, 32, _width * 4,
                                                          SDL_PIXELFORMAT_RGBA32));
    if (!surface)
        throw ImageError(path + ": cannot wrap pixels (" + SDL_GetError() + ")");
    std::string temp = path + ".part";
    if (IMG_SavePNG(surface.get(), temp.c_str()) != 0) {
        std::remove(temp.c_str());
        throw ImageError(path + ": cannot write PNG (" + IMG_GetError() + ")");
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw ImageError(path + ": cannot write PNG (rename failed)");
    }
}

namespace {

struct Tap {
    int index;
    float weight;
};

// For each output position, the source samples and weights of a tent filter whose
// half-width is max(1, scale) source pixels.
std::vector<std::vector<Tap>> FilterTaps(int srcSize, int dstSize) {
    std::vector<std::vector<Tap>> taps(dstSize);
    double scale = static_cast<double>(srcSize) / dstSize;
    double support = std::max(1.0, scale);
    for (int i = 0; i < dstSize; ++i) {
        double centre = (i + 0.5) * scale - 0.5;
        int lo = static_cast<int>(std::floor(centre - support)) + 1;
        int hi = static_cast<int>(std::ceil(centre + support)) - 1;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double w = 1.0 - std::abs(j - centre) / support;
            if (w <= 0)
                continue;
            taps[i].push_back({std::clamp(j, 0, srcSize - 1), static_cast<float>(w)});
            sum += w;
        }
        if (taps[i].empty()) {
            taps[i].push_back(
                {std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1), 1.0f});
            sum = 1;
        }
        for (auto& t : taps[i])
            t.weight = static_cast<float>(t.weight / sum);
    }
    return taps;
}

}  // namespace

std::shared_ptr<Image> Image::Resized(int width, int height) const {
    if (width <= 0 || height <= 0)
        throw ImageError("cannot resize an image to an empty size");
    if (width == _width && height == _height)
        return FromRgba(width, height, _rgba);
    auto xTaps = FilterTaps(_width, width);
    auto yTaps = FilterTaps(_height, height);
    // Horizontal pass into premultiplied floats, then the vertical pass.
    std::vector<float> rows(static_cast<size_t>(width) * _height * 4);
    for (int y = 0; y < _height; ++y) {
        const uint8_t* src = _rgba.data() + static_cast<size_t>(y) * _width * 4;
        float* dst = rows.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : xTaps[x]) {
                const uint8_t* p = src + static_cast<size_t>(t.index) * 4;
                float a = p[3] * t.weight;
                acc[0] += p[0] * a;
                acc[1] += p[1] * a;
                acc[2] += p[2] * a;
                acc[3] += a;
            }
            std::memcpy(dst + static_cast<size_t>(x) * 4, acc, sizeof acc);
        }
    }
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : yTaps[y]) {
                const float* p = rows.data() + (static_cast<size_t>(t.index) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c] * t.weight;
            }
            uint8_t* o = out.data() + (static_cast<size_t>(y) * width + x) * 4;
            float a = acc[3];
            for (int c = 0; c < 3; ++c)
                o[c] =
                    a > 0 ? static_cast<uint8_t>(std::clamp(acc[c] / a + 0.5f, 0.0f, 255.0f)) : 0;
            o[3] = static_cast<uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
        }
    }
    return FromRgba(width, height, std::move(out));
}

}  // namespace gfx
