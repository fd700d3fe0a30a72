/*
 * Holds textures in a list ordered by last use, with a hash map from key to list position and a
 * second list of the entries that have owners. Find and Insert move an entry to the front and
 * stamp it with the current frame number; EndFrame evicts from the back and then advances that
 * number. The returned pointers refer into the list, so they stay good until their entry is
 * erased.
 */
#include "gfx/TextureCache.h"

#include <SDL.h>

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
    Order::iterator slot = it->second;
    slot->lastUsed = _frame;
    _order.splice(_order.begin(), _order, slot);  // iterators stay valid
    return &slot->entry;
}

const TextureCache::Entry* TextureCache::Insert(const std::string& key, SDL_Texture* texture,
                                                int width, int height,
                                                std::weak_ptr<const void> owner) {
    auto existing = _entries.find(key);
    if (existing != _entries.end())
        Erase(existing->second);
    _order.push_front(Slot{});
    Order::iterator slot = _order.begin();
    slot->key = key;
    slot->entry = Entry{texture, width, height};
    slot->lastUsed = _frame;
    // Counted as four bytes a pixel: 100 by 50 adds 20000, even for a null texture.
    slot->bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Must be read before the move below. A default weak_ptr counts as expired, so entries without
    // an owner stay out of _owned and EndFrame does not take them for dead.
    slot->hasOwner = !owner.expired();
    slot->owner = std::move(owner);
    if (slot->hasOwner)
        slot->owned = _owned.insert(_owned.end(), slot);
    _bytes += slot->bytes;
    _entries.emplace(key, slot);
    return &slot->entry;
}

void TextureCache::Erase(Order::iterator it) {
    _bytes -= it->bytes;
    if (it->entry.texture)
        SDL_DestroyTexture(it->entry.texture);
    if (it->hasOwner)
        _owned.erase(it->owned);
    // The slot itself goes last, since it holds the key.
    _entries.erase(it->key);
    _order.erase(it);
}

void TextureCache::EndFrame() {
    for (auto it = _owned.begin(); it != _owned.end();) {
        Order::iterator slot = *it++;  // Erase removes *it from _owned
        if (slot->owner.expired())
            Erase(slot);
    }
    // The back is the oldest entry, so if it was used in this frame all the others were too, and
    // the loop stops even when over budget.
    while ((_bytes > _budget || _entries.size() > _maxEntries) && !_order.empty() &&
           _order.back().lastUsed != _frame)
        Erase(std::prev(_order.end()));
    ++_frame;
}

void TextureCache::Clear() {
    for (Slot& slot : _order)
        if (slot.entry.texture)
            SDL_DestroyTexture(slot.entry.texture);
    _entries.clear();
    _owned.clear();
    _order.clear();
    _bytes = 0;
}

}  // namespace gfx
