// Scene and prefab files (data/scenes, pad grids from content): parsed and built into a
// detached tree with the ui layer's components registered; LoadError for anything wrong.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "OpenFaults.h"
#include "scene/LoadError.h"
#include "scene/Prefab.h"
#include "scene/SceneLoader.h"
#include "ui/RegisterComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (ui::RegisterComponents(), true);
    (void)registered;
    fuzz::WithOpenFaults([&] {
        try {
            auto prefab = scene::Prefab::FromText(fuzz::Text(data, size), "fuzz.json");
            auto tree = scene::SceneLoader::Build(*prefab);
            if (!tree)
                fuzz::Broken("Build returned no tree");
        } catch (const scene::LoadError&) {
        }
    });
    return 0;
}
