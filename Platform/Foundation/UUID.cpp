/*
 * Builds UUID text from 16 random bytes drawn from one generator that all threads share, seeded on
 * first use.
 */
#include "Platform/Foundation/UUID.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

namespace vantrel {

std::string newUUIDString() {
    static std::mutex mutex;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    {
        // The engine changes with every draw, so the lock covers both draws; formatting works on
        // local bytes and needs none.
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t value = engine();
            for (std::size_t k = 0; k < 8; ++k) {
                bytes[i + k] = std::uint8_t(value >> (8 * k));
            }
        }
    }
    // The high bits are overwritten with version 4 and the standard variant: 0xA7 becomes 0x47
    // here, and 0xFF becomes 0xBF below.
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace vantrel
