// Input scripts (`--script FILE`): Script::Parse checks every step or throws ScriptError.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "OpenFaults.h"
#include "app/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WithOpenFaults([&] {
        try {
            app::Script::Parse(fuzz::Text(data, size), "fuzz.json");
        } catch (const app::ScriptError&) {
        }
    });
    return 0;
}
