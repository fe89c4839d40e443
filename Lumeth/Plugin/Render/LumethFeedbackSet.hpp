#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {

// The feedback state of one multipass shader at one simulation size: two generations of the four
// buffer textures (the newest completed frame in generation `prevIdx`, the frame being drawn in
// the other), the frame they hold and up to 24 checkpoints, copies of the newest generation saved
// at some frames so that a jump back replays from there instead of from the start.
//
// Threads: one render at a time per set (the instance serialises its multipass renders).
class LumethFeedbackSet {
public:
    static constexpr std::size_t kMaxCheckpoints = 24;
    static constexpr std::size_t kSetsKept = 3;
    using Textures = std::array<std::shared_ptr<GPUTexture>, 4>;
    using Store = std::map<std::string, std::shared_ptr<LumethFeedbackSet>>;

    std::array<Textures, 2> tex;
    std::int32_t prevIdx = 0;
    std::uint64_t w = 0;
    std::uint64_t h = 0;
    std::int64_t lastFrame = 0;
    bool hasState = false;
    std::map<std::int64_t, Textures> checkpoints;  // a null texture stands for a missing one
    std::uint64_t touch = 0;

    // The store's set for the key, made when missing. A set of another size starts over empty at
    // the asked size. The set becomes the most recently used; the store then keeps only its three
    // most recently used sets.
    static std::shared_ptr<LumethFeedbackSet> setInStore(Store& store, const std::string& key, std::uint64_t width,
                                                         std::uint64_t height);
    // The greatest checkpoint frame not after `frame`, or -1.
    std::int64_t nearestCheckpointAtMost(std::int64_t frame) const;
    // Saves copies of the newest generation as the checkpoint of `frame` (one command buffer on the
    // queue, waited for), replacing an older one of that frame; drops the lowest frames while more
    // than 24 remain. Nothing without a queue.
    void snapshotFrame(std::int64_t frame, const std::shared_ptr<GPUDevice>& device, GPUCommandQueue* queue);
    // Copies the checkpoint of `frame` back into the newest generation (a buffer saved without a
    // texture has none again), waited for. Nothing without a queue or such a checkpoint.
    void restoreFrame(std::int64_t frame, const std::shared_ptr<GPUDevice>& device, GPUCommandQueue* queue);
};

// What a render of a feedback shader simulates before its image pass: frames first .. last (none
// when first > last), from empty buffers when `reset`.
struct LumethSimRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool reset = false;
    bool operator==(const LumethSimRange&) const = default;
};

constexpr std::int64_t kLumethCheckpointInterval = 20;
constexpr std::int64_t kLumethWarmUpFrames = 90;

// The range for frame `frameIndex`: one pass without moving the clock for a negative index,
// nothing when the set holds that frame, one step when it holds the frame before, else a replay
// from the nearest checkpoint at or before the frame (restored here; `restores` counts it) or a
// warm-up of at most 90 frames before it from empty buffers.
LumethSimRange LumethSimRangeForSet(LumethFeedbackSet& set, std::int64_t frameIndex,
                                    const std::shared_ptr<GPUDevice>& device, GPUCommandQueue* queue,
                                    std::int64_t* restores);

}  // namespace vantrel
