/*
 * Fits a grid's cells to the object's rect and lays the grid out at once.
 */
#include "presets/GridLayoutMerger.h"

#include "core/Log.h"
#include "scene/RectTransform.h"
#include "ui/GridLayout.h"

namespace presets {

void GridLayoutMerger::Merge() {
    auto* grid = GetComponent<ui::GridLayout>();
    if (!grid)
        return;
    // Both counts are divisors below, so zero must not get through.
    if (xCount <= 0 || yCount <= 0) {
        core::Log::Error("GridLayoutMerger on \"" + Name() +
                         "\": xCount and yCount must be above 0");
        return;
    }
    const scene::Vector2 size = Rect().Size();
    // Width 800, xCount 8 and spacing 10 give cells 90 wide.
    grid->cellSize = {size.x / static_cast<float>(xCount) - spacing,
                      size.y / static_cast<float>(yCount) - spacing};
    grid->LayoutNow();
}

}  // namespace presets
