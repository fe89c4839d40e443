/*
 * Converts between bytes and Base64 text by regrouping bits, three bytes to four characters. Both
 * decoders share one routine: the strict one first rejects foreign characters, then hands the text
 * to the lenient one, which checks padding and length before it builds any bytes.
 */
#include "Platform/Foundation/Base64.hpp"

namespace vantrel::Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, so the two must change together. Gives -1 for anything else, "="
// included, which callers therefore test separately.
int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes 4D 61 6E split into 19, 22, 5 and 46, which gives "TWFu".
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: 4D alone gives "TQ==", 4D 61 gives "TWE=".
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2) {
            group |= bytes[i + 1] << 8;
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeIgnoringUnknownCharacters(std::string_view text) {
    std::vector<int> values;
    values.reserve(text.size());
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = valueOf(c);
        if (value < 0) {
            continue;
        }
        if (padding > 0) {
            return std::nullopt;
        }
        values.push_back(value);
    }
    // Together these limits leave 0, 2 or 3 values in the last group, never a single one, whose
    // six bits could not fill a byte.
    if (padding > 2 || (values.size() + padding) % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size() * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (int value : values) {
        // Only the low bits not yet written out matter; older ones shift off the top of the
        // unsigned value. For "TQ==", 19 and 16 make 1232, and dropping the 4 spare bits leaves
        // 77, or 4D.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    for (char c : text) {
        if (c != '=' && valueOf(c) < 0) {
            return std::nullopt;
        }
    }
    return decodeIgnoringUnknownCharacters(text);
}

}  // namespace vantrel::Base64
