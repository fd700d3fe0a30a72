#pragma once
// The mixer thread's view of a group: its place in the tree, its voices, its chain of
// units (index 0 nearest the output) and its mix buffer. Created and freed on the main
// thread, linked and unlinked by the mixer through commands.

#include <vector>

namespace mixer {

class Dsp;
class VoiceState;

class GroupNode {
  public:
    static constexpr int kMaxUnits = 32;

    explicit GroupNode(int maxFrames) : buffer(static_cast<size_t>(maxFrames) * 2, 0.0f) {}

    GroupNode* parent = nullptr;
    GroupNode* firstChild = nullptr;
    GroupNode* nextSibling = nullptr;
    GroupNode* prevSibling = nullptr;
    VoiceState* firstVoice = nullptr;
    // Side outputs (roots rendered after the output group and added to the output) form
    // their own list.
    bool side = false;
    GroupNode* nextSide = nullptr;
    GroupNode* prevSide = nullptr;
    Dsp* chain[kMaxUnits] = {};
    int numUnits = 0;
    float pitch = 1.0f;
    std::vector<float> buffer;  // interleaved stereo, maxFrames
};

}  // namespace mixer
