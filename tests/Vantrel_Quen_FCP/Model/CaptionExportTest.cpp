/*
 * Exercises caption export from edit rows to finished files: frame size, row and clip selection,
 * SRT naming and saving, FCPXML writing and opening, overlap regions, CEA-608 fitting and grouping
 * by clip. The helpers clip and sentence build inputs with predictable times, which go through the
 * export functions together with an AudioModel. Where an export would ask the user or the host, a
 * destination object answers instead, either by using a folder or from a script. Some tests change
 * the process umask or environment variables, and the FCPXML test depends on the order of its
 * exports, because a later one removes the document written before it.
 */
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/ExpectError.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace CaptionExport;

// The source is exactly as long as the clip's span, so a clip from 10 to 20 gets a sourceDuration
// of 10.
FCPXMLParser::AudioClip clip(const std::string& name, double start, double end) {
    FCPXMLParser::AudioClip value;
    value.name = name;
    value.start = start;
    value.end = end;
    value.sourceDuration = end - start;
    return value;
}

// Splits the text on whitespace and lays the words out at a fixed pace: one starts every 0.5 s and
// lasts 0.4 s. "one two" from 1 gives words at 1.0–1.4 and 1.5–1.9, and sentenceEnd 2.0, one full
// step after the last word began. Empty text gives no words and a sentence that ends where it
// starts.
AudioEditRow sentence(int clipIndex, const std::string& text, float start, bool projectWide = false) {
    AudioEditRow row;
    row.clipIndex = clipIndex;
    row.text = text;
    row.isTranscribed = true;
    row.isProjectWide = projectWide;
    float at = start;
    std::string word;
    std::istringstream words(text);
    while (words >> word) {
        row.words.push_back({word, at, at + 0.4f});
        at += 0.5f;
    }
    row.sentenceStart = start;
    row.sentenceEnd = at;
    return row;
}

// A file that cannot be opened reads as an empty string, so a search for caption text in it finds
// nothing and the expectation fails.
std::string readText(const fs::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Keeps only the permission bits. The struct starts zeroed, so if stat fails the result is 0,
// which matches none of the modes expected below.
mode_t exportedFileMode(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

// A destination whose dialogs the test answers.
struct ScriptedDestination : ExportDestination {
    // Left empty, this plays the user cancelling the save dialog.
    std::optional<fs::path> answer;
    bool acceptsOpen = true;
    std::vector<std::string> suggested;
    std::optional<fs::path> chooseSaveFile(const std::string& suggestedName) override {
        // Recorded even when the answer is a cancel, so a test can check which name was offered.
        suggested.push_back(suggestedName);
        return answer;
    }
    bool openInHost(const fs::path&) override { return acceptsOpen; }
};

TEST(CaptionExport, ExportFrameSize) {
    struct Case { const char* name; std::string width; std::optional<std::int64_t> projectWidth; int expected; };
    const Case cases[] = {
        {"typed", "1280", 3840, 1280},   {"plus sign", "+720", std::nullopt, 720},
        {"letters", "abc", 3840, 3840},  {"empty with project", "", 3840, 3840},
        {"empty without project", "", std::nullopt, 1920}, {"overflow", "99999999999", std::nullopt, 1920},
        // A frame side of 0 or less never reaches caption building.
        {"zero typed", "0", 3840, 3840},  {"negative typed", "-1280", std::nullopt, 1920},
        {"zero project side", "", 0, 1920}, {"negative project side", "-5", -720, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        model.exportWidth = c.width;
        if (c.projectWidth) {
            // Only the width varies between cases. Without a projectWidth the model has no project
            // format at all, which is a different path from a project whose side is 0 or negative.
            model.projectFormat = FCPXMLParser::ProjectFormat{"F", "100/2500s", *c.projectWidth, 2160, 0, std::nullopt, std::nullopt};
        }
        // The typed width wins if it is a positive number that fits, then the project's width,
        // then 1920. With "-5" typed and a project width of -720 both are turned down, leaving
        // 1920.
        EXPECT_EQ(exportFrameSize(model).first, c.expected);
    }
}

TEST(CaptionExport, InputsFollowTheEditSelection) {
    AudioModel model;
    model.audioClips = std::vector{clip("a", 0, 10), clip("b", 10, 20)};
    model.dropItems = std::vector<FCPXMLParser::DropItem>{{"Interview", "project", 2}};
    AudioEditRow header;
    header.isHeader = true;
    header.clipIndex = 1;
    const std::vector<AudioEditRow> rows = {sentence(0, "one two", 1), header, sentence(1, "three", 11),
                                            sentence(0, "srt line", 3, true)};

    // Headers are kept along with the sentences of a selected clip, while the clip list is
    // returned whole: selecting only clip 1 still gives two clips, so the rows' indices stay
    // valid.
    const auto [noProject, clipsWithout] = captionInputs(model, rows, {1});
    EXPECT_EQ(noProject.size(), 2u);  // the header and clip 1's sentence
    EXPECT_EQ(clipsWithout.size(), 2u);

    // In a selection, -1 stands for the project entry. It is appended after clips a and b, at
    // position 2, and the last row must carry that index rather than the 0 it was built with, or
    // its caption would be tied to clip a.
    const auto [withProject, clips] = captionInputs(model, rows, {0, -1});
    ASSERT_EQ(withProject.size(), 3u);
    EXPECT_EQ(withProject.back().clipIndex, 2);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips.back().name, "project:Interview");
    EXPECT_EQ(clips.back().start, 0);

    // An empty set and no set mean opposite things: the first selects nothing, the second every
    // clip.
    model.editSelectedClips = std::set<std::int64_t>{};
    EXPECT_TRUE(captionSegments(model, rows, std::nullopt).empty());
    model.editSelectedClips = std::nullopt;
    EXPECT_FALSE(captionSegments(model, rows, std::nullopt).empty());
}

TEST(CaptionExport, SRTFileNamesAreSafe) {
    const auto at = std::chrono::system_clock::from_time_t(1741944413);  // 2025-03-14T09:26:53Z
    EXPECT_EQ(srtFileName("Interview", at), "Interview_2025-03-14T09-26-53Z.srt");
    EXPECT_EQ(srtFileName(std::nullopt, at), "captions_2025-03-14T09-26-53Z.srt");
    // Each slash becomes an underscore, and so does a leading dot; the other dots stay.
    EXPECT_EQ(srtFileName("../../etc/x", at), "_._.._etc_x_2025-03-14T09-26-53Z.srt");
    // The newline and the control character each become an underscore. The second one stands next
    // to the underscore that starts the stamp, hence the double one.
    EXPECT_EQ(srtFileName("a\nb\x01", at), "a_b__2025-03-14T09-26-53Z.srt");
    // Names too long for a file name are cut to fit with the stamp, at a character's edge.
    struct Case {
        const char* name;
        std::string project;
    };
    // Each name is over 255 bytes: 320, then 100 × 3 = 300, then 120 × 3 = 360. The stamp with its
    // extension takes 25 bytes, which leaves 230 for the project's name. For the three-byte
    // characters that is at most 76 whole ones, or 228 bytes.
    const Case cases[] = {
        {"320 ASCII letters", std::string(320, 'x')},
        {"100 CJK characters", [] {
             std::string text;
             for (int i = 0; i < 100; ++i) {
                 text += "\u5B57";
             }
             return text;
         }()},
        {"letters with combining accents", [] {
             std::string text;
             for (int i = 0; i < 120; ++i) {
                 text += "e\u0301";
             }
             return text;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = srtFileName(c.project, at);
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.ends_with("_2025-03-14T09-26-53Z.srt"));
        const std::string kept = name.substr(0, name.size() - std::string("_2025-03-14T09-26-53Z.srt").size());
        EXPECT_TRUE(c.project.starts_with(kept));
        // A lower bound, so that cutting far more than needed fails too.
        EXPECT_GT(kept.size(), 200u);
        // Valid UTF-8 alone does not prove a clean cut: between an "e" and its combining accent
        // the bytes on both sides are still valid. Such a cut would leave the accent as a cluster
        // of its own, making 121 clusters instead of 120, which the count below catches.
        EXPECT_TRUE(isValidUTF8(kept));
        // Never half a character: the characters of the cut and of the rest make the whole name's.
        EXPECT_EQ(graphemeClusters(kept).size() + graphemeClusters(c.project.substr(kept.size())).size(),
                  graphemeClusters(c.project).size());
    }
}

TEST(CaptionExport, SRTExportSavesCancelsAndReportsFailures) {
    testing::TemporaryFolder folder;
    AudioModel model;
    model.audioClips = std::vector{clip("a", 0, 10)};
    const std::vector<AudioEditRow> rows = {sentence(0, "hello world", 1)};

    FolderExportDestination destination(folder.path());
    // Fixes the umask so the expected mode does not depend on who runs the test: 0666 without the
    // bits of 022 is 0644.
    const mode_t umaskBefore = ::umask(022);
    const auto saved = exportSRT(model, rows, std::nullopt, destination);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->parent_path(), folder.path());
    EXPECT_NE(readText(*saved).find("hello world"), std::string::npos);
    // A saved subtitle is as readable as any new file of the user's; one saved over keeps its mode.
    EXPECT_EQ(exportedFileMode(*saved), 0644u);
    ::chmod(saved->c_str(), 0640);
    // Answers with the path already saved. Its mode is now 0640, which a newly created file would
    // not get under this umask, so the check can tell a kept mode from a fresh one.
    ScriptedDestination over;
    over.answer = *saved;
    exportSRT(model, rows, std::nullopt, over);
    EXPECT_EQ(exportedFileMode(*saved), 0640u);
    ::umask(umaskBefore);

    // A cancel is an empty result, not an error. The suggested name falls back to "captions"
    // because the model has no project name.
    ScriptedDestination cancelled;
    EXPECT_FALSE(exportSRT(model, rows, std::nullopt, cancelled));
    EXPECT_TRUE(cancelled.suggested.front().starts_with("captions_"));

    ScriptedDestination unwritable;
    // The parent folder does not exist and the export does not create it, so the write fails and
    // must throw instead of looking like a cancel.
    unwritable.answer = folder / "missing" / "x.srt";
    testing::expectErrorKind<CaptionExportError>([&] { exportSRT(model, rows, std::nullopt, unwritable); },
                                                 CaptionExportError::Kind::writeFailed);
}

TEST(CaptionExport, FCPXMLExportWritesPrivatelyAndOpensOnlyWhatItWrote) {
    testing::TemporaryFolder folder;
    // Both variables are redirected before the store is built and the first export runs, so paths
    // taken from them lie inside the test's folder.
    testing::ScopedEnvironment temporary("TMPDIR", folder.path().string());
    testing::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    TemplatePublishedParamsStore store;
    AudioModel model;
    model.audioClips = std::vector{clip("a", 0, 10)};
    model.captionImportType = CaptionImportType::caption;
    model.captionFormat = CaptionFormat::srt;
    const std::vector<AudioEditRow> rows = {sentence(0, "hello world", 1)};

    FolderExportDestination destination(folder.path());
    const fs::path document = exportFCPXML(model, rows, "de", store, destination);
    EXPECT_EQ(document.parent_path().parent_path(), folder.path());  // the private folder inside TMPDIR
    EXPECT_EQ(destination.openedDocuments(), std::vector<fs::path>{document});
    const std::string text = readText(document);
    EXPECT_NE(text.find("SRT?captionFormat=SRT.de"), std::string::npos);
    EXPECT_NE(text.find("hello world"), std::string::npos);

    // Every export is a document of its own, so two exports never hand the host each other's
    // captions; the one this process wrote before goes.
    model.captionFormat = CaptionFormat::itt;
    FolderExportDestination again(folder.path());
    const fs::path next = exportFCPXML(model, rows, "de", store, again);
    EXPECT_NE(next, document);
    EXPECT_EQ(next.parent_path(), document.parent_path());
    EXPECT_FALSE(fs::exists(document));
    EXPECT_NE(readText(next).find("iTT?captionFormat=iTT.de"), std::string::npos);

    // Here writing succeeds and only the host's refusal fails, which has to be reported as a
    // different kind of error from a failed write.
    ScriptedDestination refusing;
    refusing.acceptsOpen = false;
    testing::expectErrorKind<CaptionExportError>([&] { exportFCPXML(model, rows, std::nullopt, store, refusing); },
                                                 CaptionExportError::Kind::openFailed);

    // The document cannot be written (the private folder is not usable): the earlier export is not
    // opened instead.
    testing::ScopedEnvironment unusable("TMPDIR", (folder / "elsewhere").string());
    fs::create_directories(folder / "elsewhere");
    // A plain file takes the name the private folder would have under the new TMPDIR, so that
    // folder cannot be made. The parent must exist first, since a stream creates no folders, and
    // the temporary stream closes at the end of this statement, before the export runs.
    std::ofstream(folder / "elsewhere" / document.parent_path().filename()) << "a file, not a folder";
    FolderExportDestination second(folder.path());
    testing::expectErrorKind<CaptionExportError>([&] { exportFCPXML(model, rows, std::nullopt, store, second); },
                                                 CaptionExportError::Kind::writeFailed);
    EXPECT_TRUE(second.openedDocuments().empty());
}

TEST(CaptionExport, OverlapRegionsOfTranscribedClips) {
    struct Case { const char* name; std::vector<std::pair<double, double>> clips; std::vector<std::pair<double, double>> regions; };
    // Regions may overlap without being merged: in the chain, 5–8 and 7–10 stay separate although
    // they share 7–8. An overlap of 0.0005 s, from 9.9995 to 10, counts as none.
    const Case cases[] = {
        {"nested", {{0, 10}, {5, 8}}, {{5, 8}}},
        {"chain", {{0, 10}, {5, 8}, {7, 20}}, {{5, 8}, {7, 10}}},
        {"within tolerance", {{0, 10}, {9.9995, 12}}, {}},
        {"untranscribed clip", {{0, 10}, {5, 8}, {6, 7}}, {{5, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        std::vector<FCPXMLParser::AudioClip> clips;
        for (const auto& [start, end] : c.clips) {
            // The size is read before the clip is added, so names count from c0.
            clips.push_back(clip("c" + std::to_string(clips.size()), start, end));
        }
        model.audioClips = clips;
        // Plays the test for a transcribed clip. It turns down only the c2 that starts at 6, in
        // the last case; the chain's c2 starts at 7 and still counts.
        const auto regions = captionOverlapRegions(model, [](const auto& each) { return each.name != "c2" || each.start != 6; });
        std::vector<std::pair<double, double>> found;
        for (const auto& region : regions) {
            found.emplace_back(region.start, region.end);
        }
        EXPECT_EQ(found, c.regions);
    }
}

// The word limit of CEA-608 fitting is a whole number within what the controls offer, whatever
// the model holds.
TEST(CaptionExport, CEA608FittingTakesAnyWordLimit) {
    AudioModel model;
    model.audioClips = std::vector{clip("a", 0, 20)};
    model.captionImportType = CaptionImportType::caption;
    model.captionFormat = CaptionFormat::cea608;
    // Short sentences make short captions, which the fitting pools.
    const std::vector<AudioEditRow> rows = {sentence(0, "Hi there.", 1), sentence(0, "Yes indeed.", 2),
                                            sentence(0, "Okay then.", 3), sentence(0, "Fine now.", 4)};
    // Changes the shared model on every call, so two documents differ only through the word limit.
    const auto document = [&](double maxWords) {
        model.maxWordsPerLine = maxWords;
        return captionsFCPXML(model, rows, "en");
    };
    // If fitting never ran, every limit would give the same document and the comparisons below
    // would pass without proving anything.
    ASSERT_NE(document(10), document(1)) << "the fixture must show whether fitting ran";
    struct Case { double maxWords; double sameAs; };
    // Limits are held to 1 through 10. 1e300 fits no integer type, and converting such a double to
    // an integer is undefined in C++, so the limit has to be clamped before it is converted. 11.5
    // becomes 10, and 0 becomes 1.
    for (const Case& c : {Case{1e10, 10}, Case{1e300, 10}, Case{11.5, 10}, Case{-1e10, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.maxWords);
        EXPECT_EQ(document(c.maxWords), document(c.sameAs));
    }
}

// Clip 2's segments are not adjacent in the input, yet they land in one group and keep their
// order, so "last" is at its back.
TEST(CaptionExport, GroupsSegmentsByClip) {
    std::vector<CaptionSegment> segments(3);
    segments[0].clipIndex = 2;
    segments[1].clipIndex = 0;
    segments[2].clipIndex = 2;
    segments[2].text = "last";
    const auto groups = groupSegmentsByClip(segments);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at(2).back().text, "last");
}

}  // namespace
}  // namespace vantrel
