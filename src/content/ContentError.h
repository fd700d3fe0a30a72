#pragma once
// The failure of a content operation: a broken catalogue, an unknown key or label, an
// asset that could not be read, downloaded or verified. The text names the key and the
// location involved.

#include <stdexcept>

namespace content {

class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace content
