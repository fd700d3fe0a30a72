#pragma once
// Thrown when an MP3 file cannot be created, encoded or written (disk full, removed, I/O error).

#include <stdexcept>

namespace codec {

class Mp3WriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace codec
