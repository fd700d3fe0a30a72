#pragma once
// Incremental SHA-256 (OpenSSL) giving the lower-case hex digest the catalogue stores.

#include <cstddef>
#include <cstdint>
#include <string>

namespace content {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t size);
    // The digest of everything so far as 64 lower-case hex digits; ends this hash.
    std::string FinalHex();

    static std::string Hex(const void* data, size_t size);

  private:
    void* _ctx;  // EVP_MD_CTX
};

}  // namespace content
