/*
 * Checks the validation of instance UUIDs and the functions that build runtime file paths from a
 * tag and a UUID. An accepted pair gives a name directly inside the user's runtime folder, and a
 * refused one gives an empty string instead of an error. Whether a missing UUID is refused depends
 * on the function and on its sharing argument.
 */
#include "VantrelKit/QVSourceRequests.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

TEST(QVUUID, ValidatesInstanceUUIDs) {
    struct Case {
        const char* uuid;
        bool valid;
    };
    // Valid means hexadecimal digits in either letter case, grouped 8-4-4-4-12 with hyphens
    // between. Several refused entries differ from the valid one by a single character.
    const Case cases[] = {
        {"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", true},
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
        {"", false},
        {"1B4E28BA2FA141D2883F0016D3CCA427", false},
        {"1B4E28BA-2FA1-41D2-883F-0016D3CCA42", false},
        {"1B4E28BA-2FA1-41D2-883F-0016D3CCA4270", false},
        {"1B4E28BA-2FA1-41D2-883F-0016D3CCA42G", false},
        {"../../../etc/passwd-xxxxxxxxxxxxxxxxx", false},
        {"1B4E28BA-2FA1-41D2-883F/0016D3CCA427", false},
        {"1B4E28BA 2FA1-41D2-883F-0016D3CCA427", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(QVIsValidInstanceUUID(c.uuid), c.valid);
    }
    // Generator and validator must agree, or the path functions would refuse freshly made ids.
    EXPECT_TRUE(QVIsValidInstanceUUID(QVMakeUUIDString()));
}

TEST(QVSourceRequests, NamesMiniViewerFilesInThePrivateRuntimeFolderOnly) {
    const auto folder = userRuntimeDirectory();
    // The folder is optional and is dereferenced below, so the test has to stop here without one.
    ASSERT_TRUE(folder);
    const std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("mesh", uuid), (*folder / ("mesh-miniviewer-feed-" + uuid + ".json")).string());
    EXPECT_EQ(QVMiniViewerFeedRequestPath("skorra", uuid),
              (*folder / ("skorra-miniviewer-request-" + uuid + ".json")).string());
    // A UUID or tag that could leave the folder or name another file gives no path at all.
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("mesh", ""), "");
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("mesh", "../../tmp/x"), "");
    EXPECT_EQ(QVMiniViewerFeedRequestPath("mesh", "not-a-uuid"), "");
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("../mesh", uuid), "");
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("", uuid), "");
    // Tags are strict too: a capital letter or a trailing hyphen is refused, though the UUID is
    // valid.
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("Mesh", uuid), "");
    EXPECT_EQ(QVMiniViewerFeedDescriptorPath("mesh-", uuid), "");
}

TEST(QVSourceRequests, NamesSharedInstanceFilesOnlyWhenAllowed) {
    const auto folder = userRuntimeDirectory();
    ASSERT_TRUE(folder);
    const std::string uuid = "1B4E28BA-2FA1-41D2-883F-0016D3CCA427";
    EXPECT_EQ(QVInstanceRuntimeFilePath("skorra-anchorsel", uuid, QVSharedWithoutUUID::yes),
              (*folder / ("skorra-anchorsel-" + uuid + ".json")).string());
    EXPECT_EQ(QVInstanceRuntimeFilePath("skorra-anchorsel", "", QVSharedWithoutUUID::yes),
              (*folder / "skorra-anchorsel.json").string());
    EXPECT_EQ(QVInstanceRuntimeFilePath("skorra-anchorsel", "", QVSharedWithoutUUID::no), "");
    // A malformed UUID is not treated as a missing one, so it does not fall back to the shared
    // file even where sharing is allowed.
    EXPECT_EQ(QVInstanceRuntimeFilePath("skorra-anchorsel", "x/../y", QVSharedWithoutUUID::yes), "");
    EXPECT_EQ(QVInstanceRuntimeFilePath("../anchorsel", uuid, QVSharedWithoutUUID::yes), "");
    EXPECT_EQ(QVInstanceRuntimeFilePath("a.b", uuid, QVSharedWithoutUUID::yes), "");
}

}  // namespace
}  // namespace vantrel
