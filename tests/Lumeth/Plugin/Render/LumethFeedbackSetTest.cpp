// Feedback sets of multipass shaders: the store's three most recent sets, checkpoints kept by frame,
// and a checkpoint saved and restored on the GPU bringing back the same buffers.

#include "Lumeth/Plugin/Render/LumethFeedbackSet.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {
namespace {

constexpr std::uint32_t kSize = 4;

TEST(LumethFeedbackSet, StoreKeepsTheThreeMostRecentSetsAndResetsOnANewSize) {
    LumethFeedbackSet::Store store;
    const auto first = LumethFeedbackSet::setInStore(store, "a", 8, 8);
    first->hasState = true;
    first->prevIdx = 1;
    first->checkpoints[20] = {};
    const auto resized = LumethFeedbackSet::setInStore(store, "a", 16, 8);
    EXPECT_EQ(resized, first);  // the same set, emptied at the new size
    EXPECT_FALSE(resized->hasState);
    EXPECT_EQ(resized->prevIdx, 0);
    EXPECT_TRUE(resized->checkpoints.empty());
    EXPECT_EQ(resized->w, 16u);

    LumethFeedbackSet::setInStore(store, "b", 8, 8);
    LumethFeedbackSet::setInStore(store, "c", 8, 8);
    LumethFeedbackSet::setInStore(store, "a", 16, 8);  // "b" is now the least recently used
    LumethFeedbackSet::setInStore(store, "d", 8, 8);
    EXPECT_EQ(store.size(), 3u);
    EXPECT_FALSE(store.contains("b"));
    EXPECT_TRUE(store.contains("d"));
}

TEST(LumethFeedbackSet, NearestCheckpointAndTheLimitOfTwentyFour) {
    LumethFeedbackSet set;
    EXPECT_EQ(set.nearestCheckpointAtMost(10), -1);
    for (const std::int64_t frame : {0, 20, 40}) set.checkpoints[frame] = {};
    for (const auto& [frame, expected] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{39, 20}, {40, 40}, {1000, 40}, {-5, -1}}) {
        EXPECT_EQ(set.nearestCheckpointAtMost(frame), expected) << frame;
    }

    // Snapshots without textures still count; the smallest frame goes first, even the newest one.
    auto device = GPUDevice::systemDefault();
    GPUCommandQueue queue(device);
    LumethFeedbackSet full;
    for (std::int64_t frame = 20; frame <= 480; frame += 20) full.snapshotFrame(frame, device, &queue);
    EXPECT_EQ(full.checkpoints.size(), 24u);
    full.snapshotFrame(0, device, &queue);
    EXPECT_EQ(full.checkpoints.size(), 24u);
    EXPECT_FALSE(full.checkpoints.contains(0));
    full.snapshotFrame(500, device, &queue);
    EXPECT_FALSE(full.checkpoints.contains(20));
    EXPECT_TRUE(full.checkpoints.contains(500));
    full.snapshotFrame(500, device, &queue);  // the same frame again replaces it
    EXPECT_EQ(full.checkpoints.size(), 24u);

    // Without a queue nothing is saved or restored.
    LumethFeedbackSet idle;
    idle.snapshotFrame(20, device, nullptr);
    EXPECT_TRUE(idle.checkpoints.empty());
}

TEST(LumethFeedbackSet, RestoringACheckpointBringsBackTheSameBuffers) {
    auto device = GPUDevice::systemDefault();
    GPUCommandQueue queue(device);
    LumethFeedbackSet set;
    set.w = set.h = kSize;
    // Buffers A and B hold a picture of their own; C and D have none.
    const auto fill = [&](const std::shared_ptr<GPUTexture>& texture, std::uint16_t seed) {
        std::vector<std::uint16_t> halves(kSize * kSize * 4);
        for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<std::uint16_t>(0x3000 + seed + i);
        texture->replaceRegion({0, 0, kSize, kSize}, halves.data(), kSize * 8);
    };
    const auto bytesOf = [&](const std::shared_ptr<GPUTexture>& texture) {
        std::vector<std::uint8_t> bytes(kSize * kSize * 8);
        texture->getBytes(bytes.data(), kSize * 8, {0, 0, kSize, kSize});
        return bytes;
    };
    auto& current = set.tex[0];
    current[0] = LumethNewBufferTexture(device, kSize, kSize);
    current[1] = LumethNewBufferTexture(device, kSize, kSize);
    fill(current[0], 1);
    fill(current[1], 100);
    const auto savedA = bytesOf(current[0]), savedB = bytesOf(current[1]);
    set.snapshotFrame(40, device, &queue);
    ASSERT_TRUE(set.checkpoints.contains(40));
    EXPECT_TRUE(set.checkpoints[40][0] && set.checkpoints[40][1]);
    EXPECT_FALSE(set.checkpoints[40][2] || set.checkpoints[40][3]);

    // Later frames change the buffers and give C a texture; the checkpoint is a copy of its own.
    fill(current[0], 7);
    current[2] = LumethNewBufferTexture(device, kSize, kSize);
    EXPECT_NE(bytesOf(current[0]), savedA);
    set.restoreFrame(40, device, &queue);
    EXPECT_EQ(bytesOf(current[0]), savedA);
    EXPECT_EQ(bytesOf(current[1]), savedB);
    EXPECT_FALSE(current[2]);
    set.restoreFrame(60, device, &queue);  // no such checkpoint: nothing changes
    EXPECT_EQ(bytesOf(current[0]), savedA);
}

}  // namespace
}  // namespace vantrel
