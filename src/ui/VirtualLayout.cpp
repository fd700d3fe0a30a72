/*
 * Pure arithmetic on the parameters, with no stored state. Items fill a line across the scroll
 * axis before the next line starts, and small helpers pick the sizes along that axis, so one set
 * of formulas serves both directions.
 */
#include "ui/VirtualLayout.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
float Along(const VirtualLayoutParams& p) {
    return p.vertical ? p.itemHeight : p.itemWidth;
}
float AlongSpacing(const VirtualLayoutParams& p) {
    return p.vertical ? p.spacingY : p.spacingX;
}
float PadStart(const VirtualLayoutParams& p) {
    return p.vertical ? p.padTop : p.padLeft;
}
float PadEnd(const VirtualLayoutParams& p) {
    return p.vertical ? p.padBottom : p.padRight;
}
// At least 1, since the result is used as a divisor.
int Columns(const VirtualLayoutParams& p) {
    return std::max(1, p.columns);
}
}  // namespace

int VirtualLayout::Lines(const VirtualLayoutParams& p, int count) {
    if (count <= 0)
        return 0;
    // Rounds up so that a partly filled line counts: 7 items in 3 columns give 9 / 3 = 3 lines.
    return (count + Columns(p) - 1) / Columns(p);
}

float VirtualLayout::ContentLength(const VirtualLayoutParams& p, int count) {
    const int lines = Lines(p, count);
    float len = PadStart(p) + PadEnd(p);
    // Spacing lies only between lines, so there is one gap fewer than lines; an empty list is just
    // its padding.
    if (lines > 0)
        len +=
            static_cast<float>(lines) * Along(p) + static_cast<float>(lines - 1) * AlongSpacing(p);
    return len;
}

ItemBox VirtualLayout::ItemRect(const VirtualLayoutParams& p, int index) {
    const int line = index / Columns(p);
    const int cross = index % Columns(p);
    ItemBox b;
    b.w = p.itemWidth;
    b.h = p.itemHeight;
    if (p.vertical) {
        b.y = p.padTop + static_cast<float>(line) * (p.itemHeight + p.spacingY);
        b.x = p.padLeft + static_cast<float>(cross) * (p.itemWidth + p.spacingX);
    } else {
        b.x = p.padLeft + static_cast<float>(line) * (p.itemWidth + p.spacingX);
        b.y = p.padTop + static_cast<float>(cross) * (p.itemHeight + p.spacingY);
    }
    return b;
}

std::pair<int, int> VirtualLayout::VisibleRange(const VirtualLayoutParams& p, int count,
                                                float scroll, float viewportLength) {
    if (count <= 0 || viewportLength <= 0)
        return {0, 0};
    const float stride = Along(p) + AlongSpacing(p);
    const int lines = Lines(p, count);
    // Lines that don't advance can't be told apart by position, so all items are reported and the
    // division below is avoided.
    if (stride <= 0)
        return {0, count};
    const float start = scroll - PadStart(p);
    const float end = start + viewportLength;
    // A line [k*stride, k*stride + along) is visible when it overlaps [start, end).
    int first = static_cast<int>(std::floor((start - Along(p)) / stride)) + 1;
    int last = static_cast<int>(std::ceil(end / stride));  // one past the last line
    first = std::clamp(first, 0, lines);
    // Clamped from first upwards, so scrolling past either end gives an empty range and not a
    // reversed one.
    last = std::clamp(last, first, lines);
    // Lines become item indices here; the count caps them because the last line may be partly
    // filled.
    return {std::min(count, first * Columns(p)), std::min(count, last * Columns(p))};
}

float VirtualLayout::MaxScroll(const VirtualLayoutParams& p, int count, float viewportLength) {
    return std::max(0.0f, ContentLength(p, count) - viewportLength);
}

float VirtualLayout::ScrollForItem(const VirtualLayoutParams& p, int count, int index,
                                   float viewportLength, float normalizedOffset, float itemPivot) {
    if (count <= 0)
        return 0;
    index = std::clamp(index, 0, count - 1);
    const ItemBox b = ItemRect(p, index);
    const float itemStart = p.vertical ? b.y : b.x;
    // Ten items of 100 in a viewport of 300, with index 5 and both fractions at 0.5, give 500 + 50
    // - 150 = 400, within the maximum of 700.
    const float target = itemStart + itemPivot * Along(p) - normalizedOffset * viewportLength;
    return std::clamp(target, 0.0f, MaxScroll(p, count, viewportLength));
}

}  // namespace ui
