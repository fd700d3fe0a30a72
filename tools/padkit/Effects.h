#pragma once
// Effects rendered in place by padkit: filters, EQ, saturation, bit reduction, chorus,
// tempo-synced delay, reverb, side-chain pump, tape wow and stereo width. Modulation is
// locked to the loop (a whole number of cycles per loop) so that loops stay seamless.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Dsp.h"

namespace padkit {

struct EffectSpec {
    std::string type;
    std::map<std::string, double> params;  // defaults filled in by the recipe parser
};

struct EffectContext {
    double bpm = 120;
    size_t loopFrames = 0;  // 0 for one-shots
};

struct EffectInfo {
    std::string name;
    std::vector<std::pair<std::string, double>> params;
};

const EffectInfo* FindEffect(const std::string& name);
std::vector<std::string> EffectNames();

// Runs the chain in order over `buf`.
void ApplyEffects(const std::vector<EffectSpec>& chain, const EffectContext& ctx, Stereo& buf);

// For loops: runs the chain over two back-to-back copies of the loop and keeps the second,
// so every delay line and filter enters the loop in its steady state and the end of the
// loop joins its start.
void ApplyEffectsCyclic(const std::vector<EffectSpec>& chain, const EffectContext& ctx,
                        Stereo& loop);

}  // namespace padkit
