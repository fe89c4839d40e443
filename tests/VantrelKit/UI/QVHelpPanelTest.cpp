/*
 * Checks that the help panel offers its guides only when their condition holds, and that shortcut
 * markup becomes rich text without letting other tags through. Guides ask a provider for their
 * state, and the panel picks up a change when refreshGuides() is called.
 */
#include "VantrelKit/UI/QVHelpPanel.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

TEST(QVHelpPanel, StartsEnabledGuidesAndShowsWhyOthersWait) {
    testing::qtTestApplication();
    int started = 0;
    bool viewerKnown = false;
    QVHelpGuide viewerGuide = QVHelpGuide::guideWithTitle("Animating an Arrow", "Draw it, then animate it", [&] { ++started; });
    // The provider reads viewerKnown by reference, so the test can change the answer after the
    // panel is built.
    viewerGuide.setEnabledProvider([&] { return viewerKnown; });
    viewerGuide.setDisabledSubtitle("Open the viewer first");
    QVHelpSection shortcuts = QVHelpSection::sectionWithTitle(
        "Shortcuts", "", {QVHelpShortcut::shortcutWithKeysMarkup("<kbd>⌘ Z</kbd>", "Undo")});
    QVHelpPanel panel("Skorra", "pencil.and.outline", {viewerGuide}, {shortcuts});
    QSignalSpy startedSpy(&panel, &QVHelpPanel::guideStarted);
    ASSERT_EQ(panel.guideButtons().size(), 1u);
    QPushButton* button = panel.guideButtons()[0];
    EXPECT_FALSE(button->isEnabled());
    bool sawWhy = false;
    for (QLabel* label : panel.findChildren<QLabel*>()) sawWhy = sawWhy || label->text() == "Open the viewer first";
    EXPECT_TRUE(sawWhy);

    viewerKnown = true;
    // The button pointer was taken before this call, so the refresh has to update the existing
    // button, not replace it.
    panel.refreshGuides();
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(startedSpy.count(), 1);
}

TEST(QVHelpPanel, EscapesMarkupTextAndDrawsKeyCaps) {
    // The entity already in the input must come through once: escaping it again would give
    // "&amp;amp; drag" and fail the check below.
    const QString html = QVHelpPanel::richTextForMarkup("<kbd>⇧</kbd> + <img src=x> &amp; drag");
    EXPECT_TRUE(html.contains("&lt;img src=x&gt;"));
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_TRUE(html.contains("&amp; drag"));
    EXPECT_TRUE(html.startsWith("<span"));
    EXPECT_TRUE(html.contains("⇧"));
}

}  // namespace
}  // namespace vantrel
