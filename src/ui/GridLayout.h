#pragma once
// GridLayout: places the active children of its object in a grid of equal cells, from
// the top-left corner inside the padding, filling rows first (startAxis horizontal) or
// columns first (vertical). The constraint fixes the column or row count, or (flexible)
// fits as many cells across as the rect holds. Children get top-left anchors and the cell
// size. Lays out when enabled, every frame after Update, and on LayoutNow().
// Registered as "GridLayout".

#include "scene/Component.h"
#include "scene/Vector2.h"

namespace ui {

class GridLayout : public scene::Component {
  public:
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    scene::Vector2 cellSize{100, 100};
    scene::Vector2 spacing{0, 0};
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    float padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;

    void LayoutNow();
    // Columns and rows the current children need.
    void GridShape(int childCount, int* columns, int* rows) const;

  protected:
    void OnEnable() override { LayoutNow(); }
    void Start() override { LayoutNow(); }
    void LateUpdate() override { LayoutNow(); }
};

}  // namespace ui
