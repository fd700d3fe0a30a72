/*
 * Gives the callback its own output buffer and copies that over the block only after an Ok result
 * with two channels.
 */
#include "mixer/CustomDsp.h"

#include <algorithm>

namespace mixer {

void CustomDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _out.assign(static_cast<size_t>(maxFrames) * 2, 0.0f);
}

void CustomDsp::Process(float* io, int frames) {
    // _out has room for _maxFrames stereo frames, so a larger block passes through unprocessed and
    // uncounted.
    if (!_callback || frames > _maxFrames)
        return;
    int outChannels = 2;
    const Result r =
        _callback(_user, io, _out.data(), static_cast<unsigned>(frames), 2, &outChannels);
    if (r == Result::Ok && outChannels == 2) {
        std::copy(_out.begin(), _out.begin() + 2 * frames, io);
        return;
    }
    if (r != Result::DoNotProcess)
        _errors.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace mixer
