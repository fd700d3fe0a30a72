#pragma once
// What the ad network reports when its initialisation has finished.

#include <string>

namespace ads {

struct InitializationStatus {
    // The network can serve adverts (its storage address is usable).
    bool ready = false;
    // One line for the log, e.g. "house adverts from http://host/ads".
    std::string description;
};

}  // namespace ads
