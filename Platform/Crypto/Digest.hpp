#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

// Message digests of byte strings. Pure; any thread.

using SHA256DigestBytes = std::array<std::uint8_t, 32>;

// The SHA-256 of `bytes`.
SHA256DigestBytes sha256Digest(std::string_view bytes);

}  // namespace vantrel
