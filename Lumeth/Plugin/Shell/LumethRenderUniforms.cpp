/*
 * Turns decoded plugin records and shader sections into the values a renderer needs. The uniforms
 * come from a record's common values, while control values stay in its pool, which the scaling and
 * the selection preview change in place. Those two must therefore run before a record is drawn,
 * and the scaling just once. The prefixer and the buffer lookup prepare the source text. The
 * functions keep no state between calls, but the returned callables own what they captured.
 */
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"

namespace vantrel {

namespace {

void setVector(float (&out)[4], float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

}  // namespace

QVGLSLUniforms LumethBuildUniforms(const LumethPluginState& record, double mediaWidth, double mediaHeight,
                                   float encodeSRGB) {
    const LumethCommonUniforms& common = record.common;
    // Shader time is time multiplied by speed, plus the seed as an offset: time 2, speed 0.5 and
    // seed 10003 give 1 + 3 = 4. The remainder keeps the offset below 10000, because a float loses
    // its fine steps as it grows.
    const float t = std::fma(common.time, common.speed, std::fmod(common.seed, 10000.0f));
    const float width = static_cast<float>(mediaWidth);
    const float height = static_cast<float>(mediaHeight);
    QVGLSLUniforms uniforms{};
    setVector(uniforms.qvResTime, width, height, 1.0f, t);
    setVector(uniforms.iMouse, 0, 0, 0, 0);
    setVector(uniforms.iDate, 0, 0, 0, 0);
    // The step and the frame number assume 60 frames per second here. The last slot carries the
    // encode flag, which the single pass reads back to recognise a linear destination.
    setVector(uniforms.qvExtra, 1.0f / 60.0f, t * 60.0f, 0.0f, encodeSRGB);
    setVector(uniforms.qvGrain, common.grain, common.grainSize, 0, 0);
    setVector(uniforms.qvChanRes[0], width, height, 1.0f, 0.0f);
    for (int i = 1; i < 4; ++i) setVector(uniforms.qvChanRes[i], 256.0f, 256.0f, 1.0f, 0.0f);
    // The two middle slots stay 0 unless a caller fills them for native motion blur.
    setVector(uniforms.qvTransition, common.progress, 0.0f, 0.0f, static_cast<float>(record.transitionMode));
    return uniforms;
}

// Compares the source's pixel width with its width after the inverse pixel transform. Bounds from
// 0 to 960 that map to 0 to 1920 give 0.5. Without a source, a transform or a usable width the
// scale is 1.
float LumethRenderScale(const std::vector<FxImageTile>& sources) {
    if (sources.empty() || !sources[0].inversePixelTransform) return 1.0f;
    const FxRect& bounds = sources[0].imagePixelBounds;
    const FxMatrix44& inverse = *sources[0].inversePixelTransform;
    const auto first = inverse.transform2DPoint(bounds.left, bounds.bottom);
    const auto second = inverse.transform2DPoint(bounds.right, bounds.top);
    const double d = second[0] - first[0];
    const double w = static_cast<double>(bounds.right) - static_cast<double>(bounds.left);
    // Written as negated comparisons so that NaN fails them too.
    if (!(d > 0) || !(w >= 1)) return 1.0f;
    const float scale = static_cast<float>(w / d);
    // Narrowing to float can still overflow to infinity or shrink to 0, so the result is tested
    // again.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0f;
}

void LumethScalePixelProps(const LumethShaderModel* model, LumethPoolEntry* pool, std::int32_t poolCount,
                           float scale) {
    // Scale 1 would multiply without effect, so the walk over the properties is skipped.
    if (!model || !pool || scale == 1.0f) return;
    const LumethScalarProp* props = model->scalarProps();
    for (std::int32_t i = 0; i < model->scalarCount(); ++i) {
        const LumethScalarProp& prop = props[i];
        if (prop.isPoint || prop.isMulti || prop.unitKind[0] != 'p') continue;
        // A control inside a slot group fills one slot per possible instance.
        const std::int32_t components = std::max(prop.slotMax, 1);
        for (std::int32_t c = 0; c < components; ++c) {
            // Added in 64 bits so that a large poolBase cannot overflow. Slots outside the pool
            // are skipped one by one.
            const std::int64_t slot = static_cast<std::int64_t>(prop.poolBase) + c;
            if (slot >= 0 && slot < poolCount) pool[slot].x *= scale;
        }
    }
}

// The callable shares ownership of the records, because the pool pointer it hands out points into
// them and must not outlive them.
LumethSampleUniforms LumethMakeSampleUniforms(std::shared_ptr<const std::vector<LumethPluginState>> records,
                                              double mediaWidth, double mediaHeight, float encodeSRGB) {
    return [records = std::move(records), mediaWidth, mediaHeight, encodeSRGB](
               std::int64_t sampleIndex, QVGLSLUniforms& uniforms, const LumethPoolEntry*& pool,
               std::int32_t& poolCount) {
        // The default record is a temporary, so its pool is not handed out; the caller gets null
        // and a count of 0.
        if (!records || records->empty()) {
            uniforms = LumethBuildUniforms(LumethPluginState{}, mediaWidth, mediaHeight, encodeSRGB);
            pool = nullptr;
            poolCount = 0;
            return;
        }
        const auto last = static_cast<std::int64_t>(records->size()) - 1;
        // An index beyond the ends uses the nearest record: with 8 records, index 9 reads record
        // 7.
        const LumethPluginState& record = (*records)[static_cast<std::size_t>(std::clamp<std::int64_t>(sampleIndex, 0, last))];
        uniforms = LumethBuildUniforms(record, mediaWidth, mediaHeight, encodeSRGB);
        pool = record.pool;
        poolCount = record.poolCount;
    };
}

// Switches on the boolean control that the source names as its selection preview, by writing 1
// into its pool slot. Nothing changes if the source names none.
void LumethApplySelectionPreview(const LumethShaderModel* model, std::string_view source, LumethPluginState* record) {
    const auto uniform = LumethPreviewUniformsForSource(source).selection;
    if (!uniform || !model || !record) return;
    const LumethScalarProp* props = model->scalarProps();
    for (std::int32_t i = 0; i < model->scalarCount(); ++i) {
        const LumethScalarProp& prop = props[i];
        // A property with the right name that isn't boolean, or has no slot in the pool, doesn't
        // end the search; a later one may still match.
        if (LumethFieldText(prop.name) != *uniform) continue;
        if ((prop.isBool || prop.kind == LumethScalarKind::boolKind) && prop.poolBase >= 0 &&
            prop.poolBase < record->poolCount) {
            record->pool[prop.poolBase].x = 1.0f;
            return;
        }
    }
}

LumethSourcePrefixer LumethCommonPrefixer(std::string commonCode) {
    return [commonCode = std::move(commonCode)](std::string_view source) {
        if (commonCode.empty()) return std::string(source);
        std::string prefixed;
        prefixed.reserve(commonCode.size() + 1 + source.size());
        // The newline keeps a line comment at the end of the common code from swallowing the first
        // line of the source.
        prefixed.append(commonCode).append("\n").append(source);
        return prefixed;
    };
}

// A buffer keeps its position even if earlier ones are missing: with code in "Buffer C" alone,
// sources[2] is filled and the others are empty. The flag is never reset, so the caller must
// initialise it.
std::array<std::string, 4> LumethBufferSourcesFromSections(const std::map<std::string, std::string>& sections,
                                                           const LumethSourcePrefixer& prefixer, bool* hasBuffers) {
    static const char* const kNames[4] = {"Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    std::array<std::string, 4> sources;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto found = sections.find(kNames[i]);
        if (found == sections.end() || found->second.empty()) continue;
        sources[i] = prefixer ? prefixer(found->second) : found->second;
        if (hasBuffers) *hasBuffers = true;
    }
    return sources;
}

// Gives the shutter time as a fraction of a frame, from 0 to 1. A shutter of 1/48 s over a frame
// of 1/24 s is 0.5, and one of two frames is capped at 1. With no known frame duration, 1/60 s is
// assumed.
float LumethNativeMotionBlurAmount(double shutterSeconds, double frameDurationSeconds) {
    const double fraction = frameDurationSeconds > 0 ? shutterSeconds / frameDurationSeconds : shutterSeconds * 60.0;
    if (!(fraction > 0)) return 0.0f;  // NaN too
    return static_cast<float>(std::min(fraction, 1.0));
}

}  // namespace vantrel
