/*
 * Decodes, scales and saves pictures held as tightly packed RGBA bytes. FromBytes and FromFile
 * open an SDL stream and pass the decoded surface to FromSurface, which converts its format and
 * drops row padding. Loaded, wrapped and resized pictures alike end in FromRgba, where the buffer
 * size is checked and the constructor gives the image its id. Pixels are not changed after
 * construction, so Resized returns a new image.
 */
#include "gfx/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Dispatcher.h"

namespace gfx {

namespace {

// Atomic because images may be created on several threads at once, and ids must not repeat.
// Counting starts at 1, so 0 is not given to an image.
std::atomic<uint64_t> g_nextImageId{1};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL keeps the error message of each thread that sets one (a decoder that tries a format
// does) in storage of that thread, which it frees only for the threads it started. Images
// are decoded on the core workers too: a decode there gives that storage back when it
// ends, after any message has been copied into its ImageError, or each worker's would be
// lost when the pool ends. Never on the main thread, whose storage holds SDL's current
// window state as well.
struct WorkerThreadSdlState {
    ~WorkerThreadSdlState() {
        if (!core::Dispatcher::Instance().IsMainThread())
            SDL_TLSCleanup();
    }
};

// Takes ownership of raw, which may be null after a failed decode. The text in what opens each
// error message, so the caller can tell which source failed.
std::shared_ptr<Image> FromSurface(SDL_Surface* raw, const std::string& what) {
    if (!raw)
        throw ImageError(what + ": cannot decode image (" + IMG_GetError() + ")");
    SurfacePtr src(raw);
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(src.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        throw ImageError(what + ": cannot convert image (" + SDL_GetError() + ")");
    int w = rgba->w, h = rgba->h;
    if (w <= 0 || h <= 0)
        throw ImageError(what + ": image is empty");
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    SDL_LockSurface(rgba.get());
    // Copied row by row because a surface row may be padded: pitch can be larger than w * 4, while
    // the target is packed.
    for (int y = 0; y < h; ++y)
        std::memcpy(
            pixels.data() + static_cast<size_t>(y) * w * 4,
            static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
            static_cast<size_t>(w) * 4);
    SDL_UnlockSurface(rgba.get());
    return Image::FromRgba(w, h, std::move(pixels));
}

}  // namespace

Image::Image(int width, int height, std::vector<uint8_t> rgba)
    : _width(width), _height(height), _rgba(std::move(rgba)), _id(g_nextImageId++) {}

std::shared_ptr<Image> Image::FromBytes(const uint8_t* data, size_t size) {
    if (!data || size == 0)
        throw ImageError("image data is empty");
    // Declared ahead of the SDL calls so that its destructor runs after them on every way out,
    // exceptions included.
    WorkerThreadSdlState sdlState;
    // The stream reads the caller's memory without copying it. That is enough here, since decoding
    // ends before the function returns.
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw)
        throw ImageError(std::string("cannot read image data (") + SDL_GetError() + ")");
    // The 1 hands the stream to IMG_Load_RW, which closes it even when decoding fails, so rw needs
    // no cleanup here.
    return FromSurface(IMG_Load_RW(rw, 1), "image data");
}

std::shared_ptr<Image> Image::FromFile(const std::string& path) {
    WorkerThreadSdlState sdlState;
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw)
        throw ImageError(path + ": cannot open (" + SDL_GetError() + ")");
    return FromSurface(IMG_Load_RW(rw, 1), path);
}

std::shared_ptr<Image> Image::FromRgba(int width, int height, std::vector<uint8_t> rgba) {
    // The size must match exactly: a 2 x 3 image needs 24 bytes. Widening to size_t first keeps
    // the product from overflowing int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        throw ImageError("RGBA pixel buffer does not match its size");
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<Image>(new Image(width, height, std::move(rgba)));
}

void Image::SavePng(const std::string& path) const {
    // The surface borrows _rgba and does not free it. The cast removes const for SDL's signature
    // only; saving just reads the pixels.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_rgba.data()),
                                                          _width, _height, 32, _width * 4,
                                                          SDL_PIXELFORMAT_RGBA32));
    if (!surface)
        throw ImageError(path + ": cannot wrap pixels (" + SDL_GetError() + ")");
    std::string temp = path + ".part";
    // Writing beside the target and renaming at the end means a failed write leaves an existing
    // file at path as it was.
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

// One source sample and its share in an output pixel.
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
        // Maps the centre of output pixel i to source coordinates. Shrinking 4 to 2 gives scale 2
        // and support 2, so i = 0 has its centre at 0.5 and lo..hi is -1..2, with weights 0.25,
        // 0.75, 0.75 and 0.25.
        double centre = (i + 0.5) * scale - 0.5;
        int lo = static_cast<int>(std::floor(centre - support)) + 1;
        int hi = static_cast<int>(std::ceil(centre + support)) - 1;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double w = 1.0 - std::abs(j - centre) / support;
            if (w <= 0)
                continue;
            // Samples beyond the border reuse the edge pixel, so an index may appear twice in a
            // list. In the example above j = -1 counts towards pixel 0.
            taps[i].push_back({std::clamp(j, 0, srcSize - 1), static_cast<float>(w)});
            sum += w;
        }
        // Falls back to the nearest source pixel, so no list is empty and sum is not zero in the
        // division below.
        if (taps[i].empty()) {
            taps[i].push_back(
                {std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1), 1.0f});
            sum = 1;
        }
        // Weights that add up to 1 keep an even area at its brightness; the example becomes 0.125,
        // 0.375, 0.375 and 0.125.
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
    // The filter is separable, so two one-dimensional passes replace a sum over a whole block of
    // source pixels for each output pixel.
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
                // Alpha stays in 0..255 here, so the colour sums reach 255 * 255. The vertical
                // pass divides by the summed alpha, which brings them back to 0..255.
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
                // rows already has the new width but still the old height, so t.index selects a
                // source row and x an output column.
                const float* p = rows.data() + (static_cast<size_t>(t.index) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c] * t.weight;
            }
            uint8_t* o = out.data() + (static_cast<size_t>(y) * width + x) * 4;
            // Averaging opaque red with a fully transparent pixel gives a = 127.5 and a red sum of
            // 32512.5. The division restores red 255, and alpha rounds to 128. With a = 0 there is
            // no colour to recover, so black is stored.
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
