/*
 * Covers two stores that keep values on disk under a caller's name: defaults grouped by scope, and
 * thumbnails filed per instance and optionally per layer. Each test works in a temporary folder,
 * so the user's own settings and group container are not touched. Scope copies merge key by key,
 * while a thumbnail write replaces the earlier image. IDs that could change a file's path are
 * refused on both writing and reading.
 */
#include "VantrelKit/QVScopedDefaults.hpp"

#include <gtest/gtest.h>

#include "VantrelKit/QVLinkManifest.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

TEST(QVScopedDefaults, CopyingAScopeMergesItsValuesOverTheTarget) {
    testing::TemporaryFolder folder;
    UserDefaults defaults("com.vantrel", folder.path());
    ASSERT_TRUE(QVScopedDefaultsSetValue("Lumeth", "curve", {0.1, 0.9}, defaults));
    ASSERT_TRUE(QVScopedDefaultsSetValue("Lumeth", "ease", "in", defaults));
    ASSERT_TRUE(QVScopedDefaultsSetValue("Lumeth/glow", "ease", "out", defaults));
    ASSERT_TRUE(QVScopedDefaultsSetValue("Lumeth/glow", "hold", true, defaults));

    // "curve" is missing in the target and gets added, "ease" is in both and the source's "in"
    // wins, and "hold" exists only in the target and stays.
    EXPECT_TRUE(QVScopedDefaultsCopyScope("Lumeth", "Lumeth/glow", defaults));
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth/glow", "curve", defaults), nlohmann::json({0.1, 0.9}));
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth/glow", "ease", defaults), nlohmann::json("in"));
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth/glow", "hold", defaults), nlohmann::json(true));
    // The source is untouched; an empty source or the scope itself changes nothing.
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth", "hold", defaults), std::nullopt);
    EXPECT_TRUE(QVScopedDefaultsCopyScope("Empty", "Lumeth", defaults));
    EXPECT_TRUE(QVScopedDefaultsCopyScope("Lumeth", "Lumeth", defaults));
    EXPECT_EQ(QVScopedDefaultsValue("Lumeth", "ease", defaults), nlohmann::json("in"));

    QVDefaultsSetActiveScope("Lumeth/glow");
    EXPECT_EQ(QVDefaultsActiveScope(), "Lumeth/glow");
    // The active scope is shared by the process, so it is cleared again for the tests that follow.
    QVDefaultsSetActiveScope("");
}

TEST(QVLinkBusThumbnails, PublishedPerInstanceAndRefusedWithoutOne) {
    testing::TemporaryFolder folder;
    // Points the group container at the temporary folder until the test ends.
    testing::ScopedEnvironment container("VANTREL_GROUP_CONTAINER", folder.path().string());
    // The space after the escape matters: without it the "f" would be read as another hex digit of
    // \xd8. A second write for the same instance replaces the first.
    EXPECT_TRUE(QVLinkBus::writeThumbnailJPEG("\xff\xd8 first", "A1B2"));
    EXPECT_TRUE(QVLinkBus::writeThumbnailJPEG("\xff\xd8 second", "A1B2"));
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("A1B2"), "\xff\xd8 second");
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("C3"), std::nullopt);
    // A UUID never becomes a path outside the thumbnails folder.
    EXPECT_FALSE(QVLinkBus::writeThumbnailJPEG("\xff\xd8", "../escape"));
    EXPECT_FALSE(QVLinkBus::writeThumbnailJPEG("", "A1B2"));
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("../escape"), std::nullopt);

    // A layer's own thumbnail sits beside the instance's.
    EXPECT_TRUE(QVLinkBus::writeThumbnailJPEG("\xff\xd8 layer", "A1B2", "5F3A-layer_1"));
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("A1B2", "5F3A-layer_1"), "\xff\xd8 layer");
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("A1B2"), "\xff\xd8 second");
    // Hyphens and underscores were accepted above, but a slash or a dot is refused, so an ID can't
    // name another folder or add an extension.
    for (const char* layerID : {"../escape", "a/b", "a.b"})
        EXPECT_FALSE(QVLinkBus::writeThumbnailJPEG("\xff\xd8", "A1B2", layerID)) << layerID;
    // An ID of 129 characters is refused too, however harmless its characters.
    EXPECT_FALSE(QVLinkBus::writeThumbnailJPEG("\xff\xd8", "A1B2", std::string(129, 'x')));
    EXPECT_EQ(QVLinkBus::thumbnailJPEGForUUID("A1B2", "../escape"), std::nullopt);
}

}  // namespace
}  // namespace vantrel
