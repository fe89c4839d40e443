#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A value of the control expression language: up to four doubles and the count that are valid.
// A scalar has n = 1, a point n = 2 (x, y), a rectangle n = 4 (min x, min y, max x, max y); n = 0
// means no result, with every component 0. Components at or past n are 0.
struct QVLinkValue {
    std::array<double, 4> v{};
    std::int32_t n = 0;

    static QVLinkValue scalar(double x) { return {{x, 0, 0, 0}, 1}; }
    static QVLinkValue point(double x, double y) { return {{x, y, 0, 0}, 2}; }
    static QVLinkValue rect(double minX, double minY, double maxX, double maxY) {
        return {{minX, minY, maxX, maxY}, 4};
    }
    bool valid() const { return n > 0; }
    bool operator==(const QVLinkValue&) const = default;
};

// A compiled expression of the language that on-screen controls use to map a control's value to a
// place in the frame and back: GLSL-like arithmetic over scalars and vectors of up to four
// components.
//
//   numbers        1, 0.5, .25, 1e-3
//   names          the variables the caller allows, and the constant pi
//   operators      + - * / (component-wise; a scalar pairs with every component), unary - and +,
//                  parentheses
//   members        .x .y .z .w and swizzles of them (.yx, .xxyy); on a rectangle .min and .max
//                  (its corners) and .width and .height
//   functions      vec2(s) vec2(x, y) rect(min, max) ringExtent(n) ringNorm(r) min max abs clamp
//                  length normalize distance dot mix pow sqrt sin cos
//
// The text comes from shader sources, projects and AI replies, so it is untrusted: compiling
// rejects unknown names and functions, wrong argument counts and texts past the limits below, and
// an evaluation never runs longer than the compiled tree. An evaluation whose operands do not fit
// (a point plus a rectangle, .y of a scalar) or whose result is not finite answers n = 0.
//
// A compiled expression is immutable; evaluate it from any thread, as long as the resolver allows.
class QVLinkExpr {
public:
    static constexpr std::size_t kMaxTextLength = 4096;  // bytes
    static constexpr std::size_t kMaxNodes = 512;        // numbers, names, operators and calls
    static constexpr std::size_t kMaxDepth = 32;         // nesting of parentheses, calls and operators
    static constexpr std::size_t kMaxNameLength = 63;

    // Answers a variable's value; called once per use of the name, during evaluate().
    using Resolver = std::function<QVLinkValue(std::string_view name)>;

    // Compiles `text` against the variable names it may use. Nothing (with `error` set to a
    // sentence naming the problem and its byte offset, when given) when the text is empty, does
    // not parse, uses another name, calls an unknown function or the wrong number of arguments,
    // or passes a limit.
    static std::optional<QVLinkExpr> compile(std::string_view text, const std::set<std::string, std::less<>>& allowedVars,
                                             std::string* error = nullptr);

    // The value of the expression with each variable read from `vars`. A resolver answer with
    // n outside 1..4 makes the whole result n = 0.
    QVLinkValue evaluate(const Resolver& vars) const;

    // The variable names the expression reads, sorted, each once.
    const std::vector<std::string>& variables() const { return variables_; }

    // The names of the functions the language knows, in no particular order.
    static std::vector<std::string> functionNames();

private:
    enum class Op : std::uint8_t;
    struct Node {
        Op op;
        std::int16_t first = -1, second = -1, third = -1;  // operand node indices
        double number = 0;
        std::string name;  // variable name, or member text
    };
    class Parser;

    QVLinkExpr() = default;
    QVLinkValue evaluateNode(std::size_t index, const Resolver& vars) const;

    std::vector<Node> nodes_;  // the root is the last node
    std::vector<std::string> variables_;
};

// The ring size, in fractions of the frame's shorter side, for a 0..1 value on the curve that
// every ring control shares, and its inverse. Negative inputs count as 0.
double QVRingExtent(double normalized);
double QVRingNorm(double radius);

}  // namespace vantrel
