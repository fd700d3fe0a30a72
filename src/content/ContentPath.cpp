/*
 * Judges text as a relative path and turns it into a file path or a URL. IsSafeRelative is the
 * gate: Resolve runs it before joining and then checks the joined result again. The URL functions
 * don't run the gate, so a caller that needs a checked path has to check it first. The functions
 * share no state.
 */
#include "content/ContentPath.h"

#include "content/ContentError.h"

namespace content {

bool ContentPath::IsSafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" the second pass starts
    // at 2, the size, finds an empty segment and refuses the path.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        for (char c : segment) {
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f || c == '\\' || c == ':' || c == '?' || c == '#' || c == '%')
                return false;
        }
        start = end + 1;
    }
    return true;
}

std::filesystem::path ContentPath::Resolve(const std::filesystem::path& base,
                                           std::string_view relative) {
    if (!IsSafeRelative(relative))
        throw ContentError("unsafe path \"" + std::string(relative) + "\"");
    std::filesystem::path root = base.lexically_normal();
    std::filesystem::path joined =
        (root / std::filesystem::path(std::string(relative))).lexically_normal();
    // A second guard after the segment check: the way back from root to the joined path must not
    // begin with "..". The comparison works on the path text and reads no disk.
    std::filesystem::path rel = joined.lexically_relative(root);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
        throw ContentError("path \"" + std::string(relative) + "\" leaves " + root.string());
    return joined;
}

std::string ContentPath::UrlEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out.push_back(c);
        } else {
            // Works byte by byte, so a space becomes %20 and a two-byte UTF-8 character two
            // escapes. The unsigned copy keeps the shift from giving a negative index for bytes
            // above 0x7F.
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 0xF]);
        }
    }
    return out;
}

std::string ContentPath::JoinUrl(std::string_view base, std::string_view relativePath) {
    std::string out(base);
    // Strips every trailing slash, so "x//" and "a b" give "x/a%20b".
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    out.push_back('/');
    out += UrlEncodePath(relativePath);
    return out;
}

std::string ContentPath::FileUrl(const std::filesystem::path& path) {
    std::filesystem::path abs = std::filesystem::absolute(path).lexically_normal();
    return "file://" + UrlEncodePath(abs.generic_string());
}

bool ContentPath::IsSha256Hex(std::string_view text) {
    if (text.size() != 64)
        return false;
    // Upper-case digits are refused, so a digest has a single spelling.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

}  // namespace content
