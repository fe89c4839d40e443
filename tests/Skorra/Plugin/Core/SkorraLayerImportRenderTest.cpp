// Dropped SVG files drawn by the plug-in beside the same files drawn by an independent rasterizer
// (rsvg-convert, which the project's setup installs), at the import's canvas size on the same
// grey: the import keeps what SVG paints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Platform/Media/ImageDecoder.hpp"
#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"
#include "tests/Skorra/Plugin/Core/SkorraFrameFixture.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// The canvas the import fits documents into, so strokes are drawn at the widths it gives them.
constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

// One drawing and the size of the layer list it should import to. A drawing with several shapes
// counts one more for the group around them: "caps" has three lines and expects 4. The two
// invisible rectangles in "hidden" count too, since they are imported as layers.
struct Fixture {
    const char* name;
    const char* svg;     // the root's content
    std::size_t layers;  // what the drop inserts (a group and its shapes, or one shape)
    // Comes last and has a default, so an entry can leave it out. Its text goes into the start tag
    // of the root element, which lets a fixture set a property that its shapes inherit.
    const char* rootAttributes = "";
};

// Each fixture is drawn at 160 x 90 user units, twelve canvas pixels to the unit.
const Fixture kFixtures[] = {
    {"colours",
     R"svg(<rect width="40" height="90" fill="navy"/><rect x="40" width="40" height="90" fill="hsl(120,100%,25%)"/>)svg"
     R"svg(<rect x="80" width="40" height="90" fill="rgb(100%,50%,0%)"/><rect x="120" width="40" height="90" fill="#f80c"/>)svg",
     5},
    {"nonzero", R"svg(<path d="M10 10 H150 V80 H10 Z M50 30 H110 V60 H50 Z" fill="#2060ff"/>)svg", 1},
    {"even-odd with a self-crossing star",
     R"svg(<path d="M80 5 L105 80 L40 32 L120 32 L55 80 Z" fill="#e23b3b" fill-rule="evenodd"/>)svg"
     R"svg(<path d="M20 10 L35 60 L5 30 L35 30 L5 60 Z" fill="#2ecc40"/>)svg",
     3},
    {"hidden",
     R"svg(<rect x="10" y="10" width="60" height="70" fill="cyan" display="none"/>)svg"
     R"svg(<rect x="90" y="10" width="60" height="70" fill="cyan" style="visibility:hidden"/>)svg"
     R"svg(<g style="visibility:hidden"><circle cx="80" cy="45" r="10" fill="gold" visibility="visible"/></g>)svg",
     4},
    {"use",
     R"(<defs><circle id="c" r="20" fill="#ff0000"/><symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10" )"
     R"(fill="teal"/></symbol></defs><use href="#c" x="40" y="45"/><use xlink:href="#c" x="120" y="45" )"
     R"svg(xmlns:xlink="http://www.w3.org/1999/xlink"/><use href="#s" x="70" y="5" width="20" height="20"/>)svg",
     4},
    {"linear gradient under a root without fill",
     R"svg(<defs><linearGradient id="g"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#00ff00"/>)svg"
     R"svg(</linearGradient></defs><rect x="10" y="10" width="140" height="70" fill="url(#g)"/>)svg",
     1,
     R"(fill="none")"},
    {"gradients in user space, turned, and radial",
     R"svg(<defs><linearGradient id="d" gradientUnits="userSpaceOnUse" x1="10" y1="10" x2="70" y2="80">)svg"
     R"svg(<stop offset="0.2" stop-color="gold"/><stop offset="0.8" stop-color="purple"/></linearGradient>)svg"
     R"svg(<radialGradient id="r"><stop offset="0" stop-color="white"/><stop offset="100%" stop-color="#2563eb"/>)svg"
     R"svg(</radialGradient></defs><rect x="10" y="10" width="60" height="70" fill="url(#d)"/>)svg"
     R"svg(<circle cx="115" cy="45" r="35" fill="url(#r)"/>)svg",
     3},
    {"caps",
     R"svg(<g stroke="#111" stroke-width="10"><line x1="20" y1="20" x2="140" y2="20" stroke-linecap="butt"/>)svg"
     R"svg(<line x1="20" y1="45" x2="140" y2="45" stroke-linecap="round"/>)svg"
     R"svg(<line x1="20" y1="70" x2="140" y2="70" stroke-linecap="square"/></g>)svg",
     4},
    {"joins",
     R"svg(<g fill="none" stroke="#00b3a4" stroke-width="8"><polyline points="10,40 30,10 50,40" stroke-linejoin="miter"/>)svg"
     R"svg(<polyline points="60,40 80,10 100,40" stroke-linejoin="round"/>)svg"
     R"svg(<polyline points="110,40 130,10 150,40" stroke-linejoin="bevel"/>)svg"
     R"svg(<polyline points="20,80 60,55 100,80" stroke-miterlimit="1"/></g>)svg",
     5},
    {"dashes", R"svg(<line x1="10" y1="45" x2="150" y2="45" stroke="#ff8c00" stroke-width="6" stroke-dasharray="12 6"/>)svg",
     1},
    {"fill and stroke opacity",
     R"svg(<ellipse cx="80" cy="45" rx="60" ry="32" fill="#0000ff" fill-opacity="0.25" stroke="#ff0000" )svg"
     R"svg(stroke-opacity="0.3" stroke-width="8"/><g opacity="0.5"><circle cx="80" cy="45" r="15" fill="#00ff00"/>)svg"
     R"svg(</g><rect x="5" y="5" width="20" height="20" fill="rgba(255, 255, 255, 0.5)"/>)svg",
     5},
    {"units and percentages",
     R"svg(<rect x="25%" y="10%" width="50%" height="20mm" fill="#9c27b0"/><circle cx="80" cy="80%" r="1pc" fill="#ffd400"/>)svg",
     3},
    {"nested svg",
     R"(<svg x="80" y="0" width="80" height="90" viewBox="0 0 10 10"><rect x="2" y="2" width="6" height="6" )"
     R"svg(fill="#ff5fa2"/></svg><rect x="10" y="10" width="40" height="40" fill="#8b5a2b"/>)svg",
     3},
    {"style sheet and rounded corners",
     R"svg(<style>.a { fill: #2ecc40 } rect.b { fill: #e23b3b; stroke: #111; stroke-width: 3 } #c { fill: orange }</style>)svg"
     R"(<rect class="a" x="10" y="10" width="40" height="70" rx="10"/><rect class="b" x="60" y="10" width="40" )"
     R"svg(height="70" ry="20"/><circle id="c" cx="130" cy="45" r="20"/>)svg",
     4},
    {"clip path of a fill",
     R"svg(<defs><clipPath id="k"><rect x="30" y="20" width="100" height="30"/></clipPath></defs>)svg"
     R"svg(<ellipse cx="80" cy="45" rx="60" ry="35" fill="#111" clip-path="url(#k)"/>)svg",
     1},
    {"arcs, an open first subpath and transforms",
     R"svg(<path d="M20 70 a20 20 0 1120 0 M60 20 L100 20 L100 50" fill="#ffd400" stroke="#2563eb" stroke-width="3"/>)svg"
     R"svg(<rect x="110" y="10" width="20" height="20" fill="#9c27b0" transform="rotate(20 120 20) skewX(10)"/>)svg"
     R"svg(<rect x="0" y="0" width="10" height="10" fill="#00b3a4" transform="matrix(2 0 0 1.5 110 50)"/>)svg",
     4},
};

// Wraps the content in a root whose viewBox is 160 by 90. That has the same 16:9 shape as the 1920
// by 1080 canvas, so both renderers scale by exactly 12 and neither has to add margins.
std::string document(const Fixture& fixture) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90" )") + fixture.rootAttributes +
           ">" + fixture.svg + "</svg>";
}

// Writes each fixture to disk, has rsvg-convert draw it, imports and renders the same file, and
// compares the two pictures pixel by pixel. The frame renderer is set up once and reused for all
// the fixtures.
TEST(SkorraLayerImport, DroppedSVGDrawsAsAnIndependentRasterizerDrawsIt) {
    testing::TemporaryFolder folder;
    testing::SkorraFrames frames(kWidth, kHeight);
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const auto file = folder / "drawing.svg";
        // The temporary stream is closed at the end of this statement, so the whole document is on
        // disk before the command below reads it. Opening it again truncates the previous
        // fixture's text under the same name.
        std::ofstream(file) << document(fixture);
        const auto reference = folder / "reference.png";
        // Both file names are reused in every round. Without this, a run that wrote no picture
        // could be compared with the reference of the fixture before it.
        std::filesystem::remove(reference);
        // The paths are quoted for the shell, so a temporary folder with spaces in its name still
        // works. The size must match kWidth and kHeight, and the background must match the grey
        // the frame renderer draws on, or untouched pixels would differ.
        const std::string command = "rsvg-convert -w 1920 -h 1080 -b '#808080' -o '" + reference.string() + "' '" +
                                    file.string() + "'";
        // A missing or failing rsvg-convert ends the test as a failure at this fixture instead of
        // skipping it, because nothing after this line makes sense without a reference.
        ASSERT_EQ(std::system(command.c_str()), 0) << "rsvg-convert (librsvg2-bin) draws the reference";
        const DecodedImage expected = decodeImageFile(reference);
        ASSERT_EQ(expected.width, kWidth);

        const std::vector<std::vector<QVBezierPath>> dropped = SkorraLayersForFiles({file});
        ASSERT_EQ(dropped.size(), 1u);
        // A wrong layer count is reported without stopping, so the pictures are still compared and
        // show whether the drawing itself is affected.
        EXPECT_EQ(dropped[0].size(), fixture.layers);
        const FxHostImage drawn = frames.render(dropped[0]);
        // The loop below indexes both buffers with the same offsets, so their sizes have to agree
        // before it starts.
        ASSERT_EQ(drawn.rgba.size(), expected.rgba.size());
        // Edges are antialiased differently; a pixel differs when a channel is off by more than 32.
        std::size_t differing = 0;
        // Pixels are four bytes each, and only red, green and blue are compared. A pixel counts
        // once however many of its channels are off, and a difference of exactly 32 still passes.
        for (std::size_t i = 0; i < drawn.rgba.size(); i += 4) {
            int largest = 0;
            for (std::size_t c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(drawn.rgba[i + c]) - int(expected.rgba[i + c])));
            differing += largest > 32;
        }
        // The picture has 2,073,600 pixels, so the limit of 0.005 lets fewer than 10,368 of them
        // differ. That leaves room for edges but not for a missing shape of any real size.
        const double share = double(differing) / double(kWidth * kHeight);
        EXPECT_LT(share, 0.005) << differing << " pixels differ";
    }
}

}  // namespace
}  // namespace vantrel
