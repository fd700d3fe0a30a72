/*
 * Wraps one OpenSSL digest context that lives as long as the object. The constructor starts the
 * hash, Update feeds it in pieces, and FinalHex closes it and may be called once, with no Update
 * after it. Hex runs that whole sequence for a single buffer.
 */
#include "content/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace content {

Sha256::Sha256() : _ctx(EVP_MD_CTX_new()) {
    if (!_ctx || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(_ctx), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_ctx));
}

void Sha256::Update(const void* data, size_t size) {
    // An empty piece leaves the digest unchanged, so data may be null when size is 0.
    if (size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(_ctx), data, size);
}

std::string Sha256::FinalHex() {
    // The buffer fits the largest digest OpenSSL has; length receives the real one, 32 bytes here,
    // giving 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(_ctx), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA7 is written as "a7".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

std::string Sha256::Hex(const void* data, size_t size) {
    Sha256 h;
    h.Update(data, size);
    return h.FinalHex();
}

}  // namespace content
