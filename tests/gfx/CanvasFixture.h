#pragma once
// An offscreen canvas on a headless SDL session, with pixel read-back helpers.

#include <gtest/gtest.h>

#include <memory>

#include "gfx/OffscreenRenderer.h"
#include "gfx/SdlSession.h"

namespace gfxtest {

class CanvasFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<gfx::SdlSession>(true);
        renderer = std::make_unique<gfx::OffscreenRenderer>(kWidth, kHeight);
        canvas = &renderer->BeginFrame();
        canvas->Clear(gfx::Color{0, 0, 0, 1});
    }
    void TearDown() override {
        renderer.reset();
        session.reset();
    }

    // The frame so far.
    std::shared_ptr<gfx::Image> Pixels() { return renderer->ReadPixels(); }
    static int Channel(const gfx::Image& image, int x, int y, int c) {
        return image.Pixels()[(static_cast<size_t>(y) * image.Width() + x) * 4 + c];
    }
    // Sum of the red channel over the image / 255: the covered area of a white shape drawn
    // on black.
    static double CoveredArea(const gfx::Image& image) {
        double sum = 0;
        for (size_t i = 0; i < image.Pixels().size(); i += 4)
            sum += image.Pixels()[i];
        return sum / 255.0;
    }

    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;
    std::unique_ptr<gfx::SdlSession> session;
    std::unique_ptr<gfx::OffscreenRenderer> renderer;
    gfx::Canvas* canvas = nullptr;
};

}  // namespace gfxtest
