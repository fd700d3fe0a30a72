#pragma once
// Mask: clips the drawing and the hit-testing of the children of its object to the
// object's rect. Registered as "Mask".

#include "scene/Component.h"
#include "ui/Clipper.h"

namespace ui {

class Mask : public scene::Component, public Clipper {};

}  // namespace ui
