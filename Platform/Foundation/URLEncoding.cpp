/*
 * Escapes text byte by byte for use in a URL.
 */
#include "Platform/Foundation/URLEncoding.hpp"

namespace vantrel {

std::string percentEncode(std::string_view text, std::string_view alsoKeep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // "%" is escaped even when alsoKeep lists it, and so is every byte from 0x80 up: "é" in
        // UTF-8 is C3 A9 and becomes "%C3%A9".
        if (unreserved || (byte < 0x80 && c != '%' && alsoKeep.find(c) != std::string_view::npos)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace vantrel
