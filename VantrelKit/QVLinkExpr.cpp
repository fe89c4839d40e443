/*
 * Turns the text of a small arithmetic language into a flat list of nodes and computes values from
 * that list. The compile step runs a parser over the text; each parse method appends its operands'
 * nodes before its own and hands back the index, so children sit before their parent and the root
 * comes last. Evaluation starts at that last node and recurses through the operand indices, asking
 * the caller's resolver for variables. Parse failures travel as an index of -1 plus one stored
 * message, while evaluation failures travel as a value with n = 0. The two ring functions at the
 * end serve both the language and direct callers.
 */
#include "VantrelKit/QVLinkExpr.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace vantrel {

namespace {

// The ring curve: a value of 0 still shows a small ring that can be grabbed, 1 fills half the
// shorter side. Values past 1 keep growing, so a ring never hides a value beyond its range.
constexpr double kRingMinimum = 0.02;
// The span between the two constants, 0.48, is the slope in QVRingExtent and the divisor in
// QVRingNorm, so they must stay different for the curve to be invertible.
constexpr double kRingMaximum = 0.5;

// Evaluation reports no reason for a failure: a node whose operand is invalid answers this value
// too, so it climbs unchanged to the root.
QVLinkValue none() { return {}; }

// Counts fit when they are equal or one side is a scalar: 2 with 2 and 1 with 4 pass, 2 with 4
// does not.
bool sameShape(const QVLinkValue& a, const QVLinkValue& b) { return a.n == b.n || a.n == 1 || b.n == 1; }

// Component i of a value that may be a scalar broadcast over `n` components.
double component(const QVLinkValue& value, int i) { return value.n == 1 ? value.v[0] : value.v[i]; }

// Components past a.n are not passed to f; they keep the zeros that a new QVLinkValue starts with.
template <typename F>
QVLinkValue map(const QVLinkValue& a, F f) {
    QVLinkValue out;
    out.n = a.n;
    for (int i = 0; i < a.n; ++i) out.v[i] = f(a.v[i]);
    return out;
}

// Applies f pairwise after broadcasting: a scalar 2 and a point (3, 4) under multiplication give n
// = 2 and (6, 8). Shapes that do not fit give n = 0 before f runs.
template <typename F>
QVLinkValue zip(const QVLinkValue& a, const QVLinkValue& b, F f) {
    if (!sameShape(a, b)) return none();
    QVLinkValue out;
    out.n = std::max(a.n, b.n);
    for (int i = 0; i < out.n; ++i) out.v[i] = f(component(a, i), component(b, i));
    return out;
}

// All three pairs need checking because fitting is not transitive: a scalar a fits both a point b
// and a rectangle c, yet b and c do not fit each other.
template <typename F>
QVLinkValue zip3(const QVLinkValue& a, const QVLinkValue& b, const QVLinkValue& c, F f) {
    if (!sameShape(a, b) || !sameShape(a, c) || !sameShape(b, c)) return none();
    QVLinkValue out;
    out.n = std::max({a.n, b.n, c.n});
    for (int i = 0; i < out.n; ++i) out.v[i] = f(component(a, i), component(b, i), component(c, i));
    return out;
}

double lengthOf(const QVLinkValue& a) {
    double sum = 0;
    for (int i = 0; i < a.n; ++i) sum += a.v[i] * a.v[i];
    return std::sqrt(sum);
}

// The cast matters: passing a negative char, as bytes from 0x80 up can be, to the character
// functions is undefined behaviour.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The parser uses -1 to reject a letter, and evaluation uses the result as an array index.
// Evaluation does not test for -1 itself, so it relies on the parser having checked each member.
int swizzleIndex(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

}  // namespace

// The header declares this enum with its underlying type only, which is enough for Node to store
// one. A new function needs an entry here, one in kFunctions, a case in arity() unless it takes
// exactly one argument, and a case in the stage of evaluateNode() that matches its operand count.
// Without that last case it compiles but evaluates to n = 0.
enum class QVLinkExpr::Op : std::uint8_t {
    number,
    variable,
    negate,
    add,
    subtract,
    multiply,
    divide,
    member,
    vec2,
    rect,
    ringExtent,
    ringNorm,
    min,
    max,
    abs,
    clamp,
    length,
    normalize,
    distance,
    dot,
    mix,
    pow,
    sqrt,
    sin,
    cos,
};

namespace {

}  // namespace

// A recursive-descent parser that appends nodes in evaluation order and checks every limit as it
// goes, so hostile text fails early instead of growing the tree or the stack.
class QVLinkExpr::Parser {
public:
    // The text and the allowed names are held by view and reference, so both must outlive the
    // parser. Nodes go straight into `out`, which is left partly filled when parsing fails.
    Parser(std::string_view text, const std::set<std::string, std::less<>>& allowed, QVLinkExpr& out)
        : text_(text), allowed_(allowed), out_(out) {}

    // parseSum stops at the first character it cannot use, so the check for leftover text is what
    // rejects input such as "1 2", reported at offset 2.
    bool parse() {
        skipSpace();
        if (position_ == text_.size()) return fail("The expression is empty.");
        if (parseSum(0) < 0) return false;
        skipSpace();
        if (position_ != text_.size()) return fail("Unexpected text at " + std::to_string(position_) + ".");
        return true;
    }

    // Holds the first failure only; empty while parsing goes well.
    std::string error;

    // The functions by name; also what functionNames() lists.
    static constexpr std::pair<std::string_view, Op> kFunctions[] = {
        {"vec2", Op::vec2},     {"rect", Op::rect},         {"ringExtent", Op::ringExtent},
        {"ringNorm", Op::ringNorm}, {"min", Op::min},       {"max", Op::max},
        {"abs", Op::abs},       {"clamp", Op::clamp},       {"length", Op::length},
        {"normalize", Op::normalize}, {"distance", Op::distance}, {"dot", Op::dot},
        {"mix", Op::mix},       {"pow", Op::pow},           {"sqrt", Op::sqrt},
        {"sin", Op::sin},       {"cos", Op::cos},
    };

private:
    // Smallest and largest argument count. The default covers the functions of one argument, and
    // no maximum may exceed 3, the number of operand slots in a Node.
    static std::pair<int, int> arity(Op op) {
        switch (op) {
        case Op::vec2: return {1, 2};
        case Op::rect:
        case Op::min:
        case Op::max:
        case Op::distance:
        case Op::dot:
        case Op::pow: return {2, 2};
        case Op::clamp:
        case Op::mix: return {3, 3};
        default: return {1, 1};
        }
    }

    // Keeps the earliest message, so a caller that fails again while unwinding cannot hide the
    // original cause. Returns false so that bool methods can return the call directly; the
    // index-returning methods answer -1 themselves.
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Reports the current offset, which is why several callers move position_ back to the start of
    // a name or number before building their message.
    std::string at() const { return " at " + std::to_string(position_) + "."; }

    void skipSpace() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r')) {
            ++position_;
        }
    }

    // Skips whitespace even when the answer is false. When it is true, position_ stands exactly on
    // c, which lets callers consume the character with a plain increment.
    bool peek(char c) {
        skipSpace();
        return position_ < text_.size() && text_[position_] == c;
    }

    // Node indices fit 16 bits: the tree never holds more than kMaxNodes.
    static Node makeNode(Op op, int first = -1, int second = -1, double number = 0, std::string name = {}) {
        return Node{op, static_cast<std::int16_t>(first), static_cast<std::int16_t>(second), -1, number,
                    std::move(name)};
    }

    // Returns the new node's index for use as an operand, or -1 with the error set when the list
    // is full. Checking before the push keeps indices at 511 or below.
    int add(Node node) {
        if (out_.nodes_.size() >= kMaxNodes) {
            fail("The expression is too long: at most " + std::to_string(kMaxNodes) + " parts.");
            return -1;
        }
        out_.nodes_.push_back(std::move(node));
        return static_cast<int>(out_.nodes_.size() - 1);
    }

    // Only tests the limit and counts nothing. Callers pass depth + 1 to the nested parse, so
    // nothing has to be undone on return. Depths 0 to 31 may open another level; 32 may not.
    bool enter(std::size_t depth) {
        if (depth >= kMaxDepth) {
            return fail("The expression nests too deeply: at most " + std::to_string(kMaxDepth) + " levels.");
        }
        return true;
    }

    // `depth` counts the open parentheses, calls and unary operators around the current text.
    int parseSum(std::size_t depth) {
        // Looping instead of recursing on the right makes the operators left-associative: "8 - 3 -
        // 2" becomes nodes 8, 3, subtract, 2, subtract and yields 3. The depth is passed on
        // unchanged, so a long flat sum is bounded by the node limit, not the nesting limit.
        int left = parseProduct(depth);
        while (left >= 0 && (peek('+') || peek('-'))) {
            const Op op = text_[position_++] == '+' ? Op::add : Op::subtract;
            const int right = parseProduct(depth);
            if (right < 0) return -1;
            left = add(makeNode(op, left, right));
        }
        return left;
    }

    int parseProduct(std::size_t depth) {
        // Products are parsed below sums, so * and / bind tighter. Both operands go through
        // parseUnary, which is why "2 * -3" needs no parentheses.
        int left = parseUnary(depth);
        while (left >= 0 && (peek('*') || peek('/'))) {
            const Op op = text_[position_++] == '*' ? Op::multiply : Op::divide;
            const int right = parseUnary(depth);
            if (right < 0) return -1;
            left = add(makeNode(op, left, right));
        }
        return left;
    }

    // Signs bind looser than members, so "-p.x" negates p.x. Each sign uses one nesting level
    // because the method calls itself for the operand.
    int parseUnary(std::size_t depth) {
        if (peek('-')) {
            if (!enter(depth)) return -1;
            ++position_;
            const int operand = parseUnary(depth + 1);
            if (operand < 0) return -1;
            return add(makeNode(Op::negate, operand));
        }
        if (peek('+')) {
            // A plus adds no node, so the node limit would not stop a long run of them; this level
            // check does.
            if (!enter(depth)) return -1;
            ++position_;
            return parseUnary(depth + 1);
        }
        return parsePostfix(depth);
    }

    // Members chain from left to right in a loop: with p = (3, 7), "p.yx.x" first gives (7, 3) and
    // then 7.
    int parsePostfix(std::size_t depth) {
        int value = parsePrimary(depth);
        while (value >= 0 && peek('.')) {
            ++position_;
            const std::string member = readName();
            // An empty name must be caught here, since the all_of test below is true for an empty
            // string.
            if (member.empty()) {
                fail("A member name must follow the dot" + at());
                return -1;
            }
            // Only the spelling is checked, because shapes are unknown until evaluation. Whether
            // the value has a z, or is a rectangle with a width, is decided in evaluateNode().
            const bool known = member == "min" || member == "max" || member == "width" || member == "height" ||
                               (member.size() <= 4 && std::all_of(member.begin(), member.end(),
                                                                  [](char c) { return swizzleIndex(c) >= 0; }));
            if (!known) {
                fail("Unknown member '." + member + "'" + at());
                return -1;
            }
            value = add(makeNode(Op::member, value, -1, 0, member));
        }
        return value;
    }

    // Gives an empty string, without consuming anything but whitespace, when no name starts here.
    std::string readName() {
        skipSpace();
        const std::size_t start = position_;
        if (position_ >= text_.size() || !isNameStart(text_[position_])) return {};
        while (position_ < text_.size() && isNameChar(text_[position_])) ++position_;
        return std::string(text_.substr(start, position_ - start));
    }

    // A dot that reaches this point starts a number such as ".25"; a dot after a value has already
    // been taken by parsePostfix.
    int parsePrimary(std::size_t depth) {
        skipSpace();
        if (position_ >= text_.size()) {
            fail("The expression ends too early.");
            return -1;
        }
        const char c = text_[position_];
        if (c == '(') {
            if (!enter(depth)) return -1;
            ++position_;
            const int inner = parseSum(depth + 1);
            if (inner < 0) return -1;
            if (!peek(')')) {
                fail("A ')' is missing" + at());
                return -1;
            }
            ++position_;
            // Parentheses leave no node of their own: grouping is expressed by which index is
            // handed upward.
            return inner;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return parseNumber();
        if (isNameStart(c)) return parseName(depth);
        // A byte outside ASCII is shown as "?", since one byte of a multi-byte character would
        // make the message invalid UTF-8.
        fail(std::string("Unexpected character '") + (static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "?") +
             "'" + at());
        return -1;
    }

    // Takes the longest literal it can, dot included, so "1.x" reads "1." and leaves x as
    // unexpected text, while "(1).x" reads a member. A sign is never part of the number;
    // parseUnary handles it.
    int parseNumber() {
        const std::size_t start = position_;
        while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) ++position_;
        if (position_ < text_.size() && text_[position_] == '.') {
            ++position_;
            while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) ++position_;
        }
        if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
            // The cursor looks ahead so that the exponent is consumed only when a digit follows.
            // In "1e" or "1e+" the number ends before the e.
            std::size_t cursor = position_ + 1;
            if (cursor < text_.size() && (text_[cursor] == '+' || text_[cursor] == '-')) ++cursor;
            if (cursor < text_.size() && std::isdigit(static_cast<unsigned char>(text_[cursor]))) {
                position_ = cursor;
                while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_]))) {
                    ++position_;
                }
            }
        }
        // strtod needs a terminated string, which a string_view does not promise, hence the copy.
        const std::string literal(text_.substr(start, position_ - start));
        if (literal == "." || literal.size() > 64) {
            position_ = start;
            fail("Not a number" + at());
            return -1;
        }
        const double value = std::strtod(literal.c_str(), nullptr);
        // A literal such as 1e999 overflows to infinity and is refused at compile time.
        if (!std::isfinite(value)) {
            position_ = start;
            fail("The number is too large" + at());
            return -1;
        }
        // GLSL's float suffix is accepted and ignored.
        if (position_ < text_.size() && (text_[position_] == 'f' || text_[position_] == 'F')) ++position_;
        return add(makeNode(Op::number, -1, -1, value));
    }

    int parseName(std::size_t depth) {
        const std::size_t start = position_;
        const std::string name = readName();
        if (name.size() > kMaxNameLength) {
            position_ = start;
            fail("A name is too long" + at());
            return -1;
        }
        // Tested before the variable lookup, so a name followed by "(" is a call even when a
        // variable has that name. Without the parenthesis, an allowed variable may share a
        // function's name.
        if (peek('(')) return parseCall(name, start, depth);
        // The constant wins over an allowed variable called pi, and it does not appear in
        // variables().
        if (name == "pi") return add(makeNode(Op::number, -1, -1, std::numbers::pi));
        if (!allowed_.count(name)) {
            position_ = start;
            fail("Unknown name '" + name + "'" + at());
            return -1;
        }
        // Records each name once however often it is used; every use still gets its own node.
        if (std::find(out_.variables_.begin(), out_.variables_.end(), name) == out_.variables_.end()) {
            out_.variables_.push_back(name);
        }
        return add(makeNode(Op::variable, -1, -1, 0, name));
    }

    int parseCall(const std::string& name, std::size_t start, std::size_t depth) {
        const auto found = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                        [&](const auto& entry) { return entry.first == name; });
        if (found == std::end(kFunctions)) {
            position_ = start;
            fail("Unknown function '" + name + "'" + at());
            return -1;
        }
        if (!enter(depth)) return -1;
        ++position_;  // the '('
        std::vector<int> arguments;
        if (!peek(')')) {
            while (true) {
                // Checked before a fourth argument is parsed, so the list never outgrows the
                // operand slots of a Node.
                if (arguments.size() == 3) {
                    fail("Too many arguments for " + name + at());
                    return -1;
                }
                const int argument = parseSum(depth + 1);
                if (argument < 0) return -1;
                arguments.push_back(argument);
                if (peek(',')) {
                    ++position_;
                    // After a comma another argument is required: in "min(1,)" the next parseSum
                    // meets the ")" and fails.
                    continue;
                }
                break;
            }
        }
        if (!peek(')')) {
            fail("A ')' is missing" + at());
            return -1;
        }
        ++position_;
        const auto [minimum, maximum] = arity(found->second);
        const int count = static_cast<int>(arguments.size());
        if (count < minimum || count > maximum) {
            position_ = start;
            fail(name + " takes " + std::to_string(minimum) +
                 (minimum == maximum ? "" : " or " + std::to_string(maximum)) + " argument" +
                 (maximum == 1 ? "" : "s") + at());
            return -1;
        }
        // Slots without an argument stay -1. Evaluation relies on this to tell vec2(s) from
        // vec2(x, y).
        Node node = makeNode(found->second, count > 0 ? arguments[0] : -1, count > 1 ? arguments[1] : -1);
        if (count > 2) node.third = static_cast<std::int16_t>(arguments[2]);
        return add(std::move(node));
    }

    std::string_view text_;
    const std::set<std::string, std::less<>>& allowed_;
    QVLinkExpr& out_;
    std::size_t position_ = 0;
};

// Copies the names out of the parser's own table, so the list cannot drift from what compiles. The
// constant pi is not a function and is not listed.
std::vector<std::string> QVLinkExpr::functionNames() {
    std::vector<std::string> names;
    for (const auto& function : Parser::kFunctions) names.emplace_back(function.first);
    return names;
}

// On failure the half-built expression is dropped and only the parser's message survives. On
// success `error` is left untouched, so callers should test the returned optional and not the
// string.
std::optional<QVLinkExpr> QVLinkExpr::compile(std::string_view text,
                                              const std::set<std::string, std::less<>>& allowedVars,
                                              std::string* error) {
    if (text.size() > kMaxTextLength) {
        if (error) *error = "The expression is too long: at most " + std::to_string(kMaxTextLength) + " bytes.";
        return std::nullopt;
    }
    QVLinkExpr expression;
    Parser parser(text, allowedVars, expression);
    if (!parser.parse()) {
        if (error) *error = parser.error;
        return std::nullopt;
    }
    // Parsing collected the names in order of first use; sorting gives the order that variables()
    // promises.
    std::sort(expression.variables_.begin(), expression.variables_.end());
    return expression;
}

QVLinkValue QVLinkExpr::evaluate(const Resolver& vars) const {
    // A compiled expression has at least one node, but one that has been moved from has none.
    if (nodes_.empty()) return none();
    QVLinkValue result = evaluateNode(nodes_.size() - 1, vars);
    if (result.n < 1 || result.n > 4) return none();
    // Only the final value is tested, so an infinity inside the tree may still vanish: 1/0 alone
    // answers n = 0, while min(1/0, 5) answers 5.
    for (int i = 0; i < result.n; ++i) {
        if (!std::isfinite(result.v[i])) return none();
    }
    // Equality compares all four components, so unused ones must be zero for equal results to
    // compare equal.
    for (int i = result.n; i < 4; ++i) result.v[i] = 0;
    return result;
}

// Works in stages by operand count: leaves, then the first operand, the second and the third, each
// evaluated only if no earlier stage returned. The recursion ends because children have smaller
// indices than their parent.
QVLinkValue QVLinkExpr::evaluateNode(std::size_t index, const Resolver& vars) const {
    const Node& node = nodes_[index];
    const auto operand = [&](std::int16_t child) -> QVLinkValue {
        return child >= 0 ? evaluateNode(static_cast<std::size_t>(child), vars) : none();
    };
    switch (node.op) {
    case Op::number: return QVLinkValue::scalar(node.number);
    case Op::variable: {
        // An empty resolver counts as having no answer; calling it would throw
        // std::bad_function_call.
        QVLinkValue value = vars ? vars(node.name) : none();
        if (value.n < 1 || value.n > 4) return none();
        for (int i = value.n; i < 4; ++i) value.v[i] = 0;
        return value;
    }
    default: break;
    }
    const QVLinkValue a = operand(node.first);
    if (!a.valid()) return none();
    switch (node.op) {
    case Op::negate: return map(a, [](double x) { return -x; });
    case Op::member: {
        const std::string& member = node.name;
        if (member == "min" || member == "max") {
            // Four components are the only mark of a rectangle, so a swizzle such as p.xyxy
            // qualifies as well.
            if (a.n != 4) return none();
            return member == "min" ? QVLinkValue::point(a.v[0], a.v[1]) : QVLinkValue::point(a.v[2], a.v[3]);
        }
        if (member == "width" || member == "height") {
            if (a.n != 4) return none();
            return QVLinkValue::scalar(member == "width" ? a.v[2] - a.v[0] : a.v[3] - a.v[1]);
        }
        QVLinkValue out;
        out.n = static_cast<std::int32_t>(member.size());
        for (std::size_t i = 0; i < member.size(); ++i) {
            const int source = swizzleIndex(member[i]);
            // A scalar has an x but no y: ".xx" on 5 gives the point (5, 5), while ".y" gives n =
            // 0.
            if (source >= a.n) return none();
            out.v[i] = a.v[source];
        }
        return out;
    }
    case Op::abs: return map(a, [](double x) { return std::fabs(x); });
    case Op::sqrt: return map(a, [](double x) { return std::sqrt(x); });
    case Op::sin: return map(a, [](double x) { return std::sin(x); });
    case Op::cos: return map(a, [](double x) { return std::cos(x); });
    case Op::ringExtent: return map(a, QVRingExtent);
    case Op::ringNorm: return map(a, QVRingNorm);
    case Op::length: return QVLinkValue::scalar(lengthOf(a));
    case Op::normalize: {
        const double length = lengthOf(a);
        // A zero vector normalizes to zeros of the same count; dividing by its length would give
        // NaN and lose the whole result.
        return length > 0 ? map(a, [length](double x) { return x / length; }) : map(a, [](double) { return 0.0; });
    }
    case Op::vec2:
        // The one-argument form repeats a scalar, so vec2(3) is (3, 3), and cuts a wider value to
        // its first two components. With two arguments control goes on to the next stage.
        if (node.second < 0) return a.n == 1 ? QVLinkValue::point(a.v[0], a.v[0]) : QVLinkValue::point(a.v[0], a.v[1]);
        break;
    default: break;
    }
    const QVLinkValue b = operand(node.second);
    if (!b.valid()) return none();
    switch (node.op) {
    case Op::add: return zip(a, b, [](double x, double y) { return x + y; });
    case Op::subtract: return zip(a, b, [](double x, double y) { return x - y; });
    case Op::multiply: return zip(a, b, [](double x, double y) { return x * y; });
    case Op::divide: return zip(a, b, [](double x, double y) { return x / y; });
    case Op::min: return zip(a, b, [](double x, double y) { return std::min(x, y); });
    case Op::max: return zip(a, b, [](double x, double y) { return std::max(x, y); });
    case Op::pow: return zip(a, b, [](double x, double y) { return std::pow(x, y); });
    case Op::vec2:
        // Both parts must be scalars here; a point is not flattened into its components.
        if (a.n != 1 || b.n != 1) return none();
        return QVLinkValue::point(a.v[0], b.v[0]);
    case Op::rect:
        if (a.n != 2 || b.n != 2) return none();
        return QVLinkValue::rect(a.v[0], a.v[1], b.v[0], b.v[1]);
    case Op::distance: {
        // Uses the broadcasting rule, so the distance from (3, 4) to the scalar 0 is 5.
        const QVLinkValue difference = zip(a, b, [](double x, double y) { return x - y; });
        return difference.valid() ? QVLinkValue::scalar(lengthOf(difference)) : none();
    }
    case Op::dot: {
        // Unlike the component-wise operations, dot does not broadcast: both counts must be equal.
        // (1, 2) and (3, 4) give 11.
        if (a.n != b.n) return none();
        double sum = 0;
        for (int i = 0; i < a.n; ++i) sum += a.v[i] * b.v[i];
        return QVLinkValue::scalar(sum);
    }
    default: break;
    }
    const QVLinkValue c = operand(node.third);
    if (!c.valid()) return none();
    switch (node.op) {
    case Op::clamp:
        // As GLSL's min(max(x, lo), hi): a reversed range answers hi.
        return zip3(a, b, c, [](double x, double lo, double hi) { return std::min(std::max(x, lo), hi); });
    // t is not limited to 0..1, so mix(2, 6, 0.25) is 3 and mix(2, 6, 1.5) extrapolates to 8. A
    // scalar t applies to each component.
    case Op::mix: return zip3(a, b, c, [](double x, double y, double t) { return x + (y - x) * t; });
    default: return none();
    }
}

// Linear from 0 upward: 0 gives 0.02, 0.5 gives 0.26, 1 gives 0.5 and 2 gives 0.98.
double QVRingExtent(double normalized) {
    return kRingMinimum + (kRingMaximum - kRingMinimum) * std::max(normalized, 0.0);
}

// Undoes QVRingExtent for values from 0 up: 0.26 gives 0.24 / 0.48 = 0.5. A radius below the
// minimum ring, such as 0.01, gives 0 and not a negative value. Changes to either function must be
// mirrored in the other.
double QVRingNorm(double radius) { return std::max(radius - kRingMinimum, 0.0) / (kRingMaximum - kRingMinimum); }

}  // namespace vantrel
