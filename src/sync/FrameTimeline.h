#pragma once
// Where a stream of audio frames meets host time: frame `frame` is heard at host time
// `hostUs` and the stream moves `framesPerSecond` (its rate times any pitch) from there.
// Maps a host time (a session's bar line) to the frame heard then, and back.

#include <cstdint>

namespace linksync {

struct FrameTimeline {
    double frame = 0.0;
    int64_t hostUs = 0;
    double framesPerSecond = 0.0;

    double FrameAt(int64_t atUs) const {
        return frame + static_cast<double>(atUs - hostUs) * framesPerSecond / 1e6;
    }
    int64_t HostAt(double atFrame) const {
        if (framesPerSecond <= 0.0)
            return hostUs;
        return hostUs + static_cast<int64_t>((atFrame - frame) * 1e6 / framesPerSecond);
    }
};

// The frame of a stamp read at the end of a block: the driver stamps the block's first
// frame with the steady time it leaves the output (mixer::System::BlockOutputTime), so a
// position read after the block is heard `blockFrames` later.
inline int64_t EndOfBlockOutputNs(int64_t blockOutputNs, int blockFrames, int outputRate) {
    if (outputRate <= 0)
        return blockOutputNs;
    return blockOutputNs + static_cast<int64_t>(blockFrames) * 1000000000 / outputRate;
}

}  // namespace linksync
