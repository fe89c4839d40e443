#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VantrelKit/QVMotionBlur.hpp"

namespace vantrel {

// The drawing plug-in's per-frame state: a 48-byte header (clip timing, link hash, motion-blur
// snapshot), then the layer blob of the layer parameter when it is not empty. Numbers are in the
// machine's byte order. The render reads only this, never the parameters. Pure; any thread.
//
//   0  clip project start, seconds (double)      8  effect duration, seconds (double)
//   16 link hash (uint64)                         24 motion-blur snapshot (24 bytes)
//   48 layer blob
struct SkorraPluginStateHeader {
    double clipProjectStartSec = 0.0;
    double effectDurationSec = 0.0;
    std::uint64_t linkHash = 0;
    QVMotionBlurSnapshot motionBlur;
};

inline constexpr std::size_t kSkorraPluginStateHeaderSize = 48;

std::vector<std::uint8_t> SkorraEncodePluginState(const SkorraPluginStateHeader& header,
                                                  std::span<const std::uint8_t> layerBlob);

// What a render takes from a state: no header when the state is shorter than 48 bytes (motion
// blur off, no layers), and layers only when bytes follow the header. The blob view borrows from
// the state.
struct SkorraDecodedPluginState {
    std::optional<SkorraPluginStateHeader> header;
    std::span<const std::uint8_t> layerBlob;
};
SkorraDecodedPluginState SkorraDecodePluginState(std::span<const std::uint8_t> state);

// The hash that tells when the layers changed (for rebuilding link sources): FNV-1a's prime from
// the basis 0x14650fb0739d0383, over every byte of the layer blob.
inline constexpr std::uint64_t kSkorraLayerBlobHashBasis = 0x14650fb0739d0383ull;
std::uint64_t SkorraLayerBlobHash(std::span<const std::uint8_t> layerBlob);

}  // namespace vantrel
