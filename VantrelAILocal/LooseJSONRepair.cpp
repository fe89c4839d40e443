#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/Text/UnicodeScalars.hpp"

namespace vantrel::LooseJSONRepair {

namespace {

constexpr int kMaxFolds = 200;

// The repairs' patterns read white space and digits as Unicode does: white space is any
// White_Space character (no-break space, next line, ideographic space...), a digit any decimal
// digit of any script. Each helper reads the character at byte i of UTF-8 text.

// The byte length of the white-space character at i, or 0.
std::size_t spaceLength(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        return byte == ' ' || (byte >= '\t' && byte <= '\r') ? 1 : 0;
    }
    std::size_t length = 0;
    return isWhitespaceScalar(scalarAt(text, i, length)) ? length : 0;
}

// The decimal digit at i as an ASCII digit with its byte length, or nothing.
std::optional<char> digitAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        length = 1;
        return byte >= '0' && byte <= '9' ? std::optional<char>(static_cast<char>(byte)) : std::nullopt;
    }
    const int value = decimalDigitValue(scalarAt(text, i, length));
    return value < 0 ? std::nullopt : std::optional<char>(static_cast<char>('0' + value));
}

// Tracks whether a position lies inside a JSON string. A backslash inside a string takes the next
// character with it, whatever it is, as a JSON reader would.
class StringScanner {
public:
    // Advances i over the character at i (and the one it escapes).
    void step(std::string_view text, std::size_t& i) {
        const char c = text[i];
        if (inString_ && c == '\\') {
            i += 2;
            return;
        }
        if (c == '"') {
            inString_ = !inString_;
        }
        ++i;
    }
    bool inString() const { return inString_; }

private:
    bool inString_ = false;
};

struct ScannedNumber {
    std::size_t end;    // one past the number
    std::string ascii;  // the number with ASCII digits, as std::from_chars reads it
};

// Appends the digits at i to ascii and moves i past them; false when there is none.
bool scanDigits(std::string_view text, std::size_t& i, std::string& ascii) {
    const std::size_t start = i;
    std::size_t length = 0;
    while (i < text.size()) {
        const auto digit = digitAt(text, i, length);
        if (!digit) {
            break;
        }
        ascii += *digit;
        i += length;
    }
    return i != start;
}

// Reads "-?\d+(\.\d+)?" at pos; the number, or nothing.
std::optional<ScannedNumber> scanNumber(std::string_view text, std::size_t pos) {
    ScannedNumber number{pos, {}};
    std::size_t& i = number.end;
    if (i < text.size() && text[i] == '-') {
        number.ascii += '-';
        ++i;
    }
    if (!scanDigits(text, i, number.ascii)) {
        return std::nullopt;
    }
    if (i + 1 < text.size() && text[i] == '.') {
        std::size_t fractionEnd = i + 1;
        std::string fraction = ".";
        if (scanDigits(text, fractionEnd, fraction)) {
            i = fractionEnd;
            number.ascii += fraction;
        }
    }
    return number;
}

std::size_t skipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const std::size_t length = spaceLength(text, i);
        if (length == 0) {
            break;
        }
        i += length;
    }
    return i;
}

struct Fold {
    std::size_t numberStart;  // where the left number begins (after the lead character and spaces)
    std::size_t end;          // one past the right number
    double result;
};

// Matches "[:\[,]\s*NUMBER\s*OP\s*NUMBER" with the lead character at pos. A number in exponent form
// never matches: the operator must follow its digits.
std::optional<Fold> matchFold(std::string_view text, std::size_t pos, bool& conversionFailed) {
    const std::size_t leftStart = skipSpaces(text, pos + 1);
    const auto left = scanNumber(text, leftStart);
    if (!left) {
        return std::nullopt;
    }
    const std::size_t operatorPos = skipSpaces(text, left->end);
    if (operatorPos >= text.size()) {
        return std::nullopt;
    }
    const char op = text[operatorPos];
    if (op != '+' && op != '-' && op != '*' && op != '/') {
        return std::nullopt;
    }
    const std::size_t rightStart = skipSpaces(text, operatorPos + 1);
    const auto right = scanNumber(text, rightStart);
    if (!right) {
        return std::nullopt;
    }
    const auto parse = [](const std::string& ascii, double& value) {
        return std::from_chars(ascii.data(), ascii.data() + ascii.size(), value).ec == std::errc();
    };
    double a = 0;
    double b = 0;
    if (!parse(left->ascii, a) || !parse(right->ascii, b)) {
        conversionFailed = true;
        return std::nullopt;
    }
    double result = 0;
    switch (op) {
    case '+': result = a + b; break;
    case '-': result = a - b; break;
    case '*': result = a * b; break;
    default: result = b == 0 ? 0 : a / b; break;
    }
    return Fold{leftStart, right->end, result};
}

std::string dropTrailingCommas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    StringScanner scanner;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (!scanner.inString() && text[i] == ',') {
            const std::size_t next = skipSpaces(text, i + 1);
            if (next < text.size() && (text[next] == '}' || text[next] == ']')) {
                ++i;  // the spaces and the closing character stay
                continue;
            }
        }
        scanner.step(text, i);
        out.append(text.substr(start, std::min(i, text.size()) - start));
    }
    return out;
}

std::string dropStrayBackslashes(std::string_view text) {
    constexpr std::string_view escapable = "\"\\/bfnrtu";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            const bool validEscape = i + 1 < text.size() && escapable.find(text[i + 1]) != std::string_view::npos;
            if (validEscape) {
                out += c;
                out += text[i + 1];
                ++i;
            }
            // A stray backslash goes; the character after it is read on the next turn.
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string numLiteral(double value) {
    if (value == std::nearbyint(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[512];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (error != std::errc()) {
        return "0";
    }
    std::string text(buffer, end);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

std::string evalValueArithmetic(std::string_view input) {
    std::string text(input);
    StringScanner scanner;
    std::size_t i = 0;
    int folds = 0;
    while (i < text.size() && folds < kMaxFolds) {
        const char c = text[i];
        if (!scanner.inString() && (c == ':' || c == '[' || c == ',')) {
            bool conversionFailed = false;
            if (auto fold = matchFold(text, i, conversionFailed)) {
                text.replace(fold->numberStart, fold->end - fold->numberStart, numLiteral(fold->result));
                ++folds;
                // Search again from the same lead character, so "2+3*4" folds to 5*4 and then to 20.
                // No match can start earlier: the pattern cannot reach across this character.
                continue;
            }
            if (conversionFailed) {
                return text;
            }
        }
        scanner.step(text, i);
    }
    return text;
}

bool parsesAsObject(std::string_view text) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

std::string repairLooseJSON(std::string_view text) {
    return dropStrayBackslashes(dropTrailingCommas(evalValueArithmetic(text)));
}

std::optional<std::string> extractJSONObject(std::string_view text) {
    const auto first = text.find('{');
    const auto last = text.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last <= first) {
        return std::nullopt;
    }
    const std::string_view candidate = text.substr(first, last - first + 1);
    if (parsesAsObject(candidate)) {
        return std::string(candidate);
    }
    std::string repaired = repairLooseJSON(candidate);
    if (repaired == candidate || !parsesAsObject(repaired)) {
        return std::nullopt;
    }
    return repaired;
}

}  // namespace vantrel::LooseJSONRepair
