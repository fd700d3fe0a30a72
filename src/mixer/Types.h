#pragma once
// Plain value types of the mixing engine's public API: result codes, states, the
// software format, meter read-backs and the custom unit's read callback.

#include <cstdint>

namespace mixer {

enum class Result { Ok = 0, InvalidHandle, NotReady, InvalidParam, Failed, DoNotProcess };
enum class OpenState { Loading, Ready, Error };
enum class TimeUnit { Ms, PcmFrames };
enum class DriverKind { Sdl, Null, Manual };
enum class UnitType {
    LowPassSimple,
    Echo,
    Flanger,
    Distortion,
    Tremolo,
    LowPassResonant,
    Limiter,
    MultibandEq,
    Custom,
    Volume /* a group's own volume stage */
};

// Filter types of one band of the multiband equaliser (parameter "type", as int).
enum class EqFilterType {
    Disabled = 0,
    LowPass12,
    LowPass24,
    LowPass48,
    HighPass12,
    HighPass24,
    HighPass48,
    LowShelf,
    HighShelf,
    Peaking,
    BandPass,
    Notch,
    Count
};

// Voice priorities (Voice::SetPriority): 0 is the most important, 256 the least; a new
// voice has the default. When every voice slot is busy, a new voice takes the slot of a
// voice no more important than itself: the least important, then the quietest, then the
// oldest. A voice more important than the default is therefore never stolen.
constexpr int kMostImportantVoicePriority = 0;
constexpr int kDefaultVoicePriority = 128;
constexpr int kLeastImportantVoicePriority = 256;

struct SystemSettings {
    int sampleRate = 48000;
    int blockFrames = 256;  // largest block the mixer renders at once
    // Frames the output device asks for at a time (its buffer); 0: blockFrames. Larger
    // than blockFrames is rendered in several blocks per callback.
    int bufferFrames = 0;
    int channels = 2;     // the mix is stereo; other values are taken as 2
    int maxVoices = 256;  // voice slots; the voice priorities decide which one is stolen
};

// Objects a system holds (System::CountObjects): what is alive, and what was released but
// waits for the mixer to let go of it.
struct ObjectCounts {
    int sounds = 0;
    int voices = 0;
    int units = 0;  // a group's own volume stage counts too
    int groups = 0;
    int pendingFrees = 0;
};

struct MeterInfo {
    int channels = 0;
    float rms[8] = {};
    float peak[8] = {};
};

const char* ToString(Result result);

// Custom unit read callback, runs on the mixer thread. in and out hold frames x
// inChannels interleaved samples; *outChannels arrives set to inChannels and must stay so.
// Return Ok (out is used), DoNotProcess (the unit is skipped for this block, its input
// passes through) or an error (treated like DoNotProcess and counted).
using ReadCallback = Result (*)(void* user, const float* in, float* out, unsigned frames,
                                int inChannels, int* outChannels);

// Receives every rendered output block on the mixer thread (interleaved, channels wide).
using OutputObserver = void (*)(void* user, const float* interleaved, int frames, int channels);

}  // namespace mixer
