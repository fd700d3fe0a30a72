#pragma once
// A settings asset that is missing, not valid JSON, or has a field of the wrong kind; the
// message names the file and the field.

#include <stdexcept>

namespace settings {

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace settings
