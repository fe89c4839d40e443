/*
 * Tests single cards and badges without a browser around them. Each card is built from a made-up
 * item and reports to a recording owner, so a test acts on the widgets and then compares the list
 * of calls, order included. Sizes and button states are read straight from the widgets, and
 * renames and menus need a few rounds of Qt's events first. The badge is also tested alone, for
 * how it truncates, expands and collapses.
 */
#include "Lumeth/Plugin/Library/Views/LumethCard.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "Lumeth/Plugin/Community/CommunityEntry.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBadge.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// Records what the cards report.
struct RecordingOwner : LumethCardOwner {
    // Holds one line for each report, in the order they came. All cards of a test share it, so a
    // test with several rounds has to clear it or count on what is already there.
    std::vector<std::string> calls;
    void cardClicked(LumethCard& card) override { calls.push_back("clicked " + card.item().name); }
    void cardDownload(LumethCard& card) override { calls.push_back("download " + card.item().name); }
    void cardPublish(LumethCard& card) override { calls.push_back("publish " + card.item().name); }
    void cardDelete(LumethCard& card) override { calls.push_back("delete " + card.item().name); }
    void cardToggleFavorite(LumethCard& card) override { calls.push_back("favourite " + card.item().name); }
    void cardRename(LumethCard& card, const std::string& name) override {
        calls.push_back("rename " + card.item().name + " to " + name);
    }
    void cardDidBeginRename(LumethCard&, bool began) override { calls.push_back(began ? "began" : "ended"); }
};

LumethBrowserItem itemOf(LumethBrowserItemKind kind, std::string name, std::string author = "", bool update = false) {
    LumethBrowserItem item;
    item.kind = kind;
    // Copies the name before the next line moves it away. In the other order the id would be taken
    // from a moved-from string.
    item.entryID = name;
    item.name = std::move(name);
    item.author = std::move(author);
    item.updateAvailable = update;
    // Everything but a community item exists locally. An installed item gets both this and the
    // community entry below.
    if (kind != LumethBrowserItemKind::community) item.localEntry = LumethCatalogEntry{};
    if (kind == LumethBrowserItemKind::community || kind == LumethBrowserItemKind::installed) {
        item.communityEntry = std::make_shared<const QVCommunityEntry>(CommunityEntry{});
    }
    return item;
}

void settle() {
    // Handling one event can post another, so a single pass might leave work undone.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Keeps the order of hoverButtons(), so the expected lists check the order too. isHidden() also
// works for cards that were not shown.
std::vector<std::string> shownTooltips(const LumethCard& card) {
    std::vector<std::string> tooltips;
    for (const auto* button : card.hoverButtons()) {
        if (!button->isHidden()) tooltips.push_back(button->toolTip().toStdString());
    }
    return tooltips;
}

class LumethCardTest : public ::testing::Test {
protected:
    LumethCardTest() { testing::qtTestApplication(); }
    // The cards keep a pointer to this owner. They are locals of the test bodies and so are gone
    // before it.
    RecordingOwner owner;
};

TEST_F(LumethCardTest, SizesItsPictureNameAndBadges) {
    struct Case {
        double width;
        int pictureHeight, cardHeight;
    };
    // The picture is 16 by 9 and the card adds 19 to it: 160 gives 90 and 109, while 100 gives
    // 56.25, cut to 56, and 75.
    for (const Case c : {Case{160, 90, 109}, Case{100, 56, 75}}) {
        LumethCard card(itemOf(LumethBrowserItemKind::builtin, "Plasma"), c.width, false, &owner);
        EXPECT_EQ(card.thumbnailHeight(), c.pictureHeight);
        EXPECT_EQ(card.height(), c.cardHeight);
        // Without an author the name takes the whole row.
        EXPECT_EQ(card.authorBadge(), nullptr);
        // The name takes the lowest 16 points with a margin of 1 at each side: for the wide card
        // it starts at y = 93 and is 158 wide.
        EXPECT_EQ(card.nameField().geometry(), QRect(1, c.cardHeight - 16, int(c.width) - 2, 16));
        // The type badge is centred 6 points below the top.
        EXPECT_EQ(card.typeBadge().y(), 6);
        // Half widths are rounded to whole points, so the centre may be off by one.
        EXPECT_NEAR(card.typeBadge().x() + card.typeBadge().width() / 2.0, c.width / 2, 1);
    }
    LumethCard withAuthor(itemOf(LumethBrowserItemKind::custom, "Mine", "A rather long author name"), 160, false,
                          &owner);
    ASSERT_NE(withAuthor.authorBadge(), nullptr);
    const LumethBadge& badge = *withAuthor.authorBadge();
    // 160 / 3 is 53.3, cut to 53.
    EXPECT_EQ(badge.width(), 53);  // a third of the card
    EXPECT_TRUE(badge.truncated());
    // QRect::right() is one less than the true edge, hence the + 1. The badge stops 1 point short
    // of the card's edge.
    EXPECT_EQ(badge.geometry().right() + 1, 160 - 1);
    // The name gives way to the badge and a gap of 4, which leaves 101 points.
    EXPECT_EQ(withAuthor.nameField().width(), 160 - 2 - (53 + 4));
    // The badge expands while the pointer is over it, to the left, and collapses when it leaves.
    withAuthor.setHovered(true);
    // The badge is a child of the card, so its geometry is already in the card's coordinates.
    withAuthor.setHoverPoint(QPointF(badge.geometry().center()));
    EXPECT_TRUE(badge.expanded());
    withAuthor.setHovered(false);
    EXPECT_FALSE(badge.expanded());
}

TEST_F(LumethCardTest, ShowsTheHoverButtonsOfItsKind) {
    struct Case {
        LumethBrowserItem item;
        std::vector<std::string> hoverButtons;
    };
    const Case cases[] = {
        {itemOf(LumethBrowserItemKind::builtin, "B"), {}},
        {itemOf(LumethBrowserItemKind::custom, "C"), {"Delete", "Publish"}},
        {itemOf(LumethBrowserItemKind::installed, "I"), {"Uninstall"}},
        {itemOf(LumethBrowserItemKind::installed, "U", "", true), {"Uninstall", "Update"}},
        {itemOf(LumethBrowserItemKind::community, "N"), {"Download"}},
    };
    for (const auto& c : cases) {
        LumethCard card(c.item, 160, false, &owner);
        // No button may show before the pointer arrives, whatever the kind.
        EXPECT_TRUE(shownTooltips(card).empty()) << c.item.name;
        EXPECT_TRUE(card.favoriteButton().isHidden());
        card.setHovered(true);
        EXPECT_EQ(shownTooltips(card), c.hoverButtons) << c.item.name;
        EXPECT_FALSE(card.favoriteButton().isHidden());
        card.setHovered(false);
        EXPECT_TRUE(card.favoriteButton().isHidden());
    }
    // Built with the favourite flag set, the card shows its star without being hovered.
    LumethCard favourite(itemOf(LumethBrowserItemKind::builtin, "F"), 160, true, &owner);
    EXPECT_FALSE(favourite.favoriteButton().isHidden());
}

TEST_F(LumethCardTest, ClicksGoByKindAndPlace) {
    LumethCard own(itemOf(LumethBrowserItemKind::custom, "Own"), 160, false, &owner);
    LumethCard listed(itemOf(LumethBrowserItemKind::community, "Listed"), 160, false, &owner);
    LumethCard installed(itemOf(LumethBrowserItemKind::installed, "Inst"), 160, false, &owner);
    // Lies within the picture, which is 90 high on a card of this width.
    const QPoint picture(40, 40);
    QTest::mouseClick(&own, Qt::LeftButton, {}, picture);
    QTest::mouseClick(&listed, Qt::LeftButton, {}, picture);
    // Single clicks on a name do nothing; a double click on a community entry's name neither.
    QTest::mouseClick(&own, Qt::LeftButton, {}, own.nameField().geometry().center());
    QTest::mouseDClick(&listed, Qt::LeftButton, {}, listed.nameField().geometry().center());
    installed.setHovered(true);
    installed.deleteButton()->click();  // uninstalling asks nothing
    // Exactly three calls: the clicks on the names have added nothing, and the same click on a
    // picture selects or downloads depending on the kind.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clicked Own", "download Listed", "delete Inst"}));
    EXPECT_FALSE(listed.renaming());
}

TEST_F(LumethCardTest, RenamesInPlace) {
    struct Case {
        const char* typed;
        int key;
        std::vector<std::string> calls;
        const char* fieldAfter;
    };
    // A report of a rename needs a name that is neither blank nor the old one, and it comes after
    // "ended". In the other cases the field goes back to "Own".
    const Case cases[] = {
        {"New", Qt::Key_Return, {"began", "ended", "rename Own to New"}, "New"},
        {"Own", Qt::Key_Return, {"began", "ended"}, "Own"},
        {"   ", Qt::Key_Return, {"began", "ended"}, "Own"},
        {"Typed", Qt::Key_Escape, {"began", "ended"}, "Own"},
    };
    for (const auto& c : cases) {
        // The owner serves every round, so the calls of the round before have to go.
        owner.calls.clear();
        LumethCard card(itemOf(LumethBrowserItemKind::custom, "Own"), 160, false, &owner);
        card.show();
        QTest::mouseDClick(&card, Qt::LeftButton, {}, card.nameField().geometry().center());
        settle();
        ASSERT_TRUE(card.renaming());
        EXPECT_TRUE(card.nameField().isEditable());
        card.nameField().selectAll();
        QTest::keyClicks(&card.nameField(), c.typed);
        // Delete edits the name and is never taken as a shortcut.
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(&card.nameField(), &shortcut);
        EXPECT_TRUE(shortcut.isAccepted());
        // Removes the last character, and the next line types it again: "New" becomes "Ne" and
        // then "New". The text matches the case again only if Backspace has edited the field.
        QTest::keyClick(&card.nameField(), Qt::Key_Backspace);
        QTest::keyClicks(&card.nameField(), QString(c.typed).right(1));
        QTest::keyClick(&card.nameField(), Qt::Key(c.key));
        settle();
        EXPECT_EQ(owner.calls, c.calls) << c.typed;
        EXPECT_EQ(card.nameField().text().toStdString(), c.fieldAfter) << c.typed;
        EXPECT_FALSE(card.nameField().isEditable());
    }
}

TEST_F(LumethCardTest, DeletingOnesOwnEntryAsksFirst) {
    LumethCard card(itemOf(LumethBrowserItemKind::custom, "Own"), 160, false, &owner);
    card.show();
    card.setHovered(true);
    // Declining comes first, while the list is still empty. The list is not cleared in between, so
    // the other order would fail.
    for (const bool confirm : {false, true}) {
        card.deleteButton()->click();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Action 0 deletes and action 1 leaves the entry alone.
        menu->actions().at(confirm ? 0 : 1)->trigger();
        menu->close();
        settle();
        EXPECT_EQ(owner.calls, confirm ? std::vector<std::string>{"delete Own"} : std::vector<std::string>{});
    }
}

TEST(LumethBadgeTest, TruncatesAndExpandsToTheLeft) {
    testing::qtTestApplication();
    LumethBadge symbolOnly("sparkles", {}, Qt::white, Qt::black, 0);
    EXPECT_FALSE(symbolOnly.truncated());
    // A badge without text has nothing more to show, so the request to expand is ignored.
    symbolOnly.setExpanded(true, false);
    EXPECT_FALSE(symbolOnly.expanded());

    LumethBadge badge("person.fill", "Someone with a long name", Qt::white, Qt::black, 50);
    // Measured with the label's own font, so the test does not depend on the fonts installed.
    const int labelWidth = badge.label()->fontMetrics().horizontalAdvance("Someone with a long name");
    // The icon takes 9, the gap 3 and the padding 5 at each end. The tolerance covers rounding.
    EXPECT_NEAR(badge.fullWidth(), 9 + 3 + labelWidth + 10, 2);
    EXPECT_EQ(badge.width(), 50);
    EXPECT_TRUE(badge.truncated());
    EXPECT_EQ(badge.label()->x(), 5 + 9 + 3);
    // Of the 50 points, 17 go to the padding, icon and gap on the left and 5 to the padding on the
    // right, which leaves 28.
    EXPECT_EQ(badge.label()->width(), 50 - 17 - 5);
    // Puts the right edge at 150, which expanding must not move: the badge grows to the left.
    badge.move(100, 0);
    badge.setExpanded(true, false);
    EXPECT_EQ(badge.width(), int(badge.fullWidth()));
    EXPECT_EQ(badge.geometry().right() + 1, 150);  // the right edge stays
    badge.setExpanded(false, false);
    // Collapsing brings back the exact place as well as the width.
    EXPECT_EQ(badge.geometry(), QRect(100, 0, 50, badge.height()));

    // An unknown symbol gives no icon and no gap.
    LumethBadge textOnly("no.such.symbol", "Ann", Qt::white, Qt::black, 0);
    EXPECT_EQ(textOnly.label()->x(), 5);
    EXPECT_TRUE(textOnly.iconRect().isEmpty());
    // Mouse events pass through the badge to the widget below it, so a badge cannot swallow a
    // click meant for its card.
    EXPECT_TRUE(textOnly.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace vantrel
