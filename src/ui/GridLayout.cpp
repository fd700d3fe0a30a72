/*
 * Places active children in equal cells by rewriting their anchors, size and position on each
 * pass. LayoutNow collects the children that take part, gets the columns and rows from GridShape,
 * then turns each index into a cell. Inactive or dying children take no cell, so later ones close
 * the gap.
 */
#include "ui/GridLayout.h"

#include <algorithm>
#include <cmath>

#include "scene/SceneObject.h"

namespace ui {

void GridLayout::GridShape(int n, int* columns, int* rows) const {
    int cols = 1, rws = 1;
    const int count = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        cols = count;
        // Rounds up: 7 children in 3 columns need 3 rows.
        rws = (n + cols - 1) / cols;
    } else if (constraint == Constraint::FixedRowCount) {
        rws = count;
        cols = (n + rws - 1) / rws;
    } else {
        const float width = Object()->Rect().Size().x - padLeft - padRight;
        const float stride = cellSize.x + spacing.x;
        // The last column needs no spacing after it, so one is added to the width: 320 wide with
        // cells of 100 and spacing 10 gives 330 / 110 = 3.
        cols = stride > 0 ? std::max(1, static_cast<int>(std::floor((width + spacing.x) / stride)))
                          : 1;
        cols = std::max(1, std::min(cols, n));
        rws = (n + cols - 1) / cols;
    }
    *columns = std::max(1, cols);
    *rows = std::max(1, rws);
}

void GridLayout::LayoutNow() {
    scene::SceneObject* o = Object();
    if (!o)
        return;
    std::vector<scene::SceneObject*> items;
    for (size_t i = 0; i < o->ChildCount(); ++i) {
        scene::SceneObject* c = o->Child(i);
        if (c->ActiveSelf() && !c->IsDestroying())
            items.push_back(c);
    }
    const int n = static_cast<int>(items.size());
    if (n == 0)
        return;
    int cols = 1, rows = 1;
    GridShape(n, &cols, &rows);
    for (int i = 0; i < n; ++i) {
        int col, row;
        if (startAxis == Axis::Horizontal) {
            col = i % cols;
            row = i / cols;
        } else {
            row = i % rows;
            col = i / rows;
        }
        auto& r = items[i]->Rect();
        r.anchorMin = {0, 1};
        r.anchorMax = {0, 1};
        r.sizeDelta = cellSize;
        const float left = padLeft + static_cast<float>(col) * (cellSize.x + spacing.x);
        const float top = padTop + static_cast<float>(row) * (cellSize.y + spacing.y);
        // Y grows upwards from the top-left anchor, hence the negative top; a centred pivot puts
        // an unpadded first 100-unit cell at (50, -50).
        r.anchoredPosition = {left + r.pivot.x * cellSize.x, -top - (1 - r.pivot.y) * cellSize.y};
    }
}

}  // namespace ui
