// Paths and hash texts that come with content (catalogue locations, remote paths, the
// remote catalogue's .hash document): a path the checks accept never leaves the content
// directory, and its URL form holds no character that could change the address.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "content/AddressableConfig.h"
#include "content/ContentError.h"
#include "content/ContentPath.h"
#include "content/RemoteHashProvider.h"
#include "content/RemoteStorage.h"

namespace {

// Inherits the provider's constructors and redeclares Validate here, which makes it public so that
// the target can call the check directly, without a download.
struct HashCheck : content::RemoteHashProvider {
    using RemoteHashProvider::RemoteHashProvider;
    using RemoteHashProvider::Validate;
};

// True when s holds nothing but unreserved URL characters, '/' and '%'. '%' must pass because
// escapes begin with it; '?', '#', ':' and '@' are refused. An empty string passes.
bool UrlSafe(std::string_view s) {
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                        c == '/' || c == '%';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using content::ContentPath;
    const std::string text = fuzz::Text(data, size);

    const std::string encoded = ContentPath::UrlEncodePath(text);
    // Checked for every input, including texts that IsSafeRelative refuses below.
    if (!UrlSafe(encoded))
        fuzz::Broken("an encoded path keeps a character that changes the address");
    // The two checks must agree: what IsSafeRelative accepts has to resolve, and what it refuses
    // has to make Resolve throw ContentError.
    if (ContentPath::IsSafeRelative(text)) {
        const std::filesystem::path base = "/content/dir";
        std::filesystem::path resolved;
        try {
            resolved = ContentPath::Resolve(base, text);
        } catch (const content::ContentError&) {
            fuzz::Broken("a safe relative path does not resolve");
        }
        const std::filesystem::path rel = resolved.lexically_relative(base);
        // The comparison is purely lexical, so the base need not exist: /content/x against
        // /content/dir gives "../x". The empty test comes first, since an empty path has no first
        // element to read.
        if (rel.empty() || *rel.begin() == "..")
            fuzz::Broken("a safe relative path leaves its base");
    } else {
        try {
            ContentPath::Resolve("/content/dir", text);
            // Broken aborts rather than throws, so the catch below cannot swallow it.
            fuzz::Broken("an unsafe path resolves");
        } catch (const content::ContentError&) {
        }
    }

    static content::RemoteStorage storage([] {
        content::AddressableConfig config;
        config.cacheDir = "/nonexistent/cache";
        config.remoteBase = "https://cdn.example.com/kits";
        return config;
    }());
    const std::string address = storage.TransformLocation("remote://" + text);
    if (address.starts_with("https://") && !(address.starts_with("https://cdn.example.com/kits/") &&
                                             UrlSafe(std::string_view(address).substr(29))))
        fuzz::Broken("a remote location escapes the base address");

    static HashCheck hashes(std::make_shared<content::RemoteStorageSettings>(),
                            std::make_shared<std::atomic<bool>>(false));
    try {
        hashes.Validate(content::Bytes(data, data + size));
    } catch (const content::ContentError&) {
    }
    return 0;
}
