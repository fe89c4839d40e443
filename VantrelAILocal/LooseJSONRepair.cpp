#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace vantrel::LooseJSONRepair {

namespace {

constexpr int kMaxFolds = 200;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// Reads "-?\d+(\.\d+)?" at pos; the end of the number, or nothing.
std::optional<std::size_t> scanNumber(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    if (i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1])) {
        i += 2;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
        }
    }
    return i;
}

std::size_t skipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size() && isSpace(text[i])) {
        ++i;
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
    const auto leftEnd = scanNumber(text, leftStart);
    if (!leftEnd) {
        return std::nullopt;
    }
    const std::size_t operatorPos = skipSpaces(text, *leftEnd);
    if (operatorPos >= text.size()) {
        return std::nullopt;
    }
    const char op = text[operatorPos];
    if (op != '+' && op != '-' && op != '*' && op != '/') {
        return std::nullopt;
    }
    const std::size_t rightStart = skipSpaces(text, operatorPos + 1);
    const auto rightEnd = scanNumber(text, rightStart);
    if (!rightEnd) {
        return std::nullopt;
    }
    double left = 0;
    double right = 0;
    const auto leftParse = std::from_chars(text.data() + leftStart, text.data() + *leftEnd, left);
    const auto rightParse = std::from_chars(text.data() + rightStart, text.data() + *rightEnd, right);
    if (leftParse.ec != std::errc() || rightParse.ec != std::errc()) {
        conversionFailed = true;
        return std::nullopt;
    }
    double result = 0;
    switch (op) {
    case '+': result = left + right; break;
    case '-': result = left - right; break;
    case '*': result = left * right; break;
    default: result = right == 0 ? 0 : left / right; break;
    }
    return Fold{leftStart, *rightEnd, result};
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
