/*
 * Draws one shader section in several wrapped forms and compares the target's raw bytes.
 * QVWrapGLSL builds the text, draw() compiles it to SPIR-V, makes or reuses a pipeline, fills the
 * uniform head and reads the pixels back. The general text takes encoding, grain and flip as
 * run-time values, while a QVGLSLOutputVariant hands such choices to the wrapper beforehand, so
 * the variant's flags must agree with the values given to draw(). The last test draws nothing and
 * looks at line offsets and the transpiler's cache instead.
 */
#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "LumethGPUTestSupport.hpp"
#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

namespace vantrel {
namespace {

using namespace vantrel::testing;

// Clip and target share this size, so one clip texel lies under each target pixel. At 4 bytes a
// pixel the 8-bit clip holds 48 * 32 * 4 = 6144 bytes.
constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 32;

// One shader of each output kind, writing values below 0 and above 1 and, where it may, alphas
// between 0 and 1.
struct Kind {
    const char* name;
    std::string section;
};
const std::vector<Kind>& kinds() {
    // Static, so the references that tests keep to an entry or its section stay valid after the
    // call. The order matters: two tests take entry 0 and wrap it with a channel mask of 0, which
    // fits only because its text does not name iChannel0.
    static const std::vector<Kind> list = {
        {"opaque over the clip",
         "void mainImage(out vec4 c, in vec2 p) { vec2 uv = p / iResolution.xy;\n"
         "  c = vec4(uv.x * 1.4 - 0.2, uv.y, 0.5 + 0.5 * sin(uv.x * 40.0), 1.0); }\n"},
        {"translucent over the clip",
         "void mainImage(out vec4 c, in vec2 p) { vec2 uv = p / iResolution.xy;\n"
         "  c = vec4(uv.y * 1.4 - 0.2, 0.3, uv.x, uv.x * 1.2 - 0.1); }\n"},
        {"reading the clip",
         "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) * 1.3 - 0.1; }\n"},
        {"alpha output",
         "// #alpha\nvoid mainImage(out vec4 c, in vec2 p) { vec2 uv = p / iResolution.xy;\n"
         "  c = vec4(uv, 1.0 - uv.x, uv.y); }\n"},
        {"colour transform",
         "// #template color-transform\nvoid mainImage(out vec4 c, in vec2 p) {\n"
         "  c = texture(iChannel0, p / iResolution.xy) * vec4(1.5, 0.5, 1.0, 1.0); }\n"},
    };
    return list;
}

class QVGLSLOutputVariantTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    std::shared_ptr<GPUSamplerState> sampler =
        device->makeSamplerState({GPUSamplerFilter::linear, GPUSamplerFilter::linear});
    // Keyed by the whole shader text and the target format, because a pipeline is built for one
    // colour format. Uniforms, clip and flip are not part of the key, so the nested loops below
    // reuse a pipeline across them. gtest builds a new fixture for each test, so nothing carries
    // over from one test to the next.
    std::map<std::pair<std::string, GPUPixelFormat>, std::shared_ptr<GPURenderPipelineState>> pipelines;

    // A clip with every alpha from 0 up: to 1 in an 8-bit texture, to 1.5 in a float one.
    std::shared_ptr<GPUTexture> clip(GPUPixelFormat format) {
        if (format == GPUPixelFormat::rgba8Unorm) {
            std::vector<std::uint8_t> bytes(std::size_t{kWidth} * kHeight * 4);
            // 37 shares no factor with 256, so the bytes do not fall into a short cycle: 0, 37,
            // 74, 111 make up the first pixel, and i = 7 gives 259, which wraps to 3.
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 % 256);
            return makeByteTexture(*device, kWidth, kHeight, bytes);
        }
        std::vector<float> values(std::size_t{kWidth} * kHeight * 4);
        // The same sequence scaled to floats: 255 / 170 = 1.5 is the largest value, so this clip
        // goes past 1 where an 8-bit texture cannot.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i * 37 % 256) / 170.0f;
        return makeFloatTexture(*device, kWidth, kHeight, values);
    }

    // The bytes `text` draws into a target of the format over the clip, with the encoding, grain and
    // flip.
    std::vector<std::uint8_t> draw(const std::string& text, GPUPixelFormat targetFormat,
                                   const std::shared_ptr<GPUTexture>& clipTexture, float encode, float grain,
                                   float flip = 0.0f) {
        // operator[] adds a null entry on first use, and the reference lets the assignment below
        // fill it. After a failed compile the entry stays null, so the next draw of that text
        // compiles again.
        auto& pipeline = pipelines[{text, targetFormat}];
        if (!pipeline) {
            const auto compiled = compileFragmentGLSLToSPIRV(text);
            // The failure has to be recorded here: two failed draws both return an empty vector,
            // which a later EXPECT_EQ would accept as equal.
            EXPECT_TRUE(compiled.succeeded()) << compiled.errorLog;
            if (!compiled.succeeded()) return {};
            GPURenderPipelineDescriptor descriptor;
            descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
            descriptor.fragment = GPUShaderFunction{compiled.words, "main"};
            descriptor.colorFormats = {targetFormat};
            pipeline = device->makeRenderPipelineState(descriptor);
        }
        auto target = makeTarget(*device, kWidth, kHeight, targetFormat);
        QVGLSLUniforms head = headFor(kWidth, kHeight, 1.5f);
        // Flip, encode and grain amount are the only parts of the head that differ between draws.
        // Two draws given the same values and clip can therefore differ only through their shader
        // text.
        head.qvExtra[2] = flip;
        head.qvExtra[3] = encode;
        head.qvGrain[0] = grain;
        head.qvGrain[1] = 2.0f;
        head.qvChanRes[0][0] = kWidth;
        head.qvChanRes[0][1] = kHeight;
        drawInto(*device, target, pipeline, [&](GPURenderCommandEncoder& encoder) {
            encoder.setFragmentBytes(&head, sizeof head, 0);
            // Slot 1 is where the wrapper declares iChannel0, so the clip and its sampler both go
            // there. Slot 0 holds the uniform head.
            encoder.setFragmentTexture(clipTexture, 1);
            encoder.setFragmentSamplerState(sampler, 1);
        });
        // The size follows the target format: a float target has 8 bytes a pixel, so a row is 48 *
        // 8 = 384 bytes. Raw half-float bytes also show differences that rounding to 8 bits would
        // hide.
        std::vector<std::uint8_t> bytes(std::size_t{kWidth} * kHeight * gpuBytesPerPixel(targetFormat));
        target->getBytes(bytes.data(), kWidth * gpuBytesPerPixel(targetFormat), {0, 0, kWidth, kHeight});
        return bytes;
    }
};

// The grain at amount 0 and every variant chosen for a draw's values write exactly the bits of the
// general shader, which in turn are those of the grain computed in full at amount 0.
TEST_F(QVGLSLOutputVariantTest, VariantsAndSkippedGrainChangeNoBit) {
    const std::string guard = "  if (qvGrainIn.x > 0.0) {\n";
    for (const auto& kind : kinds()) {
        const std::string general = QVWrapGLSL(kind.section, QVChannelUseBits(kind.section), nullptr, false);
        // The guard must match the wrapper's text to the letter. If it were missing, find would
        // return npos and the replace below would throw, so the test stops here with a plain
        // failure. Only the condition goes; the opening brace stays, so the block's closing brace
        // still has its partner.
        ASSERT_NE(general.find(guard), std::string::npos);
        std::string fullGrain = general;
        fullGrain.replace(fullGrain.find(guard), guard.size(), "  {\n");
        for (const auto clipFormat : {GPUPixelFormat::rgba8Unorm, GPUPixelFormat::rgba16Float}) {
            const auto clipTexture = clip(clipFormat);
            for (const float encode : {0.0f, 1.0f}) {
                for (const auto targetFormat : {GPUPixelFormat::rgba8Unorm, GPUPixelFormat::rgba16Float}) {
                    for (const float flip : {0.0f, 1.0f}) {
                        SCOPED_TRACE(std::string(kind.name) + ", clip " + gpuPixelFormatName(clipFormat) + ", encode " +
                                     std::to_string(encode) + ", target " + gpuPixelFormatName(targetFormat) +
                                     ", flip " + std::to_string(flip));
                        // The reference image comes from the text whose grain block runs
                        // unconditionally. Both the guarded general text and the specialised one
                        // are held against it.
                        const auto expected = draw(fullGrain, targetFormat, clipTexture, encode, 0.0f, flip);
                        EXPECT_EQ(draw(general, targetFormat, clipTexture, encode, 0.0f, flip), expected);
                        // The flags are given by position: encode, grain, 8-bit clip, flip. Grain
                        // is false because these draws pass amount 0, and the third flag follows
                        // the clip's format, since samples of an rgba8Unorm texture cannot leave 0
                        // to 1.
                        const QVGLSLOutputVariant variant{encode != 0.0f, false,
                                                          clipFormat == GPUPixelFormat::rgba8Unorm, flip != 0.0f};
                        const std::string specialised = QVWrapGLSL(kind.section, QVChannelUseBits(kind.section),
                                                                   nullptr, false, &variant);
                        EXPECT_EQ(draw(specialised, targetFormat, clipTexture, encode, 0.0f, flip), expected);
                    }
                }
            }
        }
    }
}

// With grain above 0 the grain variant draws what the general shader draws, grain included.
TEST_F(QVGLSLOutputVariantTest, GrainVariantKeepsTheGrain) {
    const auto& kind = kinds()[0];
    const auto clipTexture = clip(GPUPixelFormat::rgba8Unorm);
    const std::string general = QVWrapGLSL(kind.section, 0, nullptr, false);
    const QVGLSLOutputVariant grain{true, true, true};
    const std::string specialised = QVWrapGLSL(kind.section, 0, nullptr, false, &grain);
    const auto grained = draw(general, GPUPixelFormat::rgba8Unorm, clipTexture, 1.0f, 0.6f);
    EXPECT_EQ(draw(specialised, GPUPixelFormat::rgba8Unorm, clipTexture, 1.0f, 0.6f), grained);
    // Guards the check above, which would also hold if neither shader drew any grain: the same
    // draw at amount 0 has to look different.
    EXPECT_NE(draw(general, GPUPixelFormat::rgba8Unorm, clipTexture, 1.0f, 0.0f), grained);
}

// Variants keep the user's code on the same lines and are cached apart from the general compile.
TEST_F(QVGLSLOutputVariantTest, VariantsKeepLineNumbersAndCacheApart) {
    const std::string& section = kinds()[0].section;
    std::int64_t generalOffset = 0, variantOffset = 0;
    // Only the offset is wanted here, so the returned text is dropped. Equal offsets mean an error
    // line maps back to the user's line by the same subtraction with or without a variant.
    QVWrapGLSL(section, 0, &generalOffset, false);
    const QVGLSLOutputVariant variant{false, false, true};
    QVWrapGLSL(section, 0, &variantOffset, false, &variant);
    EXPECT_EQ(variantOffset, generalOffset);
    const auto generalResult = QVTranspileGLSL(section);
    const auto variantResult = QVTranspileGLSL(section, &variant);
    ASSERT_TRUE(variantResult->succeeded()) << variantResult->errorLog().value_or("");
    // These compare shared pointers, so they test cache identity: the variant must not be handed
    // the general entry, while a repeated request with an equal variant must get the same object
    // back.
    EXPECT_NE(variantResult, generalResult);
    EXPECT_NE(variantResult->mslDigest(), generalResult->mslDigest());
    EXPECT_EQ(QVTranspileGLSL(section, &variant), variantResult);
    // The channel keeps its texture index, so a caller can bind the clip the same way for either
    // result.
    EXPECT_EQ(variantResult->textureIndexForChannel(0), generalResult->textureIndexForChannel(0));
}

}  // namespace
}  // namespace vantrel
