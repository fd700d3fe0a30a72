/*
 * Checks decoded PCM and takes it over with its format; on refusal neither this object nor the
 * caller's vector has changed.
 */
#include "mixer/SoundData.h"

#include <limits>

namespace mixer {

bool SoundData::Adopt(std::vector<int16_t>&& pcm, int rate, int channelCount) {
    if (channelCount < 1 || channelCount > 2 || rate < 1000 || rate > 384000)
        return false;
    // Division drops an incomplete last frame: 5 stereo samples give 2 frames, and the resize
    // below keeps 4 samples.
    size_t count = pcm.size() / static_cast<size_t>(channelCount);
    // Positions are 32-bit frame counts; an empty sound cannot play.
    if (count == 0 || count >= std::numeric_limits<uint32_t>::max() / 2)
        return false;
    samples = std::move(pcm);
    samples.resize(count * static_cast<size_t>(channelCount));
    samples.shrink_to_fit();
    sampleRate = rate;
    channels = channelCount;
    frames = count;
    return true;
}

}  // namespace mixer
