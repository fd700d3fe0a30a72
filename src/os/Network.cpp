/*
 * Answers whether a route exists by asking a replaceable probe or, when none is set, by parsing
 * the kernel's route tables. The two table parsers work on plain strings, so they can run without
 * the real files. The interface list is consulted only when neither table can be opened. A mutex
 * guards the probe alone; the rest keeps no state.
 */
#include "os/Network.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace os {
namespace {

std::mutex g_mutex;
std::function<bool()> g_probe;

constexpr unsigned kRouteUp = 0x0001;  // RTF_UP

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::stringstream ss;
    // An empty file still counts as read: the stream copies nothing, and out becomes an empty
    // string.
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// /proc/net/route: a header line, then "Iface Destination Gateway Flags ...".
bool Ipv4Route(const std::string& table) {
    std::istringstream in(table);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags;
        if (!(fields >> iface >> dest >> gateway >> flags))
            continue;
        // Flags are hexadecimal text: "0003" parses to 3, and 3 & 1 is nonzero, so a row with it
        // on eth0 counts as a route.
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (iface != "lo" && (f & kRouteUp))
            return true;
    }
    return false;
}

// /proc/net/ipv6_route: "dest plen src plen nexthop metric refcnt use flags iface".
bool Ipv6Route(const std::string& table) {
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string f[10];
        int n = 0;
        while (n < 10 && fields >> f[n])
            ++n;
        // A short row is skipped, because the flags in f[8] and the interface name in f[9] exist
        // only when all ten fields were read.
        if (n < 10)
            continue;
        unsigned long flags = std::strtoul(f[8].c_str(), nullptr, 16);
        if (f[9] != "lo" && (flags & kRouteUp))
            return true;
    }
    return false;
}

bool UpInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is checked before
        // the family is read.
        if (!a->ifa_addr)
            continue;
        bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        bool loopback = a->ifa_flags & IFF_LOOPBACK;
        int family = a->ifa_addr->sa_family;
        if (up && !loopback && (family == AF_INET || family == AF_INET6))
            found = true;
    }
    freeifaddrs(list);
    return found;
}

bool RealProbe() {
    std::string v4, v6;
    bool haveV4 = ReadFile("/proc/net/route", &v4);
    bool haveV6 = ReadFile("/proc/net/ipv6_route", &v6);
    // One readable table is enough to decide. The other then stays an empty string, which its
    // parser reports as having no route.
    if (!haveV4 && !haveV6)
        return UpInterface();
    return Network::RoutesInTables(v4, v6);
}

}  // namespace

bool Network::RoutesInTables(const std::string& ipv4Table, const std::string& ipv6Table) {
    return Ipv4Route(ipv4Table) || Ipv6Route(ipv6Table);
}

bool Network::HasRoute() {
    std::function<bool()> probe;
    {
        std::lock_guard lock(g_mutex);
        // The probe is copied under the lock and called after its release, so a slow probe holds
        // up nobody and one that calls SetProbe does not deadlock.
        probe = g_probe;
    }
    return probe ? probe() : RealProbe();
}

void Network::SetProbe(std::function<bool()> probe) {
    std::lock_guard lock(g_mutex);
    g_probe = std::move(probe);
}

}  // namespace os
