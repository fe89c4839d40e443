/*
 * Keeps the buffer textures of a feedback simulation between requests, so that a frame can be
 * reached without replaying everything before it. A store holds a bounded number of sets by key,
 * and each set carries its current textures plus checkpoints copied from them.
 * LumethSimRangeForSet decides which frames still have to run, going back to a checkpoint when the
 * set is not already at the wanted frame or the one before it.
 */
#include "Lumeth/Plugin/Render/LumethFeedbackSet.hpp"

#include <algorithm>
#include <vector>

#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"

namespace vantrel {

std::shared_ptr<LumethFeedbackSet> LumethFeedbackSet::setInStore(Store& store, const std::string& key,
                                                                 std::uint64_t width, std::uint64_t height) {
    auto& slot = store[key];
    if (!slot) slot = std::make_shared<LumethFeedbackSet>();
    auto set = slot;
    // Textures and checkpoints of another size cannot be continued from, so all go. lastFrame may
    // stay, because it is read only while hasState is true.
    if (set->w != width || set->h != height) {
        set->tex = {};
        set->checkpoints.clear();
        set->prevIdx = 0;
        set->hasState = false;
        set->w = width;
        set->h = height;
    }
    // Touch is a use counter: with sets at 4, 7 and 5, this one gets 8 and the set at 4 is the
    // first to go.
    std::uint64_t newest = 0;
    for (const auto& [name, other] : store) newest = std::max(newest, other->touch);
    set->touch = newest + 1;
    while (store.size() > kSetsKept) {
        auto oldest = store.end();
        for (auto it = store.begin(); it != store.end(); ++it) {
            // The set being returned is never evicted, so kSetsKept must be at least 1 for the
            // search to find another entry.
            if (it->second == set) continue;
            if (oldest == store.end() || it->second->touch < oldest->second->touch) oldest = it;
        }
        store.erase(oldest);
    }
    return set;
}

std::int64_t LumethFeedbackSet::nearestCheckpointAtMost(std::int64_t frame) const {
    // upper_bound gives the first checkpoint after the frame, so the one before it is the answer:
    // with 30 and 60 stored, frame 45 gives 30, frame 60 gives 60 and frame 10 gives -1.
    auto after = checkpoints.upper_bound(frame);
    if (after == checkpoints.begin()) return -1;
    return std::prev(after)->first;
}

void LumethFeedbackSet::snapshotFrame(std::int64_t frame, const std::shared_ptr<GPUDevice>& device,
                                      GPUCommandQueue* queue) {
    if (!queue) return;
    Textures saved{};
    try {
        auto commandBuffer = queue->commandBuffer();
        auto blit = commandBuffer->blitCommandEncoder();
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& source = tex[static_cast<std::size_t>(prevIdx)][i];
            if (!source) continue;
            auto copy = LumethNewBufferTexture(device, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
            // The blit copies the whole source, so the two sizes must match; a buffer skipped here
            // stays null in the checkpoint.
            if (!copy || copy->width() != source->width() || copy->height() != source->height()) continue;
            blit->copyTexture(source, {0, 0, source->width(), source->height()}, copy, 0, 0);
            saved[i] = copy;
        }
        blit->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        if (commandBuffer->status() != GPUCommandBuffer::Status::completed) saved = {};
    } catch (const GPUError&) {
        saved = {};
    }
    // A second snapshot of the same frame replaces the first. Over the limit, the lowest frame
    // number is dropped, whichever was taken first.
    checkpoints[frame] = saved;
    while (checkpoints.size() > kMaxCheckpoints) checkpoints.erase(checkpoints.begin());
}

void LumethFeedbackSet::restoreFrame(std::int64_t frame, const std::shared_ptr<GPUDevice>& device,
                                     GPUCommandQueue* queue) {
    const auto checkpoint = checkpoints.find(frame);
    if (!queue || checkpoint == checkpoints.end()) return;
    // This is the generation that snapshotFrame copies from, so a restore puts the textures back
    // where they were read.
    auto& generation = tex[static_cast<std::size_t>(prevIdx)];
    try {
        auto commandBuffer = queue->commandBuffer();
        {
            auto blit = commandBuffer->blitCommandEncoder();
            for (std::size_t i = 0; i < 4; ++i) {
                const auto& saved = checkpoint->second[i];
                // A buffer that had no texture when the checkpoint was taken has none again, so the
                // replay reads what the saved frame read.
                if (!saved) {
                    generation[i].reset();
                    continue;
                }
                if (!generation[i]) {
                    generation[i] =
                        LumethNewBufferTexture(device, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
                }
                if (!generation[i]) continue;
                blit->copyTexture(saved, {0, 0, saved->width(), saved->height()}, generation[i], 0, 0);
            }
            blit->endEncoding();
        }
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
    } catch (const GPUError&) {
        // The buffers keep what they held; the replay then starts from that.
    }
}

LumethSimRange LumethSimRangeForSet(LumethFeedbackSet& set, std::int64_t frameIndex,
                                    const std::shared_ptr<GPUDevice>& device, GPUCommandQueue* queue,
                                    std::int64_t* restores) {
    if (frameIndex < 0) return {0, 0, false};
    // A first frame above the last is an empty range: the textures already hold this frame.
    if (set.hasState && frameIndex == set.lastFrame) return {1, 0, false};
    if (set.hasState && frameIndex == set.lastFrame + 1) return {frameIndex, frameIndex, false};
    const std::int64_t checkpoint = set.nearestCheckpointAtMost(frameIndex);
    // Without a checkpoint the run starts fresh, at most kLumethWarmUpFrames earlier and never
    // below frame 0.
    if (checkpoint < 0) return {std::max<std::int64_t>(0, frameIndex - kLumethWarmUpFrames), frameIndex, true};
    if (restores) ++*restores;
    set.restoreFrame(checkpoint, device, queue);
    set.lastFrame = checkpoint;
    set.hasState = true;
    // With a checkpoint at 40, frame 50 replays 41 to 50, while frame 40 itself gives the empty
    // range 41 to 40.
    return {checkpoint + 1, frameIndex, false};
}

}  // namespace vantrel
