/*
 * Checks how a list of layers becomes one line of Base64 parameter text and returns from it,
 * directly and through an in-memory host. The tests share the three layers of `sampleLayers` and
 * pick them by index, so their order matters. Writers are expected to drop or repair layers with
 * non-finite numbers, while the reader answers damaged text with an empty list. `rawText` skips
 * the writer's repair so that the reader can be tested alone. The last test covers snapshots that
 * live for the whole process and so carry over from one test to the next.
 */
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Platform/Foundation/Base64.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"

namespace vantrel {
namespace {

// The tests index the result: 0 is the group, 1 the path inside it, 2 the image. The path's
// `parentGroupID` equals the group's `groupID`, so the nesting has to survive encoding as well.
std::vector<QVBezierPath> sampleLayers() {
    QVBezierPath group;
    group.layerID = "G";
    group.isGroup = true;
    group.groupID = "g-1";
    QVBezierPath path;
    path.layerID = "P";
    path.parentGroupID = "g-1";
    const std::vector<QVBezierPoint> points{{{0.1f, 0.2f}, {0, 0}, {0.05f, 0}, 1}, {{0.6f, 0.7f}, {-0.1f, 0}, {}, 1},
                                            {{0.9f, 0.1f}, {}, {}, 0}};
    path.setBezierPoints(points, true);
    path.setCornerRadius(0.02f, 2);
    path.strokeWidth = 7.5f;
    path.animationJSON = R"({"lanes":[]})";
    QVBezierPath image;
    image.layerID = "I";
    image.isImage = true;
    // The accented letters take more than one byte in UTF-8, so a path handled as plain ASCII
    // would come back changed.
    image.imagePath = "/pictures/été.png";
    image.shape = QVShape{QVShape::Kind::rect, {0.1f, 0.1f}, {0.5f, 0.4f}};
    return {group, path, image};
}

TEST(SkorraLayerParameter, RoundTripsTheLayersByteForByte) {
    const std::string text = SkorraParameterTextFromLayerPaths(sampleLayers());
    // The text has to stay on one line, because the reader refuses a line break inside it, as
    // `UnreadableValuesGiveNoLayers` shows.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::vector<QVBezierPath> read = SkorraLayerPathsFromParameterText(text);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].pointAtIndex(1).inHandle.x, -0.1f);
    EXPECT_EQ(read[2].imagePath, "/pictures/été.png");
    // Encoding the layers again and comparing the text also covers the encoded fields that have no
    // check of their own above.
    EXPECT_EQ(SkorraParameterTextFromLayerPaths(read), text);

    // Through the host's parameter, inside an action, as the editing surfaces read it.
    FxInMemoryHost host;
    host.addCustomStringParameter(kSkorraLayerParameterID);
    // The last argument becomes the name of the host's undo step. The write also refreshes the
    // process-wide blob snapshot, which is why the snapshot equals the text two lines further
    // down.
    ASSERT_TRUE(SkorraWriteLayerPaths(&host, nullptr, read, std::string("Adjust")));
    EXPECT_EQ(host.undoNames(), std::vector<std::string>{"Adjust"});
    EXPECT_EQ(SkorraLayerBlobSnapshot(), text);
    EXPECT_EQ(SkorraParameterTextFromLayerPaths(SkorraReadLayerPaths(&host, nullptr)), text);
}

// The parameter text of layers as they are, numbers that are not finite included, as a writer of an
// earlier version could store them.
std::string rawText(const std::vector<QVBezierPath>& layers) {
    return Base64::encode(QVBezierPath::blobFromPaths(layers));
}

TEST(SkorraLayerParameter, WritersNeverStoreANumberTheReadersRefuse) {
    const std::vector<QVBezierPath> sample = sampleLayers();
    // Each bad layer is a copy of a good sample with one kind of damage, so a dropped or repaired
    // layer can be traced to one cause. The first three damage geometry, `badStyle` damages style
    // values only.
    QVBezierPath nanPoint = sample[1];
    nanPoint.moveAtIndex(0, {NAN, 0.5f});
    QVBezierPath infiniteHandle = sample[1];
    infiniteHandle.setOutHandle({INFINITY, 0}, 1);
    QVBezierPath badShape = sample[2];
    badShape.shape->max.y = -INFINITY;
    QVBezierPath badStyle = sample[1];
    badStyle.strokeWidth = INFINITY;
    badStyle.opacity = NAN;
    badStyle.fillG = -INFINITY;

    // Six layers go in. `nanPoint`, `infiniteHandle` and `badShape` are dropped, so the survivors
    // are `sample[0]`, `badStyle` and `sample[2]`, read back at indexes 0, 1 and 2.
    const std::string text =
        SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{sample[0], nanPoint, infiniteHandle, badShape,
                                                                    badStyle, sample[2]});
    const std::vector<QVBezierPath> read = SkorraLayerPathsFromParameterText(text);
    ASSERT_EQ(read.size(), 3u) << "layers whose geometry holds one are left out, the others kept";
    EXPECT_EQ(read[0], sample[0]);
    EXPECT_EQ(read[1].layerID, badStyle.layerID);
    EXPECT_EQ(read[1].strokeWidth, QVBezierPath().strokeWidth) << "a style value takes a new layer's default";
    EXPECT_EQ(read[1].opacity, 1.0f);
    EXPECT_EQ(read[1].fillG, 1.0f);
    // Repairing the style must leave the geometry alone, so the points are compared with those of
    // the damaged layer.
    EXPECT_EQ(read[1].points(), badStyle.points());
    EXPECT_EQ(read[2], sample[2]);

    // The host's writer goes through the same text.
    FxInMemoryHost host;
    host.addCustomStringParameter(kSkorraLayerParameterID);
    // The damaged layer comes first, so the stored list also shows that a dropped layer does not
    // end the writing of those after it.
    ASSERT_TRUE(SkorraWriteLayerPaths(&host, nullptr, std::vector<QVBezierPath>{nanPoint, sample[0]}, std::nullopt));
    const std::vector<QVBezierPath> stored = SkorraReadLayerPaths(&host, nullptr);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], sample[0]);
}

TEST(SkorraLayerParameter, UnreadableValuesGiveNoLayers) {
    const std::string text = SkorraParameterTextFromLayerPaths(sampleLayers());
    // Dereferencing without a check relies on the text coming straight from the encoder. The blob
    // is needed below to cut bytes off before encoding, which leaves valid Base64 around a short
    // blob.
    const auto blob = *Base64::decode(text);
    QVBezierPath nan = sampleLayers()[1];
    nan.moveAtIndex(0, {NAN, 0.5f});
    QVBezierPath infinite = sampleLayers()[1];
    infinite.strokeWidth = INFINITY;
    QVBezierPath badShape = sampleLayers()[2];
    badShape.shape->max.y = -INFINITY;
    struct Case {
        const char* name;
        std::string text;
    };
    // The cases fail at different depths: in the Base64 alphabet, in the blob's structure, or in
    // the numbers of a well-formed blob. Cutting four characters keeps the text's length modulo
    // four, so a length check on the text alone would not notice it. The last three go through
    // `rawText`, since the normal writer would drop or repair these layers. An infinite width,
    // which the writer replaces with a default, is refused here.
    const Case cases[] = {
        {"empty", ""},
        {"outside the alphabet", text.substr(0, 8) + "*" + text.substr(9)},
        {"a line break", text.substr(0, 8) + "\n" + text.substr(8)},
        {"truncated text", text.substr(0, text.size() - 4)},
        {"truncated blob", Base64::encode(std::vector<std::uint8_t>(blob.begin(), blob.end() - 9))},
        {"not a blob", Base64::encode({'h', 'e', 'l', 'l', 'o', '!'})},
        {"a NaN point", rawText({nan})},
        {"an infinite width", rawText({infinite})},
        {"an infinite shape", rawText({badShape})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(SkorraLayerPathsFromParameterText(c.text).empty());
    }

    FxInMemoryHost host;
    host.addCustomStringParameter(kSkorraLayerParameterID, "%%%");
    EXPECT_TRUE(SkorraReadLayerPaths(&host, nullptr).empty());
    host.setOffersActionAPI(false);
    // The stored text is valid this time, so the empty result below comes from the lacking action
    // interface and not from the value.
    ASSERT_TRUE(host.hostSetValue(kSkorraLayerParameterID, text));
    EXPECT_TRUE(SkorraReadLayerPaths(&host, nullptr).empty()) << "no action interface";
    EXPECT_TRUE(SkorraReadLayerPaths(nullptr, nullptr).empty());
}

TEST(SkorraLayerParameter, MangledBlobsNeverCrashTheReader) {
    const auto blob = QVBezierPath::blobFromPaths(sampleLayers());
    // The fixed seed makes the same 3000 blobs on each run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> mangled = blob;
        // One to four edits a round: overwrite a byte, cut the blob at a position, or insert a
        // byte. They build on each other within the round.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % mangled.size();
            switch (random() % 3) {
            case 0: mangled[at] = static_cast<std::uint8_t>(random()); break;
            case 1: mangled.resize(at); break;
            default: mangled.insert(mangled.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
            }
            // A cut at position 0 empties the blob, and the next edit's `% mangled.size()` would
            // then divide by zero.
            if (mangled.empty()) mangled.push_back(0);
        }
        // An empty result passes too. The rule is that whatever the reader does return holds
        // finite numbers, since a changed byte can turn a valid float into NaN or infinity.
        for (const QVBezierPath& layer : SkorraLayerPathsFromParameterText(Base64::encode(mangled))) {
            ASSERT_TRUE(SkorraLayerNumbersAreFinite(layer));
        }
    }
}

TEST(SkorraLayerParameter, SnapshotsKeepTheLastValue) {
    SkorraSetUIStateSnapshot(std::string("{}"));
    EXPECT_EQ(SkorraUIStateSnapshot(), "{}");
    SkorraSetLayerBlobSnapshot(std::nullopt);
    EXPECT_EQ(SkorraLayerBlobSnapshot(), std::nullopt);

    // Sides of 0, below 0 or not finite are ignored. (Other tests of this process may have set a
    // size before, so the test sets one of its own first.)
    SkorraSetOutputSize(640, 360);
    // A second valid size replaces the first. The refused calls below also carry 1280 and 720,
    // which differ from the kept sides, so taking over one valid side of a refused pair would
    // show.
    SkorraSetOutputSize(1920, 1080);
    SkorraSetOutputSize(0, 1080);
    SkorraSetOutputSize(1280, -1);
    SkorraSetOutputSize(INFINITY, 720);
    SkorraSetOutputSize(NAN, 720);
    ASSERT_TRUE(SkorraOutputSize());
    EXPECT_EQ(SkorraOutputSize()->width, 1920.0f);
    EXPECT_EQ(SkorraOutputSize()->height, 1080.0f);
}

}  // namespace
}  // namespace vantrel
