#pragma once
// Clipper: a component whose object's rect clips the drawing and the hit-testing of its
// children (masks, scroll views).

namespace ui {

class Clipper {
  public:
    virtual ~Clipper() = default;
};

}  // namespace ui
