/*
 * Builds and caches the GPU objects that shader passes share, converts textures between encodings
 * and binds a section's inputs to an encoder. Samplers, default textures and gamma pipelines are
 * fetched through one cache per name, which holds one object per device and builds it on first
 * use. A gamma conversion finds its device from the destination texture, fetches pipeline and
 * sampler from those caches and draws one pass. The binding functions take slot numbers from the
 * transpile result and skip inputs the section does not use.
 */
#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"

#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

#include <algorithm>
#include <cstring>
#include <random>

namespace vantrel {

namespace {

// The bundle whose shader library the gamma functions are looked up in (the kit's built-ins
// answer when the bundle has none of its own).
const std::string kLumethBundle = "com.vantrel.Lumeth";

// Typed access to a named cache. The stored pointer has lost its type and is cast back unchecked,
// so a name must be used with one object type only.
template <typename Object>
std::shared_ptr<Object> cachedObject(const char* name, const std::shared_ptr<GPUDevice>& device,
                                     const std::function<std::shared_ptr<Object>(GPUDevice&)>& build) {
    static_assert(!std::is_same_v<Object, void>);
    auto object = QVDeviceObjectCache::cacheNamed(name)->objectForDevice(
        device, [&](GPUDevice& d) -> std::shared_ptr<void> { return build(d); });
    return std::static_pointer_cast<Object>(object);
}

std::shared_ptr<GPUTexture> makeTexture(GPUDevice& device, std::uint32_t width, std::uint32_t height,
                                        GPUPixelFormat format, GPUTextureUsage usage) {
    // Turns the device's exception into a null result, which the cache does not store, so a later
    // call can try again.
    try {
        return device.makeTexture({width, height, format, usage, 1});
    } catch (const GPUError&) {
        return nullptr;
    }
}

std::shared_ptr<GPUSamplerState> makeSampler(GPUDevice& device, GPUSamplerFilter filter,
                                             GPUSamplerAddressMode address) {
    try {
        return device.makeSamplerState({filter, filter, address, address});
    } catch (const GPUError&) {
        return nullptr;
    }
}

// Nearest filtering suits the conversion because it copies texel for texel between textures of
// equal size, with no blending of neighbouring texels.
std::shared_ptr<GPUSamplerState> gammaSampler(const std::shared_ptr<GPUDevice>& device) {
    return cachedObject<GPUSamplerState>("gammaSampler", device, [](GPUDevice& d) {
        return makeSampler(d, GPUSamplerFilter::nearest, GPUSamplerAddressMode::clampToEdge);
    });
}

// Both directions share the vertex function and differ only in the fragment function and label.
// Any failure is logged and gives nullptr.
std::shared_ptr<GPURenderPipelineState> buildGammaPipeline(GPUDevice& device, bool decode) {
    auto& kit = QVMetalDeviceCache::sharedCache();
    const char* fragmentName = decode ? "qvGammaDecodeFS" : "qvGammaFS";
    auto vertex = kit.shaderFunction(kLumethBundle, "qvGammaVS");
    auto fragment = kit.shaderFunction(kLumethBundle, fragmentName);
    if (!vertex || !fragment) {
        // Names the function that is missing; when both are, the message gives the vertex
        // function.
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Custom] gamma-convert shader build failed: %s",
                                     (std::string("no function ") + (vertex ? fragmentName : "qvGammaVS")).c_str());
        return nullptr;
    }
    GPURenderPipelineDescriptor descriptor;
    descriptor.label = decode ? "gammaDecodePipeline" : "gammaPipeline";
    descriptor.vertex = *vertex;
    descriptor.fragment = *fragment;
    // Must stay the same format as the gamma destination texture and the format check in the
    // encoding function; changing one alone makes the pass and its target disagree.
    descriptor.colorFormats = {GPUPixelFormat::rgba16Float};
    descriptor.blendMode = GPUBlendMode::none;
    descriptor.topology = GPUPrimitiveType::triangleStrip;
    try {
        return device.makeRenderPipelineState(descriptor);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Custom] gamma-convert pipeline build failed: %s",
                                     e.detail().c_str());
        return nullptr;
    }
}

// Each direction needs its own cache name: under a shared name, whichever pipeline was built first
// would be returned for both.
std::shared_ptr<GPURenderPipelineState> gammaPipeline(const std::shared_ptr<GPUDevice>& device, bool decode) {
    return cachedObject<GPURenderPipelineState>(decode ? "gammaDecodePipeline" : "gammaPipeline", device,
                                                [decode](GPUDevice& d) { return buildGammaPipeline(d, decode); });
}

// Looks the device up by the ID the texture carries, so callers need not pass one. The command
// buffer's device is not compared with it; the caller must supply a buffer of the same device.
std::shared_ptr<GPUDevice> deviceOfTexture(const GPUTexture& texture) {
    return QVMetalDeviceCache::sharedCache().deviceWithRegistryID(texture.deviceRegistryID());
}

// Every failure returns the input texture itself. A caller that must know whether a conversion was
// encoded can compare the returned pointer with the one it passed.
std::shared_ptr<GPUTexture> convertedCopy(GPUCommandBuffer* commandBuffer, const std::shared_ptr<GPUTexture>& texture,
                                          bool decode) {
    if (!commandBuffer || !texture) return texture;
    auto device = deviceOfTexture(*texture);
    if (!QVGammaPipelineAvailable(device, decode)) return texture;
    auto copy = QVGammaConvertDestinationTexture(device, texture->width(), texture->height());
    if (!copy || !QVGammaConvertOnBufferInto(commandBuffer, texture, copy, decode)) return texture;
    return copy;
}

// Whether a slot number from the transpile result is usable. The upper limit matters because
// callers narrow the index to 32 bits, and a larger value would wrap to some other slot.
bool bound(std::int64_t index) {
    return index >= 0 && index != QVGLSLTranspileResult::notFound && index <= UINT32_MAX;
}

}  // namespace

std::shared_ptr<QVDeviceObjectCache> QVDeviceObjectCache::cacheNamed(const std::string& name) {
    static std::mutex registryLock;
    static std::map<std::string, std::shared_ptr<QVDeviceObjectCache>> registry;
    // Guards the table of names only; each cache has a lock of its own for its objects.
    std::lock_guard guard(registryLock);
    auto& cache = registry[name];
    if (!cache) cache = std::make_shared<QVDeviceObjectCache>();
    return cache;
}

std::shared_ptr<void> QVDeviceObjectCache::objectForDevice(const std::shared_ptr<GPUDevice>& device,
                                                           const Build& build) {
    if (!device) return nullptr;
    {
        std::lock_guard guard(lock_);
        // The key is the device's address. The entry also holds the device, so that address cannot
        // be taken by a new device while the entry exists.
        if (auto found = table_.find(device.get()); found != table_.end()) return found->second.second;
    }
    // Runs without the lock, so a slow build does not block lookups for other devices, and a build
    // that asks this same cache for something does not deadlock on the non-recursive mutex.
    std::shared_ptr<void> object = build ? build(*device) : nullptr;
    if (object) {
        std::lock_guard guard(lock_);
        table_[device.get()] = {device, object};
    }
    return object;
}

std::shared_ptr<GPUTexture> QVCustomChannelNoiseTexture(const std::shared_ptr<GPUDevice>& device) {
    return cachedObject<GPUTexture>("channelNoise", device, [](GPUDevice& d) -> std::shared_ptr<GPUTexture> {
        constexpr std::uint32_t kSide = 256;
        auto texture = makeTexture(d, kSide, kSide, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead);
        if (!texture) return nullptr;
        // Four bytes per texel: 256 x 256 x 4 = 262144 bytes, filled by 65536 random words, one
        // for each texel.
        std::vector<std::uint8_t> bytes(std::size_t{kSide} * kSide * 4);
        // Drawn from the system's random source, so the noise differs between runs.
        std::random_device random;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const std::uint32_t word = random();
            std::memcpy(bytes.data() + i, &word, 4);
        }
        try {
            // The last argument is the length of a row in bytes, 256 x 4 = 1024. If the upload
            // fails the texture is dropped, so one without its noise is never cached.
            texture->replaceRegion({0, 0, kSide, kSide}, bytes.data(), kSide * 4);
        } catch (const GPUError&) {
            return nullptr;
        }
        return texture;
    });
}

std::shared_ptr<GPUTexture> QVCustomTransparentTexture(const std::shared_ptr<GPUDevice>& device) {
    return cachedObject<GPUTexture>("transparent", device, [](GPUDevice& d) -> std::shared_ptr<GPUTexture> {
        auto texture = makeTexture(d, 1, 1, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead);
        if (!texture) return nullptr;
        // All four channels are 0, so a pass that samples this texture in place of a missing one
        // reads transparent black.
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        try {
            texture->replaceRegion({0, 0, 1, 1}, clear, 4);
        } catch (const GPUError&) {
            return nullptr;
        }
        return texture;
    });
}

std::shared_ptr<GPUSamplerState> QVCustomChannelSampler(const std::shared_ptr<GPUDevice>& device) {
    return cachedObject<GPUSamplerState>("channelSampler", device, [](GPUDevice& d) {
        return makeSampler(d, GPUSamplerFilter::linear, GPUSamplerAddressMode::repeat);
    });
}

std::shared_ptr<GPUSamplerState> QVCustomSourceSampler(const std::shared_ptr<GPUDevice>& device) {
    return cachedObject<GPUSamplerState>("sourceSampler", device, [](GPUDevice& d) {
        return makeSampler(d, GPUSamplerFilter::linear, GPUSamplerAddressMode::clampToEdge);
    });
}

bool QVGammaPipelineAvailable(const std::shared_ptr<GPUDevice>& device, bool decode) {
    // Asking is not free the first time: it compiles the pipeline, which then stays cached for the
    // conversion that follows.
    return device && gammaPipeline(device, decode) != nullptr;
}

std::shared_ptr<GPUTexture> QVGammaConvertDestinationTexture(const std::shared_ptr<GPUDevice>& device,
                                                             std::uint32_t width, std::uint32_t height) {
    if (!device || width == 0 || height == 0) return nullptr;
    return makeTexture(*device, width, height, GPUPixelFormat::rgba16Float,
                       GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget);
}

// Checks the destination, then draws a single pass that reads the source and overwrites the
// destination. It only records commands; the pixels exist once the command buffer has run. Source
// and destination should be different textures of the same size, as in the calls made by the copy
// helper and the neighbour matching.
bool QVGammaConvertOnBufferInto(GPUCommandBuffer* commandBuffer, const std::shared_ptr<GPUTexture>& source,
                                const std::shared_ptr<GPUTexture>& destination, bool decode) {
    if (!commandBuffer || !source || !destination) return false;
    // The pipeline writes one RGBA 16-bit float attachment; any other target would not match it.
    if (destination->pixelFormat() != GPUPixelFormat::rgba16Float ||
        !gpuHasUsage(destination->usage(), GPUTextureUsage::renderTarget) || destination->sampleCount() != 1) {
        return false;
    }
    auto device = deviceOfTexture(*destination);
    auto pipeline = device ? gammaPipeline(device, decode) : nullptr;
    auto sampler = device ? gammaSampler(device) : nullptr;
    if (!pipeline || !sampler) return false;
    try {
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0].texture = destination;
        // The old contents need not be loaded, since blending is off and the draw is meant to
        // cover the whole target.
        pass.colorAttachments[0].loadAction = GPULoadAction::dontCare;
        pass.colorAttachments[0].storeAction = GPUStoreAction::store;
        auto encoder = commandBuffer->renderCommandEncoder(pass);
        // Uses the source's size, not the destination's. In a larger destination the area outside
        // the viewport would stay undefined, because the pass does not clear it.
        encoder->setViewport(0, 0, source->width(), source->height(), -1, 1);
        encoder->setRenderPipelineState(pipeline);
        encoder->setFragmentTexture(source, 0);
        encoder->setFragmentSamplerState(sampler, 0);
        // No vertex buffer is bound, so the vertex function has to produce the four strip corners
        // by itself.
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__, "[Custom] gamma-convert encode failed: %s",
                                     e.detail().c_str());
        return false;
    }
    return true;
}

std::shared_ptr<GPUTexture> QVGammaEncodeSourceTextureOnBuffer(GPUCommandBuffer* commandBuffer,
                                                               const std::shared_ptr<GPUTexture>& texture) {
    return convertedCopy(commandBuffer, texture, false);
}

std::shared_ptr<GPUTexture> QVGammaDecodeSourceTextureOnBuffer(GPUCommandBuffer* commandBuffer,
                                                               const std::shared_ptr<GPUTexture>& texture) {
    return convertedCopy(commandBuffer, texture, true);
}

// Sends head and pool as one contiguous block, since the pool entries follow the head directly in
// the shader's uniform block. With the 160-byte head and 3 entries the block is 160 + 3 x 16 = 208
// bytes.
void QVBindGLSLUniforms(GPURenderCommandEncoder& encoder, const QVGLSLUniforms* uniforms,
                        const LumethPoolEntry* pool, std::int32_t poolCount) {
    // The entries are copied as raw memory, so a change to the struct's size would shift every
    // later entry in the shader; this stops the build instead.
    static_assert(sizeof(LumethPoolEntry) == 16, "a pool entry is one std140 vec4");
    const QVGLSLUniforms zero{};
    // Without uniforms a value-initialised head is sent, so slot 0 is bound in either case and the
    // pool keeps its offset.
    const QVGLSLUniforms& head = uniforms ? *uniforms : zero;
    if (!pool || poolCount < 1) {
        encoder.setFragmentBytes(&head, sizeof head, 0);
        return;
    }
    // Keeps the copy below from reading past the end of a full pool when the caller's count is too
    // large.
    poolCount = std::min(poolCount, static_cast<std::int32_t>(kLumethUniformPoolEntries));
    std::vector<std::byte> block(sizeof head + sizeof(LumethPoolEntry) * static_cast<std::size_t>(poolCount));
    std::memcpy(block.data(), &head, sizeof head);
    std::memcpy(block.data() + sizeof head, pool, sizeof(LumethPoolEntry) * static_cast<std::size_t>(poolCount));
    encoder.setFragmentBytes(block.data(), block.size(), 0);
}

// Channels may come as a short list or with null slots; both count as not given and take the
// fallback texture together with the fallback sampler.
void QVBindCustomChannelTextures(GPURenderCommandEncoder& encoder, const QVGLSLTranspileResult& result,
                                 const QVTextureList& channels, const std::shared_ptr<GPUSamplerState>& sampler,
                                 const std::shared_ptr<GPUTexture>& fallbackTexture,
                                 const std::shared_ptr<GPUSamplerState>& fallbackSampler) {
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const std::int64_t textureIndex = result.textureIndexForChannel(static_cast<std::int64_t>(channel));
        // A channel without a texture slot is skipped whole, its sampler included.
        if (!bound(textureIndex)) continue;
        const bool given = channel < channels.size() && channels[channel];
        encoder.setFragmentTexture(given ? channels[channel] : fallbackTexture,
                                   static_cast<std::uint32_t>(textureIndex));
        const std::int64_t samplerIndex = result.samplerIndexForChannel(static_cast<std::int64_t>(channel));
        if (bound(samplerIndex)) {
            encoder.setFragmentSamplerState(given ? sampler : fallbackSampler,
                                            static_cast<std::uint32_t>(samplerIndex));
        }
    }
}

// Unlike the channel binding, this uses one sampler for real and fallback textures, and a null
// texture or sampler leaves the encoder's slot as it was instead of clearing it.
void QVBindCustomNeighborTextures(GPURenderCommandEncoder& encoder, const QVGLSLTranspileResult& result,
                                  const QVTextureList& neighbors, const std::shared_ptr<GPUSamplerState>& sampler,
                                  const std::shared_ptr<GPUTexture>& fallbackTexture) {
    // At most neighbours 0 to 7 are bound, even when the section reports more.
    const std::int64_t count = std::min<std::int64_t>(result.neighborCount(), 8);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t textureIndex = result.textureIndexForNeighbor(i);
        if (!bound(textureIndex)) continue;
        const auto at = static_cast<std::size_t>(i);
        // Holds a reference to either the list's element or the fallback, so no shared pointer is
        // copied; both outlive the loop body.
        const auto& texture = at < neighbors.size() && neighbors[at] ? neighbors[at] : fallbackTexture;
        if (!texture) continue;
        encoder.setFragmentTexture(texture, static_cast<std::uint32_t>(textureIndex));
        const std::int64_t samplerIndex = result.samplerIndexForNeighbor(i);
        if (sampler && bound(samplerIndex)) {
            encoder.setFragmentSamplerState(sampler, static_cast<std::uint32_t>(samplerIndex));
        }
    }
}

}  // namespace vantrel
