#pragma once
// Reads the region lookup's JSON reply: the "countryCode" and "region" strings, each the
// first member of that name in document order wherever it is nested.

#include <string>

namespace services {

class GeoIpReply {
  public:
    // The problem with a reply body ("not JSON at byte 3: ...", "no \"region\" member",
    // "nested deeper than 32 levels"), or "" with both codes filled in. Nesting deeper than
    // maxDepth arrays and objects is refused.
    static std::string Read(const std::string& body, int maxDepth, std::string& countryCode,
                            std::string& region);
};

}  // namespace services
