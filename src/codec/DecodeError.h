#pragma once
// Thrown by the decoders when their input is empty, truncated, of the wrong format or corrupt.

#include <stdexcept>

namespace codec {

class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace codec
