/*
 * Draws scene trees depth first, parents before their children, so later objects cover earlier
 * ones. Each draw entry point first binds the canvas, which sets the measurer and the viewport
 * size that the rest of the drawing relies on.
 */
#include "ui/UiRenderer.h"

#include "scene/SceneManager.h"
#include "ui/Clipper.h"
#include "ui/FocusNavigator.h"
#include "ui/Graphic.h"
#include "ui/Viewport.h"

namespace ui {

UiRenderer::~UiRenderer() {
    // The installed pointer refers to a member of this object, so it must be withdrawn before that
    // member dies. Another renderer's measurer is left in place.
    if (&TextMeasurer::Current() == &_measurer)
        TextMeasurer::SetCurrent(nullptr);
}

void UiRenderer::Bind(gfx::Canvas& canvas) {
    if (_measurer.GetCanvas() != &canvas || &TextMeasurer::Current() != &_measurer) {
        _measurer.SetCanvas(&canvas);
        // Going through null makes the pointer change even when this measurer was already
        // installed; otherwise the generation would not move for a new canvas.
        TextMeasurer::SetCurrent(nullptr);  // new fonts: cached layouts are dropped
        TextMeasurer::SetCurrent(&_measurer);
    }
    Viewport::SetWindowSize(canvas.Width(), canvas.Height());
}

void UiRenderer::DrawFrame(gfx::Canvas& canvas) {
    Bind(canvas);
    canvas.Clear(kBackground);
    canvas.PushClip(Viewport::CanvasPixels());
    auto& sm = scene::SceneManager::Instance();
    for (scene::Scene* s : {&sm.ActiveScene(), &sm.PersistentScene()}) {
        for (scene::SceneObject* root : s->Roots())
            DrawObject(canvas, *root);
    }
    FocusNavigator::Instance().DrawRing(canvas);
    canvas.PopClip();
}

void UiRenderer::DrawObject(gfx::Canvas& canvas, scene::SceneObject& o) {
    Bind(canvas);
    // Skips the whole subtree, children included.
    if (!o.ActiveInHierarchy() || o.IsDestroying())
        return;
    bool clips = false;
    gfx::RectF pixels;
    bool havePixels = false;
    // Computed on first use and kept, so objects that neither draw nor clip skip the conversion.
    auto pixelRect = [&] {
        if (!havePixels) {
            const scene::Rect r = o.Rect().CanvasRectBounds();
            pixels = Viewport::ToPixels(r.x, r.y, r.width, r.height);
            havePixels = true;
        }
        return pixels;
    };
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
        scene::Component* c = o.ComponentAt(i);
        if (!c->IsActiveAndEnabled())
            continue;
        if (auto* g = dynamic_cast<Graphic*>(c))
            g->Draw(canvas, pixelRect());
        // Only noted here: the clip is pushed after all components have drawn, so it limits the
        // children and not the object's own graphics.
        if (dynamic_cast<Clipper*>(c))
            clips = true;
    }
    if (o.ChildCount() == 0)
        return;
    if (clips)
        canvas.PushClip(pixelRect());
    for (size_t i = 0; i < o.ChildCount(); ++i)
        DrawObject(canvas, *o.Child(i));
    if (clips)
        canvas.PopClip();
}

}  // namespace ui
