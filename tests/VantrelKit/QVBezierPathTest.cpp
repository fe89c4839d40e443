#include "VantrelKit/QVBezierPath.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vantrel {
namespace {

std::vector<QVBezierPath> layerList() {
    QVBezierPath group;
    group.name = "Group";
    group.isGroup = true;
    group.groupID = "g1";
    group.transformEnabled = true;
    group.translateX = 0.25f;
    group.rotationZ = 45.0f;

    QVBezierPath pen;
    pen.name = "Pen ✏️ Weg";
    pen.parentGroupID = "g1";
    const QVBezierPoint points[] = {{{0.1f, 0.2f}, {-0.05f, 0.0f}, {0.05f, 0.0f}, 1},
                                    {{0.4f, 0.5f}, {}, {}, 0},
                                    {{0.7f, 0.2f}, {0.0f, 0.1f}, {0.0f, -0.1f}, 1},
                                    {{0.8f, 0.9f}, {}, {}, 0}};
    pen.setBezierPoints(points, true);
    const std::uint32_t starts[] = {2};
    pen.setContourStarts(starts);
    pen.setCornerRadius(6.0f, 1);
    pen.strokeWidth = 4.0f;
    pen.endWidth = 9.0f;
    pen.strokeColorMode = 1;
    pen.startMarker = 4;
    pen.sketchEnabled = true;
    pen.sketchSeed = 0xFFFFFFFFu;
    pen.animationJSON = R"({"lanes":[{"key":"Draw On End","label":"Draw On End","keyposes":[]}]})";
    auto snapshot = std::make_shared<QVMorphSnapshot>();
    snapshot->points = {points[0], points[1]};
    snapshot->closed = false;
    pen.geometrySnapshot = snapshot;
    pen.morphTargets = {snapshot, nullptr};

    QVBezierPath image;
    image.isImage = true;
    image.imagePath = "/tmp/pictures/ünïcode photo.png";
    image.shape = QVShape{QVShape::Kind::rect, {0.1f, 0.1f}, {0.9f, 0.6f}};
    image.hidden = true;
    image.locked = true;
    image.fillTint = 0.35f;

    QVBezierPath ellipse;
    ellipse.shape = QVShape{QVShape::Kind::ellipse, {0.0f, 0.0f}, {1.0f, 1.0f}};
    ellipse.opacity = 0.0f;
    return {group, pen, image, ellipse};
}

TEST(QVBezierPath, BlobRoundTripsLayerLists) {
    for (const auto& layers : {layerList(), std::vector<QVBezierPath>{}}) {
        const auto blob = QVBezierPath::blobFromPaths(layers);
        const auto decoded = QVBezierPath::pathsFromBlob(blob);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ((*decoded)[i], layers[i]) << i;
        }
        EXPECT_EQ(QVBezierPath::blobFromPaths(*decoded), blob);
    }
    const auto decoded = *QVBezierPath::pathsFromBlob(QVBezierPath::blobFromPaths(layerList()));
    const QVBezierPath& pen = decoded[1];
    EXPECT_EQ(pen.name, "Pen ✏️ Weg");
    EXPECT_EQ(pen.pointAtIndex(2), layerList()[1].pointAtIndex(2));
    EXPECT_EQ(pen.contourCount(), 2u);
    EXPECT_EQ(pen.cornerRadiusAtIndex(1), 6.0f);
    EXPECT_EQ(pen.sketchSeed, 0xFFFFFFFFu);
    ASSERT_TRUE(pen.geometrySnapshot != nullptr);
    EXPECT_EQ(pen.geometrySnapshot->points.size(), 2u);
    ASSERT_EQ(pen.morphTargets.size(), 2u);
    EXPECT_EQ(pen.morphTargets[1], nullptr);
    EXPECT_EQ(decoded[2].rectShape()->max, (QVFloat2{0.9f, 0.6f}));
    EXPECT_FALSE(decoded[3].rectShape().has_value());
}

TEST(QVBezierPath, EveryTruncationOfABlobIsRefused) {
    const auto blob = QVBezierPath::blobFromPaths(layerList());
    for (std::size_t length = 0; length < blob.size(); ++length) {
        // A copy of exactly `length` bytes, so the sanitizer catches any read past the end.
        std::vector<std::uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(QVBezierPath::pathsFromBlob(cut).has_value()) << "length " << length;
    }
}

TEST(QVBezierPath, MalformedBlobsAreRefused) {
    const auto good = QVBezierPath::blobFromPaths(layerList());
    auto patched = [&good](std::size_t offset, std::vector<std::uint8_t> bytes) {
        auto copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        return copy;
    };
    // Offsets: magic 0, version 4, reserved 6, layer count 8, first record length 12, its first
    // text length (the layer ID) 16.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
    };
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<std::uint8_t> random(4096);
    for (std::size_t i = 0; i < random.size(); ++i) {
        random[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    const Case cases[] = {
        {"wrong magic", patched(0, {'X'})},
        {"unknown version", patched(4, {2, 0})},
        {"layer count beyond the bytes", patched(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"one layer more than stored", patched(8, {5, 0, 0, 0})},
        {"record longer than the blob", patched(12, {0xFF, 0xFF, 0, 0})},
        {"record shorter than its fields", patched(12, {20, 0, 0, 0})},
        {"text length beyond its record", patched(16, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"trailing bytes", trailing},
        {"noise after a good header", [&] {
             auto noisy = random;
             std::copy(good.begin(), good.begin() + 12, noisy.begin());
             return noisy;
         }()},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QVBezierPath::pathsFromBlob(c.blob).has_value());
    }
}

TEST(QVBezierPath, CorruptGeometryInsideARecordIsRefused) {
    // A contour start outside the points, or radii that do not match them, make the record corrupt.
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0, 0}, {1, 0}, {1, 1}}, false);
    layer.setCornerRadius(2.0f, 0);
    auto data = layer.dataRepresentation();
    // The radii count is the last count in the record: 3 radii of 4 bytes end the blob.
    const std::size_t radiiCount = data.size() - 3 * 4 - 4;
    data[radiiCount] = 2;
    data.resize(data.size() - 4);
    const std::uint32_t newLength = static_cast<std::uint32_t>(data.size() - 16);
    std::memcpy(data.data() + 12, &newLength, 4);
    EXPECT_FALSE(QVBezierPath::pathWithData(data).has_value());
    EXPECT_TRUE(QVBezierPath::pathWithData(layer.dataRepresentation()).has_value());
}

TEST(QVBezierPath, EditingPointsKeepsContoursAndRadiiInStep) {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}, false);
    const std::uint32_t starts[] = {0, 3, 2, 9};  // 0, unordered and out-of-range entries are dropped
    path.setContourStarts(starts);
    EXPECT_EQ(path.contourStarts(), (std::vector<std::uint32_t>{3}));
    path.setCornerRadius(5.0f, 3);

    path.insertAtIndex(1, {0.5f, 0.0f});
    EXPECT_EQ(path.contourStarts(), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(path.cornerRadiusAtIndex(4), 5.0f);
    EXPECT_EQ(path.contourRangeAtIndex(1), (QVIndexRange{4, 2}));

    path.removeAtIndex(4);
    path.removeAtIndex(4);  // the second contour loses its last point and disappears
    EXPECT_EQ(path.contourCount(), 1u);
    EXPECT_EQ(path.count(), 4u);
    EXPECT_FALSE(path.hasCornerRadii());

    path.removeAtIndex(99);  // out of range: nothing happens
    EXPECT_EQ(path.count(), 4u);
    EXPECT_EQ(path.pointAtIndex(99), QVBezierPoint{});
}

TEST(QVBezierPath, SplitsContoursAndEvaluatesSegments) {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{0, 0}, {1, 0}, {2, 2}, {3, 3}}, true);
    const std::uint32_t starts[] = {2};
    path.setContourStarts(starts);
    const auto parts = path.splitContours();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].pointAtIndex(0).position, (QVFloat2{2, 2}));
    EXPECT_NE(parts[0].layerID, parts[1].layerID);
    EXPECT_NE(parts[0].layerID, path.layerID);

    EXPECT_EQ(path.evaluatePointAtIndex(0, 1, 0.5f), (QVFloat2{0.5f, 0.0f}));
    path.setType(kQVPointTypeSmooth, 0);
    path.setOutHandle({0.0f, 1.0f}, 0);
    EXPECT_GT(path.evaluatePointAtIndex(0, 1, 0.5f).y, 0.0f);

    path.shape = QVShape{QVShape::Kind::rect, {0, 0}, {1, 1}};
    path.translateBy(0.5, -0.25);
    EXPECT_EQ(path.pointAtIndex(1).position, (QVFloat2{1.5f, -0.25f}));
    EXPECT_EQ(path.shape->max, (QVFloat2{1.5f, 0.75f}));
    EXPECT_FALSE(QVBezierPath().layerID.empty());
}

}  // namespace
}  // namespace vantrel
