// The region lookup's reply (a web service's JSON body): read with the service's depth
// limit; a problem is described, never thrown.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "services/GDPRService.h"
#include "services/GeoIpReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string countryCode = "unset", region = "unset";
    const std::string problem = services::GeoIpReply::Read(
        fuzz::Text(data, size), services::GDPRService::GEOIP_MAX_DEPTH, countryCode, region);
    if (problem.empty() && (countryCode == "unset" || region == "unset") &&
        fuzz::Text(data, size).find("unset") == std::string::npos)
        fuzz::Broken("a reply was accepted without both codes");
    return 0;
}
