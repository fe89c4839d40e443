/*
 * Checks the text of the help panel and the guides offered in it. Sections are built from a fixed
 * table, from knowledge documents cut down to one paragraph of markup, and from the shared
 * shortcut list. Guides depend on two things that can change while the panel is open: a known
 * viewer position, without which they are disabled, and a living plug-in, through which they reach
 * the inspector.
 */
#include "Lumeth/Plugin/Inspector/LumethHelpContent.hpp"

#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>

#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

TEST(LumethHelpContent, HeaderAndSectionsReadAsTheirTableWithoutTranslations) {
    EXPECT_EQ(LumethHelpContent::headerTitle(), "Lumeth");
    EXPECT_EQ(LumethHelpContent::headerIcon(), "square.dotted");
    EXPECT_STREQ(LumethHelpContent::guideRefreshNotificationName(), "com.vantrel.qv.oscGuidePosition");

    const auto sections = LumethHelpContent::sections();
    ASSERT_EQ(sections.size(), 4u);
    const std::pair<const char*, const char*> expected[] = {
        {"Lumeth", "square.dotted"},
        {"Writing a shader", "chevron.left.forwardslash.chevron.right"},
        {"Controls (directives)", "slider.horizontal.3"},
        {"On-screen control shortcuts", "hand.point.up.left"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sections[i].title, expected[i].first);
        EXPECT_EQ(sections[i].icon, expected[i].second);
    }
    // The first three tell from the plug-in's documents; the last lists the shared shortcuts.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(sections[i].tipMarkup.empty()) << sections[i].title;
        EXPECT_TRUE(sections[i].shortcuts.empty());
    }
    // rfind with position 0 matches at the start or not at all, so this checks the opening words
    // and leaves the rest of the document free to change.
    EXPECT_EQ(sections[0].tipMarkup.rfind("Lumeth runs a GLSL shader live on a clip.", 0), 0u);
    EXPECT_TRUE(sections[3].tipMarkup.empty());
    EXPECT_EQ(sections[3].shortcuts.size(), QVSharedOnScreenControlShortcuts().size());
}

TEST(LumethHelpContent, ADocumentBecomesItsFirstParagraphAsEscapedMarkup) {
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "AIKnowledge");
    // Follows one document through the conversion: the front matter and the title are skipped, the
    // line break inside the paragraph becomes a space, the ** and backtick marks go, and <, > and
    // & are escaped. The second paragraph is dropped.
    std::ofstream(folder.path() / "AIKnowledge" / "tips.md")
        << "---\nid: tips\nsummary: s\n---\n# Title\n\nUse <kbd>x</kbd> & **y**\nfor `more`.\n\nSecond paragraph.\n";
    // Despite its name this adds "!" to the text. The single mark at the end, "more.!", shows that
    // the function was applied once to the whole paragraph.
    const auto upper = [](const std::string& text) { return text + "!"; };
    const auto section = LumethHelpContent::sectionFromKnowledgeTopic(folder.path(), "tips", "Tips", "star", upper);
    EXPECT_EQ(section.title, "Tips");
    EXPECT_EQ(section.icon, "star");
    EXPECT_EQ(section.tipMarkup, "Use &lt;kbd&gt;x&lt;/kbd&gt; &amp; y for more.!");
    EXPECT_EQ(QVHelpMarkupPlainText(section.tipMarkup), "Use <kbd>x</kbd> & y for more.!");
    // A missing document or folder gives a section without a tip.
    EXPECT_TRUE(LumethHelpContent::sectionFromKnowledgeTopic(folder.path(), "none", "T", "star", upper).tipMarkup.empty());
    EXPECT_TRUE(LumethHelpContent::sectionFromKnowledgeTopic(std::nullopt, "tips", "T", "star", upper).tipMarkup.empty());
}

using LumethHelpGuides = testing::LumethPluginOnHost;

TEST_F(LumethHelpGuides, GuidesWaitForTheViewerAndTheOpenPanelAsksAgainOnTheNotification) {
    std::unique_ptr<LumethInspectorView> view(
        static_cast<LumethInspectorView*>(LumethCustomUI::createViewForParameterID(*plugin, 200)));
    ASSERT_NE(view, nullptr);
    auto guides = LumethHelpContent::guides(*plugin);
    ASSERT_EQ(guides.size(), 4u);
    for (const auto& guide : guides) EXPECT_FALSE(guide.isEnabled());
    // start returns false while no viewer position is known, so a guide asked directly refuses
    // just as its disabled button does.
    EXPECT_FALSE(guides[0].start());

    QVHelpPanel* panel = view->openHelpPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->guideButtons().size(), 4u);
    EXPECT_FALSE(panel->guideButtons()[0]->isEnabled());

    // The position must be set before the notification goes out, because the panel asks the guides
    // again in response to it. Draining the queue and the Qt events lets that refresh happen.
    LumethSharedOSCGuideBridge().setEstimatedViewerScreenRect({100, 100, 640, 360});
    NotificationCenter::defaultCenter().post({LumethHelpContent::kLumethOSCPositionNotification, nullptr, {}});
    drainMainQueue();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->guideButtons()[0]->isEnabled());

    // A guide starts its tour on the plug-in's inspector.
    EXPECT_TRUE(guides[0].start());
    ASSERT_NE(view->guideRun(), nullptr);
    view->endTimingGuide();

    // Once the plug-in is gone the guides find no inspector.
    plugin.reset();
    // The viewer position is still known, so start reports true. The earlier run was ended above,
    // so a null guideRun proves that no new tour began.
    EXPECT_TRUE(guides[0].start());
    EXPECT_EQ(view->guideRun(), nullptr);
}

}  // namespace
}  // namespace vantrel
