// The caption tool's way out and in, used with the mouse and the file dialogs: captions exported
// as SRT to a file the user names, pasted for the editing host (the clipboard payload read back
// with the property-list reader), and an SRT file imported whose cues then show as the transcript.
#include "tests/Journeys/CaptionJourney.hpp"

#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "tests/Support/DecodedPayload.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <fstream>
#include <sstream>

namespace vantrel {
namespace {

using namespace testing;

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Types a path into the open file dialog's name field and confirms it with Return.
void chooseInFileDialog(ProgramApp& window, const std::filesystem::path& file) {
    window.click(window.waitForWidget({.objectName = "fileNameEdit", .insideClass = "QFileDialog"}).center());
    window.key("a", {.control = true});
    window.type(file.string());
    window.key("Return");
    window.waitForNoWidget({.className = "QFileDialog"});
}

TEST(CaptionExportJourney, ExportsSRTThroughTheFileDialogAndPastesTheCaptions) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 2);
    seedTranscripts(folders, project, {{"Hello there friend."}, {"I am fine."}});
    auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});

    const auto exported = folders.root() / "exports" / "interview.srt";
    std::filesystem::create_directories(exported.parent_path());
    window->click({.className = "SRTExportButton"});
    chooseInFileDialog(*window, exported);
    window->waitUntil(
        "the SRT file", [&] { return fileText(exported).find("I am fine") != std::string::npos; },
        [&] {
            std::string seen = "the folder holds:";
            for (const auto& entry : std::filesystem::directory_iterator(exported.parent_path())) {
                seen += " " + entry.path().filename().string();
            }
            return seen + "; the file holds: " + fileText(exported);
        });
    // A cue per clip, at the clip's place on the project timeline (punctuation stripped, as the
    // export settings start).
    const std::string srt = fileText(exported);
    EXPECT_EQ(srt.find("1\n00:00:00"), 0u) << srt;
    EXPECT_LT(srt.find("Hello there friend"), srt.find("\n2\n00:00:02")) << srt;
    EXPECT_LT(srt.find("\n2\n00:00:02"), srt.find("I am fine")) << srt;

    // Paste to FCP leaves the editing host's payload on the clipboard: an archive of the captions.
    window->click({.className = "PrimaryButton", .text = "Paste to FCP"});
    const QString type = QString::fromUtf8(FCPNativePasteboardBuilder::kPasteboardType);
    QByteArray payload;
    window->waitUntil("the captions on the clipboard", [&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        payload = data != nullptr && data->hasFormat(type) ? data->data(type) : QByteArray();
        return !payload.isEmpty();
    });
    const DecodedPayload decoded(std::vector<std::uint8_t>(payload.begin(), payload.end()));
    std::vector<std::string> texts;
    for (const PlistValue& object : decoded.objects) {
        if (const auto* text = object.get<std::string>())
            texts.push_back(*text);
    }
    for (const char* caption : {"Hello there friend", "I am fine"}) {
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const std::string& text) { return text.find(caption) != std::string::npos; }))
            << caption << " is not in the pasted archive";
    }
}

TEST(CaptionExportJourney, ImportsAnSRTFileThroughTheFileDialogAndShowsItsCues) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 3);
    auto window = startCaptionWindow(folders, project);

    window->click({.className = "SymbolTextButton", .text = "Import SRT"});
    chooseInFileDialog(*window, journeyTestData("Captions/interview-two-lines.srt"));
    window->waitForWidget({.className = "HighlightedSentence", .accessibleName = "So what happened that night?"});
    window->waitForWidget({.className = "HighlightedSentence", .accessibleName = "and nobody could explain it"});
}

}  // namespace
}  // namespace vantrel
