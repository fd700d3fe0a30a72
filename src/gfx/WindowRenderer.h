#pragma once
// The app window: resizable, high-DPI aware (draws at the full output resolution), paced
// by vertical sync, with a hardware renderer when there is one and SDL's software
// renderer otherwise. Frames are drawn into a texture of the output's size that keeps its
// pixels from frame to frame (so only what changed needs drawing) and copied whole to
// the window to be presented; without render targets, frames go straight to the window.

#include <cstdint>
#include <memory>
#include <string>

#include "gfx/Renderer.h"
#include "gfx/SdlCanvas.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace gfx {

class WindowRenderer : public Renderer {
  public:
    // Size in window points. Throws SdlError when no window can be opened.
    WindowRenderer(const std::string& title, int width, int height);
    ~WindowRenderer() override;

    Canvas& BeginFrame() override;
    Canvas& GetCanvas() override { return *_canvas; }
    void EndFrame() override;
    int Width() const override;
    int Height() const override;
    float PixelsPerPoint() const override;
    std::shared_ptr<Image> ReadPixels() override;
    bool KeepsPixels() const override { return _frame != nullptr; }

    uint32_t WindowId() const;
    SDL_Window* Window() const { return _window; }
    // "opengl", "software", ... as SDL names the renderer.
    std::string RendererName() const;

  private:
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlCanvas> _canvas;
    SDL_Texture* _frame = nullptr;  // the kept frame, when the renderer has render targets
    int _frameWidth = 0, _frameHeight = 0;
    bool _targets = false;
};

}  // namespace gfx
