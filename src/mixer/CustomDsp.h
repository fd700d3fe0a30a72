#pragma once
// Custom unit: hands each block to a read callback on the mixer thread. DoNotProcess or
// an error leaves the block as it came in; errors are counted.

#include <atomic>
#include <cstdint>
#include <vector>

#include "mixer/Dsp.h"

namespace mixer {

class CustomDsp : public Dsp {
  public:
    CustomDsp(ReadCallback callback, void* user)
        : Dsp(UnitType::Custom), _callback(callback), _user(user) {}
    void Prepare(int sampleRate, int maxFrames) override;
    void SetParameter(int, float) override {}
    void Process(float* io, int frames) override;

    uint64_t Errors() const { return _errors.load(std::memory_order_relaxed); }

  private:
    ReadCallback _callback;
    void* _user;
    std::vector<float> _out;
    std::atomic<uint64_t> _errors{0};
};

}  // namespace mixer
