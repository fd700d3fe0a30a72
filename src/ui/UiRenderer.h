#pragma once
// UiRenderer: draws one frame of the scene onto a gfx canvas. It fits the reference canvas
// (1080 x 1920) into the canvas pixels (uniform scale, centred, letterboxed on
// #111319), then walks the active scene and the persistent scene in hierarchy order,
// drawing every live graphic; masks and scroll views clip their children. The keyboard
// focus ring (FocusNavigator) is drawn last, over everything. Text layout
// measures with the fonts of the canvas last drawn on (while this renderer lives), so
// link hit-testing between frames matches what was drawn.

#include "gfx/Canvas.h"
#include "scene/SceneObject.h"
#include "ui/TextMeasurer.h"

namespace ui {

class UiRenderer {
  public:
    static constexpr gfx::Color kBackground{0x11 / 255.0f, 0x13 / 255.0f, 0x19 / 255.0f, 1};

    UiRenderer() = default;
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Clears the canvas and draws every loaded scene. Call right after the gfx
    // renderer's BeginFrame (the canvas may be a new one after a resize).
    void DrawFrame(gfx::Canvas& canvas);
    // Draws one subtree (no clear), e.g. for tests.
    void DrawObject(gfx::Canvas& canvas, scene::SceneObject& object);

  private:
    void Bind(gfx::Canvas& canvas);
    CanvasTextMeasurer _measurer;
};

}  // namespace ui
