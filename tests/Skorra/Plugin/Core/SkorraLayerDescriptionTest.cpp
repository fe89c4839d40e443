/*
 * Feeds JSON descriptions to SkorraLayersFromDescription and checks the layers that come back, or
 * the exact text of the std::invalid_argument thrown when a description is refused. Two tests
 * cover accepted input, one for drawn paths and one for pictures whose file paths depend on a base
 * folder. The third walks a table of bad descriptions, so a changed message has to be changed
 * there as well. The tests share no state, and the order in which they run does not matter.
 */
#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"

namespace vantrel {
namespace {

// The two layers split the keys between them, so what one leaves out shows the defaults and what
// the other sets shows the reading. The first has a stroke and a lane but no fill; the second has
// a sketch and a fill but no stroke.
TEST(SkorraLayerDescription, ReadsLayersWithTheirStrokeSketchAndLanes) {
    const auto layers = SkorraLayersFromDescription(nlohmann::json::parse(R"({"layers": [
        {"name": "Arrow", "points": [[0.1, 0.2], [0.5, 0.6], [0.9, 0.2]], "opacity": 0.5,
         "stroke": {"width": 12, "color": [1, 0.5, 0], "cap": "round", "join": "bevel", "style": "dashed",
                    "endMarker": "arrowhead", "endMarkerSize": 2},
         "lanes": {"Draw On End": [[1, 100], [0, 10]]}},
        {"points": [[0.1, 0.1], [0.4, 0.1], [0.4, 0.4], [0.6, 0.6], [0.8, 0.6], [0.8, 0.8]], "closed": true,
         "contourStarts": [3], "cornerRadius": 0.02, "sketch": {"roughness": 2, "strokes": 2, "seed": 9},
         "fill": {"color": [0, 1, 0], "style": "cross", "gap": 12, "angle": 30, "weight": 2}}
    ]})"));
    ASSERT_EQ(layers.size(), 2u);
    const QVBezierPath& arrow = layers[0];
    EXPECT_EQ(arrow.name, "Arrow");
    EXPECT_EQ(arrow.count(), 3u);
    EXPECT_FALSE(arrow.closed());
    EXPECT_FLOAT_EQ(arrow.opacity, 0.5f);
    EXPECT_FLOAT_EQ(arrow.strokeWidth, 12.0f);
    EXPECT_FLOAT_EQ(arrow.strokeG, 0.5f);
    EXPECT_EQ(arrow.lineCap, kSkorraLineCapRound);
    EXPECT_EQ(arrow.lineJoin, kSkorraLineJoinBevel);
    EXPECT_EQ(arrow.strokeStyle, kSkorraStrokeStyleDashed);
    EXPECT_EQ(arrow.endMarker, kSkorraMarkerArrowhead);
    // The lane lists its keyposes backwards, fraction 1 at 100 and fraction 0 at 10. Half way
    // between 10 and 100 is 55 percent, which reads as 0.55; this comes out only if the keyposes
    // are sorted by fraction before they are interpolated.
    EXPECT_FLOAT_EQ(SkorraStrokeDrawOnAtFraction(arrow, nullptr, 0.5).end, 0.55f) << "keyposes are put in time order";

    const QVBezierPath& shapes = layers[1];
    // One start at 3 cuts the six points into two contours, points 0 to 2 and points 3 to 5. The
    // first contour's start is implied and not listed.
    EXPECT_EQ(shapes.contourCount(), 2u);
    EXPECT_TRUE(shapes.closed());
    // Point 4 belongs to the second contour, so this shows the single cornerRadius reaching past
    // the first one.
    EXPECT_FLOAT_EQ(shapes.cornerRadiusAtIndex(4), 0.02f);
    EXPECT_TRUE(shapes.sketchEnabled);
    EXPECT_EQ(shapes.sketchStrokes, 2);
    EXPECT_EQ(shapes.sketchSeed, 9u);
    EXPECT_TRUE(shapes.strokeEnabled) << "defaults stay";
    EXPECT_TRUE(shapes.fillEnabled);
    EXPECT_FLOAT_EQ(shapes.fillG, 1.0f);
    EXPECT_EQ(shapes.sketchFillStyle, 2);
    EXPECT_FLOAT_EQ(shapes.sketchFillGap, 12.0f);
    EXPECT_FLOAT_EQ(shapes.sketchFillAngle, 30.0f);
    // Fill is off unless the description has a fill entry, while stroke is on without one, as the
    // second layer shows.
    EXPECT_FALSE(arrow.fillEnabled);
}

TEST(SkorraLayerDescription, ReadsPicturesBesideTheDescription) {
    // The second argument is the folder that relative image paths are joined to; the absolute path
    // of the second picture is kept as written. The first rect names its corners in reverse order
    // to show that they are sorted into min and max.
    const auto layers = SkorraLayersFromDescription(nlohmann::json::parse(R"({"layers": [
        {"name": "Sticker", "image": "art/sticker.png", "rect": [[0.6, 0.5], [0.2, 0.1]],
         "fill": {"color": [1, 0, 0], "amount": 0.25}},
        {"image": "/pictures/logo.png", "rect": [[0, 0], [1, 1]]}]})"),
                                                    "/projects/demo");
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_TRUE(layers[0].isImage);
    EXPECT_EQ(layers[0].imagePath, "/projects/demo/art/sticker.png");
    // An assertion that stops the test here keeps the next two lines from dereferencing an empty
    // rect shape.
    ASSERT_TRUE(layers[0].rectShape());
    EXPECT_EQ(layers[0].rectShape()->min, (QVFloat2{0.2f, 0.1f}));
    EXPECT_EQ(layers[0].rectShape()->max, (QVFloat2{0.6f, 0.5f}));
    EXPECT_FALSE(layers[0].strokeEnabled);
    EXPECT_TRUE(layers[0].fillEnabled);
    EXPECT_EQ(layers[0].fillTint, 0.25f);
    EXPECT_EQ(layers[1].imagePath, "/pictures/logo.png");
}

TEST(SkorraLayerDescription, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        const char* json;
        const char* message;
    };
    // Messages count layers from 1, so the only layer in a list is "layer 1". Contour starts must
    // leave at least two points on both sides: with three points, a start at 1 strands point 0 and
    // a start at 2 strands point 2. The last two cases are valid JSON numbers that exceed the
    // float range of about 3.4e38.
    const Case cases[] = {
        {"no layer list", R"({"paths": []})", "The description must be an object with a \"layers\" list."},
        {"point of three numbers", R"({"layers": [{"points": [[0, 0, 0]]}]})", "layer 1: each point must be [x, y]."},
        {"unknown cap", R"({"layers": [{"points": [], "stroke": {"cap": "pointy"}}]})",
         "layer 1: cap must be one of butt, round, square."},
        {"text for a number", R"({"layers": [{"points": [], "opacity": "half"}]})",
         "layer 1: opacity must be a finite number."},
        {"contour start outside", R"({"layers": [{"points": [[0, 0], [1, 1]], "contourStarts": [5]}]})",
         "layer 1: a contour start lies outside the points."},
        {"contour start at the first point", R"({"layers": [{"points": [[0, 0], [1, 1]], "contourStarts": [0]}]})",
         "layer 1: a contour start cannot be 0: the first contour starts there already."},
        {"contour starts unsorted and repeated",
         R"({"layers": [{"points": [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0.5]], "contourStarts": [2, 2, 1, 3]}]})",
         "layer 1: contour starts must rise, each one after the one before."},
        {"contour starts falling",
         R"({"layers": [{"points": [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0.5], [0.5, 0.5]], "contourStarts": [4, 2]}]})",
         "layer 1: contour starts must rise, each one after the one before."},
        {"a one-point first contour", R"({"layers": [{"points": [[0, 0], [1, 0], [1, 1]], "contourStarts": [1]}]})",
         "layer 1: contour start 1 leaves a contour of one point; each needs two."},
        {"a one-point last contour", R"({"layers": [{"points": [[0, 0], [1, 0], [1, 1]], "contourStarts": [2]}]})",
         "layer 1: the last contour start leaves a contour of one point; each needs two."},
        {"a contour start between points", R"({"layers": [{"points": [[0, 0], [1, 1]], "contourStarts": [0.5]}]})",
         "layer 1: a contour start must be a whole point number."},
        {"empty lane", R"({"layers": [{"points": [], "lanes": {"Opacity": []}}]})",
         "layer 1: lane Opacity must be a list of [fraction, value...]."},
        {"image without rect", R"({"layers": [{"image": "a.png"}]})",
         "layer 1: an image needs rect: [[x0, y0], [x1, y1]]."},
        {"image that is no path", R"({"layers": [{"image": 3, "rect": [[0, 0], [1, 1]]}]})",
         "layer 1: image must be a file path."},
        {"number for a name", R"({"layers": [{"name": 5, "points": [[0, 0], [1, 1]]}]})",
         "layer 1: name must be text."},
        {"point beyond what a layer holds", R"({"layers": [{"points": [[1e300, 0]]}]})",
         "layer 1: a point is too large."},
        {"stroke width beyond what a layer holds", R"({"layers": [{"points": [], "stroke": {"width": -1e39}}]})",
         "layer 1: width is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only std::invalid_argument counts as a refusal. A JSON syntax error throws another type,
        // which would escape the loop and end the test, so the texts in the table must parse.
        // ADD_FAILURE does not throw, so an accepted description is reported and the next case
        // still runs.
        try {
            SkorraLayersFromDescription(nlohmann::json::parse(c.json));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vantrel
