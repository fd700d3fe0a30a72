#pragma once
// The catalogue's covers, by the cover's asset key. A cover loaded once stays loaded for
// the life of the process, so later visits of the catalogue (in later main scenes) fill
// their grid without waiting. A cover that failed is not kept and is tried again on the
// next visit. Main thread.

#include <memory>
#include <string>

#include "core/Task.h"
#include "gfx/Image.h"

namespace screens {

class PresetListCovers {
  public:
    // The loaded cover of this key, or null.
    static std::shared_ptr<const gfx::Image> Find(const std::string& key);
    // Loads the cover through the default addressable loader and keeps it. Never fails:
    // a cover that cannot be loaded logs a warning naming the preset and gives null.
    static core::Task<std::shared_ptr<const gfx::Image>> Load(std::string key,
                                                              std::string presetLabel);
    // Covers held.
    static size_t Count();
    // Lets go of a cover (an imported kit deleted, or imported again under its name).
    static void Forget(const std::string& key);
};

}  // namespace screens
