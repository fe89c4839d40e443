/*
 * Checks how `@osc` comment blocks in shader text become handle runtimes, and how those runtimes
 * convert between lane values, bound values and points in the frame. Shared shader text is turned
 * into a list by `runtimesForSource`, `named` picks one handle out of it, and the test feeds that
 * handle a bound value or a mouse point. Forward calls evaluate `toPos`, `toR` or `toRect`; the
 * way back uses `fromPos`, `fromR` or `fromRect`, or a numeric search when a handle has only a
 * forward expression. Expected numbers follow by hand from the expressions in the text, so
 * changing an expression or a limit moves them.
 */
#include "Lumeth/Plugin/OSC/LumethOSCBlockRuntime.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include <cmath>

namespace vantrel {
namespace {

using Runtimes = std::vector<std::shared_ptr<LumethOSCBlockRuntime>>;

// Six uniforms and six blocks, each block covering a different combination: Center has both
// directions, Free has only a forward expression, Spin has only axes and an angle offset, and
// Amount works on a percent uniform. The order matters, because tests index the result and expect
// Center first, and a blank line separates one block from the next.
const char* kSource =
    "// #point\nuniform vec2 uCenter;\n"
    "// #percent min=0 max=100\nuniform float uAmount;\n"
    "// #float min=0 max=2\nuniform float uRadius;\n"
    "// #float\nuniform float uHalf;\n"
    "// #float\nuniform float uFree;\n"
    "// #float\nuniform float uTurn;\n"
    "// @osc Center\n//   primitive = point\n//   binds = uCenter\n//   toPos = uCenter\n//   fromPos = mouse\n\n"
    "// @osc Ring\n//   primitive = ring\n//   binds = uRadius\n//   toR = uRadius\n//   fromR = r\n\n"
    "// @osc Box\n//   primitive = box\n//   binds = uHalf\n//   half = vec2(uHalf)\n"
    "//   toRect = rect(center - half, center + half)\n//   fromRect = rect.width / 2\n\n"
    "// @osc Free\n//   primitive = point\n//   binds = uFree\n//   toPos = vec2(uFree * 0.5 + 0.25, 0.5)\n\n"
    "// @osc Spin\n//   primitive = rotate\n//   binds = uTurn\n//   axes = yx\n//   angleOffset = vec2(10, 20)\n\n"
    "// @osc Amount\n//   primitive = point\n//   binds = uAmount\n//   toPos = vec2(uAmount, 0.5)\n//   fromPos = mouse.x\n\n";

// Linear search that returns the first match. A missing name gives a null pointer, which the
// callers dereference without a check, so a block that stops compiling shows up as a crash here
// rather than as a failed expectation.
std::shared_ptr<LumethOSCBlockRuntime> named(const Runtimes& runtimes, const std::string& name) {
    for (const auto& runtime : runtimes) {
        if (runtime->name == name) return runtime;
    }
    return nullptr;
}

TEST(LumethOSCBlockRuntime, BuildsValidBlocksScopedToTheRackEntry) {
    const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(kSource, {});
    ASSERT_EQ(runtimes.size(), 6u);
    EXPECT_EQ(runtimes[0]->name, "Center");
    EXPECT_EQ(runtimes[0]->fieldCount, 2);
    EXPECT_EQ(runtimes[0]->laneKey, "uCenter");
    EXPECT_TRUE(runtimes[0]->hasInverse());
    // Free declares `toPos` but no `fromPos`, so there is nothing to invert with directly. Spin is
    // the opposite kind of case: an angle offset is present, but no forward expression.
    EXPECT_FALSE(named(runtimes, "Free")->hasInverse());
    EXPECT_TRUE(named(runtimes, "Spin")->hasAngleOffset());
    EXPECT_FALSE(named(runtimes, "Spin")->hasForward());

    // With a real entry id both the lane key and the element key change, so two rack entries using
    // the same shader do not share keys. The id "0" stands for the unscoped entry and leaves
    // `uCenter` bare.
    const Runtimes scoped = LumethOSCBlockRuntime::runtimesForSource(kSource, {}, "e1");
    EXPECT_NE(scoped[0]->laneKey, "uCenter");
    EXPECT_NE(scoped[0]->elementKey, "Center");
    EXPECT_EQ(LumethOSCBlockRuntime::runtimesForSource(kSource, {}, "0")[0]->laneKey, "uCenter");

    EXPECT_TRUE(LumethOSCBlockRuntime::runtimesForSource("", {}).empty());
    EXPECT_TRUE(LumethOSCBlockRuntime::runtimesForSource("void mainImage(){}", {}).empty());
    // A ring whose inverse does not compile disappears; a point with a broken inverse stays.
    const Runtimes broken = LumethOSCBlockRuntime::runtimesForSource(
        "// #float\nuniform float uR;\n// #point\nuniform vec2 uP;\n"
        "// @osc R\n//   primitive = ring\n//   binds = uR\n//   toR = uR\n//   fromR = r +\n\n"
        "// @osc P\n//   primitive = point\n//   binds = uP\n//   toPos = uP\n//   fromPos = nope(1)\n\n"
        "// @osc Q\n//   primitive = sphere\n//   binds = uP\n//   toPos = uP\n\n"
        "// @osc S\n//   primitive = position\n//   binds = uR\n\n",
        {});
    // Of the four blocks only P is left. R has an unfinished `fromR`, Q names the primitive
    // `sphere`, and S puts a position on a single float without any expressions.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0]->name, "P");
    EXPECT_FALSE(broken[0]->hasInverse());
    // The forward expression still works although the inverse was dropped: `toPos = uP` gives back
    // the bound point itself.
    EXPECT_EQ(broken[0]->objectPointForBound(LumethOSCBound::point(0.25, 0.75), 1), (LumethOSCPoint{0.25f, 0.75f}));
}

// A text saved with CRLF or CR line ends reads its written blocks like the same text with LF; with
// CRLF also the same handles, and the lane of a rotate-bound angle is the rotation lane.
TEST(LumethOSCBlockRuntime, WrittenBlocksReadAlikeWithEveryLineEnd) {
    const std::string lf = "// #template generator\n// #angle label=\"Spin\"\nuniform float uSpin;\n"
                           "// @osc Spinner\n//   primitive = rotate\n//   binds = uSpin\n//   axes = x y\n"
                           "//   linked = true\n//\n// #float\nuniform float uLater;\n"
                           "void mainImage(out vec4 c, in vec2 p) { c = vec4(uSpin); }\n";
    // Replaces each line feed by the given ending and copies other characters as they are. The
    // ending is appended as a string, so CRLF adds two characters where LF or CR adds one.
    const auto withEnds = [&](const std::string& text, const char* end) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string(end) : std::string(1, c);
        return out;
    };
    const std::string frameLF(LumethFrameShaderSource());
    // The handle count of the LF text is the reference for the comparison at the end of the loop.
    // Requiring at least three keeps that comparison from passing with zero on both sides.
    const std::size_t frameHandles = LumethOSCBlockRuntime::runtimesForSource(frameLF, {}).size();
    EXPECT_GE(frameHandles, 3u);
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // Reading `end[1]` is in range even for a one-character ending, because it is then the
        // terminating zero, and that is what tells CR from CRLF.
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CRLF" : "CR") : "LF");
        const std::string source = withEnds(lf, end);
        const auto model = LumethShaderModel::modelForSource(source);
        const LumethOSCBlock* block = model->oscBlockForUniform("uSpin");
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block->name), "Spinner");
        EXPECT_EQ(std::string(block->primitive), "rotate");
        EXPECT_EQ(std::string(block->axes), "x y");
        EXPECT_EQ(block->linked, 1);
        // The directive lines themselves read line by line up to a line feed; a text with lone
        // carriage returns has its blocks, not its controls.
        if (std::string_view(end) == "\r") continue;
        const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(source, {});
        ASSERT_EQ(runtimes.size(), 1u);
        EXPECT_EQ(runtimes[0]->primitive, "rotate");
        // Starts at zero so that a missing `uSpin` lane fails the check below too. The expected
        // two labels match the two axes in `axes = x y`.
        std::size_t components = 0;
        for (const QVLane& lane : LumethLaneSchemaForSource(source, nullptr, nullptr, "0")) {
            if (lane.key == "uSpin") components = lane.componentLabels.size();
        }
        EXPECT_EQ(components, 2u);
        EXPECT_EQ(LumethOSCBlockRuntime::runtimesForSource(withEnds(frameLF, end), {}).size(), frameHandles);
    }
}

TEST(LumethOSCBlockRuntime, ConvertsLaneValuesWithScaleLimitsAndRounding) {
    const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(
        kSource + std::string("// #int max=3\nuniform float uSteps;\n// #int\nuniform float uAny;\n"
                              "// @osc Steps\n//   primitive = point\n//   binds = uSteps\n//   toPos = vec2(uSteps)\n\n"
                              "// @osc Any\n//   primitive = point\n//   binds = uAny\n//   toPos = vec2(uAny)\n\n"),
        {});
    const auto amount = named(runtimes, "Amount");
    // A percent lane holds 50 while the expressions see 0.5. On the way back 0.437 becomes 43.7
    // and is rounded to the whole percent 44.
    EXPECT_DOUBLE_EQ(amount->boundValueFromLaneValues({50}).v[0], 0.5);
    EXPECT_EQ(amount->laneValuesFromBound(LumethOSCBound::scalar(0.437)), std::vector<double>{44});
    // Rounding alone would turn 3.7 into 4, but `max=3` holds it at 3. Without limits -2.5 becomes
    // -3, so halves round away from zero.
    EXPECT_EQ(named(runtimes, "Steps")->laneValuesFromBound(LumethOSCBound::scalar(3.7)), std::vector<double>{3});
    EXPECT_EQ(named(runtimes, "Any")->laneValuesFromBound(LumethOSCBound::scalar(-2.5)), std::vector<double>{-3});
    const auto center = named(runtimes, "Center");
    // Center has two fields but gets one lane value. The missing one is filled with 0, and the
    // same happens below when a scalar bound is written back to two lane values.
    const auto bound = center->boundValueFromLaneValues({0.1});
    EXPECT_EQ(bound.n, 2);
    EXPECT_EQ(bound.v[1], 0);
    EXPECT_EQ(center->laneValuesFromBound(LumethOSCBound::scalar(0.3)), (std::vector<double>{0.3, 0}));
}

TEST(LumethOSCBlockRuntime, EvaluatesUniformsLocalsAndTheMouseThroughItsProviders) {
    const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(kSource, {});
    const auto center = named(runtimes, "Center");
    // `fromPos = mouse` returns the mouse point as it is, so the earlier bound of (0.5, 0.5) has
    // no influence on the result.
    const auto moved = center->inverseBoundForObjectMouse({0.6f, 0.4f}, LumethOSCBound::point(0.5, 0.5), 1);
    EXPECT_FLOAT_EQ(moved.v[0], 0.6f);
    EXPECT_FLOAT_EQ(moved.v[1], 0.4f);
    // Another uniform is read through the providers, the fraction one first when given a fraction.
    const auto free = named(runtimes, "Free");
    const auto amount = named(runtimes, "Amount");
    // The bound is already on the 0 to 1 scale, so 0.2 is used directly as x and not divided by
    // 100 again.
    EXPECT_EQ(amount->objectPointForBound(LumethOSCBound::scalar(0.2), 1), (LumethOSCPoint{0.2f, 0.5f}));
    auto box = named(runtimes, "Box");
    // The lane says 0.25 while the call passes 0.1. A half size of 0.1 around the centre 0.5 gives
    // 0.4 to 0.6; reading the lane instead would give 0.25 to 0.75.
    box->laneValueProvider = [](const std::string& uniform) {
        return uniform == "uHalf" ? std::vector<double>{0.25} : std::vector<double>{};
    };
    const auto rect = box->boxRectForBound(LumethOSCBound::scalar(0.1), 1);  // the bound wins over the lane
    EXPECT_DOUBLE_EQ(rect.v[0], 0.4);
    EXPECT_DOUBLE_EQ(rect.v[3], 0.6);
    free->laneValueProvider = [](const std::string&) { return std::vector<double>{1}; };
    // With the bound 0 the expression gives 0 * 0.5 + 0.25 = 0.25. The provider's value of 1 would
    // have given 0.75, so this too shows that the handle's own uniform comes from the bound.
    EXPECT_EQ(free->objectPointForBound(LumethOSCBound::scalar(0), 1), (LumethOSCPoint{0.25f, 0.5f}));
    EXPECT_EQ(free->centerObjectForBound(LumethOSCBound::scalar(0), 1), (LumethOSCPoint{0.5f, 0.5f}));

    // Filled with 9 beforehand so that a slot left unwritten would be noticed. The offsets follow
    // the order of `axes = yx`: the first, 10, goes to y and the second, 20, goes to x. The
    // results are stored as x, y, z, and z, which is not listed, becomes 0.
    double offsets[3] = {9, 9, 9};
    named(runtimes, "Spin")->angleOffsetDegreesForBound(LumethOSCBound::scalar(0), 1, offsets);
    EXPECT_EQ(offsets[0], 20);
    EXPECT_EQ(offsets[1], 10);
    EXPECT_EQ(offsets[2], 0);
}

TEST(LumethOSCBlockRuntime, InvertsAForwardOnlyHandleToThePrecisionTheValueNeeds) {
    const auto free = named(LumethOSCBlockRuntime::runtimesForSource(kSource, {}), "Free");
    // uFree has no limits: the search spans -1e9..1e9 and must still land on 0.3 for x = 0.4.
    for (double target : {0.3, 0.0, 1.0, -7.25, 1234.5}) {
        // The point comes from the same formula as `toPos`, so the search has to undo it: for
        // -7.25 the x is -3.375. The tolerance grows with the target, because a float coordinate
        // carries less absolute precision for large values; at 1234.5 it is about 0.12.
        const auto found = free->invertBoundForObjectPoint({static_cast<float>(target * 0.5 + 0.25), 0.5f}, 16.0 / 9);
        EXPECT_NEAR(found.v[0], target, 1e-4 * std::max(1.0, std::fabs(target))) << target;
    }
    // Works on a copy of the runtime, so that narrowing its limits does not alter the shared
    // object. When both limits are equal the search has no width, and the answer is that limit
    // wherever the point lies.
    auto same = *free;
    same.exprMin = same.exprMax = 2;
    EXPECT_EQ(same.invertBoundForObjectPoint({0.9f, 0.5f}, 1).v[0], 2);
    // Limited to 0..2: a point past the end gives the end.
    const auto ring = named(LumethOSCBlockRuntime::runtimesForSource(kSource, {}), "Ring");
    EXPECT_NEAR(ring->invertBoundForObjectPoint({5.0f, 5.0f}, 1).v[0], 2, 1e-4);
}

TEST(LumethOSCBlockRuntime, DragsRingsAndBoxes) {
    const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(kSource, {});
    const auto ring = named(runtimes, "Ring");
    // A negative radius is drawn with its absolute value, so -0.3 gives 0.3.
    EXPECT_DOUBLE_EQ(ring->ringRadiiForBound(LumethOSCBound::scalar(-0.3), 1).v[0], 0.3);
    // The offset (0.3, 0.4) has length 0.5 at aspect 1, and that length becomes the radius. The
    // earlier radius of 0.2 is not added to it.
    const auto dragged = ring->ringBoundForDragOffset({0.3f, 0.4f}, {0.1f, 0}, LumethOSCBound::scalar(0.2), false, 1);
    EXPECT_NEAR(dragged.v[0], 0.5, 1e-6);

    // A one-field box dragged by its right edge 0.2 from the centre becomes a square of half 0.2.
    const auto box = named(runtimes, "Box");
    const auto edge = box->boxCenteredBoundForObjectMouse({0.7f, 0.5f}, false, true, LumethOSCBound::scalar(0.1), false, 1);
    EXPECT_NEAR(edge.v[0], 0.2, 1e-6);
    // The corner lies 0.3 to the right of the centre and 0.1 below or above it. `fromRect` uses
    // only the width, so 0.6 / 2 = 0.3 is the result and the vertical distance drops out.
    const auto corner = box->boxCenteredBoundForObjectMouse({0.8f, 0.6f}, true, false, LumethOSCBound::scalar(0.1), false, 1);
    EXPECT_NEAR(corner.v[0], 0.3, 1e-6);

    // A linked two-field box whose press size has a zero component: an edge sets both fields alike.
    const Runtimes twoField = LumethOSCBlockRuntime::runtimesForSource(
        "// #multi fields={w,h}\nuniform vec2 uSize;\n"
        "// @osc Frame\n//   primitive = box\n//   binds = uSize\n//   linked = true\n"
        "//   toRect = rect(center - uSize / 2, center + uSize / 2)\n//   fromRect = vec2(rect.width, rect.height)\n\n",
        {});
    ASSERT_EQ(twoField.size(), 1u);
    ASSERT_EQ(twoField[0]->fieldCount, 2);
    // The edge is 0.3 from the centre, so the new width is 0.6. The press height is 0, which
    // leaves no usable proportion, and the height therefore takes the same 0.6.
    const auto linked = twoField[0]->boxCenteredBoundForObjectMouse({0.8f, 0.5f}, false, true,
                                                                     LumethOSCBound::point(0.4, 0), true, 1);
    EXPECT_NEAR(linked.v[0], 0.6, 1e-6);
    EXPECT_NEAR(linked.v[1], 0.6, 1e-6);
    // Here both press sizes are non-zero and the proportion is kept: the width grows from 0.4 to
    // 0.6, a factor of 1.5, and the height follows from 0.2 to 0.3.
    const auto proportional = twoField[0]->boxCenteredBoundForObjectMouse({0.8f, 0.5f}, false, true,
                                                                           LumethOSCBound::point(0.4, 0.2), true, 1);
    EXPECT_NEAR(proportional.v[0], 0.6, 1e-6);
    EXPECT_NEAR(proportional.v[1], 0.3, 1e-6);
}

TEST(LumethOSCBlockRuntime, GivesReadoutsCropModelsAndSnapTargets) {
    struct Case {
        std::vector<double> values;
        std::vector<std::string> units;
        bool scales;
        QVSize media;
        std::string expected;
    };
    // Values are multiplied by the media size only when scaling is on and no units are given: 0.5
    // of 1920 by 1080 reads 960 x 540. The fourth row has two empty unit strings and stays
    // unscaled. Numbers show at most two decimals here without trailing zeros, and a single value
    // gives an empty text.
    const Case cases[] = {
        {{50, 25}, {"%", "%"}, false, {}, "50% x 25%"},
        {{0.5, 0.5}, {}, true, {1920, 1080}, "960 x 540"},
        {{0.333, 1}, {}, false, {1920, 1080}, "0.33 x 1"},
        {{0.333, 1}, {"", ""}, true, {1920, 1080}, "0.33 x 1"},
        {{1}, {}, false, {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumethOSCBlockRuntime::boxReadoutForValues(c.values, c.units, c.scales, c.media), c.expected);
    }
    const auto rect = LumethOSCBound::rect(0.1, 0.2, 0.7, 0.9);
    // Converts a rectangle to the crop model and back. The model is copied into a vector because
    // `rectFromCropModel` takes one, and the tolerance allows for rounding in the two conversions.
    // An empty model stands for the whole frame.
    const auto back = LumethOSCBlockRuntime::rectFromCropModel(
        [&] { const auto m = LumethOSCBlockRuntime::cropModelFromRect(rect); return std::vector<double>(m.begin(), m.end()); }());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.v[i], rect.v[i], 1e-12);
    EXPECT_EQ(LumethOSCBlockRuntime::rectFromCropModel({}), LumethOSCBound::rect(0, 0, 1, 1));

    const Runtimes runtimes = LumethOSCBlockRuntime::runtimesForSource(kSource, {});
    // Supplies lane values by bound uniform. Free and Amount both receive 0, so only the point of
    // Center is distinctive enough to be compared below.
    auto values = [](const std::string& binds) {
        return binds == "uCenter" ? std::vector<double>{0.2, 0.8} : std::vector<double>{0};
    };
    const auto all = LumethOSCBlockRuntime::snapTargetsForRuntimes(runtimes, std::nullopt, 1, values);
    ASSERT_EQ(all.size(), 3u);  // Center, Free and Amount; rings, boxes and rotations are no targets
    EXPECT_EQ(all[0], (LumethOSCPoint{0.2f, 0.8f}));
    // Naming a lane key leaves that handle out, so that a dragged handle does not snap to itself;
    // Free and Amount remain.
    EXPECT_EQ(LumethOSCBlockRuntime::snapTargetsForRuntimes(runtimes, "uCenter", 1, values).size(), 2u);
    // A null runtime is accepted and gives the origin, whatever values are passed.
    EXPECT_EQ(LumethOSCBlockRuntime::handleObjectPointForRuntime(nullptr, {0.4}, 1), (LumethOSCPoint{0, 0}));
}

}  // namespace
}  // namespace vantrel
