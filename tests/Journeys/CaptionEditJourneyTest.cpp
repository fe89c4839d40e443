// The caption tool in quen-window, used as an editor does: a project opened from the command line
// and by a drop from a file window, clips selected on the timeline by a click and a drag, the
// transcription run with the stand-in model, and sentences corrected in the Edit stage, by one
// window and by two windows on one data folder. Corrections are read back from the data folder
// after the windows have closed.
#include "tests/Journeys/CaptionJourney.hpp"

#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"

#include <algorithm>

namespace vantrel {
namespace {

using namespace testing;

const std::vector<std::vector<std::string>> kSentences{{"Hello there friend."}, {"I am fine."}, {"Good to hear."}};

// Where the timeline draws a clip, by the timeline's own layout of the project.
ScreenRect clipBox(ProgramApp& window, const CaptionProject& project, std::size_t clip) {
    const UiWidget document = window.waitForWidget({.className = "AxisDocumentView"});
    const auto boxes = TimelineAxisLayout::clipRects(document.rect.width, document.rect.height, project.durationSeconds,
                                                     project.clips, std::nullopt, false);
    const auto& box = boxes.at(clip).rect;
    return {document.rect.x + static_cast<int>(box.x), document.rect.y + static_cast<int>(box.y),
            static_cast<int>(box.width), static_cast<int>(box.height)};
}

std::string selectedCount(ProgramApp& window) {
    const UiWidget display = window.waitForWidget({.className = "ClipCountDisplay"});
    const UiSnapshot shown = window.widgets();
    for (const UiWidget* label : shown.all({.className = "QLabel"})) {
        if (label->parent == display.index)
            return label->shownText();
    }
    return {};
}

void waitForSelectedCount(ProgramApp& window, const std::string& count) {
    std::string seen;
    window.waitUntil(
        count + " clips selected", [&] { return (seen = selectedCount(window)) == count; },
        [&] { return "the count shows " + seen; });
}

// Opens the sentence of the clip for editing, puts `text` in its place and leaves with Tab.
void correctSentence(ProgramApp& window, int clip, const std::string& text) {
    window.click(window.waitForWidget({.className = "HighlightedSentence", .nth = clip}).center());
    window.waitForWidget({.className = "SentenceTextField"});
    window.key("a", {.control = true});
    window.type(text);
    window.key("Tab");
}

// Closes the window as its close button would and waits for the program to end well.
void closeWindow(ProgramApp& window) {
    const UiSnapshot shown = window.widgets();
    ASSERT_FALSE(shown.windows.empty());
    journeyInput().closeWindow(shown.windows.front().windowId);
    EXPECT_EQ(window.waitForExit(), 0) << window.printed();
}

TEST(CaptionEditJourney, OpensAProjectSelectsClipsOnTheTimelineAndTranscribesThem) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 3);
    installStandInSpeechModel(folders);
    auto window = startCaptionWindow(folders, project);

    // The project given on the command line shows with its three clips, none selected.
    window->waitForWidget({.text = "Interview"});
    window->waitForWidget({.className = "QLabel", .text = "3 total"});
    waitForSelectedCount(*window, "0");

    // A click selects the first clip; a drag across the other two adds them.
    window->click(clipBox(*window, project, 0).center());
    waitForSelectedCount(*window, "1");
    window->drag(clipBox(*window, project, 1).at(0.3, 0.5), clipBox(*window, project, 2).at(0.7, 0.5));
    waitForSelectedCount(*window, "3");

    // Process runs the stand-in model over them and brings the Edit stage.
    window->click({.className = "PrimaryButton", .text = "Process"});
    window->waitForWidget({.text = "Transcriptions"});
    window->waitForWidget({.className = "SRTExportButton"});
    closeWindow(*window);
}

TEST(CaptionEditJourney, OpensAProjectDroppedFromAFileWindow) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Dropped", 2);
    ProgramApp window(journeyInput(), folders, {.program = "quen-window", .arguments = {"--size", "1100x760"}});
    const UiWidget zone = window.waitForWidget({.className = "ProjectTimelineBox"});
    EXPECT_EQ(dropFilesOn(window, {project.file}, zone.center()), Qt::CopyAction);
    window.waitForWidget({.text = "Dropped"});
    window.waitForWidget({.className = "QLabel", .text = "2 total"});
}

TEST(CaptionEditJourney, ACorrectedSentenceIsStoredWhenTheWindowCloses) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 3);
    seedTranscripts(folders, project, kSentences);
    auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});

    correctSentence(*window, 0, "Hello there, my friend.");
    // Tab moved the editing on to the next sentence; a click elsewhere leaves it.
    window->waitForWidget({.className = "SentenceTextField"});
    window->click(window->waitForWidget({.text = "Transcriptions"}).center());
    window->waitForNoWidget({.className = "SentenceTextField"});
    closeWindow(*window);

    EXPECT_EQ(storedSentenceEdits(folders, project.clips[0]), std::vector<std::string>{"Hello there, my friend."});
    EXPECT_TRUE(storedSentenceEdits(folders, project.clips[1]).empty());
}

TEST(CaptionEditJourney, TwoWindowsOnOneDataFolderKeepEachOthersCorrections) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 3);
    seedTranscripts(folders, project, kSentences);
    auto left = startCaptionWindow(folders, project, {0, 0});
    auto right = startCaptionWindow(folders, project, {1200, 0});
    left->click({.text = "Edit"});
    right->click({.text = "Edit"});

    correctSentence(*left, 0, "Hello there, my friend.");
    left->key("Escape");
    correctSentence(*right, 1, "I am fine, thanks.");
    right->key("Escape");
    closeWindow(*left);
    closeWindow(*right);

    EXPECT_EQ(storedSentenceEdits(folders, project.clips[0]), std::vector<std::string>{"Hello there, my friend."});
    EXPECT_EQ(storedSentenceEdits(folders, project.clips[1]), std::vector<std::string>{"I am fine, thanks."});
}

}  // namespace
}  // namespace vantrel
