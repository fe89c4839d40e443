/*
 * Prepares what a caption journey runs on and reads back what the window left behind. A tone file
 * and a project cut from it come first; the clips parsed from that project then identify where
 * transcripts are seeded and where edits are looked up. Store, model and settings work runs inside
 * asUser, so the tool's own code finds the user's folders instead of the test process's. The
 * journeys seed transcripts or install the model before starting a window, and read stored edits
 * after closing it.
 */
#include "tests/Journeys/CaptionJourney.hpp"

#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace vantrel::testing {

namespace {

// Must agree with the audioRate spelled out in the project's asset element.
constexpr int kSampleRate = 16000;
// Sets clip length, clip spacing and the span seeded words fill. The export journey expects its
// second cue at 00:00:02, so another value breaks that check.
constexpr double kClipSeconds = 2.0;

// Low byte first: 16000 (0x3E80) in four bytes goes out as 80 3E 00 00. The value has 32 bits, so
// bytes may be at most 4.
void writeLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 16-bit file of a tone that swells and fades twice a second, like syllables.
void writeToneFile(const std::filesystem::path& file, double seconds) {
    const auto samples = static_cast<std::uint32_t>(seconds * kSampleRate);
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes. WAVE takes 4, the format chunk 24 and the
    // data header 8, which makes 36, plus two bytes a sample: three clips give 96000 samples and a
    // size of 192036.
    writeLittleEndian(out, 36 + samples * 2, 4);
    out.write("WAVEfmt ", 8);
    writeLittleEndian(out, 16, 4);
    writeLittleEndian(out, 1, 2);  // PCM
    writeLittleEndian(out, 1, 2);  // mono
    writeLittleEndian(out, kSampleRate, 4);
    writeLittleEndian(out, kSampleRate * 2, 4);
    writeLittleEndian(out, 2, 2);
    writeLittleEndian(out, 16, 2);
    out.write("data", 4);
    writeLittleEndian(out, samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double time = static_cast<double>(i) / kSampleRate;
        // Rises from 0 at the start to 1 at 0.25 s and is back at 0 at 0.5 s. It never exceeds 1,
        // so samples stay within 9000 and fit 16 bits.
        const double envelope = 0.5 - 0.5 * std::cos(2 * M_PI * 2 * time);
        const auto value = static_cast<std::int16_t>(9000 * envelope * std::sin(2 * M_PI * 220 * time));
        writeLittleEndian(out, static_cast<std::uint16_t>(value), 2);
    }
}

// Sets a variable for the object's life, back to what it was afterwards.
std::vector<std::unique_ptr<ScopedEnvironment>> userEnvironment(const UserFolders& folders) {
    std::vector<std::unique_ptr<ScopedEnvironment>> set;
    set.push_back(std::make_unique<ScopedEnvironment>("HOME", folders.home().string()));
    set.push_back(std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", folders.data().string()));
    set.push_back(std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", folders.config().string()));
    return set;
}

}  // namespace

CaptionProject writeCaptionProject(const std::filesystem::path& folder, const std::string& name, int clipCount) {
    const auto media = folder / (name + ".wav");
    const double total = kClipSeconds * clipCount;
    writeToneFile(media, total);
    std::ostringstream text;
    text
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources>
  <format id="r1" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name=")"
        << name << R"(" start="0s" duration=")" << total
        << R"(s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="16000"><media-rep kind="original-media" src="file://)"
        << media.string() << R"("/></asset>
</resources><project name=")"
        << name << R"("><sequence format="r1" duration=")" << total << R"(s"><spine>
)";
    // Offset and start are equal, so a clip's place on the timeline is also its place in the tone
    // file: the third clip has 4 s for both.
    for (int i = 0; i < clipCount; ++i) {
        text << R"(  <asset-clip ref="a1" name="Clip )" << (i + 1) << R"(" offset=")" << i * kClipSeconds
             << R"(s" start=")" << i * kClipSeconds << R"(s" duration=")" << kClipSeconds
             << R"(s" audioRole="dialogue"/>
)";
    }
    text << "</spine></sequence></project></fcpxml>\n";
    CaptionProject project;
    project.file = folder / (name + ".fcpxml");
    project.name = name;
    project.durationSeconds = total;
    std::ofstream(project.file) << text.str();
    // Parsed from the same text that went into the file, so the clips hold what the tool's parser
    // makes of it, not values worked out here.
    project.clips = FCPXMLParser::audioClips(XMLDocument::parse(text.str()), true);
    return project;
}

void asUser(const UserFolders& folders, const std::function<void()>& work) {
    // Needs a name: a discarded result would be destroyed at once and put the variables back
    // before the work runs.
    const auto environment = userEnvironment(folders);
    work();
}

void seedTranscripts(const UserFolders& folders, const CaptionProject& project,
                     const std::vector<std::vector<std::string>>& sentencesPerClip) {
    asUser(folders, [&] {
        TranscriptionStore store;
        // Stops at the shorter list, so clips beyond the given sentences get no transcript.
        for (std::size_t clip = 0; clip < sentencesPerClip.size() && clip < project.clips.size(); ++clip) {
            std::vector<std::string> words;
            for (const std::string& sentence : sentencesPerClip[clip]) {
                std::istringstream split(sentence);
                for (std::string word; split >> word;)
                    words.push_back(word);
            }
            std::vector<TranscriptionStore::WordResult> timed;
            // Word times are media times, inside the clip's source range.
            const double origin = project.clips[clip].sourceStart;
            // The extra one leaves room at the end and avoids dividing by zero when there are no
            // words. Three words give a step of 0.5 s: the first runs from 0.25 to 0.65 s after
            // the origin, the last ends at 1.65 s, inside the clip.
            const double step = kClipSeconds / static_cast<double>(words.size() + 1);
            for (std::size_t i = 0; i < words.size(); ++i) {
                timed.push_back({words[i], static_cast<float>(origin + step * (i + 0.5)),
                                 static_cast<float>(origin + step * (i + 1.3))});
            }
            store.setWords(timed, project.clips[clip]);
        }
    });
}

void installStandInSpeechModel(const UserFolders& folders) {
    asUser(folders, [&] {
        const std::string id = AudioModelManager::availableModels().front().id;
        const auto file = AudioModelManager::modelURL(id);
        std::filesystem::create_directories(file->parent_path());
        writeTinyWhisperModel(*file);
        AudioSetupSettings settings;
        // Selects the same id the file was written for, so the saved choice and the installed
        // model agree.
        settings.selectedModel = id;
        settings.save();
    });
}

std::unique_ptr<ProgramApp> startCaptionWindow(const UserFolders& folders, const CaptionProject& project,
                                               ScreenPoint position) {
    // The size is fixed and just the position varies: at x = 1200 a second window clears a first
    // one at 0, which is 1100 wide.
    auto window = std::make_unique<ProgramApp>(
        journeyInput(), folders,
        ProgramApp::Launch{.program = "quen-window",
                           .arguments = {"--project", project.file.string(), "--size", "1100x760", "-geometry",
                                         "+" + std::to_string(position.x) + "+" + std::to_string(position.y)}});
    window->waitUntilShown();
    return window;
}

std::vector<std::string> storedSentenceEdits(const UserFolders& folders, const FCPXMLParser::AudioClip& clip) {
    std::vector<std::string> texts;
    asUser(folders, [&] {
        const TranscriptionStore store;
        const auto found = store.sentenceEdits.find(TranscriptionStore::ClipKey::of(clip));
        // Leaves the lambda alone, so a clip without stored edits yields an empty list.
        if (found == store.sentenceEdits.end())
            return;
        for (const auto& [key, words] : found->second) {
            std::string text;
            for (const StoredWord& word : words)
                text += (text.empty() ? "" : " ") + word.word;
            texts.push_back(text);
        }
    });
    return texts;
}

}  // namespace vantrel::testing
