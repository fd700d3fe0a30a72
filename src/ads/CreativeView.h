#pragma once
// CreativeView: an advert's picture, which tells its owner once when it has first been
// drawn (that is when an interstitial counts as opened).

#include <functional>

#include "ui/Image.h"

namespace ads {

class CreativeView : public ui::Image {
  public:
    // Runs once, after the next draw; replaced by the next call.
    void NotifyWhenDrawn(std::function<void()> fn) { _onDrawn = std::move(fn); }

    void Draw(gfx::Canvas& canvas, const gfx::RectF& pixelRect) override {
        ui::Image::Draw(canvas, pixelRect);
        if (_onDrawn) {
            auto fn = std::move(_onDrawn);
            _onDrawn = nullptr;
            fn();
        }
    }

  private:
    std::function<void()> _onDrawn;
};

}  // namespace ads
