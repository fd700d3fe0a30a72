/*
 * Synthesizes a sine tone as 16-bit PCM and encodes it block by block into an MP3 file, giving
 * tests real recordings of known length and pitch. Every channel carries the same samples, and an
 * optional envelope sets the level over time.
 */
#include "Mp3Fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "codec/Mp3FileWriter.h"

namespace recordingstest {

void WriteMp3(const std::string& path, const Mp3Tone& tone) {
    codec::Mp3FileWriter writer(path, codec::WaveFormat::Pcm16(tone.sampleRate, tone.channels));
    const auto frames = static_cast<size_t>(std::llround(tone.seconds * tone.sampleRate));
    constexpr size_t kBlock = 1024;
    std::vector<int16_t> block(kBlock * static_cast<size_t>(tone.channels));
    for (size_t at = 0; at < frames; at += kBlock) {
        // The last block may be short: 75.4 s at 8000 Hz is 603200 frames, 589 full blocks and 64
        // frames.
        const size_t n = std::min(kBlock, frames - at);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(at + i) / tone.sampleRate;
            const double level = tone.envelope ? tone.envelope(t) : 0.5;
            const double v = level * std::sin(2 * std::numbers::pi * tone.toneHz * t);
            // Clamping first keeps an envelope above 1 from overflowing int16_t; the default level
            // peaks near half of full scale.
            const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            for (int c = 0; c < tone.channels; ++c)
                block[i * static_cast<size_t>(tone.channels) + static_cast<size_t>(c)] = s;
        }
        const size_t bytes = n * static_cast<size_t>(tone.channels) * sizeof(int16_t);
        // Faster than real time: let the encoder catch up rather than drop blocks.
        if (writer.FreeBytes() < bytes)
            writer.Flush();
        if (!writer.Write(reinterpret_cast<const uint8_t*>(block.data()), bytes))
            throw std::runtime_error("the MP3 writer dropped a block of " + path);
    }
    writer.Flush();
    writer.Dispose();
}

}  // namespace recordingstest
