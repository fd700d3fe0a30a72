#pragma once
// The result of the analytics platform's dependency check.

#include <string_view>

namespace services {

enum class DependencyStatus {
    Available,
    UnavailableMissing,     // a directory the platform needs cannot be created
    UnavailablePermission,  // ... or cannot be written
    UnavailableOther,
};

constexpr std::string_view ToString(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    return "UnavailableOther";
}

}  // namespace services
