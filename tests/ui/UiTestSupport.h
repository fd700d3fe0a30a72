#pragma once
// Shared helpers of the ui and widgets tests: a fresh scene and input per test, objects
// built by code, a canvas that records what is drawn, and pointer input in canvas units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/Canvas.h"
#include "scene/SceneManager.h"
#include "scene/SceneObject.h"
#include "ui/Input.h"
#include "ui/TextMeasurer.h"
#include "ui/Viewport.h"

namespace uitest {

struct DrawOp {
    std::string kind;  // "rect", "image", "text", "clip", "unclip", ...
    gfx::RectF rect;
    gfx::Color color;
    std::string text;
    float size = 0;
};

// Records every call; measures text like ui::ApproxTextMeasurer.
class RecordingCanvas : public gfx::Canvas {
  public:
    RecordingCanvas(int w, int h) : _w(w), _h(h) {}
    int Width() const override { return _w; }
    int Height() const override { return _h; }
    void Clear(gfx::Color c) override { ops.push_back({"clear", {}, c, {}, 0}); }
    void FillRoundedRect(gfx::RectF r, float radius, gfx::Color c) override {
        ops.push_back({"rect", r, c, {}, radius});
    }
    void StrokeRoundedRect(gfx::RectF r, float, float, gfx::Color c) override {
        ops.push_back({"stroke", r, c, {}, 0});
    }
    void FillCircle(float cx, float cy, float radius, gfx::Color c) override {
        ops.push_back({"circle", {cx - radius, cy - radius, 2 * radius, 2 * radius}, c, {}, 0});
    }
    void DrawLine(float, float, float, float, float, gfx::Color c) override {
        ops.push_back({"line", {}, c, {}, 0});
    }
    void DrawImage(const gfx::Image&, gfx::RectF dst, gfx::Color tint, float radius) override {
        ops.push_back({"image", dst, tint, {}, radius});
    }
    gfx::SizeF MeasureText(std::string_view utf8, float px, gfx::FontFace face) override {
        return ui::ApproxTextMeasurer().Measure(utf8, px, face);
    }
    void DrawText(std::string_view utf8, float x, float yTop, float px, gfx::FontFace,
                  gfx::Color c) override {
        ops.push_back(
            {"text", {x, yTop, MeasureText(utf8, px, false).w, 0}, c, std::string(utf8), px});
    }
    void PushClip(gfx::RectF r) override { ops.push_back({"clip", r, {}, {}, 0}); }
    void PopClip() override { ops.push_back({"unclip", {}, {}, {}, 0}); }

    std::vector<DrawOp> Of(const std::string& kind) const {
        std::vector<DrawOp> out;
        for (auto& o : ops)
            if (o.kind == kind)
                out.push_back(o);
        return out;
    }

    std::vector<DrawOp> ops;

  private:
    int _w, _h;
};

// Fresh scene, input and viewport; the window equals the reference canvas, so a canvas
// point (x, y) is the pixel (x, 1920 - y).
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene::SceneManager::Instance().ResetForTests();
        ui::Input::ResetForTests();
        ui::Viewport::SetWindowSize(1080, 1920);
        ui::TextMeasurer::SetCurrent(nullptr);
    }
    void TearDown() override {
        ui::Input::ResetForTests();
        scene::SceneManager::Instance().ResetForTests();
    }

    // An object at a fixed canvas rect under parent (or as a root): lower-left (x, y).
    static scene::SceneObject* Box(const std::string& name, scene::SceneObject* parent, float x,
                                   float y, float w, float h) {
        scene::SceneObject* o = scene::SceneObject::Create(name, parent);
        auto& r = o->Rect();
        r.anchorMin = {0, 0};
        r.anchorMax = {0, 0};
        r.pivot = {0, 0};
        const scene::Rect pr =
            parent ? parent->Rect().CanvasRectBounds() : scene::RectTransform::CanvasRect();
        r.anchoredPosition = {x - pr.x, y - pr.y};
        r.sizeDelta = {w, h};
        return o;
    }

    static void Down(int id, float x, float y) { ui::Input::PointerDown(id, x, 1920 - y); }
    static void Move(int id, float x, float y) { ui::Input::PointerMove(id, x, 1920 - y); }
    static void Up(int id, float x, float y) { ui::Input::PointerUp(id, x, 1920 - y); }
    static void Tap(float x, float y, int id = 0) {
        Down(id, x, y);
        Up(id, x, y);
    }
    static void Frames(int n);
};

}  // namespace uitest
