/*
 * Checks the round control surface on which pucks are dragged, first its plain geometry functions
 * and then the widget. Positions are normalised, with the centre at (0, 0), the rim of the travel
 * area at length 1 and y pointing up; the view's geometry turns them into points. The widget tests
 * send mouse events through QTest, and the fixture logs the resulting callbacks as short strings,
 * so that both their kind and their order can be compared. The last test draws two filled views
 * into an image without comparing it.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QTest>

#include "Platform/UI/Screenshot.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// A track radius of 0 makes a free puck; any other used here binds the puck to a circle of that
// radius.
std::shared_ptr<LumethSurfacePuck> puckAt(double x, double y, double track = 0, std::string glyph = "") {
    auto puck = std::make_shared<LumethSurfacePuck>();
    puck->position = {x, y};
    puck->trackRadius = track;
    puck->textGlyph = std::move(glyph);
    return puck;
}

TEST(LumethSurfaceGeometryTest, SizesTheCircleAroundItsLabels) {
    struct Case {
        double width, height, horizontalInset, diameter;
    };
    // Labels shrink the circle only while it stays above 140 points (or the short side).
    for (const Case c : {Case{300, 120, 0, 120}, Case{400, 400, 65, 270}, Case{400, 400, 205, 140},
                         Case{400, 400, 0, 384}, Case{6, 6, 0, 10}}) {
        // The inset comes off both sides: 400 − 2 × 65 = 270. An inset of 205 would leave nothing,
        // so the floor of 140 applies. Even a 6 × 6 view gets a diameter of 10, which makes left
        // −2.
        const auto g = LumethSurfaceGeometryFor(c.width, c.height, c.horizontalInset, 0);
        EXPECT_EQ(g.diameter, c.diameter) << c.width << "x" << c.height << " inset " << c.horizontalInset;
        EXPECT_EQ(g.left, (c.width - c.diameter) / 2);
        EXPECT_EQ(g.ringInnerRadius, c.diameter / 2 - 7);
        EXPECT_EQ(g.travelRadius, c.diameter / 2 - 13);
    }
}

TEST(LumethSurfaceGeometryTest, PlacesPucksWhereTheyCanBe) {
    struct Case {
        std::shared_ptr<LumethSurfacePuck> puck;
        bool xLive, yLive;
        LumethPuckPoint drawn;
        bool pinned;
    };
    const double h = std::sqrt(0.5);
    // The free puck at (0.8, 0.8) has length 1.13 and is drawn on the rim as pinned, but 1.0001 is
    // within the tolerance and stays. An axis that is not live draws at 0. A track puck keeps only
    // its direction: (0, 2) on radius 0.5 becomes (0, 0.5) without being pinned, and at the
    // centre, where there is no direction, it is drawn at angle 0.
    const Case cases[] = {
        {puckAt(0.8, 0.8), true, true, {h, h}, true},
        {puckAt(1.0001, 0), true, true, {1.0001, 0}, false},
        {puckAt(0.5, 0.5), false, true, {0, 0.5}, false},
        {puckAt(0, 0, 0.6), true, true, {0.6, 0}, false},
        {puckAt(0, 2, 0.5), true, true, {0, 0.5}, false},
    };
    for (const auto& c : cases) {
        const auto drawn = LumethSurfaceDrawnPosition(*c.puck, c.xLive, c.yLive);
        EXPECT_NEAR(drawn.position.x, c.drawn.x, 1e-9);
        EXPECT_NEAR(drawn.position.y, c.drawn.y, 1e-9);
        EXPECT_EQ(drawn.pinned, c.pinned);
    }
    EXPECT_EQ(LumethSurfacePuckRadius(*puckAt(0, 0)), 6);
    EXPECT_EQ(LumethSurfacePuckRadius(*puckAt(0, 0, 0, "ABC")), 9);

    // The nearest puck within 12 points wins, the later one on a tie; none near: the active one.
    const double travel = 100;
    const LumethSurfacePucks pucks{puckAt(0.08, 0), puckAt(-0.05, 0), puckAt(0, 0.05), puckAt(0.5, 0.5)};
    bool grabbed = false;
    // The first three pucks are 8, 5 and 5 points from this press, so 2 beats 1 as the later of
    // the tie. The second press has no puck within reach and yields the active one; an active
    // index of 9 is past the end of the list and becomes 0.
    EXPECT_EQ(LumethSurfacePuckIndexForPress(pucks, 3, {0, 0}, travel, true, true, grabbed), 2u);
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(LumethSurfacePuckIndexForPress(pucks, 3, {-0.9, -0.1}, travel, true, true, grabbed), 3u);
    EXPECT_FALSE(grabbed);
    EXPECT_EQ(LumethSurfacePuckIndexForPress(pucks, 9, {-0.9, -0.1}, travel, true, true, grabbed), 0u);
}

TEST(LumethSurfaceGeometryTest, HueEdgeColoursAreInGamutAndFollowTheHue) {
    for (double hue = 0; hue < 360; hue += 15) {
        const auto colour = LumethHueEdgeColour(hue);
        for (double channel : colour) {
            EXPECT_GE(channel, 0);
            EXPECT_LE(channel, 1);
        }
        // At the gamut edge at least one channel is nearly exhausted or full.
        EXPECT_TRUE(*std::min_element(colour.begin(), colour.end()) < 0.05 ||
                    *std::max_element(colour.begin(), colour.end()) > 0.95)
            << hue;
    }
    const auto red = LumethHueEdgeColour(29);  // OKLab hue of sRGB red
    EXPECT_GT(red[0], red[1]);
    EXPECT_GT(red[0], red[2]);
    const auto blue = LumethHueEdgeColour(264);
    EXPECT_GT(blue[2], blue[0]);
}

class LumethSurfaceCircleViewTest : public ::testing::Test {
protected:
    LumethSurfaceCircleViewTest() {
        view.resize(200, 200);
        view.show();
        view.onDragBegan = [this](std::size_t i) { events.push_back("began " + std::to_string(i)); };
        view.onPuckMovedTo = [this](std::size_t i, LumethPuckPoint p) {
            events.push_back("moved " + std::to_string(i));
            last = p;
        };
        view.onDragEnded = [this](std::size_t i) { events.push_back("ended " + std::to_string(i)); };
        view.onResetToCentre = [this](std::size_t i) { events.push_back("reset " + std::to_string(i)); };
    }

    // The view point of a normalised surface point.
    QPoint at(double x, double y) const {
        // View y grows downwards, hence the minus. Rounding to whole points shifts a position
        // slightly, which the tolerances of 0.02 absorb.
        const auto g = view.geometry();
        return QPoint(int(std::lround(g.centreX + x * g.travelRadius)), int(std::lround(g.centreY - y * g.travelRadius)));
    }

    // Declared before view so that it is initialised first: a QWidget can't be created without a
    // QApplication.
    QApplication& application = testing::qtTestApplication();
    LumethSurfaceCircleView view;
    std::vector<std::string> events;
    LumethPuckPoint last;
};

TEST_F(LumethSurfaceCircleViewTest, DragsAPuckKeepingItsGrabOffsetInsideTheDisc) {
    view.setPucks({puckAt(0, 0), puckAt(0.5, 0)});
    const double travel = view.geometry().travelRadius;  // 87
    // A press 10 points right of puck 1 grabs it with that offset.
    const QPoint press = at(0.5 + 10 / travel, 0);
    QTest::mousePress(&view, Qt::LeftButton, {}, press);
    EXPECT_EQ(view.activePuck(), 1u);
    // The puck rises by the 20 points that the pointer moved and its x stays at 0.5; without the
    // offset it would jump 10 points to the right.
    QTest::mouseMove(&view, press + QPoint(0, -20));
    EXPECT_NEAR(last.x, 0.5, 0.02);
    EXPECT_NEAR(last.y, 20 / travel, 0.02);
    // Far outside: the pointer is clamped to the rim before the offset comes off, then again.
    QTest::mouseMove(&view, at(3, 0));
    EXPECT_LE(std::hypot(last.x, last.y), 1 + 1e-9);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(3, 0));
    EXPECT_EQ(events, (std::vector<std::string>{"began 1", "moved 1", "moved 1", "ended 1"}));

    // After cancelDrag the release reports nothing.
    events.clear();
    QTest::mousePress(&view, Qt::LeftButton, {}, at(0, 0));
    view.cancelDrag();
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(0, 0));
    EXPECT_EQ(events, (std::vector<std::string>{"began 0"}));
}

TEST_F(LumethSurfaceCircleViewTest, AxesTracksAndDoubleClicks) {
    // Only the horizontal axis live: a free puck stays on it.
    view.setPucks({puckAt(0, 0)});
    view.setYAxisLive(false);
    QTest::mousePress(&view, Qt::LeftButton, {}, at(0, 0));
    QTest::mouseMove(&view, at(0.4, 0.4));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(0.4, 0.4));
    EXPECT_NEAR(last.x, 0.4, 0.02);
    EXPECT_EQ(last.y, 0);

    // No live axis: nothing reacts.
    view.setXAxisLive(false);
    events.clear();
    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(0, 0));
    EXPECT_TRUE(events.empty());
    view.setXAxisLive(true);
    view.setYAxisLive(true);

    // A track puck grabbed 10° ahead of its angle stays 10° behind the pointer, on its circle.
    view.setPucks({puckAt(0.5, 0, 0.5)});
    const double ahead = 10 * std::numbers::pi / 180;
    // The chord of 10° on radius 0.5 is 0.087 of the travel radius, under 8 points, so the press
    // is within reach of the puck. The pointer then goes to 90° and the puck to 80°; the pointer's
    // distance of 0.8 has no effect.
    QTest::mousePress(&view, Qt::LeftButton, {}, at(0.5 * std::cos(ahead), 0.5 * std::sin(ahead)));
    QTest::mouseMove(&view, at(0, 0.8));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(0, 0.8));
    EXPECT_NEAR(std::hypot(last.x, last.y), 0.5, 1e-9);
    EXPECT_NEAR(std::atan2(last.y, last.x), std::numbers::pi / 2 - ahead, 0.05);

    // A press just outside the ring is ignored; a double click on empty surface resets the active puck.
    events.clear();
    const auto g = view.geometry();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(int(g.centreX + g.diameter / 2 + 2), int(g.centreY)));
    EXPECT_TRUE(events.empty());
    QTest::mouseDClick(&view, Qt::LeftButton, {}, at(-0.7, -0.3));
    // Only the last event is compared, as the clicks that make up a double click can log others
    // first. The reset stores (0, 0) even for a track puck.
    EXPECT_EQ(events.back(), "reset 0");
    EXPECT_EQ(view.pucks()[0]->position, (LumethPuckPoint{0, 0}));
}

TEST_F(LumethSurfaceCircleViewTest, KeepsTheDraggedPuckThroughARefreshAndTakesClouds) {
    view.setPucks({puckAt(0, 0), puckAt(0.3, 0.3)});
    QTest::mousePress(&view, Qt::LeftButton, {}, at(0.3, 0.3));
    QTest::mouseMove(&view, at(0.6, 0.3));
    // The new list carries the position from before the drag, 0.3. The dragged puck has to keep
    // 0.6, or it would jump away from the pointer.
    view.setPucks({puckAt(0, 0), puckAt(0.3, 0.3)});  // the panel refreshes from the controls
    EXPECT_NEAR(view.pucks()[1]->position.x, 0.6, 0.02);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, at(0.6, 0.3));
    view.setPucks({});
    // An empty list leaves one puck in the view, not none.
    EXPECT_EQ(view.pucks().size(), 1u);

    std::vector<double> bins(72 * 12, 0);
    // The index is hue bin × 12 + radius bin. Radius bin 0 is left out of the peak, so the 7 put
    // into radius bin 3 below becomes the peak although this 50 is still there.
    bins[5 * 12] = 50;  // radius bin 0 only: no peak
    view.applyChromaCloud(bins, std::vector<double>(10, 1), 72, 12);
    EXPECT_EQ(view.chromaPeak(), 0);
    EXPECT_FALSE(view.hasChromaRegion());  // a region of another size is dropped
    bins[5 * 12 + 3] = 7;
    view.applyChromaCloud(bins, bins, 72, 12);
    EXPECT_EQ(view.chromaPeak(), 7);
    EXPECT_EQ(view.chromaRegionPeak(), 7);
    // One value short of 72 × 12 = 864: the whole cloud is refused and the earlier peak of 7 goes
    // with it.
    view.applyChromaCloud(std::vector<double>(863, 1), std::nullopt, 72, 12);
    EXPECT_EQ(view.chromaPeak(), 0);
    view.applyToneCloud(std::vector<double>{1, 4, 2}, std::vector<double>{1});
    EXPECT_EQ(view.tonePeak(), 4);
}

TEST_F(LumethSurfaceCircleViewTest, Screenshot) {
    QWidget row;
    row.resize(460, 220);
    // The parent, row, owns both views and deletes them when it goes out of scope.
    auto* hueView = new LumethSurfaceCircleView(&row);
    hueView->setGeometry(0, 0, 230, 220);
    hueView->setRing(LumethRingKind::hue);
    hueView->setXAxisLabels({"Cool", "Warm"});
    hueView->setPolarAxes(true);
    auto tint = puckAt(0.35, 0.2, 0, "T");
    auto angle = puckAt(0, 0.7, 0.7, "H");
    // The last puck has length 1.5, so the image also shows one pinned to the rim.
    hueView->setPucks({tint, angle, puckAt(1.2, -0.9)});
    std::vector<double> chroma(72 * 12, 0);
    for (int a = 0; a < 72; ++a) {
        // A made-up blob around hue bin 8: 38 in radius bin 1, falling by 4 per hue bin and 2 per
        // radius bin, with 0 as the lower bound because counts can't be negative.
        for (int r = 1; r < 12; ++r) chroma[a * 12 + r] = std::max(0.0, 40 - std::abs(a - 8) * 4.0 - r * 2.0);
    }
    hueView->applyChromaCloud(chroma, std::nullopt, 72, 12);
    hueView->setChromaCast({0.4, 0.25});
    hueView->setCastAvailable(true);
    auto* toneView = new LumethSurfaceCircleView(&row);
    toneView->setGeometry(230, 0, 230, 220);
    toneView->setRing(LumethRingKind::light);
    toneView->setYAxisLabels({"Shadows", "Highlights"});
    toneView->setXAxisLive(false);
    std::vector<double> tone(96, 0);
    for (int i = 20; i < 80; ++i) tone[i] = 30 - std::abs(i - 50);
    toneView->applyToneCloud(tone, std::nullopt);
    toneView->setPucks({puckAt(0, 0.3, 0, "L")});
    row.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Screenshot::save(row, Screenshot::directory() / "LumethColourSurface.png"));
}

}  // namespace
}  // namespace vantrel
