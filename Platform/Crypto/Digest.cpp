/*
 * Hashes the whole string in one OpenSSL call, zero bytes inside it included.
 */
#include "Platform/Crypto/Digest.hpp"

#include <openssl/sha.h>

namespace vantrel {

SHA256DigestBytes sha256Digest(std::string_view bytes) {
    SHA256DigestBytes digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

}  // namespace vantrel
