/*
 * Pins down which catalogue locations count as plain relative paths, that Resolve throws on the
 * others it is given, and how URLs are put together.
 */
#include <gtest/gtest.h>

#include "content/ContentError.h"
#include "content/ContentPath.h"

namespace {

using content::ContentPath;

TEST(ContentPath, OnlyPlainRelativePathsAreSafe) {
    // Percent signs are refused undecoded, since %2e%2e would turn into two dots later; spaces and
    // brackets are fine.
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"a.ogg", true},
        {"presets/house/samples/00-kick.ogg", true},
        {"presets/Deep House/cover (1).png", true},
        {"", false},
        {"/etc/passwd", false},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"a/..", false},
        {"./a", false},
        {"a//b", false},
        {"a/", false},
        {"a\\b", false},
        {"C:/x", false},
        {"http://host/x", false},
        {"a?b", false},
        {"a#b", false},
        {"a%2e%2e/b", false},
        {"a\nb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentPath::IsSafeRelative(c.path), c.safe) << "\"" << c.path << "\"";
    // The explicit length matters: built from a plain C string, the view would end at the zero
    // byte and hold only "a".
    EXPECT_FALSE(ContentPath::IsSafeRelative(std::string_view("a\0b", 3)));
}

TEST(ContentPath, ResolveStaysUnderTheBase) {
    EXPECT_EQ(ContentPath::Resolve("/data/content", "presets/a.ogg").string(),
              "/data/content/presets/a.ogg");
    EXPECT_THROW(ContentPath::Resolve("/data/content", "../cache/x"), content::ContentError);
    EXPECT_THROW(ContentPath::Resolve("/data/content", "/etc/passwd"), content::ContentError);
}

TEST(ContentPath, UrlsAreJoinedWithOneSlashAndEncoded) {
    // A base with a trailing slash and one without must both give a single separator.
    EXPECT_EQ(ContentPath::JoinUrl("http://h:1/base/", "presets/lofi/00 dusty.ogg"),
              "http://h:1/base/presets/lofi/00%20dusty.ogg");
    EXPECT_EQ(ContentPath::JoinUrl("https://h", "a/b.ogg"), "https://h/a/b.ogg");
    EXPECT_EQ(ContentPath::FileUrl("/tmp/My Content/remote"), "file:///tmp/My%20Content/remote");
}

}  // namespace
