/*
 * Passes preview frames and time requests through files and reads them back. A frame is a JSON
 * descriptor plus raw RGBA bytes in a file of the same stem, and side pictures lie beside them
 * under suffixed names; a request is one JSON file of times. Each test has its own temporary
 * folder. Most reading tests publish a good frame first and then overwrite only the descriptor, so
 * the pixel file on disk stays valid.
 */
#include "VantrelKit/QVMiniViewerFeed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>

#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// One red and one blue pixel at 1.5 seconds: 2 x 1 x 4 = 8 bytes, the length a frame of this size
// must have.
QVMiniViewerFrame twoByOne() { return {2, 1, 1.5, {255, 0, 0, 255, 0, 0, 255, 255}}; }

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test reads it. Existing content is replaced.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(QVMiniViewerFeed, PublishesAFrameForTheUserAloneAndLoadsItBack) {
    testing::TemporaryFolder folder;
    const auto descriptor = folder.path() / "mesh-miniviewer-feed-X.json";
    ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, twoByOne()));
    const auto loaded = QVMiniViewerFeedLoad(descriptor);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 2u);
    EXPECT_EQ(loaded->timeSeconds, 1.5);
    EXPECT_EQ(loaded->rgba, twoByOne().rgba);
    struct stat status {};
    ASSERT_EQ(::stat(descriptor.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder.path() / "mesh-miniviewer-feed-X.rgba").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    auto device = GPUDevice::systemDefault();
    auto texture = QVMiniViewerFeedLoadPrimarySource(descriptor, *device);
    ASSERT_NE(texture, nullptr);
    std::uint8_t pixels[8] = {};
    // A row is 2 pixels x 4 bytes = 8. Byte 0 is the red of the first pixel, byte 6 the blue of
    // the second (4 + 2).
    texture->getBytes(pixels, 8, {0, 0, 2, 1});
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[6], 255);
}

TEST(QVMiniViewerFeed, ReadsNothingFromMissingOrHostileFiles) {
    testing::TemporaryFolder folder;
    const auto descriptor = folder.path() / "feed.json";
    // This leaves 8 valid pixel bytes on disk, so the loads below fail because of the descriptor
    // and not for want of pixels.
    ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, twoByOne()));
    struct Case {
        const char* name;
        std::string json;
    };
    // Width 3 asks for 12 bytes where the file has 8. The huge size times 4 bytes a pixel no
    // longer fits 64 bits, so it has to be refused before such a product is relied on.
    const Case cases[] = {
        {"not JSON", "{"},
        {"another version", R"({"version":2,"width":2,"height":1,"timeSeconds":0})"},
        {"size that does not match the pixels", R"({"version":1,"width":3,"height":1,"timeSeconds":0})"},
        {"huge size", R"({"version":1,"width":4294967295,"height":4294967295,"timeSeconds":0})"},
        {"negative size", R"({"version":1,"width":-2,"height":1,"timeSeconds":0})"},
        {"size as text", R"({"version":1,"width":"2","height":1,"timeSeconds":0})"},
        {"no time", R"({"version":1,"width":2,"height":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(descriptor, c.json);
        EXPECT_FALSE(QVMiniViewerFeedLoad(descriptor));
    }
    EXPECT_FALSE(QVMiniViewerFeedLoad(folder.path() / "missing.json"));
    EXPECT_FALSE(QVMiniViewerFeedLoad(""));
    // Malformed frames are not published.
    QVMiniViewerFrame short_ = twoByOne();
    short_.rgba.pop_back();
    EXPECT_FALSE(QVMiniViewerFeedPublish(folder.path() / "short.json", short_));
    EXPECT_FALSE(QVMiniViewerFeedPublish("", twoByOne()));
}

// The side pictures a descriptor lists are read only when their files match: a listed picture
// whose pixels are missing or of another size reads as none, the rest still load.
TEST(QVMiniViewerFeed, SidePicturesReadOnlyWhenTheirFilesMatch) {
    testing::TemporaryFolder folder;
    const auto descriptor = folder.path() / "mesh-miniviewer-feed-X.json";
    ASSERT_TRUE(QVMiniViewerFeedPublish(descriptor, twoByOne()));
    // Eight bytes fit the 2 x 1 channel1 picture and four fit the 1 x 1 aux2; the seven of aux0
    // are one short. The number in an aux file name is the index in the descriptor's list.
    writeText(folder.path() / "mesh-miniviewer-feed-X.channel1.rgba", std::string(8, 'a'));
    writeText(folder.path() / "mesh-miniviewer-feed-X.aux0.rgba", std::string(7, 'b'));
    writeText(folder.path() / "mesh-miniviewer-feed-X.aux2.rgba", std::string(4, 'c'));
    writeText(descriptor, R"({"version":1,"width":2,"height":1,"timeSeconds":1.5,"channel1":{"width":2,"height":1},
                              "aux":[{"width":2,"height":1},null,{"width":1,"height":1}],"defaultTag":0.5,
                              "multiSlotActive":true,"boundaryReqSecs":[1,"x",2]})");
    const auto inputs = QVMiniViewerFeedLoadInputs(descriptor);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->primary.rgba, twoByOne().rgba);
    ASSERT_TRUE(inputs->channel1);
    EXPECT_EQ(inputs->channel1->rgba, std::vector<std::uint8_t>(8, 'a'));
    // Unreadable and null entries keep their place, so an index still means the same picture.
    ASSERT_EQ(inputs->aux.size(), 3u);
    EXPECT_FALSE(inputs->aux[0]);  // 7 bytes for 2x1
    EXPECT_FALSE(inputs->aux[1]);
    ASSERT_TRUE(inputs->aux[2]);
    EXPECT_EQ(inputs->state.defaultTag, 0.5);
    EXPECT_TRUE(inputs->state.multiSlotActive);
    // The text entry is dropped and the numbers round it stay. A request file is stricter: one
    // text entry there empties the whole list.
    EXPECT_EQ(inputs->state.boundaryReqSecs, (std::vector<double>{1, 2}));

    // The request path comes from swapping "feed" for "request" in the descriptor's name. A name
    // without that pattern gives an empty path.
    EXPECT_EQ(QVMiniViewerFeedRequestPathForDescriptor(descriptor), folder.path() / "mesh-miniviewer-request-X.json");
    EXPECT_EQ(QVMiniViewerFeedRequestPathForDescriptor(folder.path() / "feed.json"), "");
}

TEST(QVMiniViewerFeed, RequestsKeepFiniteTimesInOrderWithinTheCap) {
    testing::TemporaryFolder folder;
    const auto request = folder.path() / "request.json";
    // NaN and infinity are dropped, the rest is sorted and the second 2.0 merged, so five entries
    // come back as two.
    ASSERT_TRUE(QVMiniViewerFeedWriteRequest(request, {2.0, NAN, 1.0, 2.0, INFINITY}));
    EXPECT_EQ(QVMiniViewerFeedReadRequest(request), (std::vector<double>{1.0, 2.0}));
    std::vector<double> many(100);
    // The times are all different, so merging repeats can't shorten the list and only the cap can.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
    ASSERT_TRUE(QVMiniViewerFeedWriteRequest(request, many));
    EXPECT_EQ(QVMiniViewerFeedReadRequest(request).size(), kQVMiniViewerMaxRequestTimes);
    writeText(request, R"({"version":1,"times":[1, "2"]})");
    EXPECT_TRUE(QVMiniViewerFeedReadRequest(request).empty());
    writeText(request, std::string(100000, ' '));
    EXPECT_TRUE(QVMiniViewerFeedReadRequest(request).empty());
    EXPECT_TRUE(QVMiniViewerFeedReadRequest(folder.path() / "none.json").empty());
}

}  // namespace
}  // namespace vantrel
