#include "gfx/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstring>

namespace gfx {

namespace {

std::atomic<uint64_t> g_nextImageId{1};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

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
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw)
        throw ImageError(std::string("cannot read image data (") + SDL_GetError() + ")");
    return FromSurface(IMG_Load_RW(rw, 1), "image data");
}

std::shared_ptr<Image> Image::FromFile(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw)
        throw ImageError(path + ": cannot open (" + SDL_GetError() + ")");
    return FromSurface(IMG_Load_RW(rw, 1), path);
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
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0)
        throw ImageError(path + ": cannot write PNG (" + IMG_GetError() + ")");
}

}  // namespace gfx
