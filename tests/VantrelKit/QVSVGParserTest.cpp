/*
 * Feeds SVG text to the parser and checks the Bézier layers it returns. The document's view box is
 * fitted to the canvas, transforms and inherited styles are resolved, and each painted shape
 * becomes a layer, or two where fill and stroke need different opacities. Layer points are stored
 * as fractions of the canvas, so the tests scale them back to pixels before comparing. Shapes that
 * can't be represented are dropped one by one, while an unreadable document gives an empty list.
 */
#include "VantrelKit/QVSVGParser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

constexpr double kW = 1920, kH = 1080;

// A layer point on the canvas, in pixels.
std::pair<double, double> canvasPoint(const QVBezierPath& layer, std::size_t index) {
    // x and y are stored relative to the canvas width and height separately, so each needs its own
    // factor.
    const QVFloat2 p = layer.pointAtIndex(index).position;
    return {p.x * kW, p.y * kH};
}

TEST(QVSVGParser, ShapesBecomeLayersInTheFittedCanvas) {
    // A 192 x 108 document fills the 1920 x 1080 canvas at ten times its size.
    const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 192 108">
        <rect id="box" x="10" y="10" width="20" height="10" fill="#ff0000"/>
        <g transform="translate(100 0)" style="stroke: blue; stroke-width: 2">
            <circle cx="20" cy="50" r="10" fill="none"/>
            <path d="M0 80 L10 80 l0 10 z M20 80 h5 v5"/>
        </g>
        <defs><rect width="5" height="5"/></defs>
        <line x1="0" y1="100" x2="50" y2="100" stroke="rgb(0, 255, 0)"/>
    </svg>)svg";
    const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(svg, kW, kH);
    // The four are the rect, the circle, the path and the line, in document order. The indexes
    // below depend on that.
    ASSERT_EQ(layers.size(), 4u) << "nothing from <defs>";

    const QVBezierPath& box = layers[0];
    EXPECT_EQ(box.name, "box");
    EXPECT_EQ(box.count(), 4u);
    EXPECT_TRUE(box.closed());
    EXPECT_TRUE(box.fillEnabled);
    EXPECT_EQ((std::array{box.fillR, box.fillG, box.fillB}), (std::array{1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(box.strokeEnabled) << "no stroke unless one is given";
    // Point 2 is the corner opposite the origin: (10 + 20, 10 + 10) times ten is (300, 200).
    const auto [x2, y2] = canvasPoint(box, 2);
    EXPECT_NEAR(x2, 300, 1e-3);
    EXPECT_NEAR(y2, 200, 1e-3) << "y runs down as in the document";

    const QVBezierPath& circle = layers[1];
    EXPECT_FALSE(circle.fillEnabled);
    EXPECT_TRUE(circle.strokeEnabled) << "the group's style is inherited";
    EXPECT_EQ(circle.strokeB, 1.0f);
    EXPECT_NEAR(circle.strokeWidth, 20.0f, 1e-4) << "stroke widths scale to the canvas";
    EXPECT_EQ(circle.count(), 4u) << "four smooth quarter arcs, the closing point merged";
    for (std::size_t i = 0; i < circle.count(); ++i) {
        const auto [x, y] = canvasPoint(circle, i);
        // The group's translation is applied before the fit: the centre (20 + 100, 50) becomes
        // (1200, 500) and the radius 10 becomes 100.
        EXPECT_NEAR(std::hypot(x - 1200, y - 500), 100, 1e-3);
        EXPECT_EQ(circle.pointAtIndex(i).type, kQVPointTypeSmooth);
    }

    const QVBezierPath& path = layers[2];
    EXPECT_EQ(path.contourCount(), 2u);
    EXPECT_EQ(path.contourRangeAtIndex(0).length, 3u) << "the closed triangle without a repeated start";
    EXPECT_EQ(path.contourRangeAtIndex(1).length, 3u);
    EXPECT_FALSE(path.closed()) << "one open subpath leaves the layer open";
    // Points are numbered across contours. The first holds 0 to 2, so 4 is the second point of the
    // open one: (20 + 5 + 100, 80) times ten.
    const auto [hx, hy] = canvasPoint(path, 4);
    EXPECT_NEAR(hx, 1250, 1e-3);
    EXPECT_NEAR(hy, 800, 1e-3);

    EXPECT_EQ(layers[3].strokeG, 1.0f);
    EXPECT_EQ(layers[3].count(), 2u);
}

TEST(QVSVGParser, CurvesArcsAndTransforms) {
    const std::string svg = R"svg(<svg viewBox="0 0 1920 1080">
        <path d="M100,100 C150,50 250,50 300,100 S450,150 500,100 Q600,0 700,100 T900,100"/>
        <path d="M1000 500 A100 100 0 0 1 1200 500"/>
        <rect x="0" y="0" width="100" height="100" transform="rotate(90) scale(2)"/>
    </svg>)svg";
    const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(svg, kW, kH);
    ASSERT_EQ(layers.size(), 3u);
    // The start point plus one point for each of the C, S, Q and T segments. The quadratic ones
    // are held as cubics without extra points.
    EXPECT_EQ(layers[0].count(), 5u);
    const QVBezierPoint smooth = layers[0].pointAtIndex(1);
    // Handles are relative to their point. At (300, 100) the incoming control is at x = 250, or
    // -50, so the mirrored one is at +50.
    EXPECT_NEAR(smooth.outHandle.x * kW, -smooth.inHandle.x * kW, 1e-3) << "S mirrors the previous handle";
    const QVBezierPath& arc = layers[1];
    for (std::size_t i = 0; i < arc.count(); ++i) {
        const auto [x, y] = canvasPoint(arc, i);
        // The endpoints are 200 apart and the radius is 100, so the arc is a half circle around
        // (1100, 500). Each point it is split into has to lie on that circle.
        EXPECT_NEAR(std::hypot(x - 1100, y - 500), 100, 1e-3);
    }
    const auto [x, y] = canvasPoint(layers[2], 2);
    // The corner (100, 100) doubles to (200, 200), and a quarter turn maps (x, y) to (-y, x).
    // Points off the canvas are kept, not clamped.
    EXPECT_NEAR(x, -200, 1e-3);
    EXPECT_NEAR(y, 200, 1e-3);
}

TEST(QVSVGParser, ShapesTooLargeForAFloatAreLeftOutAndTheRestKept) {
    // Numbers the reader takes as finite that a layer's floats cannot hold once transformed.
    const char* cases[] = {
        R"(<path d="M100 20 L1e308 45 L100 70 Z" fill="#0000ff"/>)",
        R"(<path d="M100 20 L1e42 45 L100 70 Z" fill="#0000ff"/>)",
        R"svg(<rect x="100" y="20" width="10" height="10" transform="scale(1e300)"/>)svg",
        R"(<path d="M100 20 C1e200 20 100 1e200 120 70" fill="#0000ff"/>)",
        R"(<line x1="100" y1="20" x2="120" y2="70" stroke="#000" stroke-width="1e300"/>)",
    };
    // The 160 x 90 view box is scaled by 12. That takes 1e308 past the range of a double, while
    // 1e42 stays finite as a double and fails only as a float, so both checks are needed. The
    // other cases overflow through a transform, a control point and a stroke width.
    for (const char* shape : cases) {
        SCOPED_TRACE(shape);
        const std::string svg = std::string(R"(<svg viewBox="0 0 160 90"><rect id="red" x="10" y="15" width="60" )"
                                            R"(height="60" fill="#ff0000"/>)") +
                                shape + "</svg>";
        const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(svg, kW, kH);
        // The valid rect before the oversized shape has to survive: one bad shape must not cost
        // the whole document.
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].name, "red");
    }
    // 1e38 still fits.
    EXPECT_EQ(QVSVGParser::pathsFromSVGString(R"(<svg viewBox="0 0 1920 1080"><path d="M0 0 L1e35 5 L0 9 Z"/></svg>)",
                                              kW, kH)
                  .size(),
              1u);
}

TEST(QVSVGParser, LayersKeepWhatSVGPaints) {
    const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 192 108">
        <defs><linearGradient id="g" x1="0" x2="0" y1="0" y2="1"><stop offset="0" stop-color="red"/>
          <stop offset="1" stop-color="blue"/></linearGradient>
          <pattern id="p" width="4" height="4"><rect width="2" height="2"/></pattern></defs>
        <path id="dash" d="M0 10 H100" stroke="teal" stroke-width="2" stroke-linecap="round" stroke-linejoin="bevel"
              stroke-dasharray="5 10" fill="none"/>
        <path id="dots" d="M0 20 H100" stroke="gold" stroke-width="2" stroke-linecap="round"
              stroke-dasharray="0 6" fill="none"/>
        <rect id="grad" x="10" y="30" width="20" height="20" fill="url(#g)"/>
        <rect id="both" x="40" y="30" width="20" height="20" fill="navy" fill-opacity="0.5" stroke="white"/>
        <rect id="gone" display="none" x="70" y="30" width="5" height="5"/>
        <rect id="pattern" x="80" y="30" width="5" height="5" fill="url(#p)"/>
        <rect id="fallback" x="90" y="30" width="5" height="5" fill="url(#missing) crimson"/>
        <rect id="invisible" width="192" height="108" fill="none"/>
    </svg>)svg";
    const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(svg, kW, kH);
    // Seven layers from nine shapes: "both" gives two, while "pattern" and "invisible" give none.
    // "gone" still counts, as a hidden layer.
    ASSERT_EQ(layers.size(), 7u) << "the pattern paints nothing, the invisible box is left out";
    const QVBezierPath& dash = layers[0];
    EXPECT_EQ(dash.name, "dash");
    // Round cap, bevel join and dashed stroke, as the layer's numeric codes.
    EXPECT_EQ((std::array{dash.lineCap, dash.lineJoin, dash.strokeStyle}), (std::array<std::uint8_t, 3>{1, 2, 1}));
    EXPECT_NEAR(dash.strokeWidth, 20, 1e-4);
    // A round cap adds half the stroke width at each end. The 5-unit dash is 50 px, plus 20 makes
    // 70, and the gap loses the same 20, so the period stays at 150 px.
    EXPECT_NEAR(dash.dashLength, 50 + 20, 1e-3) << "the round caps' length joins the flat-ended dash";
    EXPECT_NEAR(dash.dashGap, 100 - 20, 1e-3);
    EXPECT_NEAR(dash.strokeG, 128 / 255.0f, 1e-6);
    EXPECT_EQ(layers[1].strokeStyle, 2) << "zero-length dashes with round caps are dots";
    // The 60 px period less the dot's own 20 px diameter leaves a gap of 40.
    EXPECT_NEAR(layers[1].dotGap, 60 - 20, 1e-3);

    const QVBezierPath& gradient = layers[2];
    EXPECT_TRUE(gradient.fillEnabled);
    EXPECT_EQ(gradient.fillColorMode, 1);
    // The layer has no plain field for the gradient. It travels as a one-lane timeline in JSON, so
    // the test reads it back through the timeline parser.
    const auto timeline = QVTimeline::timelineFromJSON(gradient.animationJSON);
    ASSERT_TRUE(timeline);
    const QVLane* lane = timeline->laneWithKey("Fill Gradient");
    ASSERT_NE(lane, nullptr);
    const std::vector<double>& values = lane->keyposes.at(0).values;
    // Two leading values, the kind and the direction, then five for each stop. A stop begins with
    // its position, so the second starts at index 7 and its blue is at 10.
    ASSERT_EQ(values.size(), 2u + 2 * 5);
    EXPECT_EQ(values[0], 1) << "linear";
    EXPECT_NEAR(values[1], 0, 1e-9) << "running down, as the document's vector";
    EXPECT_NEAR(values[2], 0, 1e-6);
    EXPECT_NEAR(values[7], 1, 1e-6) << "its stops at the box's edges";
    EXPECT_EQ(values[10], 1) << "the second stop is blue";

    // A fill and a stroke of different opacities: the fill's layer under the stroke's.
    EXPECT_EQ(layers[3].name, "both");
    EXPECT_TRUE(layers[3].fillEnabled);
    EXPECT_FALSE(layers[3].strokeEnabled);
    // The fill's opacity becomes that of its layer. One layer has a single opacity, so the fully
    // opaque stroke can't share it.
    EXPECT_FLOAT_EQ(layers[3].opacity, 0.5f);
    EXPECT_FALSE(layers[4].fillEnabled);
    EXPECT_TRUE(layers[4].strokeEnabled);
    EXPECT_FLOAT_EQ(layers[4].opacity, 1.0f);
    EXPECT_NE(layers[3].layerID, layers[4].layerID);

    EXPECT_TRUE(layers[5].hidden) << "display none: kept, not drawn";
    EXPECT_EQ(layers[6].name, "fallback");
    // The gradient reference leads nowhere, so the colour after it is used: crimson, whose red is
    // 220.
    EXPECT_NEAR(layers[6].fillR, 220 / 255.0f, 1e-6);
}

TEST(QVSVGParser, HostileDocumentsAreBounded) {
    // Ten <use> each of ten levels down would ask for ten billion shapes; a <use> of its own
    // ancestor for endless ones.
    std::string bomb = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><defs>)"
                       R"(<rect id="l0" width="1" height="1"/>)";
    // Each level refers ten times to the one below, so the text grows by ten elements a level
    // while the shapes it asks for grow tenfold.
    for (int level = 1; level <= 10; ++level) {
        bomb += "<g id=\"l" + std::to_string(level) + "\">";
        for (int copy = 0; copy < 10; ++copy) bomb += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        bomb += "</g>";
    }
    bomb += R"(</defs><use href="#l10"/><g id="loop"><use href="#loop"/><rect width="2" height="2"/></g></svg>)";
    const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(bomb, kW, kH);
    // Reaching the limit does not discard the document: some layers still come back.
    EXPECT_GT(layers.size(), 0u);
    EXPECT_LE(layers.size(), 20'000u);

    // A huge path of tiny overlapping curves filled non-zero: too many pieces to outline, so it is
    // drawn even-odd, not stalled on.
    std::string path = R"(<svg viewBox="0 0 100 100"><path d="M0 0)";
    // Each round adds two curves and ends where it began, at the origin, so 20,000 rounds give
    // 40,000 curves lying on top of each other.
    for (int i = 0; i < 20'000; ++i) path += " C100 0 100 100 0 100 C0 50 100 50 0 0";
    path += R"("/></svg>)";
    EXPECT_EQ(QVSVGParser::pathsFromSVGString(path, kW, kH).size(), 1u);
}

TEST(QVSVGParser, UnreadableDocumentsGiveNothing) {
    const char* cases[] = {
        "",
        "not xml",
        "<html><rect width='1' height='1'/></html>",
        "<svg viewBox='0 0 10 10'></svg>",
        R"(<!DOCTYPE svg [<!ENTITY big "xxxxxxxx">]><svg viewBox="0 0 10 10"><rect width="&big;" height="1"/></svg>)",
        "<svg viewBox='0 0 10 10'><path d='M 1 1 Q 5'/></svg>",
    };
    // The cases fail at different stages: no XML at all, a root that is not svg, an svg without
    // shapes, an entity declared in a DOCTYPE, and a curve command with too few numbers, which
    // leaves a path of one point.
    for (const char* svg : cases) {
        SCOPED_TRACE(svg);
        EXPECT_TRUE(QVSVGParser::pathsFromSVGString(svg, kW, kH).empty());
    }
}

}  // namespace
}  // namespace vantrel
