/*
 * Tests the way from a filled shape or a picture to a stroke along its middle. The lower steps are
 * tested first: a layer becomes a mask of ink pixels, the mask is thinned to a skeleton, and the
 * skeleton is traced into chains of curve points, whose distance to a known centre line is
 * measured. The later tests run SkorraApplyCenterlineOp on whole layer lists and check the new
 * layers' geometry, style, place and IDs. Helpers at the top build shapes and pictures whose true
 * middle follows from a formula.
 */
#include "Skorra/Plugin/Core/SkorraCenterline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "Platform/Graphics/VectorCanvas.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

constexpr double kPi = std::numbers::pi;

// A filled vector layer from polygon contours (layer space).
QVBezierPath filledLayer(const std::string& id, const std::vector<std::vector<QVFloat2>>& contours) {
    // The contours go into one flat point list, and `starts` holds the index at which each later
    // contour begins. The first start, 0, is implied: two contours of four points give eight
    // points and starts {4}.
    std::vector<QVFloat2> points;
    std::vector<std::uint32_t> starts;
    for (const auto& contour : contours) {
        if (!points.empty())
            starts.push_back(static_cast<std::uint32_t>(points.size()));
        points.insert(points.end(), contour.begin(), contour.end());
    }
    QVBezierPath layer;
    layer.layerID = id;
    layer.name = id;
    layer.setLinearPositions(points, true);
    layer.setContourStarts(starts);
    layer.fillEnabled = true;
    layer.strokeEnabled = false;
    // Three different colour values and a half opacity, so that a test can tell whether a traced
    // stroke took them over from the fill, and in the right channel order.
    layer.fillR = 0.2f;
    layer.fillG = 0.4f;
    layer.fillB = 0.6f;
    layer.opacity = 0.5f;
    return layer;
}

// The angle stops one step short of the full turn, so the first point isn't repeated at the end;
// closing the contour joins them. With 180 points the step is 2 degrees.
std::vector<QVFloat2> circle(double cx, double cy, double radius, int count = 180) {
    std::vector<QVFloat2> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * kPi * i / count;
        points.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
    }
    return points;
}

// The letter C: an arc of radius 0.3 about the centre from 40 to 320 degrees, `width` wide, with
// round ends.
constexpr double kLetterRadius = 0.3;
QVBezierPath letterC(double width) {
    const double start = 40 * kPi / 180, end = 320 * kPi / 180;
    std::vector<QVFloat2> outline;
    // Both ends of the range are included, so a call adds count + 1 points, and neighbouring
    // pieces of the outline share their joint as a doubled point.
    const auto arc = [&](double cx, double cy, double radius, double from, double to, int count) {
        for (int i = 0; i <= count; ++i) {
            const double a = from + (to - from) * i / count;
            outline.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
        }
    };
    const auto capCentre = [](double a) {
        return std::pair{0.5 + kLetterRadius * std::cos(a), 0.5 + kLetterRadius * std::sin(a)};
    };
    // The outline is walked as one loop: the outer edge forwards, the cap at the end, the inner
    // edge backwards, the cap at the start. Changing the order or a direction would make it cross
    // itself, and the even-odd fill would then leave gaps. For width 0.07 the edges have radius
    // 0.335 and 0.265.
    arc(0.5, 0.5, kLetterRadius + width / 2, start, end, 160);
    const auto [ex, ey] = capCentre(end);
    // Seen from the cap's centre, direction `end` points to the outer edge and `end` + 180 degrees
    // to the inner one. The half turn between them passes `end` + 90 degrees, which leads away
    // from the letter, so the cap bulges outwards.
    arc(ex, ey, width / 2, end, end + kPi, 20);
    arc(0.5, 0.5, kLetterRadius - width / 2, end, start, 160);
    const auto [sx, sy] = capCentre(start);
    // The same half turn from the inner edge back to the outer one, this time bulging backwards
    // past the start.
    arc(sx, sy, width / 2, start + kPi, start + 2 * kPi, 20);
    return filledLayer("C", {outline});
}

// The point at t on the cubic from record a to record b.
QVFloat2 curvePoint(const QVBezierPoint& a, const QVBezierPoint& b, double t) {
    const double s = 1 - t;
    // Handles are stored as offsets from their point, so the cubic's two middle control points are
    // p0 + h0 and p3 + h3. At t = 0 the sum is p0 and at t = 1 it is p3.
    const auto axis = [&](float p0, float h0, float p3, float h3) {
        return float(s * s * s * p0 + 3 * s * s * t * (p0 + h0) + 3 * s * t * t * (p3 + h3) + t * t * t * p3);
    };
    return {axis(a.position.x, a.outHandle.x, b.position.x, b.inHandle.x),
            axis(a.position.y, a.outHandle.y, b.position.y, b.inHandle.y)};
}

// A mask's chains at one preset, after thinning and pruning, with the ink's thickness.
struct Traced {
    std::vector<std::vector<QVBezierPoint>> chains;
    double thickness = 0.0;
};
// Takes the mask by value, so the thinning works on a copy and callers can pass the same mask for
// one preset after another. The thinning must come first: the trace needs both the skeleton and
// the thickness it returns.
Traced chainsOf(CenterlineMask mask, const CenterlinePreset& preset) {
    const double thickness = CenterlineSkeletonize(mask);
    return {CenterlineTrace(mask.pixels, mask.width, mask.height, mask.innerWidth, mask.innerHeight, thickness, preset)
                .chains,
            thickness};
}

// Checks that a chain's points lie within two raster pixels of the drawn centre line, and the
// curves between them within the preset's fitting tolerance.
void expectAlongCentre(const Traced& traced, const CenterlineMask& mask, const CenterlinePreset& preset,
                       const std::function<double(double, double)>& distanceToCentre) {
    // A failed ASSERT leaves this helper, not the calling test, so the caller's loop goes on with
    // its next preset.
    ASSERT_EQ(traced.chains.size(), 1u);
    const std::vector<QVBezierPoint>& chain = traced.chains[0];
    const auto distance = [&](QVFloat2 p) {
        // Converts a layer position to raster pixels without the mask's border. Layer y 1 is the
        // raster's first row, hence the flip: on 512 rows, y 0.75 becomes 128.
        return distanceToCentre(p.x * mask.innerWidth, (1.0 - p.y) * mask.innerHeight);
    };
    for (const QVBezierPoint& point : chain)
        EXPECT_LE(distance(point.position), 2.0);
    // The fit bounds the distance to the skeleton, which itself lies up to a pixel off the centre.
    const double curveTolerance = std::max(preset.fit * traced.thickness, 1.2) + 2.0;
    // Written as k + 1 < size so that an empty chain gives no pass; size - 1 would wrap around, as
    // the size is unsigned.
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
        // The chain's own points were checked above, so the samples start at 0.1. Rounding in the
        // repeated addition leaves the last t a hair below 1, which practically repeats the next
        // point and does no harm.
        for (double t = 0.1; t < 1.0; t += 0.1)
            EXPECT_LE(distance(curvePoint(chain[k], chain[k + 1], t)), curveTolerance);
    }
}

TEST(SkorraCenterline, MaskWidthFollowsTheAspectWithinBounds) {
    struct Case {
        const char* name;
        double aspect;
        int width;
    };
    // The mask is 512 rows high, so the width is the aspect times 512: 16:9 gives 910.2 and thus
    // 910. A tall 0.012 would give about 6 but is held at 8, and 1000 would give 512000 but is
    // held at the maximum. Zero, a tiny aspect and not-a-number fall back to a square, whereas
    // infinity counts as very wide.
    const Case cases[] = {
        {"16:9", 16.0 / 9.0, 910},
        {"square", 1.0, 512},
        {"no aspect", 0.0, 512},
        {"aspect of 0.01 or less", 0.005, 512},
        {"very tall", 0.012, 8},
        {"extreme panorama is clamped", 1000.0, kCenterlineMaxMaskWidth},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 512},
        {"infinite", std::numeric_limits<double>::infinity(), kCenterlineMaxMaskWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CenterlineMaskWidth(c.aspect), c.width);
    }
}

TEST(SkorraCenterline, VectorMaskIsTheEvenOddFillUprightOnTheRaster) {
    // A square ring near the top-left of the layer: its hole is not ink.
    const QVBezierPath ring = filledLayer("ring", {{{0.1f, 0.6f}, {0.4f, 0.6f}, {0.4f, 0.9f}, {0.1f, 0.9f}},
                                                   {{0.2f, 0.7f}, {0.3f, 0.7f}, {0.3f, 0.8f}, {0.2f, 0.8f}}});
    const auto mask = CenterlineRasterize(ring, 16.0 / 9.0);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->innerWidth, 910);
    EXPECT_EQ(mask->innerHeight, 512);
    // One pixel of border on each side makes the stored mask two larger than the inner raster in
    // both directions.
    EXPECT_EQ(mask->width, 912);
    EXPECT_EQ(mask->height, 514);
    // Looks up the pixel under a layer position; the + 1 steps over the border. For (0.15, 0.85),
    // column int(136.5) + 1 = 137 and row int(76.8) + 1 = 77.
    const auto ink = [&](double x, double y) {
        const int column = int(x * mask->innerWidth) + 1;
        const int row = int((1.0 - y) * mask->innerHeight) + 1;
        return mask->pixels[std::size_t(row) * mask->width + column] == 1;
    };
    EXPECT_TRUE(ink(0.15, 0.85));
    EXPECT_FALSE(ink(0.25, 0.75)) << "the hole";
    EXPECT_FALSE(ink(0.15, 0.15)) << "the layer's bottom is the raster's bottom";
    // The outer square covers 0.3 x 0.3 and the hole 0.1 x 0.1 of the layer, leaving 0.08 of
    // 465920 pixels, about 37274. The 2 % margin allows for pixels cut by the edges.
    const double expected = (0.09 - 0.01) * 910 * 512;
    EXPECT_NEAR(double(mask->inkCount), expected, expected * 0.02);
    // The count kept with the mask must agree with a fresh count of its pixels.
    EXPECT_EQ(CenterlineCountFg(mask->pixels, mask->width, mask->height), mask->inkCount);

    EXPECT_FALSE(CenterlineRasterize(QVBezierPath{}, 1.0)) << "no points, no mask";
}

// A picture file of `width` x `height` drawn by `draw`, on white or on transparency.
std::string writePicture(const testing::TemporaryFolder& folder, const std::string& name, std::uint32_t width,
                         std::uint32_t height, bool opaque, const std::function<void(VectorCanvas&)>& draw) {
    VectorCanvas canvas(width, height);
    if (opaque) {
        canvas.setColor(1, 1, 1);
        canvas.rectangle(0, 0, width, height);
        canvas.fill();
    }
    // `draw` has to set its own colour, since an opaque canvas arrives here with white selected.
    draw(canvas);
    const auto file = folder / name;
    // A failed write is reported, but the path is returned all the same, so the caller's mask
    // check will most likely fail too.
    EXPECT_TRUE(writePNGImage({width, height, canvas.rgba()}, file));
    return file.string();
}

// The rectangle is given twice, as the layer's shape and as its four corner points. The picture
// mask depends on the shape: the test below removes just that and gets no mask, although the
// points are still there.
QVBezierPath pictureLayer(const std::string& id, const std::string& file, QVFloat2 min, QVFloat2 max) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.name = id;
    layer.isImage = true;
    layer.imagePath = file;
    layer.shape = QVShape{QVShape::Kind::rect, min, max};
    layer.setLinearPositions(std::vector<QVFloat2>{min, {max.x, min.y}, max, {min.x, max.y}}, true);
    return layer;
}

TEST(SkorraCenterline, PictureMaskTakesAlphaOfCutOutsAndDarkPixelsOfOpaquePictures) {
    testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        bool opaque;
        double grey;  // of the disc
        bool discIsInk;
    };
    // The white disc proves that a cut-out is read by its alpha and not its brightness, and the
    // light grey one that an opaque picture's pixels must be dark enough to be ink.
    const Case cases[] = {
        {"black disc on white", true, 0.0, true},
        {"white disc on transparency", false, 1.0, true},
        {"light grey disc on white", true, 0.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A disc in the picture's upper half: upright, it lands in the upper half of the rectangle,
        // where layer y is smaller (layer y runs down the frame).
        const std::string file =
            writePicture(folder, std::string(c.name) + ".png", 100, 100, c.opaque, [&](VectorCanvas& canvas) {
                canvas.setColor(c.grey, c.grey, c.grey);
                // The box from (30, 10), 40 wide and high, puts the disc's centre at (50, 30) with
                // radius 20. The layer rectangle runs from 0.25 to 0.75, so picture row 30 of 100
                // lands at y 0.25 + 0.3 x 0.5 = 0.4.
                canvas.ellipse(30, 10, 40, 40);
                canvas.fill();
            });
        const auto mask = CenterlineBuildImageMask(pictureLayer("p", file, {0.25f, 0.25f}, {0.75f, 0.75f}), 1.0);
        ASSERT_TRUE(mask);
        // Half the layer for 100 picture pixels turns radius 20 into 0.1 of the layer, or 51.2
        // raster pixels: about 8235 pixels of ink.
        const double discArea = kPi * 0.1 * 0.1 * 512 * 512;  // radius 20 of 100 over half the layer
        if (c.discIsInk) {
            EXPECT_NEAR(double(mask->inkCount), discArea, discArea * 0.05);
            // The flip and the border again: int(0.6 x 512) + 1 = 308, and 257 for the column.
            const int row = int((1.0 - 0.4) * 512) + 1, column = 256 + 1;  // the disc's centre (0.5, 0.4)
            EXPECT_EQ(mask->pixels[std::size_t(row) * mask->width + column], 1);
        } else {
            EXPECT_EQ(mask->inkCount, 0u);
        }
    }
    EXPECT_FALSE(CenterlineBuildImageMask(pictureLayer("p", (folder / "missing.png").string(), {0, 0}, {1, 1}), 1.0));
    // Uses the file that the loop's first case wrote, so the picture exists and the absent
    // rectangle is the one reason left to refuse it. Renaming that case means changing the name
    // here as well.
    QVBezierPath noRect = pictureLayer("p", (folder / "black disc on white.png").string(), {0, 0}, {1, 1});
    noRect.shape.reset();
    EXPECT_FALSE(CenterlineBuildImageMask(noRect, 1.0));
}

TEST(SkorraCenterline, ALetterTracesToOneChainAlongItsMiddleForEveryPreset) {
    const auto mask = CenterlineRasterize(letterC(0.07), 1.0);
    ASSERT_TRUE(mask);
    const auto fromArc = [](double x, double y) {
        // At aspect 1 the raster is 512 square, so the centre is (256, 256) and the radius 153.6
        // pixels. The distance is taken to the full circle, whatever the angle.
        return std::fabs(std::hypot(x - 256, y - 256) - kLetterRadius * 512);
    };
    for (const CenterlinePreset& preset : kCenterlineAttemptPresets) {
        SCOPED_TRACE(preset.fit);
        expectAlongCentre(chainsOf(*mask, preset), *mask, preset, fromArc);
    }
}

TEST(SkorraCenterline, AHandDrawnStrokeTracesToOneChainAlongItsMiddleForEveryPreset) {
    testing::TemporaryFolder folder;
    // A thick wavy stroke on a 960 x 540 picture that fills a 16:9 frame.
    const auto centre = [](double x) { return 270 + 120 * std::sin(2 * kPi * (x - 120) / 720); };
    // The same stroke is recognised by its darkness in one picture and by its alpha in the other;
    // both have to lead to the same centre line.
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "black on white" : "cut out");
        const std::string file =
            writePicture(folder, opaque ? "ink.png" : "cut.png", 960, 540, opaque, [&](VectorCanvas& canvas) {
                // Steps of 4 pixels follow one full wave: row 270 at x 120, row 390 at x 300, row
                // 150 at x 660 and row 270 again at x 840.
                canvas.moveTo(120, centre(120));
                for (int x = 124; x <= 840; x += 4)
                    canvas.lineTo(x, centre(x));
                canvas.setColor(0, 0, 0);
                canvas.stroke(30, VectorCanvas::LineCap::round, VectorCanvas::LineJoin::round);
            });
        const auto mask = CenterlineBuildImageMask(pictureLayer("p", file, {0, 0}, {1, 1}), 16.0 / 9.0);
        ASSERT_TRUE(mask);
        // Distance from the drawn centre line, in raster pixels.
        const double sx = 910.0 / 960.0, sy = 512.0 / 540.0;
        const auto fromCentre = [&](double x, double y) {
            // Finds the nearest point by trying the whole wave in half-pixel steps, which is fine
            // enough for a tolerance of two pixels and needs no solving for the foot of the
            // perpendicular.
            double best = std::numeric_limits<double>::max();
            // Picture row py lies at layer y = py / 540, which is raster row (540 - py) x 512 / 540.
            for (double px = 120; px <= 840; px += 0.5) {
                // Worked through for the point at x 300, row 390: column 300 x 910 / 960 = 284.4
                // and row (540 - 390) x 512 / 540 = 142.2.
                best = std::min(best, std::hypot(x - px * sx, y - (540 - centre(px)) * sy));
            }
            return best;
        };
        for (const CenterlinePreset& preset : kCenterlineAttemptPresets) {
            SCOPED_TRACE(preset.fit);
            expectAlongCentre(chainsOf(*mask, preset), *mask, preset, fromCentre);
        }
    }
}

TEST(SkorraCenterline, ARingBecomesOneClosedLoopWithoutEndExtensions) {
    // A square frame 0.08 of the height wide around the middle.
    const std::vector<QVFloat2> outer{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}};
    // The inner square is the hole, 0.08 in from the outer one on every side, so the skeleton has
    // no loose ends and the trace should come back to its start.
    const std::vector<QVFloat2> inner{{0.28f, 0.28f}, {0.72f, 0.28f}, {0.72f, 0.72f}, {0.28f, 0.72f}};
    std::vector<QVBezierPath> layers{filledLayer("Ring", {outer, inner})};
    // The op edits the list in place and returns the new layers' IDs. A vector source is replaced
    // by its centerline, so layers[0] below is the result, under a new ID.
    const auto ids = SkorraApplyCenterlineOp(layers, {"Ring"}, 1080, 1080);
    ASSERT_TRUE(ids);
    ASSERT_EQ(layers.size(), 1u);
    const QVBezierPath& loop = layers[0];
    EXPECT_EQ(*ids, std::vector<std::string>{loop.layerID});
    EXPECT_NE(loop.layerID, "Ring");
    EXPECT_TRUE(loop.closed());
    EXPECT_EQ(loop.contourCount(), 1u);
    for (const QVBezierPoint& point : loop.points()) {
        EXPECT_EQ(point.type, kQVPointTypeSmooth) << "only fitted points, no straight end extensions";
        const float x = point.position.x, y = point.position.y;
        // Inside the outer square but not inside the hole. The strict comparisons let a point lie
        // on the hole's edge.
        EXPECT_TRUE(x >= 0.2f && x <= 0.8f && y >= 0.2f && y <= 0.8f &&
                    !(x > 0.28f && x < 0.72f && y > 0.28f && y < 0.72f))
            << "inside the frame: " << x << ", " << y;
    }
    EXPECT_EQ(loop.name, "Ring Centerline");
    EXPECT_FALSE(loop.fillEnabled);
    EXPECT_TRUE(loop.strokeEnabled);
    EXPECT_EQ((std::array{loop.strokeR, loop.strokeG, loop.strokeB}), (std::array{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(loop.opacity, 0.5f);
    EXPECT_EQ(loop.lineCap, 0);
    EXPECT_EQ(loop.lineJoin, 0);
    // The frame is 0.08 of the height wide: 86 pixels of a 1080-pixel output. The skeleton's walked
    // length runs a little long on its pixel steps, so the measure comes out somewhat thinner.
    EXPECT_NEAR(loop.strokeWidth, 0.08 * 1080, 0.15 * 0.08 * 1080);
    // Equal widths at both ends mean that the stroke doesn't taper.
    EXPECT_EQ(loop.endWidth, loop.strokeWidth);
}

TEST(SkorraCenterline, ATShapeGivesThreeChainsWhoseOuterEndsAreExtended) {
    // A bar from x 0.2 to 0.8 at the top and a stem down to y 0.2, both 0.06 wide.
    std::vector<QVBezierPath> layers{filledLayer("T", {{{0.2f, 0.74f},
                                                        {0.47f, 0.74f},
                                                        {0.47f, 0.2f},
                                                        {0.53f, 0.2f},
                                                        {0.53f, 0.74f},
                                                        {0.8f, 0.74f},
                                                        {0.8f, 0.8f},
                                                        {0.2f, 0.8f}}})};
    ASSERT_TRUE(SkorraApplyCenterlineOp(layers, {"T"}, 1000, 1000));
    const QVBezierPath& traced = layers[0];
    EXPECT_FALSE(traced.closed());
    // Three branches meet where the stem joins the bar, and each becomes a contour of one layer.
    // The ASSERT protects the range lookups in the loop.
    ASSERT_EQ(traced.contourCount(), 3u);
    // Layer y isn't flipped here, because these positions are used just for distances between one
    // another.
    const auto pixels = [](QVFloat2 p) { return std::pair{p.x * 512.0, p.y * 512.0}; };
    const QVFloat2 junction{0.5f, 0.77f};
    int extendedEnds = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const QVIndexRange range = traced.contourRangeAtIndex(c);
        for (const bool atStart : {true, false}) {
            // A contour's points are consecutive, so its last one is location + length - 1, and
            // `next` is the neighbour one step inwards from whichever end is looked at.
            const std::size_t end = atStart ? range.location : range.location + range.length - 1;
            const std::size_t next = atStart ? end + 1 : end - 1;
            const auto [ex, ey] = pixels(traced.pointAtIndex(end).position);
            const auto [jx, jy] = pixels(junction);
            // Within one stroke width of the crossing, about 31 pixels, an end counts as a
            // junction end. The three outer ends are far beyond that, the nearest being 0.3 of the
            // layer away.
            if (std::hypot(ex - jx, ey - jy) < 0.06 * 512) {
                EXPECT_EQ(traced.pointAtIndex(end).type, kQVPointTypeSmooth) << "a junction end is the chain's own";
                continue;
            }
            // An outer end: an extra corner point half the stroke width beyond the chain's end.
            ++extendedEnds;
            EXPECT_EQ(traced.pointAtIndex(end).type, kQVPointTypeCorner);
            const auto [nx, ny] = pixels(traced.pointAtIndex(next).position);
            // Half the width is 15.4 pixels; the margin is a quarter of the width, 7.7, since the
            // thickness is measured and not exact.
            EXPECT_NEAR(std::hypot(ex - nx, ey - ny), 0.06 * 512 / 2, 0.25 * 0.06 * 512);
        }
    }
    // Of the six ends three meet at the junction. Without this count the test would pass even if
    // no outer end had been looked at.
    EXPECT_EQ(extendedEnds, 3);
}

TEST(SkorraCenterline, NewLayersTakeTheirSourcesPlaces) {
    testing::TemporaryFolder folder;
    const std::string file = writePicture(folder, "stroke.png", 200, 200, true, [](VectorCanvas& canvas) {
        canvas.moveTo(40, 100);
        canvas.lineTo(160, 100);
        canvas.setColor(0, 0, 0);
        canvas.stroke(20, VectorCanvas::LineCap::round);
    });
    QVBezierPath strokeOnly = filledLayer("stroke only", {circle(0.5, 0.5, 0.2)});
    strokeOnly.fillEnabled = false;
    strokeOnly.strokeEnabled = true;
    QVBezierPath unnamed = letterC(0.07);
    unnamed.layerID = "unnamed";
    unnamed.name.clear();
    unnamed.parentGroupID = "group";
    unnamed.transformEnabled = true;
    unnamed.translateX = 0.1f;
    unnamed.rotationZ = 30.0f;
    QVBezierPath picture = pictureLayer("Picture", file, {0.1f, 0.1f}, {0.9f, 0.9f});
    picture.opacity = 0.3f;
    // Its ID is "C", from letterC, which the selection below leaves out.
    const QVBezierPath unselected = letterC(0.05);
    const std::vector<QVBezierPath> before{strokeOnly, unnamed, picture, unselected};
    std::vector<QVBezierPath> layers = before;

    const auto ids = SkorraApplyCenterlineOp(layers, {"stroke only", "unnamed", "Picture"}, 1920, 1080);
    ASSERT_TRUE(ids);
    // Four layers become five: the vector source is exchanged one for one, while the picture stays
    // and gains a layer.
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers[0], before[0]) << "a stroke without a fill is no source";
    EXPECT_EQ(layers[1].name, "Path Centerline") << "the vector source is replaced in place";
    EXPECT_EQ(layers[2].name, "Picture Centerline") << "the picture's centerline goes right before it";
    EXPECT_EQ(layers[3], before[2]) << "the picture stays";
    EXPECT_EQ(layers[4], before[3]) << "an unselected layer is not traced";
    EXPECT_EQ(*ids, (std::vector<std::string>{layers[2].layerID, layers[1].layerID})) << "last source first";

    EXPECT_EQ(layers[1].parentGroupID, "group");
    EXPECT_TRUE(layers[1].transformEnabled);
    EXPECT_EQ(layers[1].translateX, 0.1f);
    EXPECT_EQ(layers[1].rotationZ, 30.0f);
    EXPECT_EQ((std::array{layers[2].strokeR, layers[2].strokeG, layers[2].strokeB}), (std::array{1.0f, 1.0f, 1.0f}))
        << "a picture's centerline is white";
    // The picture's own opacity of 0.3 isn't carried over, unlike that of a vector source.
    EXPECT_EQ(layers[2].opacity, 1.0f);
    EXPECT_FALSE(layers[2].isImage);
}

TEST(SkorraCenterline, NothingTracedLeavesTheListAsItWas) {
    QVBezierPath strokeOnly = letterC(0.07);
    strokeOnly.fillEnabled = false;
    // A triangle wholly beyond the layer's 0 to 1 range, so it has a fill but puts no ink on the
    // raster.
    QVBezierPath outside = filledLayer("outside", {{{1.5f, 1.5f}, {1.8f, 1.5f}, {1.8f, 1.8f}}});
    QVBezierPath group = letterC(0.07);
    group.layerID = "group";
    group.isGroup = true;
    const std::vector<QVBezierPath> before{strokeOnly, outside, group};
    std::vector<QVBezierPath> layers = before;
    // Each selected layer drops out for a reason of its own: no fill, nothing inside the frame, or
    // being a group. The first one still has the ID "C" that letterC gave it.
    EXPECT_FALSE(SkorraApplyCenterlineOp(layers, {"C", "outside", "group"}, 1920, 1080));
    EXPECT_FALSE(SkorraApplyCenterlineOp(layers, {}, 1920, 1080));
    EXPECT_EQ(layers, before);
}

}  // namespace
}  // namespace vantrel
