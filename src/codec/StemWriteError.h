#pragma once
// Thrown when a take's lossless files cannot be created, written or put in place (a full
// disk, a file-size limit, a refused rename).

#include <stdexcept>

namespace codec {

class StemWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace codec
