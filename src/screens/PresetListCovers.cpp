/*
 * Keeps the loaded covers in one map for the whole process, so a cover can be shown again without
 * another load. Load fills the map but does not look into it first; Find is the way to a cover
 * already held.
 */
#include "screens/PresetListCovers.h"

#include <exception>
#include <map>

#include "content/Addressables.h"
#include "core/Log.h"
#include "core/TestResets.h"

namespace screens {

namespace {

using Covers = std::map<std::string, std::shared_ptr<const gfx::Image>>;

Covers& Held() {
    static Covers* covers = [] {
        // Test binaries start each test from a clean process.
        core::TestResets::Add([] { Held().clear(); });
        return new Covers();  // never destroyed: images may outlive static destruction order
    }();
    return *covers;
}

}  // namespace

std::shared_ptr<const gfx::Image> PresetListCovers::Find(const std::string& key) {
    auto it = Held().find(key);
    return it == Held().end() ? nullptr : it->second;
}

size_t PresetListCovers::Count() {
    return Held().size();
}

// Drops only the map's share: an image still in use elsewhere lives on. An unknown key is ignored.
void PresetListCovers::Forget(const std::string& key) {
    Held().erase(key);
}

// The strings are taken by value because the coroutine still needs them after it has been
// suspended.
core::Task<std::shared_ptr<const gfx::Image>> PresetListCovers::Load(std::string key,
                                                                     std::string presetLabel) {
    std::shared_ptr<const gfx::Image> cover;
    std::string failure;
    try {
        auto loading = content::Addressables::Default().LoadImage<gfx::Image>(key);
        cover = co_await loading;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // An exception and a null image end the same way.
    if (!cover) {
        core::Log::Warningf("cover of preset \"{}\" not loaded, its cell shows an empty cover: {}",
                            presetLabel, failure.empty() ? "no image" : failure);
        co_return nullptr;
    }
    // Only successes are held, so a failed cover can be loaded again later.
    Held()[key] = cover;
    co_return cover;
}

}  // namespace screens
