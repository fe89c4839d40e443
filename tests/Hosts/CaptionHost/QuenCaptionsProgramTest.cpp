// quen-captions as a user runs it, as a process of its own: stopping it from outside, its exit
// status and what it prints on each stream, with model files placed where it looks for them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/ShellSpawn.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// The program the build put beside this test program.
std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quen-captions").string();
}

// The program started with these arguments and this process's environment, with the terminal's
// signals at their defaults as a user's shell gives them; what it prints goes to `log`, and its
// standard error to `errors` when one is given.
class CaptionsProcess {
public:
    CaptionsProcess(std::vector<std::string> arguments, const std::filesystem::path& log,
                    const std::optional<std::filesystem::path>& errors = std::nullopt) {
        arguments.insert(arguments.begin(), programPath());
        std::vector<char*> argv;
        for (auto& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errors) {
            posix_spawn_file_actions_addopen(&actions, 2, errors->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        } else {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        const int failed = testing::spawnAsFromAShell(pid_, argv[0], actions, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            throw std::runtime_error("cannot start " + programPath());
        }
    }
    ~CaptionsProcess() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    CaptionsProcess(const CaptionsProcess&) = delete;
    CaptionsProcess& operator=(const CaptionsProcess&) = delete;

    void signal(int number) const { ::kill(pid_, number); }

    // Waits until the program has ended or the condition holds, within the limit; the exit status
    // once it has ended.
    template <typename Condition>
    std::optional<int> waitUntil(Condition condition, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ended() && !condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);  // a poll interval, not a wait for the work
        }
        return status_;
    }
    std::optional<int> wait(std::chrono::seconds limit) {
        return waitUntil([] { return false; }, limit);
    }

private:
    bool ended() {
        int status = 0;
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return status_.has_value();
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::vector<std::string> segmentFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
        if (entry.path().filename().string().starts_with("qv_segment_")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Stopped in the middle of a transcription, the program removes the segment files it prepared and
// ends by the signal it was sent, so a script that stops it knows why it ended.
TEST(QuenCaptionsProgram, StoppedMidRunRemovesItsSegmentsAndEndsByTheSignal) {
    if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
        GTEST_SKIP() << "the stand-in model is a whisper.cpp model of the x86-64 catalogue";
    }
    TemporaryFolder folder;
    const ScopedEnvironment temporary{"TMPDIR", folder.path().string()};
    // Ten minutes of one clip: the transcription lasts long enough to be seen and stopped.
    testing::writeWav(folder / "talk.wav", {16000, 1}, 16000 * 600,
                      [](std::uint32_t, std::int64_t f) { return testing::sine(220.0, 16000.0, f, 0.3); });
    std::ofstream(folder / "talk.fcpxml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources>
  <format id="r1" frameDuration="1/30s" width="1920" height="1080"/>
  <asset id="a1" name="Talk" start="0s" duration="600s" hasAudio="1" audioSources="1" audioChannels="1">
    <media-rep kind="original-media" src="file://)" + (folder / "talk.wav").string() +
                                                 R"("/></asset>
</resources><project name="Talk"><sequence format="r1" duration="600s"><spine>
  <asset-clip ref="a1" name="Talk" offset="0s" start="0s" duration="600s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)";
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto log = folder / "log.txt";
        CaptionsProcess run({"--project", (folder / "talk.fcpxml").string(), "--out", (folder / "out").string(),
                             "--state", (folder / "state").string(), "--no-download"},
                            log);
        ASSERT_FALSE(run.waitUntil([] { return !segmentFiles().empty(); }, 300s))
            << "ended before its segments were seen:\n"
            << readFileContents(log).value_or("");
        ASSERT_FALSE(segmentFiles().empty()) << readFileContents(log).value_or("");
        run.signal(number);
        const auto status = run.wait(120s);
        ASSERT_TRUE(status) << "did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << readFileContents(log).value_or("");
        EXPECT_EQ(segmentFiles(), std::vector<std::string>{});
    }
}

// One finished run: its exit status (-1 when it ended by a signal or did not end) and its streams.
struct FinishedRun {
    int status = -1;
    std::string out;
    std::string errors;
};

// A state folder and a one-clip project of spoken words (a tone where espeak-ng is missing: the
// stand-in model hears random words either way), run with a private temporary folder.
class QuenCaptionsRun : public ::testing::Test {
protected:
    void SetUp() override {
        speech = folder / "speech.wav";
        if (!testing::writeSpeech(speech, "People read faster than you think. This is a short test.")) {
            testing::writeWav(speech, {22050, 1}, 22050 * 4,
                              [](std::uint32_t, std::int64_t f) { return testing::sine(220.0, 22050.0, f, 0.3); });
        }
    }

    // A project over the speech asset "a1", with more resources when given.
    std::filesystem::path writeProject(const std::string& name, const std::string& body,
                                       const std::string& resources = "") const {
        const auto file = folder / name;
        std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.11"><resources>
<format id="r1" frameDuration="1/30s" width="1920" height="1080"/>
<asset id="a1" name="Media" start="0s" duration="4s" hasAudio="1" audioSources="1"><media-rep kind="original-media" src="file://)" +
                                   speech.string() + R"("/></asset>
)" + resources + "</resources>" + body + "</fcpxml>";
        return file;
    }
    std::filesystem::path oneClipProject(const std::string& name = "one.fcpxml") const {
        return writeProject(name, R"(<project name="One clip"><sequence format="r1" duration="4s" tcStart="0s"><spine>
<asset-clip ref="a1" name="Clip" offset="0s" start="0s" duration="4s" audioRole="dialogue"/>
</spine></sequence></project>)");
    }
    // Where the tool of the state folder looks for the whisper.cpp model.
    std::filesystem::path modelFile() const {
        return folder / "state" / "data" / "vantrel" / "Documents" / "whisper-models" / "ggml-tiny-q5_1.bin";
    }

    FinishedRun run(const std::filesystem::path& project, std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments{"--project", project.string(), "--out", (folder / "out").string(),
                                           "--state", (folder / "state").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        CaptionsProcess process(arguments, folder / "out.txt", folder / "errors.txt");
        const auto status = process.wait(300s);
        FinishedRun finished;
        finished.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        finished.out = readFileContents(folder / "out.txt").value_or("");
        finished.errors = readFileContents(folder / "errors.txt").value_or("");
        return finished;
    }

    TemporaryFolder folder;
    const ScopedEnvironment temporary{"TMPDIR", folder.path().string()};
    std::filesystem::path speech;
};

// A damaged model file where the tool looks for its model: the run ends with exit status 1 and a
// message naming the file, never with the engine's abort.
TEST_F(QuenCaptionsRun, ADamagedSpeechModelEndsTheRunWithAMessage) {
    std::filesystem::create_directories(modelFile().parent_path());
    writeTinyWhisperModel(modelFile());
    std::string bytes = readFileContents(modelFile()).value_or("");
    for (std::size_t field = 0; field < 10; ++field) {
        const std::int32_t maximum = 0x7fffffff;
        std::memcpy(bytes.data() + 4 + 4 * field, &maximum, sizeof maximum);
    }
    std::ofstream(modelFile(), std::ios::binary | std::ios::trunc) << bytes;

    const auto finished = run(oneClipProject(), {"--no-download", "--no-stand-in"});
    EXPECT_EQ(finished.status, 1) << finished.out << finished.errors;
    EXPECT_NE((finished.out + finished.errors)
                  .find("Could not load the speech model " + modelFile().string() + ": the file is damaged."),
              std::string::npos)
        << finished.out << finished.errors;
}

// A project whose one clip lies below 33 compound clips: the run says that compound clips nested too
// deeply were left out, not that the project holds no dialogue, and the log line says so once.
TEST_F(QuenCaptionsRun, AProjectNestedTooDeeplySaysWhyNoClipIsLeft) {
    std::string media = R"(<media id="m0" name="L0"><sequence format="r1" duration="4s"><spine><asset-clip ref="a1" name="Leaf" offset="0s" start="0s" duration="4s" audioRole="dialogue"/></spine></sequence></media>)";
    for (int k = 1; k < 33; ++k) {
        media += "<media id=\"m" + std::to_string(k) + "\" name=\"L" + std::to_string(k) +
                 R"("><sequence format="r1" duration="4s"><spine><ref-clip ref="m)" + std::to_string(k - 1) +
                 R"(" offset="0s" start="0s" duration="4s"/></spine></sequence></media>)";
    }
    const auto chain = writeProject("chain.fcpxml", R"(<project name="Chain"><sequence format="r1" duration="4s"><spine>
<ref-clip ref="m32" name="Top" offset="0s" start="0s" duration="4s"/></spine></sequence></project>)",
                                    media);
    const auto finished = run(chain, {"--no-download"});
    EXPECT_EQ(finished.status, 1) << finished.out << finished.errors;
    EXPECT_NE(finished.errors.find("compound clips nest too deeply to be read, and were left out"), std::string::npos)
        << finished.errors;
    EXPECT_EQ(finished.errors.find("No dialogue found"), std::string::npos) << finished.errors;
    EXPECT_NE(finished.errors.find("nest more than 32 deep"), std::string::npos) << finished.errors;
}

// The command line reads the files the editing host exports: a project wrapped in a library or an
// event (the host's exports are), and an ".fcpxmld" bundle; of several projects, the one named.
TEST_F(QuenCaptionsRun, ReadsLibraryEventAndBundleExports) {
    const std::string project = R"(<project name="Wrapped"><sequence format="r1" duration="4s"><spine>
<asset-clip ref="a1" name="Clip" offset="0s" start="0s" duration="4s" audioRole="dialogue"/>
</spine></sequence></project>)";
    const std::string other = R"(<project name="Other"><sequence format="r1" duration="4s"><spine>
<asset-clip ref="a1" name="Second" offset="0s" start="0s" duration="4s" audioRole="dialogue"/>
</spine></sequence></project>)";
    const auto library = writeProject("library.fcpxml", "<library><event name=\"E\">" + project + "</event></library>");
    const auto event = writeProject("event.fcpxml", "<event name=\"E\">" + project + "</event>");
    const auto two = writeProject("two.fcpxml", "<library><event name=\"E\">" + other + project + "</event></library>");
    std::filesystem::create_directories(folder / "bundle.fcpxmld");
    std::filesystem::rename(writeProject("Info.fcpxml", project), folder / "bundle.fcpxmld" / "Info.fcpxml");
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::vector<std::string> more;
        int status;
        std::string said;
    };
    const Case cases[] = {
        {"a library export", library, {}, 0, "Dropped project \"Wrapped\": 1 dialogue clip(s)"},
        {"an event export", event, {}, 0, "Dropped project \"Wrapped\": 1 dialogue clip(s)"},
        {"a bundle", folder / "bundle.fcpxmld", {}, 0, "Dropped project \"Wrapped\": 1 dialogue clip(s)"},
        {"two projects, the one named", two, {"--project-name", "Wrapped"}, 0, "Dropped project \"Wrapped\""},
        {"two projects, none named", two, {}, 2, "holds 2 projects: \"Other\", \"Wrapped\". Choose one with --project-name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto more = c.more;
        more.push_back("--no-download");
        const auto finished = run(c.file, more);
        EXPECT_EQ(finished.status, c.status) << finished.out << finished.errors;
        EXPECT_NE((finished.out + finished.errors).find(c.said), std::string::npos) << finished.out << finished.errors;
        EXPECT_EQ(finished.errors.find("Cannot drop library or event"), std::string::npos) << finished.errors;
    }
}

// The status says how the run ended, and every message names the file and what is wrong with it:
// a run with clips it could not read exports the rest and ends with a status of its own; clips
// whose media is missing are left out, in one line; one that heard nothing says so; overlapping
// captions are refused before any transcription.
TEST_F(QuenCaptionsRun, StatusesAndMessagesSayHowTheRunEnded) {
    std::ofstream(folder / "notes.wav") << "not audio";
    ASSERT_TRUE(testing::writeSilentMovie(folder / "picture.mp4"));
    const std::string notes = "file://" + (folder / "notes.wav").string();
    const std::string picture = "file://" + (folder / "picture.mp4").string();
    const std::string gone = "file://" + (folder / "gone.wav").string();
    const auto assets = R"(<asset id="a2" name="Notes" start="0s" duration="4s" hasAudio="1" audioSources="1"><media-rep kind="original-media" src=")" +
                        notes + R"("/></asset><asset id="a3" name="Picture" start="0s" duration="4s" hasAudio="1" audioSources="1"><media-rep kind="original-media" src=")" +
                        picture + R"("/></asset><asset id="a4" name="Gone" start="0s" duration="4s" hasAudio="1" audioSources="1"><media-rep kind="original-media" src=")" +
                        gone + R"("/></asset>)";
    const auto spine = [](const std::string& clips) {
        return R"(<project name="Mixed"><sequence format="r1" duration="8s"><spine>)" + clips + "</spine></sequence></project>";
    };
    const std::string speech = R"(<asset-clip ref="a1" name="Speech" offset="0s" start="0s" duration="4s" audioRole="dialogue"/>)";
    struct Case {
        const char* name;
        std::string clips;
        std::vector<std::string> more;
        int status;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
    };
    const Case cases[] = {
        {"a clip that is no media file", speech + R"(<asset-clip ref="a2" name="Notes" offset="4s" start="0s" duration="4s" audioRole="dialogue"/>)",
         {}, 3, {"could not be transcribed", "Notes: " + (folder / "notes.wav").string() + " is not a media file"}, {}},
        {"a clip whose media is missing", speech + R"(<asset-clip ref="a4" name="Gone" offset="4s" start="0s" duration="4s" audioRole="dialogue"/>)",
         {}, 3, {"left out, their media missing: \"Gone\""}, {"skipping segment Gone"}},
        {"a video without audio", R"(<asset-clip ref="a3" name="Picture" offset="0s" start="0s" duration="4s" audioRole="dialogue"/>)",
         {}, 1, {(folder / "picture.mp4").string() + " has no audio."}, {"AssetAudioExtractor error"}},
        {"a clip in which nothing is heard", R"(<asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>)",
         {}, 4, {"No speech was heard in the chosen clips"}, {"quen-captions: output"}},
        {"overlapping clips", speech + R"(<asset-clip ref="a1" name="Again" lane="1" offset="1s" start="0s" duration="2s" audioRole="dialogue"/>)",
         {}, 1, {"Captions of different clips overlap"}, {"Transcribing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder / "out");
        const auto project = writeProject("mixed.fcpxml", spine(c.clips), assets);
        auto more = c.more;
        more.push_back("--no-download");
        const auto finished = run(project, more);
        const std::string printed = finished.out + finished.errors;
        EXPECT_EQ(finished.status, c.status) << printed;
        for (const auto& part : c.said) {
            EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;
        }
        for (const auto& part : c.notSaid) {
            EXPECT_EQ(printed.find(part), std::string::npos) << part << "\n" << printed;
        }
    }
}

// A network that answers every request with its sign-in page: the page is not installed as the
// model, the run says the server sent something that is not a speech model, and a later run does
// not take the page for an installed model.
TEST_F(QuenCaptionsRun, ASignInPageIsNotInstalledAsTheModel) {
    testing::LocalHttpServer portal;
    portal.server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Sign in</body></html>", "text/html");
    });
    portal.start();
    UserDefaults("com.vantrel", folder / "state" / "config" / "vantrel")
        .set("com.vantrel.speech.ggmlDownloadBase", portal.baseURL() + "/");

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto finished = run(oneClipProject(), {"--no-stand-in"});
        EXPECT_EQ(finished.status, 1) << finished.out << finished.errors;
        EXPECT_NE(finished.out.find("[AudioModelManager] GGML download failed: The server sent something that is not a "
                                    "speech model, so nothing was installed."),
                  std::string::npos)
            << finished.out << finished.errors;
        EXPECT_EQ(finished.out.find("is installed"), std::string::npos) << finished.out;
        EXPECT_FALSE(std::filesystem::exists(modelFile()));
    }
}

}  // namespace
}  // namespace vantrel
