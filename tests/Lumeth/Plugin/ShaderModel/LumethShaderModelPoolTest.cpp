/*
 * Checks how a shader model turns lane values into the flat pool of four-float entries. One shader
 * with most kinds of control is filled region by region and compared entry by entry; later tests
 * cover missing callbacks, caps and gradient sorting. The regions follow one another as colours,
 * scalars, audio, gradients and slot counts. The colour fill comes first because it clears the
 * pool, and a fill returns the index just past its own region.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include "VantrelKit/QVSlots.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace vantrel {
namespace {

// Entries, in order: colours 0-11, scalars 12-20, audio 21, gradients 22-35, the slot count 36.
constexpr const char* kShader = R"(// #template generator
// #color default="#ff0000"
uniform vec4 uTint;
// #color default="#f00,#0f0"
uniform vec4 uCols[3];
// #color optionsby=uPick
uniform vec4 uOpt[2];
// #color
uniform vec4 uNoDefault;
// #slots name="Lights" max=3
// #color label="L {n}"
uniform vec4 uLight;
// #float label="P {n}" default=2
uniform float uPower;
// #slots-end
// #percent default=50
uniform float uAmount;
// #int min=0 max=10 default=9 maxby=uPick maxvalues={3, 5}
uniform int uSteps;
// #choice options="a,b,c" default=1
uniform int uPick;
// #point default="0.2,0.3"
uniform vec2 uPt;
// #multi fields={A,B,C} percent default="10,20,30"
uniform vec3 uV;
// #angle default=30
uniform float uAng;
// #audio
uniform vec4 uA[1];
// #gradient default="#000000, #ffffff@0.5, #ff0000"
uniform vec4 uRamp[4];
// #gradient
uniform vec4 uRamp2[5];
)";

using Entry = std::array<float, 4>;

// An array can be compared and printed by the test macros as one value.
Entry entry(const LumethPoolEntry& e) {
    return {e.x, e.y, e.z, e.w};
}

Entry palette(int i) {
    return {kLumethDefaultPalette[i][0], kLumethDefaultPalette[i][1], kLumethDefaultPalette[i][2], 1.0f};
}

TEST(LumethShaderModelPool, FillsEveryRegionFloatByFloat) {
    const LumethShaderModel model(kShader);
    // Colours: 1 for `uTint`, 3+1 for `uCols`, 2+1 for `uOpt`, 1 for `uNoDefault` and 3 for the
    // slot colour make 12, where the +1 is the count entry of an array. Scalars: 3 slots of
    // `uPower` and six single controls make 9.
    ASSERT_EQ(model.colorPoolUsed(), 12);
    ASSERT_EQ(model.scalarPoolUsed(), 9);
    ASSERT_EQ(model.audioPoolUsed(), 1);
    // A gradient takes its stops, one entry per four midpoints rounded up, and a count: 4+1+1 = 6
    // and 5+2+1 = 8.
    ASSERT_EQ(model.gradientPoolUsed(), 14);
    ASSERT_EQ(model.slotCountPoolBase(), 36);

    // Lanes are chosen to be too short, out of range or unsorted, so defaults and clamping show.
    // The 7.6 for `uCols Count` ends as 3, the array size, and the single number for `uPt`
    // replaces x while y keeps its default 0.3.
    const std::map<std::string, std::vector<double>> lanes = {
        {"uTint", {0.1, 0.2, 0.3}},  // three numbers count as missing
        {"uCols Count", {7.6}},
        {"uCols 1", {0.5, 0.25, 0.125, 1}},
        {"uOpt Count", {1}},
        {QVSlotLaneKey("Lights", "a", "uLight"), {0, 0, 1, 0.5}},
        {QVSlotLaneKey("Lights", "a", "uPower"), {7}},
        {"uPower", {99}},  // the bare key is not an instance's lane
        {"uAmount", {80}},
        {"uSteps", {9}},
        {"uPick", {1}},
        {"uPt", {0.7}},
        {"uRamp", {0.9, 1, 0, 0, 0.5, 0.1, 0, 1, 0, 0.3, 0.5, 0, 0, 1, 0.7}},
        {"uRamp2", {0, 1, 1, 1, 0.5, 1, 0, 0, 0}},  // fewer than ten numbers: the record's stops
    };
    // An unknown key gives an empty vector, which stands for "no lane".
    const LumethShaderModel::ValuesForLabel values = [&](const std::string& key) {
        const auto found = lanes.find(key);
        return found != lanes.end() ? found->second : std::vector<double>{};
    };
    const LumethShaderModel::SlotInstances instances = [](const std::string& group) {
        return group == "Lights" ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{};
    };

    std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool;
    // Filled with 9s so that an entry the fills neither write nor clear is noticed.
    pool.fill({9, 9, 9, 9});
    EXPECT_EQ(model.fillColorPool(pool.data(), values, instances), 12);
    EXPECT_EQ(model.fillScalarPool(pool.data(), values, instances), 21);
    EXPECT_EQ(model.fillGradientPool(pool.data(), values), 36);
    EXPECT_EQ(model.fillSlotCountPool(pool.data(), instances), 37);

    // Where a colour has neither lane nor default, the palette steps in: element 3 of `uCols`
    // takes `palette(2)`, instance `b` of the slot colour `palette(1)`, and `uNoDefault`, the
    // fourth colour record, `palette(3)`. Entry 15 is 80 percent as 0.8, and entry 16 is 9 cut to
    // 5 because `uPick` is 1. Entries 22 to 24 hold the stops sorted by position, which moves to
    // w, and entry 26 holds their midpoints with 0.5 in the unused place.
    std::map<int, Entry> expected = {
        {0, {1, 0, 0, 1}},
        {1, {0.5f, 0.25f, 0.125f, 1}},
        {2, {0, 1, 0, 1}},
        {3, palette(2)},
        {4, {3, 0, 0, 0}},
        {5, palette(0)},
        {6, palette(1)},
        {7, {2, 0, 0, 0}},
        {8, palette(3)},
        {9, {0, 0, 1, 0.5f}},
        {10, palette(1)},
        {11, {0, 0, 0, 0}},
        {12, {7, 0, 0, 0}},
        {13, {2, 0, 0, 0}},
        {14, {0, 0, 0, 0}},
        {15, {0.8f, 0, 0, 0}},
        {16, {5, 0, 0, 0}},
        {17, {1, 0, 0, 0}},
        {18, {0.7f, 0.3f, 0, 0}},
        {19, {0.1f, 0.2f, 0.3f, 0}},
        {20, {30, 0, 0, 0}},
        {22, {0, 1, 0, 0.1f}},
        {23, {0, 0, 1, 0.5f}},
        {24, {1, 0, 0, 0.9f}},
        {25, {0, 0, 0, 0}},
        {26, {0.3f, 0.7f, 0.5f, 0.5f}},
        {27, {3, 0, 0, 0}},
        {28, {0, 0, 0, 0}},
        {29, {1, 1, 1, 1}},
        {30, {0, 0, 0, 0}},
        {31, {0, 0, 0, 0}},
        {32, {0, 0, 0, 0}},
        {33, {0.5f, 0.5f, 0.5f, 0.5f}},
        {34, {0.5f, 0.5f, 0.5f, 0.5f}},
        {35, {2, 0, 0, 0}},
        {36, {2, 0, 0, 0}},
    };
    for (int i = 0; i < kLumethUniformPoolEntries; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        if (i == 21) {
            EXPECT_EQ(entry(pool[i]), (Entry{0, 0, 0, 0})) << "the audio region is the caller's; colours cleared it";
            continue;
        }
        const auto want = expected.find(i);
        // Indices not in the map must be zero, which also covers the pool behind the slot count at
        // 36.
        const Entry wanted = want != expected.end() ? want->second : Entry{0, 0, 0, 0};
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(entry(pool[i])[c], wanted[c]) << "component " << c;
        }
    }
}

TEST(LumethShaderModelPool, MissingFunctionsAndCapsUseDefaults) {
    const LumethShaderModel model(kShader);
    // The array is not initialised here; the colour fill clears it before anything is read.
    std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool;
    // Null callbacks are allowed and mean no lanes and no slot instances.
    model.fillColorPool(pool.data(), nullptr, nullptr);
    model.fillScalarPool(pool.data(), nullptr, nullptr);
    model.fillSlotCountPool(pool.data(), nullptr);
    EXPECT_EQ(entry(pool[4]), (Entry{2, 0, 0, 0})) << "no Count lane: the default count of colours read";
    EXPECT_EQ(entry(pool[9]), (Entry{0, 0, 0, 0})) << "no instances: nothing written for the slot colour";
    EXPECT_EQ(entry(pool[15]), (Entry{0.5f, 0, 0, 0}));
    EXPECT_EQ(entry(pool[16]), (Entry{9, 0, 0, 0})) << "no maxby lane value: no cap";
    EXPECT_EQ(entry(pool[17]), (Entry{1, 0, 0, 0})) << "a choice starts on its default option";
    EXPECT_EQ(entry(pool[36]), (Entry{0, 0, 0, 0}));

    // There are no colours in this shader, so `f` is entry 0 and `g` is entry 1.
    const LumethShaderModel capped("// #float min=2 max=10 default=8 maxby=uSel maxvalues={1, 6}\nuniform float f;\n"
                                   "// #float max=10 default=8 maxby=uSel maxvalues={1}\nuniform float g;\n");
    // Selection 0 caps `f` at 1, which its minimum lifts to 2, while `g` has no minimum and drops
    // to 1. Selection 1.4 picks index 1: `f` is capped at 6, and `g` has no second cap and keeps
    // 8. Indices -1 and 2 lie outside both lists, so nothing is capped.
    for (const auto& [selection, wantF, wantG] :
         {std::tuple{0.0, 2.0f, 1.0f}, std::tuple{1.4, 6.0f, 8.0f}, std::tuple{-1.0, 8.0f, 8.0f},
          std::tuple{2.0, 8.0f, 8.0f}}) {
        SCOPED_TRACE(selection);
        capped.fillScalarPool(pool.data(),
                              [&](const std::string& key) {
                                  return key == "uSel" ? std::vector<double>{selection} : std::vector<double>{};
                              },
                              nullptr);
        EXPECT_FLOAT_EQ(pool[0].x, wantF) << "a cap never falls below a written minimum";
        EXPECT_FLOAT_EQ(pool[1].x, wantG);
    }
}

TEST(LumethShaderModelPool, GradientStopsAtEqualPositionsKeepTheirOrder) {
    const LumethShaderModel model("// #gradient\nuniform vec4 g[3];\n");
    std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool;
    model.fillColorPool(pool.data(), nullptr, nullptr);
    model.fillGradientPool(pool.data(), [](const std::string&) {
        // Five numbers make a stop: position, red, green, blue, midpoint. Red and green share
        // position 0.5, so the sort must be stable to keep red first; white at 0.9 is the stop
        // that no longer fits.
        return std::vector<double>{0.5, 1, 0, 0, 0.2, 0.5, 0, 1, 0, 0.4, 0.1, 0, 0, 1, 0.6, 0.9, 1, 1, 1, 0.5};
    });
    EXPECT_EQ(entry(pool[0]), (Entry{0, 0, 1, 0.1f}));
    EXPECT_EQ(entry(pool[1]), (Entry{1, 0, 0, 0.5f}));
    EXPECT_EQ(entry(pool[2]), (Entry{0, 1, 0, 0.5f}));
    EXPECT_EQ(entry(pool[3]), (Entry{0.6f, 0.2f, 0.4f, 0.5f})) << "capacity 3 keeps three of the four stops";
    EXPECT_EQ(entry(pool[4]), (Entry{3, 0, 0, 0}));
}

}  // namespace
}  // namespace vantrel
