// Performance files (`loopgrid render`): Performance::Load accepts a file whose events
// are all in range and in time order, or throws PerformanceError.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "OpenFaults.h"
#include "engine/Performance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::InputFile file(".json");
    fuzz::WithOpenFaults([&] {
        try {
            const engine::Performance p = engine::Performance::Load(file.Write(data, size));
            double last = 0;
            for (const engine::PerformanceEvent& e : p.events) {
                if (!std::isfinite(e.at) || e.at < last || e.at > p.seconds ||
                    !std::isfinite(e.hold))
                    fuzz::Broken("performance event out of order or out of range");
                last = e.at;
            }
        } catch (const engine::PerformanceError&) {
        }
    });
    return 0;
}
