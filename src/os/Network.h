#pragma once
// Network reachability: whether the device has any route off the machine.

#include <functional>
#include <string>

namespace os {

class Network {
  public:
    // True when an IPv4 or IPv6 route uses an interface other than loopback (read from
    // /proc/net/route and /proc/net/ipv6_route; when those cannot be read, an up
    // non-loopback interface with an address). Thread-safe.
    static bool HasRoute();

    // Replaces the probe (tests, headless runs); an empty function restores the real one.
    static void SetProbe(std::function<bool()> probe);

    // The real probe over the given route tables (exposed for tests).
    static bool RoutesInTables(const std::string& ipv4Table, const std::string& ipv6Table);
};

}  // namespace os
