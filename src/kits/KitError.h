#pragma once
// The failure of a kit import or deletion: a bad name, refused files (each named with its
// reason), a kit that exists already, a write that failed. The text is meant for the user.

#include <stdexcept>

namespace kits {

class KitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kits
