/*
 * Checks where a floating panel lands when it shares a popover card with a companion panel. The
 * first test feeds plain rectangles to the placement function; the others show real panels through
 * a fixture and compare their frames. A position the user dragged to wins over automatic
 * placement, and it is kept in the user defaults under the fixture's key, which ties the drag test
 * to the one that stores damaged values.
 */
#include "VantrelKit/UI/QVFloatingPanel.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/UI/QVCompanionPanelController.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

TEST(QVFloatingPanel, StandsBesideACompanionPanelOnItsFarSideOrOnTheCardsOtherSide) {
    const QSize size(320, 400);
    const QRect right(1000, 100, 240, 300), rightCompanion(1246, 100, 300, 500);
    const QRect wide(0, 0, 1920, 1080);
    // Panels stand 6 apart and the new one is 320 wide. Beyond a companion on the right, x is 1246
    // + 300 + 6 = 1552. On a screen 1800 wide the panel would end at 1872, so it goes left of the
    // card: 1000 - 6 - 320 = 674. Mirrored, 394 - 326 = 68 fits, but 294 - 326 = -32 does not,
    // giving 600 + 240 + 6 = 846. When both sides fail, the far side of the companion is kept: 546
    // + 300 + 6 = 852.
    const struct {
        const char* name;
        QRect card, companion;
        std::optional<QRect> available;
        int x;
    } cases[] = {
        {"companion on the right, room beyond it", right, rightCompanion, wide, 1552},
        {"companion on the right, no room beyond it", right, rightCompanion, QRect(0, 0, 1800, 1080), 674},
        {"companion on the left, room beyond it", {700, 100, 240, 300}, {394, 100, 300, 500}, wide, 68},
        {"companion on the left, no room beyond it", {600, 100, 240, 300}, {294, 100, 300, 500}, wide, 846},
        {"no room on either side", {300, 100, 240, 300}, {546, 100, 300, 500}, QRect(0, 0, 1000, 1080), 852},
        {"no screen known", right, rightCompanion, std::nullopt, 1552},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVPanelOriginBesideCompanion(c.card, c.companion, size, c.available), QPoint(c.x, c.card.top()));
    }
}

// A floating panel and a companion panel beside one popover card: whichever opens first, the
// floating panel ends beside the companion, not over it, unless the user put it somewhere.
class QVFloatingPanelBesideCompanionTest : public ::testing::Test {
protected:
    // The key is cleared before and after each test, so a position dragged or stored in one cannot
    // place the panel in the next.
    QVFloatingPanelBesideCompanionTest() { UserDefaults::standard().remove(kKey); }
    ~QVFloatingPanelBesideCompanionTest() override { UserDefaults::standard().remove(kKey); }

    void openCompanion() { companion.openBesideCard(QVRect{100, 100, 200, 300}, nullptr, nullptr); }
    void showFloating() { floating.showBesideCard(kCard, nullptr); }
    QRect companionFrame() const { return companion.panel()->frameGeometry(); }

    static constexpr const char* kKey = "test.floatingPanel.origin";
    static constexpr QRect kCard{100, 100, 200, 300};
    QApplication& application = testing::qtTestApplication();  // before any widget
    QVCompanionPanelController companion{150, "Test"};
    QVFloatingPanel floating{QSize(160, 200), kKey};
};

TEST_F(QVFloatingPanelBesideCompanionTest, StandsBesideTheCompanionWhicheverOpensFirst) {
    for (const bool companionFirst : {true, false}) {
        SCOPED_TRACE(companionFirst ? "companion first" : "floating panel first");
        // Both panels are hidden first, so the second pass does not inherit the first one's open
        // panels and really tests the other order.
        companion.hide();
        floating.hidePanel();
        if (companionFirst) openCompanion();
        showFloating();
        if (!companionFirst) openCompanion();
        ASSERT_TRUE(companion.visible());
        ASSERT_TRUE(floating.isVisible());
        // QRect::right() is the last pixel inside the frame (left + width - 1), so a gap of 6
        // needs + 7.
        EXPECT_EQ(floating.frame().topLeft(), QPoint(companionFrame().right() + 7, kCard.top()));
        EXPECT_FALSE(floating.frame().intersects(companionFrame()));
    }
    // Without the companion it stands beside the card again.
    companion.hide();
    showFloating();
    EXPECT_EQ(floating.frame().topLeft(), QVPanelOriginBesideCard(kCard, floating.frame().size()));
}

TEST_F(QVFloatingPanelBesideCompanionTest, WhereTheUserDraggedItStays) {
    auto* handle = new QVPanelDragHandleView;
    handle->setFixedHeight(24);
    floating.setPanelContentView(handle);
    floating.setDragHandleView(handle);
    showFloating();
    const QPoint start = floating.frame().topLeft();
    // The points are relative to the handle, so the drag is (40, 30) - (10, 10) = (30, 20). The
    // handle travels with the panel, which puts the release further along on screen; it must not
    // move the panel a second time.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(handle, QPoint(40, 30));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(40, 30));
    const QPoint put = floating.frame().topLeft();
    ASSERT_EQ(put, start + QPoint(30, 20));

    // The companion shown over it leaves it there, and so does the next opening.
    openCompanion();
    // Without a real overlap here, the check that the panel stays put would prove nothing.
    ASSERT_TRUE(floating.frame().intersects(companionFrame()));
    EXPECT_EQ(floating.frame().topLeft(), put);
    floating.hidePanel();
    showFloating();
    EXPECT_EQ(floating.frame().topLeft(), put);
}

// A stored position that is not two whole numbers within reach (a settings file edited by hand or
// damaged) is ignored: the panel opens beside the card.
TEST_F(QVFloatingPanelBesideCompanionTest, IgnoresAStoredPositionOutOfReach) {
    // In the first two pairs the 5 is usable, so one coordinate out of range is enough to reject
    // both. The others cover a wrong type and a missing coordinate.
    for (const auto& stored : {nlohmann::json::array({1e300, 5}), nlohmann::json::array({5, -1e12}),
                               nlohmann::json::array({"10", 5}), nlohmann::json::array({10})}) {
        SCOPED_TRACE(stored.dump());
        UserDefaults::standard().set(kKey, stored);
        showFloating();
        EXPECT_EQ(floating.frame().topLeft(), QVPanelOriginBesideCard(kCard, floating.frame().size()));
    }
}

}  // namespace
}  // namespace vantrel
