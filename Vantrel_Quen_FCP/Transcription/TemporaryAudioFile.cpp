/*
 * Makes unique names for temporary audio files and turns file URLs back into local paths. A name
 * is the prefix, a UUID from newUUIDString and the extension; the random engine behind the UUID is
 * one static object shared by all callers and guarded by a mutex. localPathFromURL uses none of
 * that state: it checks scheme and host, cuts off query and fragment, then decodes the percent
 * escapes.
 */
#include "Vantrel_Quen_FCP/Transcription/TemporaryAudioFile.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>

#include "Platform/Media/TemporaryDirectory.hpp"

namespace vantrel {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Below zero, so that a bad digit differs from the valid digit 0.
    return -1;
}
}  // namespace

std::string newUUIDString() {
    static std::mutex mutex;
    // Seeded once, on the first call; later calls only advance the engine.
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    {
        // Each draw changes the engine, so both are made under the lock. The formatting below
        // touches only local data and runs outside it.
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t value = engine();
            for (std::size_t k = 0; k < 8; ++k) {
                bytes[i + k] = std::uint8_t(value >> (8 * k));
            }
        }
    }
    // Sets the version and variant bits: the high half of byte 6 becomes 4 and the top two bits of
    // byte 8 become 10, so 0xFF turns into 0x4F and 0xBF.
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

std::filesystem::path newTemporaryAudioFile(std::string_view prefix) {
    return temporaryDirectory() / (std::string(prefix) + newUUIDString() + ".wav");
}

std::optional<std::filesystem::path> localPathFromURL(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        // The scheme matches in either case. The cast keeps tolower defined for bytes above 0x7F
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::nullopt;
    }
    rest = rest.substr(slash);
    // A query or fragment is not part of the file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits: "%41" becomes "A", while "%zz" or a final "%4" is kept
        // as written. Decoding after the cut above lets an encoded "%3F" stay in the name as a
        // question mark.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            const char decoded = char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            if (decoded == '\0') {
                return std::nullopt;
            }
            path += decoded;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return std::filesystem::path(path);
}

}  // namespace vantrel
