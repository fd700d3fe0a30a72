#pragma once
// Why an advert could not be loaded: the text names the address or the field involved.

#include <stdexcept>

namespace ads {

class AdError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace ads
