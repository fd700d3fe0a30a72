#pragma once
// Draws frames into memory with SDL's software renderer through the same canvas code as
// the window, for headless runs, snapshots and tests. No display is needed.

#include <memory>

#include "gfx/Renderer.h"
#include "gfx/SdlCanvas.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace gfx {

class OffscreenRenderer : public Renderer {
  public:
    // Throws SdlError when the surface or renderer cannot be created.
    OffscreenRenderer(int width, int height);
    ~OffscreenRenderer() override;

    Canvas& BeginFrame() override;
    Canvas& GetCanvas() override { return *_canvas; }
    void EndFrame() override;
    int Width() const override { return _width; }
    int Height() const override { return _height; }
    std::shared_ptr<Image> ReadPixels() override;
    // The surface is drawn into frame after frame (a new size starts a new one, which the
    // frame's recorded size tells).
    bool KeepsPixels() const override { return true; }

    // Changes the output size; takes effect at the next BeginFrame.
    void Resize(int width, int height);
    SdlCanvas& Sdl() { return *_canvas; }

  private:
    void Create();
    void Destroy();
    int _width, _height;
    int _pendingWidth, _pendingHeight;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<SdlCanvas> _canvas;
};

}  // namespace gfx
