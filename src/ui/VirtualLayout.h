#pragma once
// Geometry of a virtualised list or grid: where item i sits in the scrolled content, how
// long the content is, which items a viewport at a given scroll position can see, and the
// scroll position that brings an item to a place in the viewport. Scroll positions run
// from 0 (content start: top, or left for horizontal lists) to ContentLength - viewport.

#include <utility>

namespace ui {

struct VirtualLayoutParams {
    bool vertical = true;
    int columns = 1;  // cells across the scroll axis: 1 for a list
    float itemWidth = 100, itemHeight = 100;
    float spacingX = 0, spacingY = 0;
    float padLeft = 0, padRight = 0, padTop = 0, padBottom = 0;
};

struct ItemBox {
    float x = 0, y = 0;  // from the content's top-left corner, y down
    float w = 0, h = 0;
};

class VirtualLayout {
  public:
    static int Lines(const VirtualLayoutParams& p, int count);
    static float ContentLength(const VirtualLayoutParams& p, int count);
    static ItemBox ItemRect(const VirtualLayoutParams& p, int index);
    // Items intersecting [scroll, scroll + viewportLength): first and one past the last.
    static std::pair<int, int> VisibleRange(const VirtualLayoutParams& p, int count, float scroll,
                                            float viewportLength);
    static float MaxScroll(const VirtualLayoutParams& p, int count, float viewportLength);
    // Scroll that puts the point `itemPivot` (0 = item start, 1 = item end) of item `index`
    // at `normalizedOffset` x viewport from the viewport's start, clamped to the content.
    static float ScrollForItem(const VirtualLayoutParams& p, int count, int index,
                               float viewportLength, float normalizedOffset, float itemPivot);
};

}  // namespace ui
