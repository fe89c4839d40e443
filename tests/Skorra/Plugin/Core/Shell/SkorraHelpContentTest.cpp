// The drawing plug-in's help panel content and its guide configuration.
#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"

namespace vantrel {
namespace {

TEST(SkorraHelpContent, SevenTopicSectionsThenTheShortcuts) {
    const auto sections = SkorraHelpContent::sections();
    ASSERT_EQ(sections.size(), 8u);
    const char* titles[] = {"Skorra", "Core", "Transform", "Stroke", "Fill", "Sketch", "Grid", "Shortcuts"};
    for (std::size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(sections[i].title, titles[i]);
    EXPECT_EQ(sections[0].icon, "pencil.and.outline");
    EXPECT_EQ(sections[7].icon, "keyboard");
    // Each topic's tip is the first paragraph of its reference document.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_FALSE(sections[i].tipMarkup.empty()) << titles[i];
    EXPECT_EQ(sections[0].tipMarkup.rfind("Skorra draws and animates", 0), 0u);
    EXPECT_TRUE(sections[7].tipMarkup.empty());

    const auto& keys = sections[7].shortcuts;
    const auto shared = QVSharedOnScreenControlShortcuts();
    ASSERT_EQ(keys.size(), 14 + shared.size());
    EXPECT_EQ(keys[0].descMarkup, "Cursor / pen / rectangle / ellipse tool");
    EXPECT_EQ(keys[13].keysMarkup, "Drag a Rotation ring");
    EXPECT_EQ(keys.back().keysMarkup, shared.back().keysMarkup) << "the kit's shortcuts come last";
    EXPECT_EQ(SkorraHelpContent::headerIcon(), "pencil.and.outline");
}

// Here the other system's Command, Option and Control gestures answer to Ctrl, Alt and Meta: the
// shortcut list and the tips name those keys, never that system's glyphs or key names.
TEST(SkorraHelpContent, NamesTheKeysPressedOnThisSystem) {
    std::string all;
    for (const QVHelpSection& section : SkorraHelpContent::sections()) {
        all += section.tipMarkup + "\n";
        for (const QVHelpShortcut& shortcut : section.shortcuts) all += shortcut.keysMarkup + " " + shortcut.descMarkup + "\n";
    }
    for (const char* foreign : {"\u2318", "\u2325", "\u2303", "\u21E7", "\u232B", "Option", "Command", "Cmd", "Control-"}) {
        EXPECT_EQ(all.find(foreign), std::string::npos) << foreign;
    }
    for (const char* here : {"<kbd>Ctrl+Z</kbd> / <kbd>Ctrl+Shift+Z</kbd>", "<kbd>Meta+X</kbd>", "<kbd>Ctrl</kbd> + drag",
                             "<kbd>Alt</kbd> + click", "<kbd>Shift</kbd> + drag"}) {
        EXPECT_NE(all.find(here), std::string::npos) << here;
    }
}

TEST(SkorraHelpContent, GuidesWaitForTheViewerAndStartThroughTheInspector) {
    std::vector<std::string> started;
    SkorraHelpContent::GuideHooks hooks;
    hooks.restartKitGuide = [&](QVTimingGuideKind kind) { started.push_back("kit " + std::to_string(int(kind))); };
    hooks.runArrowGuide = [&] { started.push_back("arrow"); };
    const auto guides = SkorraHelpContent::guides(hooks);
    ASSERT_EQ(guides.size(), 5u);
    const QVHelpGuide& arrow = guides.back();
    EXPECT_EQ(arrow.identifier(), "skorra.arrow");
    EXPECT_EQ(arrow.title(), "Animating an Arrow");

    // Before a viewer has shown the frame (the bridge is the process's: true in a process of its
    // own, as ctest runs each test), every guide is disabled and says why.
    if (!SkorraSharedOSCGuideBridge().hasCanvasReference()) {
        for (const QVHelpGuide& guide : guides) {
            EXPECT_FALSE(guide.isEnabled());
            EXPECT_FALSE(guide.start());
        }
        EXPECT_EQ(arrow.subtitleToShow().rfind("Guides are disabled. Click the effect's header", 0), 0u);
    }

    SkorraSharedOSCGuideBridge().setEstimatedViewerScreenRect({10, 20, 800, 450});
    EXPECT_EQ(arrow.subtitleToShow(), "Draw a path, add an arrow, and animate it drawing on");
    EXPECT_TRUE(guides[0].start());
    EXPECT_TRUE(arrow.start());
    EXPECT_EQ(started, (std::vector<std::string>{"kit 0", "arrow"}));
    EXPECT_STREQ(SkorraHelpContent::guideRefreshNotificationName(), "com.vantrel.qv.oscGuidePosition");

    const QVTimingGuideConfig config = SkorraHelpContent::timingGuideConfig();
    EXPECT_EQ(config.primaryLabel, "Position");
    EXPECT_EQ(config.secondaryLabel, "Scale");
    EXPECT_EQ(config.keyposeTargetValues, (std::vector<double>{0.3, 0.62}));
    EXPECT_EQ(config.miniViewerSeedValues.size(), 4u);
    EXPECT_EQ(config.viewerScreenRect(), (QVScreenRect{10, 20, 800, 450}));
    EXPECT_EQ(config.oscGuideBridge(), &SkorraSharedOSCGuideBridge());
}

}  // namespace
}  // namespace vantrel
