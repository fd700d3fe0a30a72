/*
 * Opens a window with an SDL renderer and runs each frame through a kept texture when the renderer
 * supports render targets. BeginFrame makes that texture the target, the caller draws on the
 * returned canvas, and EndFrame copies the texture to the window and presents it. If the texture
 * cannot be created or selected, _targets goes false for good and later frames are drawn straight
 * to the window. The two calls must come in pairs, as the canvas draws to whatever target
 * BeginFrame left set.
 */
#include "gfx/WindowRenderer.h"

#include <SDL.h>

#include <vector>

#include "core/Log.h"
#include "gfx/SdlSession.h"

namespace gfx {

WindowRenderer::WindowRenderer(const std::string& title, int width, int height) {
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!_window)
        throw SdlError(std::string("cannot open the window: ") + SDL_GetError());
    _renderer =
        SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!_renderer) {
        core::Log::Warningf("no hardware renderer ({}); drawing in software", SDL_GetError());
        _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!_renderer) {
        // The message is saved before the window is destroyed, which has to happen here because
        // the destructor does not run after a throw.
        std::string error = SDL_GetError();
        SDL_DestroyWindow(_window);
        throw SdlError("cannot create a renderer for the window: " + error);
    }
    _canvas = std::make_unique<SdlCanvas>(_renderer);
    _targets = SDL_RenderTargetSupported(_renderer) == SDL_TRUE;
    SDL_SetWindowMinimumSize(_window, 270, 480);
}

WindowRenderer::~WindowRenderer() {
    // The canvas uses the renderer without owning it, so it goes first; the frame texture belongs
    // to the renderer and goes before it as well.
    _canvas.reset();
    if (_frame)
        SDL_DestroyTexture(_frame);
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window)
        SDL_DestroyWindow(_window);
}

Canvas& WindowRenderer::BeginFrame() {
    if (_targets) {
        // With a texture as target, SDL reports the texture's size as the output size, so the
        // window must be the target before it is asked.
        SDL_SetRenderTarget(_renderer, nullptr);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(_renderer, &w, &h);
        // A resize drops the old texture together with its pixels; the new one starts without
        // them.
        if (_frame && (w != _frameWidth || h != _frameHeight)) {
            SDL_DestroyTexture(_frame);
            _frame = nullptr;
        }
        if (!_frame && w > 0 && h > 0) {
            _frame = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_TARGET, w, h);
            if (!_frame) {
                core::Log::Warningf(
                    "no texture to keep the frame in ({}); drawing every frame whole",
                    SDL_GetError());
                _targets = false;
            } else {
                // Copied one to one, replacing what the window had.
                SDL_SetTextureBlendMode(_frame, SDL_BLENDMODE_NONE);
                SDL_SetTextureScaleMode(_frame, SDL_ScaleModeNearest);
                _frameWidth = w;
                _frameHeight = h;
            }
        }
        if (_frame && SDL_SetRenderTarget(_renderer, _frame) != 0) {
            core::Log::Warningf("cannot draw into the kept frame ({}); drawing every frame whole",
                                SDL_GetError());
            SDL_DestroyTexture(_frame);
            _frame = nullptr;
            _targets = false;
        }
    }
    // Runs after the target is chosen, because the canvas reads its output size here.
    _canvas->BeginFrame();
    return *_canvas;
}

void WindowRenderer::EndFrame() {
    if (_frame) {
        SDL_SetRenderTarget(_renderer, nullptr);
        // A clip rectangle left on the window would cut off part of the copy.
        SDL_RenderSetClipRect(_renderer, nullptr);
        SDL_RenderCopy(_renderer, _frame, nullptr, nullptr);
    }
    SDL_RenderPresent(_renderer);
    _canvas->EndFrame();
}

int WindowRenderer::Width() const {
    return _canvas->Width();
}
int WindowRenderer::Height() const {
    return _canvas->Height();
}

float WindowRenderer::PixelsPerPoint() const {
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(_renderer, &pw, &ph);
    SDL_GetWindowSize(_window, &ww, &wh);
    // An output 2560 pixels wide for a window of 1280 points gives 2.0; a window of zero width
    // gives 1 and avoids the division.
    return ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
}

// Reads from the current render target, which between BeginFrame and EndFrame is the kept frame if
// there is one.
std::shared_ptr<Image> WindowRenderer::ReadPixels() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0)
        throw ImageError(std::string("cannot read the window's pixels: ") + SDL_GetError());
    // Bytes 3, 7, 11 and so on are alpha; they are set to opaque so that the image does not depend
    // on what blending left there.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    return Image::FromRgba(w, h, std::move(rgba));
}

uint32_t WindowRenderer::WindowId() const {
    return SDL_GetWindowID(_window);
}

std::string WindowRenderer::RendererName() const {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(_renderer, &info);
    return info.name ? info.name : "";
}

}  // namespace gfx
