#pragma once
// GridLayoutMerger: sizes the cells of the grid layout beside it so that xCount by
// yCount cells fill the object's rect: cell = (width / xCount - spacing, height / yCount -
// spacing). Runs when it starts, after the grid builds its views, and on Merge().
// Registered as "GridLayoutMerger".

#include <cstdint>

#include "scene/Component.h"

namespace presets {

class GridLayoutMerger : public scene::Component {
  public:
    int32_t xCount = 8;
    int32_t yCount = 6;
    float spacing = 0;

    void Merge();

  protected:
    void Start() override { Merge(); }
};

}  // namespace presets
