#pragma once
// The outcome of a service's asynchronous start-up.

#include <cstdint>
#include <string_view>

namespace framework {

enum class ServiceInitResult : int32_t { DONE = 0, FAILED = 1, INTERNET_PROBLEM = 2 };

// "DONE", "FAILED" or "INTERNET_PROBLEM".
constexpr std::string_view ToString(ServiceInitResult r) {
    switch (r) {
        case ServiceInitResult::DONE:
            return "DONE";
        case ServiceInitResult::FAILED:
            return "FAILED";
        case ServiceInitResult::INTERNET_PROBLEM:
            return "INTERNET_PROBLEM";
    }
    return "UNKNOWN";
}

}  // namespace framework
