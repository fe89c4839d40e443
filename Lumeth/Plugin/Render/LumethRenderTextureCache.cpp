/*
 * Hands out render-target textures that are kept from one render to the next, one table for gamma
 * copies and one for chain textures. Both lookups pass through one helper, which compares only the
 * stored texture's size and makes a new texture on a mismatch. The neighbour matching builds on
 * the gamma table: it swaps each input for its cached copy at once but leaves the GPU conversion
 * to a function the caller runs later. The copies hold the converted pixels only after that
 * function has been encoded and executed.
 */
#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"

#include <utility>
#include <vector>

namespace vantrel {

namespace {

// Reuse by size alone: the textures of one instance all live on the device it renders with.
template <typename Key, typename Make>
std::shared_ptr<GPUTexture> reusable(std::map<Key, std::shared_ptr<GPUTexture>>& table, const Key& key,
                                     std::uint32_t width, std::uint32_t height, Make make) {
    if (auto found = table.find(key); found != table.end() && found->second &&
                                      found->second->width() == width && found->second->height() == height) {
        return found->second;
    }
    // The old texture stays in the table while the new one is made. On failure its entry goes too,
    // so a texture of the wrong size is not kept alive and the next call tries again.
    auto texture = make();
    if (texture) {
        table[key] = texture;
    } else {
        table.erase(key);
    }
    return texture;
}

}  // namespace

std::shared_ptr<GPUTexture> LumethNewBufferTexture(const std::shared_ptr<GPUDevice>& device, std::uint32_t width,
                                                   std::uint32_t height) {
    if (!device || width == 0 || height == 0) return nullptr;
    try {
        return device->makeTexture({width, height, GPUPixelFormat::rgba16Float,
                                    GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    } catch (const GPUError&) {
        return nullptr;
    }
}

std::shared_ptr<GPUTexture> LumethRenderTextureCache::reusableGammaDestinationForKey(
    std::int64_t key, const std::shared_ptr<GPUDevice>& device, std::uint32_t width, std::uint32_t height) {
    if (!device || width == 0 || height == 0) return nullptr;
    return reusable(gammaDestinations_, key, width, height,
                    [&] { return QVGammaConvertDestinationTexture(device, width, height); });
}

std::shared_ptr<GPUTexture> LumethRenderTextureCache::reusableChainTextureForEntry(
    const std::string& entryID, const std::shared_ptr<GPUDevice>& device, std::uint32_t width, std::uint32_t height) {
    // Entries without an ID would otherwise all share the one texture stored under the empty key.
    if (!device || width == 0 || height == 0 || entryID.empty()) return nullptr;
    return reusable(chainTextures_, entryID, width, height,
                    [&] { return LumethNewBufferTexture(device, width, height); });
}

QVTextureList LumethRenderTextureCache::gammaMatchNeighbors(const QVTextureList& neighbors, bool decode,
                                                            const std::shared_ptr<GPUDevice>& device,
                                                            LumethNeighborEncode* encode) {
    // Cleared before any early return, so the caller never runs a function left over from an
    // earlier call.
    if (encode) *encode = nullptr;
    if (!device || neighbors.empty() || !QVGammaPipelineAvailable(device, decode)) return neighbors;
    QVTextureList matched = neighbors;
    std::vector<std::pair<std::shared_ptr<GPUTexture>, std::shared_ptr<GPUTexture>>> pairs;
    for (std::size_t i = 0; i < matched.size(); ++i) {
        const auto& texture = neighbors[i];
        if (!texture) continue;
        // Starting at 100 keeps neighbours clear of keys 0 and 1: neighbour 2 uses key 102.
        auto copy = reusableGammaDestinationForKey(100 + static_cast<std::int64_t>(i), device, texture->width(),
                                                   texture->height());
        if (!copy) continue;
        matched[i] = copy;
        pairs.emplace_back(texture, std::move(copy));
    }
    if (pairs.empty()) return neighbors;
    // The function owns the source and destination pointers, so the textures outlive this call
    // even if the cache replaces them before it runs.
    if (encode) {
        *encode = [pairs = std::move(pairs), decode](GPUCommandBuffer& commandBuffer) {
            for (const auto& [source, destination] : pairs) {
                QVGammaConvertOnBufferInto(&commandBuffer, source, destination, decode);
            }
        };
    }
    return matched;
}

}  // namespace vantrel
