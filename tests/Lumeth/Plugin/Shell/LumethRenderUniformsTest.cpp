/*
 * Checks the functions that turn a plugin state record into shader inputs: the uniform block, the
 * per-sample lookup, the render scale, the edits made to the parameter pool, the buffer sources
 * and the motion blur amount. Records are built in memory, passed to the function under test and
 * compared with fixed numbers, so no host or GPU takes part. The pool tests first build a model
 * from annotated shader text, because the model decides which pool entry belongs to which uniform.
 */
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

namespace vantrel {
namespace {

// Sets just the three inputs of the shader clock. With the default speed and seed the clock equals
// the time passed in, which lets other tests recognise a record by its time.
LumethPluginState recordAt(float time, float speed = 1.0f, float seed = 0.0f) {
    LumethPluginState record;
    record.common.time = time;
    record.common.speed = speed;
    record.common.seed = seed;
    return record;
}

TEST(LumethBuildUniforms, TimeFrameAndSeedFollowTheTable) {
    struct Case {
        float time, speed, seed;
        float iTime;
    };
    // The clock is time times speed plus a signed remainder of the seed. In the last row 1.25 * 2
    // + 0.5 gives 3; a seed this small passes through whole.
    const Case cases[] = {
        {2.0f, 1.5f, 12345.0f, 2348.0f},  // 3 + 2345
        {0.0f, 1.0f, -10001.0f, -1.0f},   // the remainder keeps the seed's sign
        {1.25f, 2.0f, 0.5f, 3.0f},
    };
    for (const auto& c : cases) {
        const auto u = LumethBuildUniforms(recordAt(c.time, c.speed, c.seed), 640, 360, 0.0f);
        EXPECT_FLOAT_EQ(u.qvResTime[3], c.iTime) << c.seed;
        // The frame number is derived from the finished clock at a fixed 60 per second, so the
        // seed shifts it too.
        EXPECT_FLOAT_EQ(u.qvExtra[1], c.iTime * 60.0f) << c.seed;
    }
    // A literal value guards the loop's check, which computes its expectation: 2348 * 60 = 140880.
    EXPECT_FLOAT_EQ(LumethBuildUniforms(recordAt(2.0f, 1.5f, 12345.0f), 1, 1, 0).qvExtra[1], 140880.0f);
}

TEST(LumethBuildUniforms, FixedMembersResolutionsGrainAndTransition) {
    LumethPluginState record = recordAt(1.0f);
    record.common.progress = 0.25f;
    record.common.grain = 0.4f;
    record.common.grainSize = 3.0f;
    record.transitionMode = 2;
    const auto u = LumethBuildUniforms(record, 1280, 720, 1.0f);
    // One row per four-float member, in declaration order. Time 1 gives frame 60 beside a frame
    // duration of 1/60, grain and its size share the fifth row, and progress and the transition
    // mode sit at the two ends of the last.
    const float expected[10][4] = {
        {1280, 720, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.016666668f, 60, 0, 1}, {0.4f, 3, 0, 0},
        {1280, 720, 1, 0}, {256, 256, 1, 0}, {256, 256, 1, 0}, {256, 256, 1, 0}, {0.25f, 0, 0, 2},
    };
    // Reading the struct as a flat float array pins its memory layout as well as its values.
    // Reordering members or adding padding among these 40 floats shifts the components and fails
    // here.
    const float* actual = reinterpret_cast<const float*>(&u);
    for (int i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i / 4][i % 4]) << "component " << i;
}

TEST(LumethSampleUniforms, ClampsTheSampleIndexToTheRecords) {
    auto records = std::make_shared<std::vector<LumethPluginState>>();
    for (float t : {1.0f, 2.0f, 3.0f}) {
        records->push_back(recordAt(t));
        // The count repeats the time, so a sample that mixed fields of two records would show up.
        records->back().poolCount = static_cast<std::int32_t>(t);
    }
    const auto sample = LumethMakeSampleUniforms(records, 100, 50, 1.0f);
    // Index 2 is the last valid one; 3 falls back to it and -2 to the first record.
    for (const auto& [index, time] : std::vector<std::pair<std::int64_t, float>>{{0, 1}, {2, 3}, {3, 3}, {-2, 1}}) {
        QVGLSLUniforms uniforms{};
        const LumethPoolEntry* pool = nullptr;
        std::int32_t poolCount = -1;
        sample(index, uniforms, pool, poolCount);
        EXPECT_FLOAT_EQ(uniforms.qvResTime[3], time) << index;
        EXPECT_EQ(poolCount, static_cast<std::int32_t>(time)) << index;
        // The pointer must lead into the shared records, not to a copy, so it is usable only while
        // those records stay alive and unmoved.
        EXPECT_EQ(pool, (*records)[static_cast<std::size_t>(time) - 1].pool);
        EXPECT_FLOAT_EQ(uniforms.qvExtra[3], 1.0f);
        EXPECT_FLOAT_EQ(uniforms.qvResTime[0], 100.0f);
    }
}

TEST(LumethRenderScale, FromTheClipTilesInverseTransform) {
    FxImageTile tile;
    tile.imagePixelBounds = {0, 0, 960, 540};
    EXPECT_FLOAT_EQ(LumethRenderScale({}), 1.0f);
    EXPECT_FLOAT_EQ(LumethRenderScale({tile}), 1.0f);  // no transform
    tile.inversePixelTransform = FxMatrix44::scale(2.0, 2.0);  // half resolution: two image units a pixel
    EXPECT_FLOAT_EQ(LumethRenderScale({tile}), 0.5f);
    tile.inversePixelTransform = FxMatrix44::scale(-1.0, 1.0);  // a mirrored map tells nothing
    EXPECT_FLOAT_EQ(LumethRenderScale({tile}), 1.0f);
    // A positive scale again, so the mirrored map no longer accounts for the result and the empty
    // bounds are tested instead.
    tile.inversePixelTransform = FxMatrix44::scale(0.5, 0.5);
    tile.imagePixelBounds = {0, 0, 0, 10};  // no width
    EXPECT_FLOAT_EQ(LumethRenderScale({tile}), 1.0f);
}

TEST(LumethScalePixelProps, ScalesOnlyPixelUnitScalars) {
    const std::string source =
        "// #float label=\"Width\" units=\"px\" default=40\n"
        "uniform float uWidth;\n"
        "// #point label=\"Center\" default=\"0.5,0.5\"\n"
        "uniform vec2 uCenter;\n"
        "// #percent label=\"Amount\" default=50\n"
        "uniform float uAmount;\n"
        "// #float label=\"Plain\" default=7\n"
        "uniform float uPlain;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uWidth + uCenter.x + uAmount + uPlain); }\n";
    const auto model = LumethShaderModel::modelForSource(source);
    // The point counts as a scalar property here too, so the four entries filled below cover all
    // four uniforms.
    ASSERT_EQ(model->scalarCount(), 4);
    LumethPoolEntry pool[kLumethUniformPoolEntries];
    // Every component starts at 10, so a write to a wrong component or entry is visible.
    for (int i = 0; i < 4; ++i) pool[i] = {10.0f, 10.0f, 10.0f, 10.0f};
    LumethScalePixelProps(model.get(), pool, 4, 0.5f);
    EXPECT_FLOAT_EQ(pool[model->scalarProps()[0].poolBase].x, 5.0f);   // px halves
    EXPECT_FLOAT_EQ(pool[model->scalarProps()[0].poolBase].y, 10.0f);  // only x holds the value
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(pool[model->scalarProps()[i].poolBase].x, 10.0f) << i;

    // Slots past the pool count and a scale of 1 are left alone.
    LumethScalePixelProps(model.get(), pool, model->scalarProps()[0].poolBase, 0.5f);
    LumethScalePixelProps(model.get(), pool, 4, 1.0f);
    // Still the 5 left by the first call. The count passed in the second call equals the slot's
    // own index, which puts the slot just outside; halving it again would give 2.5.
    EXPECT_FLOAT_EQ(pool[model->scalarProps()[0].poolBase].x, 5.0f);
}

TEST(LumethApplySelectionPreview, TurnsOnTheBoolMarkedPreviewSelection) {
    const std::string marked =
        "// #float label=\"Size\" default=3\n"
        "uniform float uSize;\n"
        "// #bool label=\"Show\" preview=selection\n"
        "uniform bool uShow;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uShow ? 1.0 : uSize); }\n";
    // Here the annotation sits on a float uniform, and the preview must leave the pool untouched.
    const std::string wrongType =
        "// #bool label=\"Show\" preview=Selection\n"
        "uniform float uShow;\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(uShow); }\n";
    for (const auto& [source, turnedOn] : std::vector<std::pair<std::string, bool>>{{marked, true}, {wrongType, false}}) {
        const auto model = LumethShaderModel::modelForSource(source);
        LumethPluginState record;
        record.poolCount = 2;
        LumethApplySelectionPreview(model.get(), source, &record);
        // Summing x over the whole pool catches a write to any entry, not just the expected one.
        // It relies on a new record's pool starting at zero.
        float total = 0;
        for (const auto& entry : record.pool) total += entry.x;
        EXPECT_FLOAT_EQ(total, turnedOn ? 1.0f : 0.0f) << source;
        if (turnedOn) {
            const LumethScalarProp& show = model->scalarProps()[1];
            EXPECT_FLOAT_EQ(record.pool[show.poolBase].x, 1.0f);
            // Not when the slot lies past the pool count.
            LumethPluginState shortRecord;
            // Valid slots lie below the count, so a count equal to the slot's index excludes it by
            // one.
            shortRecord.poolCount = show.poolBase;
            LumethApplySelectionPreview(model.get(), source, &shortRecord);
            EXPECT_FLOAT_EQ(shortRecord.pool[show.poolBase].x, 0.0f);
        }
    }
}

TEST(LumethBufferSourcesFromSections, PrefixesPresentBuffersAndKeepsFourSlots) {
    // Buffer C must land at index 2 whatever else is present. The empty Buffer A counts as absent
    // and gets no prefix, and the Image and Common sections fill no slot.
    const std::map<std::string, std::string> sections = {
        {"Image", "image"}, {"Buffer C", "c code"}, {"Buffer A", ""}, {"Common", "common"}};
    bool hasBuffers = false;
    auto buffers = LumethBufferSourcesFromSections(sections, LumethCommonPrefixer("float k;"), &hasBuffers);
    EXPECT_TRUE(hasBuffers);
    EXPECT_EQ(buffers, (std::array<std::string, 4>{"", "", "float k;\nc code", ""}));

    hasBuffers = true;  // set only, never cleared
    buffers = LumethBufferSourcesFromSections({{"Image", "image"}}, LumethCommonPrefixer(""), &hasBuffers);
    EXPECT_TRUE(hasBuffers);
    EXPECT_EQ(buffers, (std::array<std::string, 4>{}));
    // With no common code the text comes back unchanged, without a leading newline.
    EXPECT_EQ(LumethCommonPrefixer("")("text"), "text");
}

TEST(LumethNativeMotionBlurAmount, ShutterShareOfTheFrame) {
    EXPECT_FLOAT_EQ(LumethNativeMotionBlurAmount(0.02, 0.04), 0.5f);  // 180 degrees at 25 fps
    EXPECT_FLOAT_EQ(LumethNativeMotionBlurAmount(0.02, 0.0), 1.0f);   // 0.02 x 60, clamped
    // A frame duration of zero or less falls back to 60 frames per second: 0.01 * 60 = 0.6.
    EXPECT_FLOAT_EQ(LumethNativeMotionBlurAmount(0.01, -1.0), 0.6f);
    // A negative shutter time clamps to 0, so the result stays within 0 to 1.
    EXPECT_FLOAT_EQ(LumethNativeMotionBlurAmount(-0.01, 0.04), 0.0f);
}

}  // namespace
}  // namespace vantrel
