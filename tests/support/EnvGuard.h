/*
 * Changes environment variables through Set, which first records the earlier value, and puts them
 * back in the destructor. The environment belongs to the whole process, so other threads should
 * not be reading it meanwhile.
 */
#pragma once
// Sets or clears environment variables for one test and restores them afterwards.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

class EnvGuard {
  public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void Set(const char* name, std::optional<std::string> value) {
        // Only the first Set of a name saves: 1, then 2, then 3 restores 1.
        if (!_saved.count(name)) {
            const char* old = std::getenv(name);
            // Copied, as setenv may invalidate the pointer; nullopt means the variable was unset,
            // not empty.
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : _saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> _saved;
};

}  // namespace testsupport
