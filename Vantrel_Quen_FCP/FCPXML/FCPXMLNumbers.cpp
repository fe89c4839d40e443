/*
 * Converts numbers to and from text without consulting the user's locale. Writing goes through one
 * template that picks fixed or exponent form. Floating-point reading tries an exact integer path
 * first and then the C library with an explicit C locale, while integer reading splits the sign
 * from the magnitude and checks the range afterwards. A reader that cannot use the whole text
 * returns nothing, not a partial value.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace vantrel::FCPXMLNumbers {

namespace {

// to_chars without a precision gives the fewest digits that read back to the same T, so T must be
// the value's own width: 0.1f gives "0.1", but widened to double it would need many more digits.
template <class T>
std::string shortestTextOf(T value, T exponentFrom) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Zero is handled before the magnitude test, which would otherwise send it to the exponent
    // form.
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // Large enough for either form, because fixed form is used only from 0.0001 up to
    // exponentFrom.
    char buffer[64];
    const T magnitude = std::fabs(value);
    if (magnitude < static_cast<T>(0.0001) || magnitude >= exponentFrom) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        return std::string(buffer, result.ptr);
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

locale_t cLocale() {
    // Created once on first use and kept for the life of the process; the parsers pass it
    // explicitly, so the global locale is left alone.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The C library skips leading white space by itself, so " 1" would be consumed whole unless it is
// refused here.
bool startsAcceptably(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case '\0': return false;
    default: return true;
    }
}

// "[-]digits" short enough to be held exactly by T (at most 15 digits for a double, 7 for a
// float): the value every correctly rounding parser gives, without the C library's general parse.
// Most numbers in a document are such integers (offsets, frame rates, sizes).
template <class T>
std::optional<T> exactInteger(std::string_view text) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // digits10 is 15 for double and 6 for float; longer digit runs go on to the library parse.
    constexpr std::size_t kMaxDigits = std::numeric_limits<T>::digits10;
    if (digits.empty() || digits.size() > kMaxDigits) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + std::uint64_t(c - '0');
    }
    // The sign is applied after the conversion to T, so "-0" keeps its sign and gives -0.0.
    const T value = static_cast<T>(magnitude);
    return negative ? -value : value;
}

template <class T, class Convert>
std::optional<T> parseWhole(std::string_view text, Convert convert) {
    if (const auto integer = exactInteger<T>(text)) {
        return integer;
    }
    if (!startsAcceptably(text) || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // A string_view need not end in NUL, which the C function requires.
    const std::string copy(text);
    char* end = nullptr;
    const T value = convert(copy.c_str(), &end, cLocale());
    // Trailing text stops the conversion early: "1.5s" ends at the "s" and gives nothing.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

struct SignedDigits {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// The sign and magnitude of "[+-]digits"; nothing for anything else or a magnitude beyond 64 bits.
std::optional<SignedDigits> parseSignedDigits(std::string_view text, int base) {
    SignedDigits result;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        result.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars takes no sign and no prefix, so after the sign only digits of the base remain.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result.magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::uint32_t> parseUnsigned32(std::string_view text, int base) {
    const auto digits = parseSignedDigits(text, base);
    if (!digits || digits->magnitude > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // "-0" passes as 0, while "-1" is refused rather than wrapped round.
    if (digits->negative && digits->magnitude != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(digits->magnitude);
}

}  // namespace

std::string shortestText(double value) { return shortestTextOf(value, 9007199254740992.0); }

std::string shortestText(float value) { return shortestTextOf(value, 16777216.0f); }

std::optional<double> parseDouble(std::string_view text) { return parseWhole<double>(text, &strtod_l); }

std::optional<float> parseFloat(std::string_view text) { return parseWhole<float>(text, &strtof_l); }

std::optional<std::int64_t> parseInt64(std::string_view text) {
    const auto digits = parseSignedDigits(text, 10);
    if (!digits) {
        return std::nullopt;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (digits->negative) {
        // The negative range reaches one further than the positive. For "-9223372036854775808" the
        // magnitude is maxPositive + 1, whose negation has no positive int64 counterpart to start
        // from, so the minimum is returned directly.
        if (digits->magnitude > maxPositive + 1) {
            return std::nullopt;
        }
        return digits->magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(digits->magnitude);
    }
    if (digits->magnitude > maxPositive) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(digits->magnitude);
}

std::optional<std::uint32_t> parseUInt32(std::string_view text) { return parseUnsigned32(text, 10); }

std::optional<std::uint32_t> parseHexUInt32(std::string_view text) { return parseUnsigned32(text, 16); }

}  // namespace vantrel::FCPXMLNumbers
