/*
 * Scales a stereo block by one gain: a settled gain takes a constant path, skipped at unity, while
 * a changed one is ramped linearly so the block's last frame lands on the target.
 */
#include "mixer/FaderDsp.h"

namespace mixer {

void FaderDsp::SetParameter(int index, float value) {
    if (index == 0)
        _target = value;
}

void FaderDsp::Process(float* io, int frames) {
    if (_current == _target) {
        if (_current == 1.0f)
            return;
        const float g = _current;
        for (int i = 0; i < 2 * frames; ++i)
            io[i] *= g;
        return;
    }
    const float start = _current;
    const float step = (_target - start) / static_cast<float>(frames);
    for (int i = 0; i < frames; ++i) {
        const float g = start + step * static_cast<float>(i + 1);
        io[2 * i] *= g;
        io[2 * i + 1] *= g;
    }
    _current = _target;
}

}  // namespace mixer
