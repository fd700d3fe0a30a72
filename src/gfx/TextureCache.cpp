#include "gfx/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace gfx {

TextureCache::TextureCache(size_t byteBudget, size_t maxEntries)
    : _budget(byteBudget), _maxEntries(maxEntries) {}

TextureCache::~TextureCache() {
    Clear();
}

const TextureCache::Entry* TextureCache::Find(const std::string& key) {
    auto it = _entries.find(key);
    if (it == _entries.end())
        return nullptr;
    it->second.lastUsed = _frame;
    return &it->second.entry;
}

const TextureCache::Entry* TextureCache::Insert(const std::string& key, SDL_Texture* texture,
                                                int width, int height,
                                                std::weak_ptr<const void> owner) {
    auto existing = _entries.find(key);
    if (existing != _entries.end())
        Erase(existing);
    Slot slot;
    slot.entry = Entry{texture, width, height};
    slot.lastUsed = _frame;
    slot.bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    slot.hasOwner = !owner.expired();
    slot.owner = std::move(owner);
    _bytes += slot.bytes;
    auto [it, inserted] = _entries.emplace(key, std::move(slot));
    return &it->second.entry;
}

void TextureCache::Erase(std::unordered_map<std::string, Slot>::iterator it) {
    _bytes -= it->second.bytes;
    if (it->second.entry.texture)
        SDL_DestroyTexture(it->second.entry.texture);
    _entries.erase(it);
}

void TextureCache::EndFrame() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        auto next = std::next(it);
        if (it->second.hasOwner && it->second.owner.expired())
            Erase(it);
        it = next;
    }
    if (_bytes > _budget || _entries.size() > _maxEntries) {
        std::vector<std::pair<uint64_t, std::string>> byAge;
        byAge.reserve(_entries.size());
        for (auto& [key, slot] : _entries)
            if (slot.lastUsed != _frame)
                byAge.emplace_back(slot.lastUsed, key);
        std::sort(byAge.begin(), byAge.end());
        for (auto& [age, key] : byAge) {
            if (_bytes <= _budget && _entries.size() <= _maxEntries)
                break;
            Erase(_entries.find(key));
        }
    }
    ++_frame;
}

void TextureCache::Clear() {
    for (auto& [key, slot] : _entries)
        if (slot.entry.texture)
            SDL_DestroyTexture(slot.entry.texture);
    _entries.clear();
    _bytes = 0;
}

}  // namespace gfx
