/*
 * Covers the two parts of help content that carry logic: splitting markup into runs of text and
 * key caps, and guides that may be switched off. The markup tests compare whole run lists, so
 * order, text and the key flag must all match. The guide test flips one captured flag and watches
 * the same guide change its subtitle and its answer to a start.
 */
#include "VantrelKit/QVHelpContent.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QVHelpContent, ReadsKeyCapsOutOfMarkup) {
    using Runs = std::vector<QVHelpRun>;
    struct Case {
        const char* name;
        const char* markup;
        Runs runs;
    };
    // Empty runs are dropped, which is why an empty key yields just the text after it. A key that
    // is never closed runs to the end of the markup.
    const Case cases[] = {
        {"plain", "Drag the Position handle", Runs{{"Drag the Position handle", false}}},
        {"keys and text", "<kbd>⌘ Z</kbd> / <kbd>⇧ ⌘ Z</kbd>", Runs{{"⌘ Z", true}, {" / ", false}, {"⇧ ⌘ Z", true}}},
        {"key then text", "<kbd>⇧</kbd> + drag a point", Runs{{"⇧", true}, {" + drag a point", false}}},
        {"entities", "a &lt;b&gt; &amp; c", Runs{{"a <b> & c", false}}},
        {"other tags stay text", "<b>bold</b>", Runs{{"<b>bold</b>", false}}},
        {"unclosed key", "press <kbd>⌫", Runs{{"press ", false}, {"⌫", true}}},
        {"empty", "", Runs{}},
        {"empty key", "<kbd></kbd>x", Runs{{"x", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVHelpMarkupRuns(c.markup), c.runs);
    }
    EXPECT_EQ(QVHelpMarkupPlainText("<kbd>⌃ V</kbd> / <kbd>⌃ X</kbd>"), "⌃ V / ⌃ X");
}

TEST(QVHelpContent, GuidesStartOnlyWhileEnabled) {
    int starts = 0;
    bool viewerKnown = false;
    QVHelpGuide guide = QVHelpGuide::guideWithTitle("Animating an Arrow", "Draw and animate", [&] { ++starts; });
    // The provider is asked again at each use, so changing viewerKnown later takes effect without
    // setting it anew.
    guide.setEnabledProvider([&] { return viewerKnown; });
    guide.setDisabledSubtitle("Show the viewer first");
    EXPECT_EQ(guide.subtitleToShow(), "Show the viewer first");
    EXPECT_FALSE(guide.start());
    // A refused start must not run the action either.
    EXPECT_EQ(starts, 0);
    viewerKnown = true;
    EXPECT_EQ(guide.subtitleToShow(), "Draw and animate");
    EXPECT_TRUE(guide.start());
    EXPECT_EQ(starts, 1);
    guide.markCompleted();
    EXPECT_TRUE(guide.completed());
}

}  // namespace
}  // namespace vantrel
