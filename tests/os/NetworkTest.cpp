/*
 * Checks how the text of the Linux IPv4 and IPv6 route tables is turned into a yes or no: is there
 * a route that is up and not on loopback? The table cases hand both texts straight to the parser,
 * so they don't depend on the machine's network. The last test swaps the probe behind the public
 * question and puts it back.
 */
#include "os/Network.h"

#include <gtest/gtest.h>

namespace {

const char* kV4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct RouteCase {
    const char* name;
    std::string v4;
    std::string v6;
    bool expected;
};

class NetworkRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(NetworkRoutes, CountOnlyUpRoutesOffLoopback) {
    EXPECT_EQ(os::Network::RoutesInTables(GetParam().v4, GetParam().v6), GetParam().expected);
}

// The flags, the last number before the name, end in 1, so this route is up; being up is not
// enough on lo.
const std::string kV6Lo =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
const std::string kV6Eth =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n";
// The same route as kV6Eth with the up bit cleared in its flags.
const std::string kV6EthDown =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000000     eth0\n";

// In the IPv4 lines the flags are the fourth column: 0003 has the up bit, 0000 has not. Lines with
// too few fields count as no route.
INSTANTIATE_TEST_SUITE_P(
    Tables, NetworkRoutes,
    ::testing::Values(
        RouteCase{"Empty", "", "", false}, RouteCase{"HeaderOnly", kV4Header, "", false},
        RouteCase{
            "LoopbackOnly",
            std::string(kV4Header) + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n",
            kV6Lo, false},
        RouteCase{"DefaultRouteOnEth0",
                  std::string(kV4Header) +
                      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                  "", true},
        RouteCase{
            "RouteNotUp",
            std::string(kV4Header) + "eth0\t0001A8C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
            kV6EthDown, false},
        RouteCase{"Ipv6Only", kV4Header, kV6Lo + kV6Eth, true},
        RouteCase{"TruncatedLines", std::string(kV4Header) + "eth0\t0000\n", "fe80 40\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Network, ProbeCanBeReplacedAndRestored) {
    os::Network::SetProbe([] { return false; });
    EXPECT_FALSE(os::Network::HasRoute());
    os::Network::SetProbe([] { return true; });
    EXPECT_TRUE(os::Network::HasRoute());
    // An empty function brings the real probe back. Its answer depends on the machine, so it isn't
    // checked.
    os::Network::SetProbe({});
    (void)os::Network::HasRoute();  // the real probe runs without failing
}

}  // namespace
