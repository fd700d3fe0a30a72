#pragma once
// What one ad load asks the network for: the network extras (string pairs). "npa" = "1"
// asks for non-personalised adverts; anything else, or no "npa", for personalised ones.

#include <map>
#include <string>

namespace ads {

struct AdRequest {
    std::map<std::string, std::string> extras;
    // The kit the user is playing: adverts for it are skipped while the inventory has others
    // of the format (nobody wants to be offered what they already play).
    std::string currentKit;

    // "1" when the request asks for non-personalised adverts, else "0".
    std::string Npa() const {
        auto it = extras.find("npa");
        return it != extras.end() && it->second == "1" ? "1" : "0";
    }
};

}  // namespace ads
