/*
 * Draws canvas frames into a surface in memory through SDL's software renderer. Create builds
 * surface, renderer and canvas in that order, and Destroy takes them down in reverse, as each
 * depends on the one before. Resize just records a size, which the next BeginFrame applies by
 * rebuilding all three. ReadPixels copies the surface into an independent Image.
 */
#include "gfx/OffscreenRenderer.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "gfx/SdlSession.h"

namespace gfx {

namespace {

// Converts an ARGB8888 buffer to an opaque RGBA image (the window shows no alpha).
std::shared_ptr<Image> ToOpaqueImage(const void* argb, int pitch, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, argb, pitch, SDL_PIXELFORMAT_RGBA32,
                      rgba.data(), width * 4);
    // Alpha is the fourth byte of each RGBA pixel, hence the start at 3 and the step of 4.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return Image::FromRgba(width, height, std::move(rgba));
}

}  // namespace

OffscreenRenderer::OffscreenRenderer(int width, int height)
    : _width(width), _height(height), _pendingWidth(width), _pendingHeight(height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw SdlError("offscreen size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is out of range");
    Create();
}

OffscreenRenderer::~OffscreenRenderer() {
    Destroy();
}

void OffscreenRenderer::Create() {
    _surface = SDL_CreateRGBSurfaceWithFormat(0, _width, _height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!_surface)
        throw SdlError(std::string("cannot create the offscreen surface: ") + SDL_GetError());
    _renderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_renderer) {
        // The message is copied before further SDL calls can replace it. The surface is freed here
        // because the destructor does not run when the constructor throws.
        std::string error = SDL_GetError();
        SDL_FreeSurface(_surface);
        _surface = nullptr;
        throw SdlError("cannot create the software renderer: " + error);
    }
    _canvas = std::make_unique<SdlCanvas>(_renderer);
}

void OffscreenRenderer::Destroy() {
    _canvas.reset();  // its textures belong to the renderer
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_surface)
        SDL_FreeSurface(_surface);
    // Cleared pointers make a second Destroy harmless, for instance from the destructor after
    // Create failed during a resize.
    _renderer = nullptr;
    _surface = nullptr;
}

void OffscreenRenderer::Resize(int width, int height) {
    // Sizes out of range are ignored and the last accepted one stays pending. Waiting for
    // BeginFrame keeps the canvas of a running frame alive.
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
        _pendingWidth = width;
        _pendingHeight = height;
    }
}

// The returned canvas belongs to this object and is replaced when a new size is applied, so
// callers should fetch it anew for each frame.
Canvas& OffscreenRenderer::BeginFrame() {
    if (_pendingWidth != _width || _pendingHeight != _height) {
        Destroy();
        _width = _pendingWidth;
        _height = _pendingHeight;
        Create();
    }
    _canvas->BeginFrame();
    return *_canvas;
}

void OffscreenRenderer::EndFrame() {
    SDL_RenderPresent(_renderer);  // the software renderer flushes its queue here
    _canvas->EndFrame();
}

std::shared_ptr<Image> OffscreenRenderer::ReadPixels() {
    // Drawing commands may still be queued, and without the flush the copy could lack the latest
    // ones.
    SDL_RenderFlush(_renderer);
    SDL_LockSurface(_surface);
    auto image = ToOpaqueImage(_surface->pixels, _surface->pitch, _width, _height);
    SDL_UnlockSurface(_surface);
    return image;
}

}  // namespace gfx
