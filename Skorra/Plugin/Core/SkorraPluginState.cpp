/*
 * Packs clip timing, a link hash, a motion-blur snapshot and the layer blob into one flat byte
 * buffer, and unpacks it again. Both directions copy each field at the same fixed offsets, so a
 * layout change must be made in both. The blob hash works on its own and is not written into the
 * buffer.
 */
#include "Skorra/Plugin/Core/SkorraPluginState.hpp"

#include <cstring>

namespace vantrel {

std::vector<std::uint8_t> SkorraEncodePluginState(const SkorraPluginStateHeader& header,
                                                  std::span<const std::uint8_t> layerBlob) {
    std::vector<std::uint8_t> state(kSkorraPluginStateHeaderSize + layerBlob.size());
    std::memcpy(state.data(), &header.clipProjectStartSec, 8);
    std::memcpy(state.data() + 8, &header.effectDurationSec, 8);
    std::memcpy(state.data() + 16, &header.linkHash, 8);
    std::memcpy(state.data() + 24, header.motionBlur.bytes.data(), 24);
    // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (!layerBlob.empty())
        std::memcpy(state.data() + kSkorraPluginStateHeaderSize, layerBlob.data(), layerBlob.size());
    return state;
}

SkorraDecodedPluginState SkorraDecodePluginState(std::span<const std::uint8_t> state) {
    SkorraDecodedPluginState decoded;
    // 47 bytes give no header; exactly 48 give a header and an empty blob.
    if (state.size() < kSkorraPluginStateHeaderSize)
        return decoded;
    SkorraPluginStateHeader header;
    // Copying bytes avoids needing the span to be aligned for a double.
    std::memcpy(&header.clipProjectStartSec, state.data(), 8);
    std::memcpy(&header.effectDurationSec, state.data() + 8, 8);
    std::memcpy(&header.linkHash, state.data() + 16, 8);
    std::memcpy(header.motionBlur.bytes.data(), state.data() + 24, 24);
    decoded.header = header;
    decoded.layerBlob = state.subspan(kSkorraPluginStateHeaderSize);
    return decoded;
}

std::uint64_t SkorraLayerBlobHash(std::span<const std::uint8_t> layerBlob) {
    std::uint64_t hash = kSkorraLayerBlobHashBasis;
    // The unsigned product wraps modulo 2^64, and an empty blob returns the basis unchanged.
    for (const std::uint8_t byte : layerBlob)
        hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

}  // namespace vantrel
