#pragma once
// Textures one renderer keeps between frames (rendered text, shape masks, resampled
// images), found by a byte-string key and evicted least recently used once the cache
// holds more than its byte budget. Entries may be tied to an owner object and go when it
// does.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

struct SDL_Texture;

namespace gfx {

class TextureCache {
  public:
    struct Entry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };

    // Keeps at most byteBudget bytes and maxEntries textures between frames.
    explicit TextureCache(size_t byteBudget, size_t maxEntries = 4096);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The entry for key (marked as used this frame), or null.
    const Entry* Find(const std::string& key);
    // Takes ownership of texture (null is allowed: an entry with no texture to free). With
    // an owner, the entry goes once the owner expires.
    const Entry* Insert(const std::string& key, SDL_Texture* texture, int width, int height,
                        std::weak_ptr<const void> owner = {});
    // Ends a frame: drops entries of expired owners, then the least recently used entries
    // (never those used in this frame) while over either budget. Its cost is the entries it
    // drops and those with owners, not the whole cache.
    void EndFrame();
    void Clear();

    size_t Count() const { return _entries.size(); }
    size_t Bytes() const { return _bytes; }

  private:
    struct Slot;
    using Order = std::list<Slot>;  // most recently used first
    struct Slot {
        std::string key;
        Entry entry;
        uint64_t lastUsed = 0;
        size_t bytes = 0;
        std::weak_ptr<const void> owner;
        std::list<Order::iterator>::iterator owned;  // in _owned, when it has an owner
        bool hasOwner = false;
    };
    void Erase(Order::iterator it);

    size_t _budget;
    size_t _maxEntries;
    size_t _bytes = 0;
    uint64_t _frame = 1;
    Order _order;
    std::list<Order::iterator> _owned;  // the entries with an owner
    std::unordered_map<std::string, Order::iterator> _entries;
};

}  // namespace gfx
