#include "Hosts/CaptionHost/HeadlessCaptionHost.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Kind = CaptionHostError::Kind;

// A project of two clips cut from one recording of speech (espeak-ng where it is installed, else
// a tone: the structure of the outputs is what is checked, the words are random either way).
class HeadlessCaptionHostTest : public ::testing::Test {
protected:
    // The recording has to exist before any project is written, because every project's asset
    // points at this one path.
    void SetUp() override {
        speech = folder / "speech.wav";
        const std::string command = "espeak-ng -w '" + speech.string() +
                                    "' 'Hello and welcome. This is a short test of the captions. Goodbye.' "
                                    ">/dev/null 2>&1";
        // Both conditions are needed: a non-zero status covers a missing or failing command, and
        // the existence check covers a command that reports success without writing the file.
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(speech)) {
            // The fallback is 22050 * 6 = 132300 mono frames, six seconds at 22050 Hz, which
            // matches the duration and audioRate the asset declares in writeProject. Change them
            // together, or clips will be cut from audio that is not there.
            testing::writeWav(speech, {22050, 1}, 22050 * 6,
                              [](std::uint32_t, std::int64_t f) { return testing::sine(220.0, 22050.0, f, 0.3); });
        }
    }

    // Wraps the given library, event or project element in a document with one 25 fps format,
    // "r1", and one asset, "a1"; the element must refer to these ids. A second call with the same
    // name replaces the first file, so a test that needs several projects at once gives each its
    // own name.
    std::filesystem::path writeProject(const std::string& spine, const std::string& name = "project.fcpxml") const {
        const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources>
  <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name="Speech" start="0s" duration="6s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="22050">
    <media-rep kind="original-media" src="file://)" + speech.string() + R"("/></asset>
</resources>)" + spine + "</fcpxml>";
        const auto file = folder / name;
        // The unnamed stream closes at the end of this statement, so the document is complete on
        // disk before its path is returned.
        std::ofstream(file) << text;
        return file;
    }
    std::filesystem::path twoClipProject() const {
        return writeProject(R"(<library><event name="Day"><project name="Interview"><sequence format="r1" duration="5s"><spine>
  <asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Closing" offset="2s" start="2s" duration="3s" audioRole="dialogue"/>
</spine></sequence></project></event></library>)");
    }

    // Runs a job whose side effects a test checks: the stand-in model hears random words, and in a
    // short clip maybe none, which ends the run as nothing heard after every step has run.
    static void runForItsEffects(const CaptionJob& job, std::ostream& progress) {
        try {
            runCaptionJob(job, progress);
        } catch (const CaptionHostError& error) {
            // Only this kind is tolerated. Anything else leaves the helper and fails the calling
            // test, so a run that stopped before its effects cannot pass for a good one.
            if (error.kind() != Kind::nothingHeard) {
                throw;
            }
        }
    }

    // Only these fields differ from a job's defaults. The output folder is named but not created
    // here, which lets a test tell from its absence that a refused job wrote nothing.
    CaptionJob job(const std::filesystem::path& project) const {
        CaptionJob job;
        job.project = project;
        job.outputFolder = folder / "out";
        job.downloadMissingModel = false;  // no network here; the stand-in model takes over
        return job;
    }

    // Must stay the first member: the three environment values below are built from its path.
    // Members are destroyed in reverse order, so the environment guards go before the folder does.
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    // Runs put their temporary files in a subfolder of this one named after the user id, which is
    // where the tests look for leftovers.
    ScopedEnvironment temporary{"TMPDIR", folder.path().string()};
    std::filesystem::path speech;
};

// The progress of a run, which notes at every line whether anything lies at a path: what another
// run, or a later one, would find there.
class WatchedProgress : public std::stringbuf {
public:
    explicit WatchedProgress(std::filesystem::path watched) : watched_(std::move(watched)) {}
    bool sawSomething() const { return sawSomething_; }

protected:
    // The stream calls this on a flush, not on each character, so the path is looked at only when
    // the run flushes its progress. A file that appears and goes between two flushes is not
    // noticed.
    int sync() override {
        // The flag is sticky: once the path was seen, a later flush that finds it gone does not
        // clear it.
        sawSomething_ = sawSomething_ || std::filesystem::exists(watched_);
        return std::stringbuf::sync();
    }

private:
    std::filesystem::path watched_;
    bool sawSomething_ = false;
};

mode_t fileMode(const std::filesystem::path& file) {
    // Zeroed first, so when stat fails the mode reads as 0 and a comparison with 0644 fails
    // instead of using stray memory.
    struct stat info {};
    ::stat(file.c_str(), &info);
    // Keeps the nine permission bits and drops the file type, which st_mode also carries.
    return info.st_mode & 0777;
}

// Counts the elements of that name at any depth. Each call also expects an fcpxml root and exactly
// one project, so the export's outline is checked along with the number.
std::size_t countElements(const std::filesystem::path& file, const std::string& name) {
    const auto document = XMLDocument::parse(readFileContents(file).value_or(""));
    EXPECT_EQ(document.rootElement()->name(), "fcpxml");
    EXPECT_EQ(document.nodesForXPath("//project").size(), 1u);
    return document.nodesForXPath("//" + name).size();
}

TEST_F(HeadlessCaptionHostTest, TranscribesTheDroppedProjectAndWritesEveryExport) {
    if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
        GTEST_SKIP() << "the stand-in model is a whisper.cpp model of the x86-64 catalogue";
    }
    // The project element stands directly under the root here, with no library or event around it.
    // Its two clips lie end to end, 0-2 s and 2-5 s.
    const auto project = writeProject(R"(<project name="Interview"><sequence format="r1" duration="5s"><spine>
  <asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Closing" offset="2s" start="2s" duration="3s" audioRole="dialogue"/>
</spine></sequence></project>)");
    // The stand-in is never where the installed model would be, not even while the run uses it.
    WatchedProgress watched(*AudioModelManager::modelURL("ggml-tiny-q5_1"));
    std::ostream progress(&watched);
    // The permission check below expects 0644, which is 0666 with the bits of 022 removed. The
    // mask is fixed for the run so the result does not depend on the shell that started the tests,
    // and put back afterwards because it belongs to the whole process.
    const mode_t umaskBefore = ::umask(022);
    const auto result = runCaptionJob(job(project), progress);
    ::umask(umaskBefore);

    EXPECT_EQ(result.projectName, "Interview");
    EXPECT_EQ(result.clipCount, 2u);
    EXPECT_TRUE(result.usedStandInModel);
    EXPECT_FALSE(watched.sawSomething());
    EXPECT_FALSE(std::filesystem::exists(*AudioModelManager::modelURL("ggml-tiny-q5_1")));
    for (const auto* line : {"Dropped project \"Interview\": 2 dialogue clip(s)", "Transcribing...", "stand-in",
                             "Wrote "}) {
        EXPECT_NE(watched.str().find(line), std::string::npos) << line << "\n" << watched.str();
    }
    // Nothing of the run stays in the private temporary folder: no stand-in, no export document.
    for (const auto& entry : std::filesystem::directory_iterator(folder / ("vantrel-" + std::to_string(::getuid())))) {
        // Only these two name prefixes count as leftovers; other entries in the folder do not fail
        // the test.
        const auto name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with("qv_standin_") || name.starts_with("vantrel_captions")) << name;
    }
    // The exports are the user's documents, readable as any new file of theirs.
    for (const auto& output : result.outputs) {
        EXPECT_EQ(fileMode(output), 0644u) << output;
    }

    // An assertion rather than an expectation: the lines below index the first three outputs, so
    // the test has to stop here if there are fewer.
    ASSERT_EQ(result.outputs.size(), 3u);
    EXPECT_EQ(result.outputs[0].parent_path(), folder / "out");
    EXPECT_TRUE(result.outputs[0].filename().string().starts_with("Interview_"));
    EXPECT_EQ(result.outputs[0].extension(), ".srt");
    const auto cues = SRTCue::parse(readFileContents(result.outputs[0]).value_or(""));
    for (const auto& cue : cues) {
        EXPECT_GE(cue.startTime, 0.0);
        // The timeline ends at 2 + 3 = 5 s. The extra 0.05 s is a little over one frame at 25 fps
        // (100/2500 = 0.04 s).
        EXPECT_LE(cue.endTime, 5.0 + 0.05);
        EXPECT_LT(cue.startTime, cue.endTime);
    }
    EXPECT_EQ(result.outputs[1], folder / "out" / "captions.fcpxml");
    EXPECT_EQ(result.outputs[2], folder / "out" / "titles.fcpxml");
    // The clips do not overlap, so every caption of the SRT file is also a native caption and a title.
    EXPECT_EQ(countElements(result.outputs[1], "caption"), cues.size());
    EXPECT_EQ(countElements(result.outputs[2], "title"), cues.size());
    // Hearing nothing and writing an empty SRT file must go together. With the counts above, no
    // words also means no caption and no title elements.
    EXPECT_EQ(cues.empty(), result.transcribedWords == 0);
}

// A batch run's model and language are for that run: the window's stored choices stay as they were.
TEST_F(HeadlessCaptionHostTest, RunOptionsLeaveTheStoredSettingsAlone) {
    if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
        GTEST_SKIP() << "the stand-in model is a whisper.cpp model of the x86-64 catalogue";
    }
    // This is the settings path below the data folder the fixture set. The file must be there
    // before the run starts, or the test would only show that no file was made.
    const auto settings = folder / "data" / "Vantrel" / AudioSetupSettings::kFileName;
    std::filesystem::create_directories(settings.parent_path());
    // The stored model and language both differ from the ones the run is given below (base against
    // tiny, "fr" against "de"), so a run that saved its own choice would change this text.
    const std::string stored =
        R"({"selectedModel":"ggml-base-q5_1","selectedLanguage":"fr","translateToEnglish":true,"hotWords":["Vantrel"]})";
    std::ofstream(settings) << stored;
    auto run = job(writeProject(R"(<project name="Interview"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project>)"));
    run.modelID = "ggml-tiny-q5_1";
    run.language = "de";
    run.exports = {CaptionExportKind::titlesFCPXML};
    std::ostringstream progress;
    runForItsEffects(run, progress);
    // Compares the text byte for byte, so even a rewrite with the same values in another layout or
    // key order fails.
    EXPECT_EQ(readFileContents(settings), stored);
}

// A run transcribes its own project's clips and replaces nothing else: another project's
// transcript, its corrections, breaks and imported cues stay as the window left them.
TEST_F(HeadlessCaptionHostTest, RunOnOneProjectKeepsEveryOtherProjectsTranscripts) {
    if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
        GTEST_SKIP() << "the stand-in model is a whisper.cpp model of the x86-64 catalogue";
    }
    // This clip is in no project the test runs; it stands for work done earlier on something else.
    FCPXMLParser::AudioClip other;
    other.name = "Other";
    other.url = "file://" + (folder / "other.wav").string();
    other.sourceDuration = 4;
    other.end = 4;
    {
        // The block ends this store before the run begins, so the run and the check afterwards
        // work from what was saved, not from this object.
        TranscriptionStore store;
        store.setWords({{"Kept", 0, 1}, {"words.", 1, 2}}, other);
        store.setSentenceEdit(std::vector<StoredWord>{{"Corrected", 0, 2}}, other, 0);
        store.setCaptionBreaks(std::vector<std::int64_t>{1}, other, 0);
        store.setSRTCues({{0, 2, "A cue"}}, other);
        // Cues can belong to a clip or to a whole project, and the two are stored separately, so
        // both kinds are set and both are looked for afterwards.
        store.setProjectSRTCues({{0, 2, "Project cue"}}, "Other project");
    }
    auto run = job(writeProject(R"(<project name="Interview"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project>)"));
    run.exports = {CaptionExportKind::titlesFCPXML};
    std::ostringstream progress;
    runForItsEffects(run, progress);

    // A new store loads its files when it is created, so these checks see what the run left on
    // disk.
    const TranscriptionStore after;
    EXPECT_EQ(after.words(other), (std::vector<StoredWord>{{"Kept", 0, 1}, {"words.", 1, 2}}));
    EXPECT_EQ(after.sentenceEdit(other, 0), (std::vector<StoredWord>{{"Corrected", 0, 2}}));
    EXPECT_EQ(after.captionBreaksFor(other, 0), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(after.srtCues(other));
    EXPECT_TRUE(after.projectSRTCues("Other project"));
}

// Each run first removes the temporary files that runs killed earlier left behind; a file another
// running instance holds stays.
TEST_F(HeadlessCaptionHostTest, SweepsWhatKilledRunsLeftBehind) {
    const auto temporaryFolder = temporaryDirectory();
    const auto leftover = temporaryFolder / "qv_segment_LEFT-BEHIND.wav";
    const auto held = temporaryFolder / "qv_segment_HELD-ELSEWHERE.wav";
    std::ofstream(leftover) << "RIFF";
    // The test writes no file at this path itself, so the lease has to create it; last_write_time
    // below would throw on a missing file.
    const TemporaryFileLease lease(held);
    for (const auto& file : {leftover, held}) {
        // Both files get the same age, an hour, so the lease is the only thing that can make the
        // sweep treat them differently.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    std::ostringstream progress;
    // The missing project ends the run early, with no model or audio needed. That the leftover is
    // gone all the same shows that the sweep comes before the project is read.
    EXPECT_THROW(runCaptionJob(job(folder / "absent.fcpxml"), progress), CaptionHostError);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(held));
}

TEST_F(HeadlessCaptionHostTest, JobsThatCannotRunSayWhy) {
    const auto noDialogue = writeProject(R"(<project name="Music"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="Song" offset="0s" start="0s" duration="2s" audioRole="music"/>
</spine></sequence></project>)", "music.fcpxml");
    const auto notXML = folder / "notes.fcpxml";
    std::ofstream(notXML) << "not xml";
    struct Case {
        const char* name;
        CaptionJob job;
        Kind kind;
    };
    auto outOfRange = job(writeProject(R"(<project name="One"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="Only" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project>)", "one.fcpxml"));
    // The project has one clip, so index 0 is valid and index 1 is not. One bad index refuses the
    // whole selection; the valid part is not run on its own.
    outOfRange.clips = std::set<std::int64_t>{0, 1};
    // Uses the file written for outOfRange above, so that call has to stay before this one.
    auto noModel = job(folder / "one.fcpxml");
    noModel.standInWhenUnavailable = false;
    auto unknownModel = job(folder / "one.fcpxml");
    unknownModel.modelID = "../../escape";
    const auto twoProjects = writeProject(R"(<library><event name="Day"><project name="Morning"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="A" offset="0s" start="0s" duration="2s" audioRole="dialogue"/></spine></sequence></project>
<project name="Evening"><sequence format="r1" duration="2s"><spine>
  <asset-clip ref="a1" name="B" offset="0s" start="0s" duration="2s" audioRole="dialogue"/></spine></sequence></project></event></library>)",
                                          "two.fcpxml");
    // The library holds "Morning" and "Evening". A name that matches neither gives the same error
    // kind as giving no name at all.
    auto unknownProject = job(twoProjects);
    unknownProject.projectName = "Noon";
    const Case cases[] = {
        {"missing file", job(folder / "absent.fcpxml"), Kind::projectUnreadable},
        {"not XML", job(notXML), Kind::projectUnreadable},
        {"a library of two projects, none chosen", job(twoProjects), Kind::choiceNeeded},
        {"a project not in the library", unknownProject, Kind::choiceNeeded},
        {"an event without a project", job(writeProject(R"(<event name="Empty"/>)", "empty-event.fcpxml")),
         Kind::dropRefused},
        {"no dialogue", job(noDialogue), Kind::noDialogue},
        {"clip out of range", outOfRange, Kind::badSelection},
        {"no model and no stand-in", noModel, Kind::modelUnavailable},
        {"model outside the catalogue", unknownModel, Kind::modelUnavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream progress;
        try {
            runCaptionJob(c.job, progress);
            // Reached only when the job did not throw. An exception of another type is not caught
            // below and fails the whole test, so the remaining cases would not run.
            ADD_FAILURE() << "ran";
        } catch (const CaptionHostError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
        }
        // All the cases share this folder, so a refused job that creates it also makes every later
        // case fail; look at the first failing case.
        EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    }
}

// Overlapping clips make overlapping captions, which an SRT file and native captions cannot hold:
// those exports are refused with the reason, as the export sidebar refuses them; titles go on one
// lane per clip. Only the chosen clips count, so the refusal comes before any transcription.
TEST(HeadlessCaptionHostOverlaps, OnlyTitlesHoldOverlappingCaptions) {
    const auto clipAt = [](const std::string& name, double start, double end) {
        FCPXMLParser::AudioClip clip;
        clip.name = name;
        clip.start = start;
        clip.end = end;
        return clip;
    };
    using Export = CaptionExportKind;
    const std::vector<Export> all{Export::srt, Export::captionsFCPXML, Export::titlesFCPXML};
    struct Case {
        const char* name;
        std::vector<FCPXMLParser::AudioClip> clips;
        // Becomes the indices 0 to chosen - 1. With 1, only "Host" is chosen, so "Guest" cannot
        // cause an overlap although it is still in the model.
        std::size_t chosen;  // the first clips are chosen
        std::vector<Export> exports;
        std::optional<std::string> refusal;  // a part of the message; nothing: not refused
        // The expected return value, compared only when nothing is thrown; in the refused cases it
        // is not looked at.
        bool overlapping;
    };
    // The shared stretch runs from the later start to the earlier end: max(0, 1) = 1 and min(4, 5)
    // = 4, which gives the "1-4 s" expected in the first message. In the last case one clip ends
    // at 4 where the next starts at 4, and touching is not overlapping.
    const std::vector<FCPXMLParser::AudioClip> overlapping{clipAt("Host", 0, 4), clipAt("Guest", 1, 5)};
    const Case cases[] = {
        {"every export", overlapping, 2, all, "overlap at 1-4 s, which an SRT file and native captions", true},
        {"native captions", overlapping, 2, {Export::captionsFCPXML}, "which native captions cannot hold", true},
        {"SRT", overlapping, 2, {Export::srt, Export::titlesFCPXML}, "which an SRT file cannot hold", true},
        {"titles", overlapping, 2, {Export::titlesFCPXML}, std::nullopt, true},
        {"one clip chosen", overlapping, 1, all, std::nullopt, false},
        {"clips one after the other", {clipAt("Host", 0, 4), clipAt("Guest", 4, 8)}, 2, all, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::int64_t> chosen;
        for (std::size_t i = 0; i < c.chosen; ++i) {
            chosen.insert(std::int64_t(i));
        }
        // The clips have no media and the model no transcript, so the answer can come only from
        // clip times, the selection and the chosen exports.
        AudioModel model;
        model.audioClips = c.clips;
        try {
            // A return of true is not a refusal: for titles alone the overlap is reported to the
            // caller and the export goes ahead.
            EXPECT_EQ(refuseOverlappingCaptions(model, chosen, c.exports), c.overlapping);
            EXPECT_FALSE(c.refusal) << "not refused";
        } catch (const CaptionHostError& error) {
            EXPECT_EQ(error.kind(), Kind::overlappingCaptions);
            // Stops the test when a case that should pass is refused, since the loop below reads
            // the refusal text, which would be empty.
            ASSERT_TRUE(c.refusal) << error.what();
            const std::string message = error.what();
            // Besides its reason, every refusal must name the option that does work, so the user
            // knows what to run instead.
            for (const auto& part : {*c.refusal, std::string("--export titles")}) {
                EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
            }
        }
    }
}

TEST(HeadlessCaptionHostArguments, ReadsTheCommandLine) {
    // The values are picked to show how they are read: "2,0" is out of order and comes back as the
    // set {0, 2}, while "titles,srt,titles" keeps the order of first mention and drops the repeat.
    const auto parsed = captionHostArgumentsFrom({"--project", "p.fcpxml", "--out", "o", "--state", "s", "--clips",
                                                  "2,0", "--export", "titles,srt,titles", "--model", "ggml-base-q5_1",
                                                  "--language", "de", "--no-download", "--no-stand-in",
                                                  "--project-name", "Evening"});
    EXPECT_EQ(parsed.job.project, "p.fcpxml");
    EXPECT_EQ(parsed.job.outputFolder, "o");
    EXPECT_EQ(parsed.stateFolder, std::filesystem::path("s"));
    EXPECT_EQ(parsed.job.clips, (std::set<std::int64_t>{0, 2}));
    // A kind named twice is one export.
    EXPECT_EQ(parsed.job.exports, (std::vector{CaptionExportKind::titlesFCPXML, CaptionExportKind::srt}));
    EXPECT_EQ(parsed.job.projectName, "Evening");
    EXPECT_EQ(parsed.job.modelID, "ggml-base-q5_1");
    EXPECT_EQ(parsed.job.language, "de");
    // Both switches turn off something that is on unless asked otherwise, so they are given here
    // and expected to read false.
    EXPECT_FALSE(parsed.job.downloadMissingModel);
    EXPECT_FALSE(parsed.job.standInWhenUnavailable);

    // The first two lines lack the project and the value of --out. Each of the others starts with
    // a valid project and output folder, so only its last option can be the reason for the
    // refusal. An empty list or language is refused as well, not taken as "no choice made".
    const std::vector<std::vector<std::string>> bad{
        {"--out", "o"},
        {"--project", "p", "--out"},
        {"--project", "p", "--out", "o", "--clips", "1,x"},
        {"--project", "p", "--out", "o", "--clips", "-1"},
        {"--project", "p", "--out", "o", "--export", "pdf"},
        {"--project", "p", "--out", "o", "--export", ""},
        {"--project", "p", "--out", "o", "--clips", ""},
        {"--project", "p", "--out", "o", "--verbose"},
        {"--project", "p", "--out", "o", "--language", "zz"},
        {"--project", "p", "--out", "o", "--language", ""},
        {"--project", "p", "--out", "o", "--language", "../../x"},
    };
    for (const auto& arguments : bad) {
        try {
            captionHostArgumentsFrom(arguments);
            ADD_FAILURE() << "taken: " << arguments.back();
        } catch (const CaptionHostError& error) {
            // The kind matters as well as the throw: a bad command line must not be reported as,
            // for example, an unreadable project or a missing model.
            EXPECT_EQ(error.kind(), Kind::badArguments) << arguments.back();
        }
    }
}

}  // namespace
}  // namespace vantrel
