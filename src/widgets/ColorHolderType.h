#pragma once
// ColorHolderType: which element's colour a ColorAnimator animates.

namespace widgets {

enum class ColorHolderType { IMAGE = 0, TEXT = 1 };

}  // namespace widgets
