#pragma once
// Faults that are known and not fixed yet (docs/fuzzing.md, "What was found"). A run lists
// the ones it tolerates in LOOPGRID_FUZZ_OPEN (comma-separated tags; the short runs and
// scripts/fuzz-long set it from LOOPGRID_FUZZ_OPEN in CMake), so that an open fault keeps
// neither CI red nor a long run from looking further; unset, every fault stops the run.

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fuzz {

inline bool Tolerated(std::string_view tag) {
    const char* open = std::getenv("LOOPGRID_FUZZ_OPEN");
    if (!open)
        return false;
    const std::string list = std::string(",") + open + ",";
    return list.find("," + std::string(tag) + ",") != std::string::npos;
}

// Runs a parse; a tolerated open fault ends the input quietly, anything else propagates.
template <class Parse>
void WithOpenFaults(Parse&& parse) {
    try {
        parse();
    } catch (const nlohmann::json::out_of_range& e) {
        // "json-number-overflow": nlohmann's number overflow (a number beyond the range of
        // a double, "1e999") is an out_of_range error, not a parse_error, and escapes
        // parsers that expect only the latter.
        if (e.id == 406 && Tolerated("json-number-overflow"))
            return;
        throw;
    }
}

}  // namespace fuzz
