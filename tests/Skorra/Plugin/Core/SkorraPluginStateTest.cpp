/*
 * Checks that the plug-in state keeps its values through encoding and decoding, as a 48-byte
 * header followed by the layer blob, and that the blob's hash follows a fixed formula. A state too
 * short for the header decodes to neither a header nor layers.
 */
#include "Skorra/Plugin/Core/SkorraPluginState.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SkorraPluginState, HeaderAndLayerBlobRoundTrip) {
    SkorraPluginStateHeader header;
    header.clipProjectStartSec = 12.5;
    header.effectDurationSec = 4.0;
    header.linkHash = 0x0123456789abcdefull;
    header.motionBlur.setEnabled(true);
    header.motionBlur.setShutterSeconds(1.0 / 48.0);
    header.motionBlur.setTechnique(1);
    const std::vector<std::uint8_t> blob{1, 2, 3};

    struct Case {
        const char* name;
        std::vector<std::uint8_t> state;
        bool hasHeader;
        std::size_t blobSize;
    };
    // Dropping the last byte of a header-only state leaves 47 bytes, one short of what the decoder
    // needs.
    std::vector<std::uint8_t> truncated = SkorraEncodePluginState(header, {});
    truncated.pop_back();
    const Case cases[] = {
        {"header and layers", SkorraEncodePluginState(header, blob), true, 3},
        {"exactly 48 bytes: header, no layers", SkorraEncodePluginState(header, {}), true, 0},
        {"47 bytes: nothing", truncated, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkorraDecodedPluginState decoded = SkorraDecodePluginState(c.state);
        // Fatal on a mismatch, because the header is dereferenced below.
        ASSERT_EQ(decoded.header.has_value(), c.hasHeader);
        EXPECT_EQ(decoded.layerBlob.size(), c.blobSize);
        if (!c.hasHeader)
            continue;
        EXPECT_EQ(decoded.header->clipProjectStartSec, 12.5);
        EXPECT_EQ(decoded.header->effectDurationSec, 4.0);
        EXPECT_EQ(decoded.header->linkHash, 0x0123456789abcdefull);
        EXPECT_TRUE(decoded.header->motionBlur.enabled());
        EXPECT_EQ(decoded.header->motionBlur.technique(), 1);
        EXPECT_DOUBLE_EQ(decoded.header->motionBlur.shutterSeconds(), 1.0 / 48.0);
    }
}

TEST(SkorraPluginState, LayerBlobHashUsesItsOwnBasis) {
    // Empty input returns the starting value untouched. A byte is XORed in first and the result
    // then multiplied by the FNV prime, wrapping at 64 bits, as in FNV-1a.
    EXPECT_EQ(SkorraLayerBlobHash({}), 0x14650fb0739d0383ull);
    const std::vector<std::uint8_t> one{0x61};
    EXPECT_EQ(SkorraLayerBlobHash(one), (0x14650fb0739d0383ull ^ 0x61) * 0x100000001b3ull);
    const std::vector<std::uint8_t> other{0x62};
    EXPECT_NE(SkorraLayerBlobHash(one), SkorraLayerBlobHash(other));
}

}  // namespace
}  // namespace vantrel
