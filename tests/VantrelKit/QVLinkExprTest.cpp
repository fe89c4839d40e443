/*
 * Exercises the small expression language in its two stages. Compiling takes the text and the set
 * of names it may use and answers an expression or an error sentence; evaluating then asks a
 * resolver for each variable and answers a value of up to four components. The tests go through
 * correct results, the texts built for ring and box controls, refused texts, size limits, and
 * values that cannot be computed. Failures at evaluation show as a default QVLinkValue, not as an
 * error.
 */
#include "VantrelKit/QVLinkExpr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

namespace vantrel {
namespace {

// Compiling refuses a variable that is not in this set, whatever the resolver could answer for it.
const std::set<std::string, std::less<>> kAllowed = {"uSize", "uPos", "mouse", "pos", "aspect", "rect", "r",
                                                     "center", "c", "uRect", "uTriple"};

// A name without an entry reads as the scalar 0. That lets a name be allowed at compile time and
// still have no value of its own here.
QVLinkValue resolve(std::string_view name) {
    static const std::map<std::string, QVLinkValue, std::less<>> values = {
        {"uSize", QVLinkValue::scalar(0.25)},
        {"uPos", QVLinkValue::point(0.2, 0.6)},
        {"mouse", QVLinkValue::point(0.75, 0.5)},
        {"pos", QVLinkValue::point(0.75, 0.5)},
        {"aspect", QVLinkValue::scalar(16.0 / 9.0)},
        {"rect", QVLinkValue::rect(0.1, 0.2, 0.5, 0.8)},
        {"uRect", QVLinkValue::rect(0.1, 0.2, 0.5, 0.8)},
        {"r", QVLinkValue::point(0.3, 0.4)},
        {"center", QVLinkValue::point(0.5, 0.5)},
        {"c", QVLinkValue::point(0.5, 0.5)},
        {"uTriple", QVLinkValue{{1, 2, 3, 0}, 3}},
    };
    const auto found = values.find(name);
    return found == values.end() ? QVLinkValue::scalar(0) : found->second;
}

QVLinkValue run(std::string_view text) {
    std::string error;
    const auto expression = QVLinkExpr::compile(text, kAllowed, &error);
    EXPECT_TRUE(expression.has_value()) << text << ": " << error;
    // After a failed compile the answer is the same default value that a failed evaluation gives,
    // so the expectation above is what tells the two apart.
    return expression ? expression->evaluate(resolve) : QVLinkValue{};
}

void expectNear(const QVLinkValue& actual, const QVLinkValue& expected) {
    // A differing component count ends this helper only, not the calling test. All four slots are
    // compared below, so the unused ones must match as well.
    ASSERT_EQ(actual.n, expected.n);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual.v[i], expected.v[i], 1e-9) << "component " << i;
}

TEST(QVLinkExpr, EvaluatesEveryOperatorFunctionAndMember) {
    struct Case {
        const char* text;
        QVLinkValue expected;
    };
    const double third = 1.0 / 3.0;
    // A scalar is spread over the components of a point: clamp(uPos, 0.3, 0.5) turns (0.2, 0.6)
    // into (0.3, 0.5). A rectangle holds its two corners, so rect.width is 0.5 - 0.1 = 0.4.
    // Normalizing a zero vector gives zero, not an undefined number.
    const Case cases[] = {
        {"1 + 2 * 3", QVLinkValue::scalar(7)},
        {"(1 + 2) * 3", QVLinkValue::scalar(9)},
        {"10 / 4 - 1", QVLinkValue::scalar(1.5)},
        {"-uSize", QVLinkValue::scalar(-0.25)},
        {"- -uSize", QVLinkValue::scalar(0.25)},
        {"+.5", QVLinkValue::scalar(0.5)},
        {"1e-2 * 100", QVLinkValue::scalar(1)},
        {"2.0f", QVLinkValue::scalar(2)},
        {"uPos * 2", QVLinkValue::point(0.4, 1.2)},
        {"2 - uPos", QVLinkValue::point(1.8, 1.4)},
        {"uPos + mouse", QVLinkValue::point(0.95, 1.1)},
        {"uPos / vec2(2, 3)", QVLinkValue::point(0.1, 0.2)},
        {"uPos.x", QVLinkValue::scalar(0.2)},
        {"uPos.y", QVLinkValue::scalar(0.6)},
        {"uPos.yx", QVLinkValue::point(0.6, 0.2)},
        {"uTriple.z", QVLinkValue::scalar(3)},
        {"uTriple.xxyy", QVLinkValue{{1, 1, 2, 2}, 4}},
        {"rect.min", QVLinkValue::point(0.1, 0.2)},
        {"rect.max", QVLinkValue::point(0.5, 0.8)},
        {"rect.width", QVLinkValue::scalar(0.4)},
        {"rect.height", QVLinkValue::scalar(0.6)},
        {"rect.max.y", QVLinkValue::scalar(0.8)},
        {"vec2(0.5)", QVLinkValue::point(0.5, 0.5)},
        {"vec2(uPos)", QVLinkValue::point(0.2, 0.6)},
        {"vec2(1, 2)", QVLinkValue::point(1, 2)},
        {"rect(uPos, mouse)", QVLinkValue::rect(0.2, 0.6, 0.75, 0.5)},
        {"rect(c - 0.1, c + 0.1)", QVLinkValue::rect(0.4, 0.4, 0.6, 0.6)},
        {"min(uPos, 0.5)", QVLinkValue::point(0.2, 0.5)},
        {"max(uPos, mouse)", QVLinkValue::point(0.75, 0.6)},
        {"abs(-uPos)", QVLinkValue::point(0.2, 0.6)},
        {"clamp(uPos, 0.3, 0.5)", QVLinkValue::point(0.3, 0.5)},
        {"clamp(-3.0, -1.0, 1.0)", QVLinkValue::scalar(-1)},
        {"length(vec2(3, 4))", QVLinkValue::scalar(5)},
        {"normalize(vec2(3, 4))", QVLinkValue::point(0.6, 0.8)},
        {"normalize(vec2(0, 0))", QVLinkValue::point(0, 0)},
        {"distance(vec2(1, 1), vec2(4, 5))", QVLinkValue::scalar(5)},
        {"dot(uPos, vec2(1, 2))", QVLinkValue::scalar(1.4)},
        {"mix(0, 10, 0.25)", QVLinkValue::scalar(2.5)},
        {"mix(uPos, mouse, 0.5)", QVLinkValue::point(0.475, 0.55)},
        {"pow(2, 10)", QVLinkValue::scalar(1024)},
        {"sqrt(16)", QVLinkValue::scalar(4)},
        {"sin(pi / 2)", QVLinkValue::scalar(1)},
        {"cos(pi)", QVLinkValue::scalar(-1)},
        {"ringNorm(ringExtent(uSize))", QVLinkValue::scalar(0.25)},
        {"ringNorm(ringExtent(vec2(third, 1)))", QVLinkValue::point(third, 1)},
        {"uSize + unknownButAllowed", QVLinkValue::scalar(0.25)},
    };
    // The copy adds two names for this test. One is answered by the lambda below, the other falls
    // through to the resolver's 0 and leaves uSize at 0.25.
    auto allowed = kAllowed;
    allowed.insert("third");
    allowed.insert("unknownButAllowed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto expression = QVLinkExpr::compile(c.text, allowed, &error);
        ASSERT_TRUE(expression) << error;
        expectNear(expression->evaluate([&](std::string_view name) {
            return name == "third" ? QVLinkValue::scalar(third) : resolve(name);
        }),
                   c.expected);
    }
}

// The texts the shader model writes for its own ring and box controls.
TEST(QVLinkExpr, EvaluatesTheGeneratedRingAndBoxTexts) {
    // With uSize at 0.25 the argument is (0.25 - 0) / 2 = 0.125.
    expectNear(run("ringExtent((uSize - 0) / 2)"), QVLinkValue::scalar(QVRingExtent(0.125)));
    // The inverse of a ring whose radius is the ring size of 0.25 over a range 0..2 gives 0.5.
    auto allowed = kAllowed;
    const auto inverse = QVLinkExpr::compile("0 + ringNorm(r) * 2", allowed);
    ASSERT_TRUE(inverse);
    // The resolver may ignore the name because r is the only variable in the text. ringNorm turns
    // the extent back into 0.25, and the range of 2 makes that 0.5.
    const QVLinkValue back = inverse->evaluate([](std::string_view) { return QVLinkValue::scalar(QVRingExtent(0.25)); });
    expectNear(back, QVLinkValue::scalar(0.5));
    // A box: the centre and half extents give a rectangle, and a dragged rectangle gives them back.
    expectNear(run("rect(c - uSize * vec2(min(1.0, 1.0 / aspect), min(1.0, aspect)), c + uSize * vec2(min(1.0, 1.0 "
                   "/ aspect), min(1.0, aspect)))"),
               QVLinkValue::rect(0.5 - 0.25 * 9 / 16, 0.25, 0.5 + 0.25 * 9 / 16, 0.75));
    // The larger distance from the centre to either side counts: across it is 0.4 to the left
    // against 0 to the right, down it is 0.3 both ways. The aspect factors (16/9, 1) then undo the
    // narrowing of the box.
    expectNear(run("max(c - rect.min, rect.max - c) * vec2(max(1.0, aspect), max(1.0, 1.0 / aspect))"),
               QVLinkValue::point(0.4 * 16 / 9, 0.3));
    // The larger component of (0.2, 0.6) decides, so the ring reads 0.6.
    expectNear(run("0.1 + ringNorm(max(uPos.x, uPos.y)) * 0.5"), QVLinkValue::scalar(0.1 + QVRingNorm(0.6) * 0.5));
}

TEST(QVLinkExpr, RefusesTextThatDoesNotCompile) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // the start of the error sentence
    };
    // Positions in the messages are zero-based byte offsets: in 'uSize + secret' the unknown name
    // begins at 8. For a wrong number of arguments the position is that of the function's name.
    const Case cases[] = {
        {"empty", "", "The expression is empty."},
        {"blank", "  \t\n", "The expression is empty."},
        {"unknown variable", "uSize + secret", "Unknown name 'secret' at 8."},
        {"unknown function", "system(1)", "Unknown function 'system' at 0."},
        {"too few arguments", "clamp(1, 2)", "clamp takes 3 arguments at 0."},
        {"too many arguments", "sqrt(1, 2)", "sqrt takes 1 argument at 0."},
        {"four arguments", "mix(1, 2, 3, 4)", "Too many arguments for mix"},
        {"unknown member", "uPos.q", "Unknown member '.q'"},
        {"long swizzle", "uPos.xyzwx", "Unknown member '.xyzwx'"},
        {"missing member", "uPos.", "A member name must follow the dot"},
        {"unclosed parenthesis", "(1 + 2", "A ')' is missing"},
        {"unclosed call", "sqrt(4", "A ')' is missing"},
        {"dangling operator", "1 +", "The expression ends too early."},
        {"trailing text", "1 2", "Unexpected text at 2."},
        {"lone dot", ".", "Not a number at 0."},
        {"number overflow", "1e999", "The number is too large at 0."},
        {"operator character", "1 % 2", "Unexpected text at 2."},
        {"statement", "uSize; uSize", "Unexpected text at 5."},
        {"non-ASCII", "uSize \xc3\x97 2", "Unexpected text at 6."},
        {"assignment", "uSize = 2", "Unexpected text at 6."},
        {"pi called", "pi()", "Unknown function 'pi' at 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(QVLinkExpr::compile(c.text, kAllowed, &error));
        // Only the beginning is compared, so a case may leave out the position that follows.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(QVLinkExpr, EnforcesItsLimitsOnHostileText) {
    struct Case {
        const char* name;
        std::string text;
        bool compiles;
    };
    // Puts the opening text before the 1 as many times as the closing text after it. The cases
    // show that calls count towards the depth limit just as parentheses do.
    auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += "1";
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    // A sum of n terms has n numbers and n - 1 plus signs, so 2n - 1 parts: 256 terms make 511 and
    // still compile, 257 make 513 and do not.
    auto sum = [](int terms) {
        std::string text = "1";
        for (int i = 1; i < terms; ++i) text += "+1";
        return text;
    };
    // The text limit is inclusive: one byte fewer of spaces plus the digit fills it exactly. The
    // zero byte case passes its length of 4, since a plain literal would end at the zero and leave
    // a valid '1'. A digit run of 101 is refused for its length, though a double could hold the
    // number.
    const Case cases[] = {
        {"32 parentheses", nested(32, "(", ")"), true},
        {"33 parentheses", nested(33, "(", ")"), false},
        {"2000 parentheses", nested(2000, "(", ")"), false},
        {"nested calls", nested(40, "abs(", ")"), false},
        {"unary chain", std::string(40, '-') + "1", false},
        {"256 terms", sum(256), true},
        {"257 terms (513 parts)", sum(257), false},
        {"text at the byte limit", std::string(QVLinkExpr::kMaxTextLength - 1, ' ') + "1", true},
        {"text past the byte limit", std::string(QVLinkExpr::kMaxTextLength, ' ') + "1", false},
        {"name past the length limit", std::string(QVLinkExpr::kMaxNameLength + 1, 'x'), false},
        {"long number", "1" + std::string(100, '0'), false},
        {"embedded zero byte", std::string("1\0+1", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto expression = QVLinkExpr::compile(c.text, kAllowed, &error);
        EXPECT_EQ(expression.has_value(), c.compiles) << error;
        // Each refusal must also say why, since the sentence is all a caller has to show.
        if (!c.compiles) {
            EXPECT_FALSE(error.empty());
        }
    }
    // The sum that compiles evaluates to its number of terms.
    EXPECT_EQ(QVLinkExpr::compile(sum(256), kAllowed)->evaluate(resolve), QVLinkValue::scalar(256));
}

TEST(QVLinkExpr, AnswersNoResultForMismatchedOrNonFiniteValues) {
    // These texts all compile, because component counts and results are known only once the
    // variables have values. An infinite or undefined result, such as 1 / 0 or the overflow of
    // pow(10, 400), counts as no result too.
    const char* texts[] = {
        "uPos + uRect",          // two and four components
        "uTriple.w",             // past the components
        "uPos.z",
        "uSize.min",             // corners of a scalar
        "uPos.width",
        "rect(uSize, uPos)",     // rect takes two points
        "vec2(uPos, 1)",         // vec2 of two scalars only
        "dot(uPos, uTriple)",
        "1 / 0",
        "sqrt(-1)",
        "pow(10, 400)",
        "clamp(uPos, uTriple, 1)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The helper also expects the text to compile, so a case cannot pass by being refused
        // earlier.
        const QVLinkValue value = run(text);
        EXPECT_EQ(value, QVLinkValue{});
    }
}

TEST(QVLinkExpr, ReadsVariablesOnlyThroughTheResolver) {
    const auto expression = QVLinkExpr::compile("uPos + uPos + uSize", kAllowed);
    ASSERT_TRUE(expression);
    // A variable used twice is listed once.
    EXPECT_EQ(expression->variables(), (std::vector<std::string>{"uPos", "uSize"}));
    int calls = 0;
    const QVLinkValue value = expression->evaluate([&](std::string_view name) {
        ++calls;
        return resolve(name);
    });
    // Evaluation asks once for each use, not for each name: two for uPos and one for uSize. A
    // resolver should therefore be cheap and give the same answer each time.
    EXPECT_EQ(calls, 3);
    // The scalar joins both components: 0.2 + 0.2 + 0.25 = 0.65 and 0.6 + 0.6 + 0.25 = 1.45.
    expectNear(value, QVLinkValue::point(0.65, 1.45));
    // A resolver that answers nothing, or a value with too many components, gives no result.
    EXPECT_EQ(expression->evaluate([](std::string_view) { return QVLinkValue{}; }), QVLinkValue{});
    // The count of 9 exceeds the four slots a value has, so it must be rejected before it is used
    // as a bound.
    EXPECT_EQ(expression->evaluate([](std::string_view) { return QVLinkValue{{1, 1, 1, 1}, 9}; }), QVLinkValue{});
    // An empty resolver is accepted. It gives no result here, where variables are needed, but a
    // text without variables still evaluates, as the next check shows.
    EXPECT_EQ(expression->evaluate(nullptr), QVLinkValue{});
    // pi is a constant, never a variable.
    EXPECT_NEAR(QVLinkExpr::compile("pi", {})->evaluate(nullptr).v[0], std::numbers::pi, 1e-15);
}

TEST(QVLinkExpr, RingCurveRoundTripsAndStartsAboveZero) {
    // A ring of size 0 still has an extent above zero, and negative sizes are treated as 0.
    EXPECT_GT(QVRingExtent(0), 0);
    EXPECT_DOUBLE_EQ(QVRingExtent(-5), QVRingExtent(0));
    EXPECT_DOUBLE_EQ(QVRingNorm(0), 0);
    // The two functions undo each other beyond 1 as well, so sizes are not limited at the top.
    for (double n : {0.0, 0.1, 0.5, 1.0, 2.0}) EXPECT_NEAR(QVRingNorm(QVRingExtent(n)), n, 1e-12);
    EXPECT_LT(QVRingExtent(0.5), QVRingExtent(1));
}

}  // namespace
}  // namespace vantrel
