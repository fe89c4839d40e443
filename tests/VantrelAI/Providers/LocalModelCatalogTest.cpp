/*
 * Pins down the model catalogue: its order, its ids and the choice of a default by memory size.
 * Order matters because ties and the fallback are both settled by the earlier entry.
 */
#include "VantrelAI/Providers/LocalModelCatalog.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(LocalModelCatalog, ListsTheThreeModelsInOrder) {
    const auto& models = LocalModelCatalog::models();
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].id, "qwen3-14b");
    EXPECT_EQ(models[0].repoID, "mlx-community/Qwen3-14B-4bit");
    EXPECT_EQ(models[0].blurb, "Balanced, low memory");
    EXPECT_EQ(models[1].id, "gemma-4-26b-a4b");
    EXPECT_TRUE(models[1].usesVLMFactory);
    EXPECT_EQ(models[1].minRAMGB, 32);
    EXPECT_EQ(models[2].id, "qwen3-30b-a3b");
    EXPECT_EQ(models[2].sizeDescription, "~17 GB");
    // Each entry needs an owner/name repository and a file name with this exact ending, whichever
    // models are listed.
    for (const auto& model : models) {
        SCOPED_TRACE(model.id);
        EXPECT_NE(model.ggufRepoID.find('/'), std::string::npos);
        EXPECT_TRUE(model.ggufFileName.ends_with("Q4_K_M.gguf"));
    }
}

TEST(LocalModelCatalog, RecommendsByWholeGibibytesOfMemory) {
    constexpr std::uint64_t GiB = 1ull << 30;
    struct Case {
        const char* name;
        std::uint64_t bytes;
        const char* expected;
    };
    // Memory is cut to whole GiB before the comparison. 32 GiB less one byte counts as 31, which
    // is below the 32 that the second entry asks for, so the first entry wins. At 8 GiB no entry
    // fits, yet an id is still returned.
    const Case cases[] = {
        {"8 GiB: nothing fits, first entry", 8 * GiB, "qwen3-14b"},
        {"16 GiB", 16 * GiB, "qwen3-14b"},
        {"just under 32 GiB rounds down", 32 * GiB - 1, "qwen3-14b"},
        {"24 GiB", 24 * GiB, "qwen3-14b"},
        {"32 GiB: first of the tied entries", 32 * GiB, "gemma-4-26b-a4b"},
        {"128 GiB", 128 * GiB, "gemma-4-26b-a4b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalModelCatalog::recommendedModelID(c.bytes), c.expected);
    }
}

TEST(LocalModelCatalog, FindsModelsOnlyByModelID) {
    EXPECT_EQ(LocalModelCatalog::model("qwen3-30b-a3b")->displayName, "Qwen3 30B (A3B)");
    // A repository name is no key for the lookup, and an unknown or empty id gives nullopt instead
    // of an error.
    EXPECT_EQ(LocalModelCatalog::model("mlx-community/Qwen3-14B-4bit"), std::nullopt);
    EXPECT_EQ(LocalModelCatalog::model(""), std::nullopt);
}
