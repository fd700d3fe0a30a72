#pragma once
// Thrown when a WAV file cannot be created or written.

#include <stdexcept>

namespace codec {

class WavError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace codec
