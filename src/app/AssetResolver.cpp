/*
 * Turns an asset key and a requested type into a shared asset, asking the registered handlers
 * first, then the builtin images, then the image files listed in catalog.json. All of it works on
 * one process-wide state that holds the content directory, the handlers and the key-to-file map.
 * The catalogue is read lazily, on the first image key that neither a handler nor a builtin
 * answers, so Install itself touches no files.
 */
#include "app/AssetResolver.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/BuiltinImages.h"
#include "core/BoundedJson.h"
#include "core/Log.h"
#include "core/QuoteText.h"
#include "gfx/Image.h"
#include "scene/AssetRef.h"

namespace app {

namespace fs = std::filesystem;

namespace {

struct State {
    fs::path contentDir;
    bool catalogRead = false;
    std::map<std::string, std::string> imageLocations;  // key -> relative path
    std::vector<AssetResolver::Handler> handlers;
};

State& Get() {
    static State state;
    return state;
}

// A catalogue location that stays inside the content directory.
bool IsSafeRelative(const std::string& location) {
    // The check is on the text alone and refuses a whole ".." part anywhere: "pads/../kick.png"
    // fails although it would end up inside, while "a..b.png" passes.
    if (location.empty() || location[0] == '/' || location.find('\\') != std::string::npos ||
        location.find("://") != std::string::npos)
        return false;
    for (const auto& part : fs::path(location))
        if (part == "..")
            return false;
    return true;
}

void ReadCatalog(State& s) {
    // Set before the read, so a missing or broken catalogue is tried once and not again for every
    // key; Install clears it.
    s.catalogRead = true;
    fs::path file = s.contentDir / "catalog.json";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;  // no content built: only builtin images resolve
    try {
        std::ostringstream text;
        text << in.rdbuf();
        nlohmann::json catalog = core::ParseBoundedJson(text.str(), file.string());
        for (const auto& asset : catalog.at("assets")) {
            if (asset.value("kind", "") != "image")
                continue;
            std::string key = asset.at("key").get<std::string>();
            std::string location = asset.at("location").get<std::string>();
            if (IsSafeRelative(location))
                s.imageLocations[key] = location;
            else
                core::Log::Warningf("{}: image asset {} has an unusable location {}", file.string(),
                                    core::QuoteText(key), core::QuoteText(location));
        }
    } catch (const std::exception& e) {
        // Entries stored before the bad one stay usable; those after it are unknown keys.
        core::Log::Errorf("{}: cannot read the catalogue: {}", file.string(), e.what());
    }
}

}  // namespace

void AssetResolver::Install(const fs::path& contentDir) {
    State& s = Get();
    s.contentDir = contentDir;
    // Makes the next lookup read the new directory's catalogue. Handlers are kept, so they may be
    // added before or after this call.
    s.catalogRead = false;
    s.imageLocations.clear();
    scene::AssetRef::SetResolver(&AssetResolver::Resolve);
}

void AssetResolver::AddHandler(Handler handler) {
    Get().handlers.push_back(std::move(handler));
}

std::shared_ptr<const void> AssetResolver::Resolve(const std::string& key, std::type_index type) {
    State& s = Get();
    // The first non-null answer wins, in order of registration, so a handler can also replace a
    // builtin or catalogue image.
    for (const auto& handler : s.handlers)
        if (auto asset = handler(key, type))
            return asset;
    if (type != std::type_index(typeid(gfx::Image)))
        return nullptr;
    if (auto builtin = BuiltinImages::Get(key))
        return builtin;
    if (!s.catalogRead)
        ReadCatalog(s);
    auto it = s.imageLocations.find(key);
    if (it == s.imageLocations.end())
        throw std::runtime_error("unknown image asset " + core::QuoteText(key));
    try {
        return gfx::Image::FromFile((s.contentDir / it->second).string());
    } catch (const gfx::ImageError& e) {
        throw std::runtime_error("image asset " + core::QuoteText(key) + ": " + e.what());
    }
}

}  // namespace app
