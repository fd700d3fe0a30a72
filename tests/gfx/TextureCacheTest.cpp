// The texture cache: entries are found again until they are the least recently used ones
// of a cache over its entry or byte limit; those used in the current frame stay; entries
// tied to an owner go with it. Textures are left null: the cache only frees them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/TextureCache.h"

namespace {

std::string Key(int i) {
    return "text " + std::to_string(i);
}

TEST(TextureCacheTest, KeepsItsLimitsByDroppingTheLeastRecentlyUsed) {
    struct Limit {
        const char* name;
        size_t bytes, entries;
    };
    // Ten 4 x 4 entries of 64 bytes each, with room for six.
    for (const Limit& limit : {Limit{"entries", 1u << 20, 6}, Limit{"bytes", 6 * 64, 4096}}) {
        gfx::TextureCache cache(limit.bytes, limit.entries);
        for (int i = 0; i < 10; ++i)
            cache.Insert(Key(i), nullptr, 4, 4);
        cache.EndFrame();
        // All ten were used in that frame: none may go yet.
        EXPECT_EQ(cache.Count(), 10u) << limit.name;

        // Reuse 0 and 1; insert 10: the five least recently used (2 to 6) go.
        ASSERT_NE(cache.Find(Key(0)), nullptr);
        ASSERT_NE(cache.Find(Key(1)), nullptr);
        cache.Insert(Key(10), nullptr, 4, 4);
        cache.EndFrame();
        EXPECT_EQ(cache.Count(), 6u) << limit.name;
        EXPECT_EQ(cache.Bytes(), 6u * 64) << limit.name;
        for (int i : {2, 3, 4, 5, 6})
            EXPECT_EQ(cache.Find(Key(i)), nullptr) << limit.name << ": " << i;
        for (int i : {0, 1, 8, 9, 10})
            EXPECT_NE(cache.Find(Key(i)), nullptr) << limit.name << ": " << i;
        // 7 is the only one not used in this frame: over the limit again, it goes.
        cache.Insert(Key(11), nullptr, 4, 4);
        cache.EndFrame();
        EXPECT_EQ(cache.Count(), 6u) << limit.name;
        EXPECT_EQ(cache.Find(Key(7)), nullptr) << limit.name;
        EXPECT_NE(cache.Find(Key(11)), nullptr) << limit.name;
    }
}

TEST(TextureCacheTest, AReplacedEntryCountsOnceAndAnOwnersEntryGoesWithIt) {
    gfx::TextureCache cache(1u << 20);
    cache.Insert("a", nullptr, 4, 4);
    const auto* entry = cache.Insert("a", nullptr, 8, 2);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Bytes(), 8u * 2 * 4);
    EXPECT_EQ(cache.Find("a"), entry);
    EXPECT_EQ(cache.Find("a")->width, 8);

    auto owner = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    cache.Insert("owned", nullptr, 4, 4, owner);
    cache.Insert("kept", nullptr, 4, 4, other);
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 3u);
    owner.reset();
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Find("owned"), nullptr);
    EXPECT_NE(cache.Find("kept"), nullptr);
    EXPECT_EQ(cache.Bytes(), 8u * 2 * 4 + 4 * 4 * 4);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace
