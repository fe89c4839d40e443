#include "VantrelKit/QVSVGParser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantrel {
namespace {

constexpr double kW = 1920, kH = 1080;

// A layer point on the canvas, in pixels.
std::pair<double, double> canvasPoint(const QVBezierPath& layer, std::size_t index) {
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
    ASSERT_EQ(layers.size(), 4u) << "nothing from <defs>";

    const QVBezierPath& box = layers[0];
    EXPECT_EQ(box.name, "box");
    EXPECT_EQ(box.count(), 4u);
    EXPECT_TRUE(box.closed());
    EXPECT_TRUE(box.fillEnabled);
    EXPECT_EQ((std::array{box.fillR, box.fillG, box.fillB}), (std::array{1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(box.strokeEnabled) << "no stroke unless one is given";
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
        EXPECT_NEAR(std::hypot(x - 1200, y - 500), 100, 1e-3);
        EXPECT_EQ(circle.pointAtIndex(i).type, kQVPointTypeSmooth);
    }

    const QVBezierPath& path = layers[2];
    EXPECT_EQ(path.contourCount(), 2u);
    EXPECT_EQ(path.contourRangeAtIndex(0).length, 3u) << "the closed triangle without a repeated start";
    EXPECT_EQ(path.contourRangeAtIndex(1).length, 3u);
    EXPECT_FALSE(path.closed()) << "one open subpath leaves the layer open";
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
    EXPECT_EQ(layers[0].count(), 5u);
    const QVBezierPoint smooth = layers[0].pointAtIndex(1);
    EXPECT_NEAR(smooth.outHandle.x * kW, -smooth.inHandle.x * kW, 1e-3) << "S mirrors the previous handle";
    const QVBezierPath& arc = layers[1];
    for (std::size_t i = 0; i < arc.count(); ++i) {
        const auto [x, y] = canvasPoint(arc, i);
        EXPECT_NEAR(std::hypot(x - 1100, y - 500), 100, 1e-3);
    }
    const auto [x, y] = canvasPoint(layers[2], 2);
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
    for (const char* shape : cases) {
        SCOPED_TRACE(shape);
        const std::string svg = std::string(R"(<svg viewBox="0 0 160 90"><rect id="red" x="10" y="15" width="60" )"
                                            R"(height="60" fill="#ff0000"/>)") +
                                shape + "</svg>";
        const std::vector<QVBezierPath> layers = QVSVGParser::pathsFromSVGString(svg, kW, kH);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0].name, "red");
    }
    // 1e38 still fits.
    EXPECT_EQ(QVSVGParser::pathsFromSVGString(R"(<svg viewBox="0 0 1920 1080"><path d="M0 0 L1e35 5 L0 9 Z"/></svg>)",
                                              kW, kH)
                  .size(),
              1u);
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
    for (const char* svg : cases) {
        SCOPED_TRACE(svg);
        EXPECT_TRUE(QVSVGParser::pathsFromSVGString(svg, kW, kH).empty());
    }
}

}  // namespace
}  // namespace vantrel
