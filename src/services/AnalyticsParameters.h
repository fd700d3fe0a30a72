#pragma once
// Event parameters: string names and values in the order they were given.

#include <string>
#include <utility>
#include <vector>

namespace services {

using AnalyticsParameters = std::vector<std::pair<std::string, std::string>>;

}  // namespace services
