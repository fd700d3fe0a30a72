#pragma once
// Checks on paths that come from catalogue data, so that no key or location can reach
// outside the content or cache directory, and the URL form of a checked path.

#include <filesystem>
#include <string>
#include <string_view>

namespace content {

class ContentPath {
  public:
    // True for a non-empty relative path of '/'-separated segments, none of them empty,
    // "." or "..", without backslashes, colons, control characters, '?', '#' or '%'.
    static bool IsSafeRelative(std::string_view path);

    // base / relative after IsSafeRelative; throws ContentError when the path is unsafe
    // or the joined path does not stay under base.
    static std::filesystem::path Resolve(const std::filesystem::path& base,
                                         std::string_view relative);

    // Percent-encodes everything but unreserved characters and '/'.
    static std::string UrlEncodePath(std::string_view path);

    // base URL + "/" + encoded path, with exactly one slash between them.
    static std::string JoinUrl(std::string_view base, std::string_view relativePath);

    // file://<absolute path> for a local directory or file.
    static std::string FileUrl(const std::filesystem::path& path);

    // True when a string is a lower-case 64-digit hex SHA-256.
    static bool IsSha256Hex(std::string_view text);
};

}  // namespace content
