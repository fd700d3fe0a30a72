#pragma once
// One pointer event as the ui layer hands it to components: each finger (or the mouse) is
// its own pointer. Positions are in reference-canvas units, y up.

#include "scene/Vector2.h"

namespace scene {

struct PointerEvent {
    int pointerId = 0;
    Vector2 position;       // where the pointer is now
    Vector2 delta;          // movement since the previous event of this pointer
    Vector2 pressPosition;  // where this pointer went down
};

}  // namespace scene
