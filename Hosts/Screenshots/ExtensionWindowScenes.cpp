// The extension's window and its parts: the root view before and after a project drop and after a
// refused drop, with the processing overlay, the clip selection toolbar and counter, and the
// container application's window.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Platform/UI/DropDelivery.hpp"
#include "Vantrel_Quen/Vantrel_QuenApp.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioLanguagePickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioModelPickerView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/AudioTermsView.hpp"
#include "Vantrel_Quen_FCP/Views/AxisDocumentView.hpp"
#include "Vantrel_Quen_FCP/Views/ClipCountDisplay.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "Vantrel_Quen_FCP/Views/PallixView.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectTimelineBox.hpp"
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "Vantrel_Quen_FCP/Views/AITransformPreviewModal.hpp"
#include "Vantrel_Quen_FCP/Views/AudioEditView.hpp"

#include <QHBoxLayout>
#include <QMimeData>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace vantrel {

namespace {

const char* const kProject = R"(<fcpxml version="1.11"><resources>
  <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name="Interview A" start="0s" duration="60s" hasAudio="1"><media-rep kind="original-media" src="file:///media/interview-a.wav"/></asset>
  <asset id="a2" name="Interview B" start="0s" duration="60s" hasAudio="1"><media-rep kind="original-media" src="file:///media/interview-b.wav"/></asset>
</resources><project name="Interview Cut"><sequence format="r1" duration="40s"><spine>
  <asset-clip ref="a1" name="Opening" offset="0s" start="0s" duration="9s" audioRole="dialogue"/>
  <asset-clip ref="a2" name="Answer" offset="9s" start="4s" duration="14s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Follow-up" offset="23s" start="20s" duration="8s" audioRole="dialogue"/>
  <asset-clip ref="a2" name="Closing" offset="31s" start="30s" duration="9s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)";

const char* const kLibrary = R"(<fcpxml version="1.11"><library><event name="Day"/></library></fcpxml>)";

std::unique_ptr<QWidget> shellWith(const std::function<void(AppShell&, AudioModel&)>& prepare) {
    auto model = std::make_shared<AudioModel>();
    auto shell = std::make_unique<AppShell>(model, false);
    shell->resize(1100, 760);
    shell->show();
    prepare(*shell, *model);
    return shell;
}

void dropOn(AppShell& shell, const char* document) {
    QMimeData data;
    data.setData("com.apple.finalcutpro.xml.v1-10", document);
    auto* zone = shell.setupView()->dropZone();
    deliverDrop(*zone, data, zone->rect().center());
}

// The speech settings the panels change are saved; the scenes keep them in a scratch folder.
void useScratchDataFolder() {
    static QTemporaryDir folder;
    ::setenv("XDG_DATA_HOME", folder.path().toLocal8Bit().constData(), 1);
}

// The three speech panels side by side, as the Setup tab shows them, over one manager.
QWidget* speechPanels(AudioModelManager::ProcessorFamily family,
                      const std::function<void(AudioModelManager&)>& prepare, const QString& search = {}) {
    useScratchDataFolder();
    static AudioSetupSettings settings;
    auto manager = AudioModelManager::create(family, settings);
    prepare(*manager);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new AudioModelPickerView(manager), 1);
    layout->addWidget(new AudioLanguagePickerView(manager, search), 1);
    layout->addWidget(new AudioTermsView(manager), 1);
    row->setFixedSize(1060, 300);
    return row;
}

// A made-up spectrogram of `seconds` at 60 frames a second: bands fading towards the top, moving.
Spectrogram sceneSpectrogram(double seconds) {
    Spectrogram spectrogram;
    spectrogram.id = "scene";
    spectrogram.numBands = 64;
    spectrogram.numFrames = static_cast<std::int64_t>(seconds * 60);
    spectrogram.hopSeconds = 1.0 / 60;
    spectrogram.data.resize(static_cast<std::size_t>(spectrogram.numFrames * spectrogram.numBands));
    for (std::int64_t frame = 0; frame < spectrogram.numFrames; ++frame) {
        for (std::int64_t band = 0; band < spectrogram.numBands; ++band) {
            spectrogram.data[static_cast<std::size_t>(frame * spectrogram.numBands + band)] = static_cast<float>(
                std::max(0.0, 0.9 - band / 70.0) * (0.5 + 0.5 * std::sin(frame * 0.02 + band * 0.3)));
        }
    }
    return spectrogram;
}

// A timeline of a small project with every layer: role colours, a compound clip, a selection, a
// hovered clip, waveforms (made up, the media being absent), role labels, an overlap and a
// spectrogram band.
std::unique_ptr<QWidget> timelineScene() {
    auto imaging = TimelineBackgroundImaging::create([](const FCPXMLParser::AudioClip& clip, const auto&) {
        std::vector<float> envelope(static_cast<std::size_t>(std::max(200.0, clip.sourceDuration * 200)));
        for (std::size_t i = 0; i < envelope.size(); ++i) {
            envelope[i] = static_cast<float>(0.15 + 0.6 * std::abs(std::sin(i * 0.013 + clip.start)) *
                                                        std::abs(std::sin(i * 0.0021)));
        }
        return envelope;
    });
    auto view = std::make_unique<AxisDocumentView>(nullptr, imaging);
    view->resize(1100, 260);
    const auto clip = [](const char* name, double start, double end, const char* role, bool compound = false) {
        FCPXMLParser::AudioClip made;
        made.name = name;
        made.start = start;
        made.end = end;
        made.sourceDuration = end - start;
        made.url = std::string("file:///media/") + name + ".wav";
        made.role = role;
        made.isCompound = compound;
        return made;
    };
    view->clips = {clip("Opening", 0, 9, "dialogue"),        clip("Answer", 9, 23, "dialogue"),
                   clip("Theme", 0, 14, "music"),            clip("Follow-up", 22, 30, "dialogue.english"),
                   clip("Door slam", 15, 17, "effects"),     clip("Closing", 31, 40, "dialogue", true)};
    view->duration = 40;
    view->selectedClips = {1, 3};
    view->showRoleLabels = true;
    view->overlapRegions = {{22, 23}};
    view->labelForTime = [](double seconds) { return TimelineAxisLayout::timeLabel(seconds); };
    view->reloadWaveforms({});
    view->showSpectrogramLane = true;
    view->setSpectrogram(std::make_shared<Spectrogram>(sceneSpectrogram(40)));
    runMainQueueUntil([&] { return imaging->loadingIndices().empty() && imaging->baseImage().has_value(); },
                      std::chrono::seconds(10));
    return view;
}

// The analysis tab after a drop with two clips picked and analysed, ready to publish. The analysis
// is made up; the last clip picked is reported as unreadable.
std::unique_ptr<QWidget> analysisTabScene() {
    useScratchDataFolder();
    auto tab = PallixTab::create([](const std::vector<FCPXMLParser::AudioClip>& clips, std::stop_token) {
        SpectrogramAnalyzer::Analysis analysis;
        analysis.spectrogram = sceneSpectrogram(23);
        analysis.spectrogram.ceilingDB = -15;
        analysis.spectrogram.floorDB = -85;
        analysis.spectrogram.waveformSampleRate = 1200;
        analysis.spectrogram.waveform.resize(23 * 1200);
        for (std::size_t i = 0; i < analysis.spectrogram.waveform.size(); ++i) {
            analysis.spectrogram.waveform[i] = static_cast<float>(0.5 * std::sin(i * 0.05) * std::sin(i * 0.0007));
        }
        analysis.skipped = {clips.back().name};
        return analysis;
    });
    // The tab reads the clips' media before it offers them, so the project points at two real files.
    static QTemporaryDir media;
    const AudioFormat format{8000, 1};
    for (const char* name : {"interview-a.wav", "interview-b.wav"}) {
        auto buffer = AudioPCMBuffer::make(format, 60 * 8000);
        buffer->setFrameLength(60 * 8000);
        float* samples = buffer->channelData(0);
        for (std::uint32_t i = 0; i < 60 * 8000; ++i) {  // speech-like bursts of a tone
            samples[i] = static_cast<float>(0.6 * std::abs(std::sin(i * 0.0004)) * std::sin(i * 0.3));
        }
        AudioFileWriter writer(std::filesystem::path(media.path().toStdString()) / name, format);
        writer.write(*buffer);
        writer.close();
    }
    QByteArray project(kProject);
    project.replace("file:///media/", ("file://" + media.path() + "/").toUtf8());

    auto model = std::make_shared<AudioModel>();
    auto view = std::make_unique<PallixView>(model, ProjectImport::PendingRepublishClips{}, tab);
    view->resize(1100, 700);
    view->show();
    QMimeData data;
    data.setData("com.apple.finalcutpro.xml.v1-10", project);
    deliverDrop(*view->box(), data, view->box()->rect().center());
    model->pallixSelectedClips = {0, 1, 2};
    runMainQueueUntil([&] { return !tab->isAnalyzing.get() && tab->spectrogram.get() != nullptr; },
                      std::chrono::seconds(10));
    return view;
}

std::vector<FCPXMLParser::AudioClip> sceneClips() {
    std::vector<FCPXMLParser::AudioClip> clips(3);
    const char* names[] = {"Opening", "Answer", "Closing"};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        clips[i].name = names[i];
        clips[i].url = std::string("file:///media/interview-") + char('a' + i) + ".wav";
        clips[i].start = 12.0 * double(i);
        clips[i].end = clips[i].start + 10;
        clips[i].sourceDuration = 10;
        clips[i].role = "dialogue";
    }
    return clips;
}

// A transcript store of its own in a folder that goes with the program, so the scenes never touch
// the user's transcripts: two clips with sentences, an edit and breaks, and one clip untranscribed.
TranscriptionStore& sceneStore(const std::vector<FCPXMLParser::AudioClip>& clips) {
    static TranscriptionStore* store = [] {
        useScratchDataFolder();
        return new TranscriptionStore;
    }();
    store->setWords({{" So", 0.2f, 0.4f}, {"tell", 0.4f, 0.6f}, {"me", 0.6f, 0.7f}, {"how", 0.7f, 0.9f},
                     {"it", 0.9f, 1.0f}, {"started.", 1.0f, 1.6f}, {"Well,", 3.5f, 3.9f}, {"um,", 3.9f, 4.2f},
                     {"it", 4.2f, 4.3f}, {"was", 4.3f, 4.5f}, {"a", 4.5f, 4.6f}, {"damn", 4.6f, 4.9f},
                     {"long", 4.9f, 5.2f}, {"road.", 5.2f, 5.8f}},
                    clips[0]);
    store->setCaptionBreaks(std::vector<std::int64_t>{3}, clips[0], 0.2f);
    store->setWords({{"We", 4.1f, 4.3f}, {"never", 4.3f, 4.6f}, {"planned", 4.6f, 5.0f}, {"any", 5.0f, 5.2f},
                     {"of", 5.2f, 5.3f}, {"this.", 5.3f, 5.9f}},
                    clips[1]);
    store->setSentenceEdit(std::vector<StoredWord>{{"We", 4.1f, 4.3f}, {"never", 4.3f, 4.6f}, {"planned", 4.6f, 5.0f},
                                                   {"this.", 5.3f, 5.9f}},
                           clips[1], 4.1f);
    return *store;
}

}  // namespace

std::vector<ScreenshotScene> extensionWindowScenes() {
    return {
        {"ExtensionWindow", [] { return shellWith([](AppShell&, AudioModel&) {}); }},
        {"ExtensionWindowDropped",
         [] {
             return shellWith([](AppShell& shell, AudioModel& model) {
                 dropOn(shell, kProject);
                 model.selectedClips = std::set<std::int64_t>{1, 2};
             });
         }},
        {"ExtensionWindowDenied",
         [] {
             return shellWith([](AppShell& shell, AudioModel&) {
                 dropOn(shell, kProject);
                 dropOn(shell, kLibrary);
             });
         }},
        {"ExtensionWindowUnreadable",
         [] {
             return shellWith([](AppShell& shell, AudioModel&) {
                 dropOn(shell, kProject);
                 dropOn(shell, "<fcpxml version=\"1.11\"><project");
             });
         }},
        {"ExtensionWindowProcessing",
         [] {
             return shellWith([](AppShell& shell, AudioModel& model) {
                 dropOn(shell, kProject);
                 model.selectedClips = std::set<std::int64_t>{0, 1, 2, 3};
                 auto& coordinator = *shell.processingCoordinator();
                 coordinator.statusLabel = "Transcribing";
                 coordinator.progress = 0.42;
                 coordinator.estimatedTimeRemaining = std::string("About 1 min remaining");
                 coordinator.isProcessing = true;
             });
         }},
        {"SetupSpeechPanels",
         [] {
             using Family = AudioModelManager::ProcessorFamily;
             auto* whisper = speechPanels(Family::appleSilicon, [](AudioModelManager& manager) {
                 manager.downloadedModels = {"openai_whisper-tiny", "openai_whisper-base"};
                 manager.selectedModel = std::string("openai_whisper-base");
                 manager.selectedLanguage = std::string("de");
                 manager.downloadingModel = std::string("openai_whisper-large-v3_turbo");
                 manager.downloadProgress = 0.42;
                 manager.terms = std::vector<std::string>{"Vantrel", "Dictral", "Kubernetes", "Quen"};
             });
             auto* parakeet = speechPanels(Family::appleSilicon, [](AudioModelManager& manager) {
                 manager.downloadedModels = {"parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v3"};
                 manager.hasCtcModel = false;
                 manager.selectedModel = std::string("parakeet-tdt-0.6b-v2");
             });
             auto* intel = speechPanels(
                 Family::intel,
                 [](AudioModelManager& manager) {
                     std::vector<std::string> terms;
                     for (int i = 1; i <= 13; ++i) {
                         terms.push_back("Term " + std::to_string(i));
                     }
                     manager.terms = terms;
                 },
                 "en");
             return stateGallery({{"A Whisper model chosen, another downloading", whisper},
                                  {"Parakeet 0.6B v2 chosen, no terms engine", parakeet},
                                  {"Intel catalogue, a search", intel}},
                                 1100);
         }},
        {"TimelineAxisView", [] { return timelineScene(); }},
        {"PallixView", [] { return analysisTabScene(); }},
        {"ClipSelectionToolbar",
         [] {
             std::vector<FCPXMLParser::AudioClip> clips(5);
             clips[0].role = "dialogue";
             clips[1].role = "music";
             clips[1].isCompound = true;
             clips[2].role = "effects";
             clips[3].role = "dialogue.english";
             auto* roles = new ClipSelectionToolbar(true, true);
             roles->setClips(clips);
             auto* setup = new ClipSelectionToolbar(false, false);
             setup->setClips(clips);
             auto* empty = new ClipSelectionToolbar(false, false);
             return stateGallery({{"Role filters and the Overlaps legend", roles},
                                  {"Setup tab (no role filters)", setup},
                                  {"No clips (disabled)", empty}},
                                 760);
         }},
        {"ClipCountDisplay",
         [] {
             auto* some = new ClipCountDisplay("No Clips Found", "Clips Selected");
             some->setCounts(3, 12);
             auto* none = new ClipCountDisplay("No Clips Found", "Clips Selected");
             none->setCounts(0, 12);
             auto* empty = new ClipCountDisplay("No Clips Found", "Clips Selected");
             return stateGallery({{"3 of 12", some}, {"0 of 12", none}, {"No clips", empty}}, 420);
         }},
        {"AudioEditView",
         [] {
             static Observable<bool> idle{false};
             auto model = std::make_shared<AudioModel>();
             model->dropItems = {{"Interview Cut", "project", 1}};
             model->audioClips = sceneClips();
             auto view = std::make_unique<AudioEditView>(model, idle, sceneStore(model->audioClips.get()));
             view->resize(1100, 700);
             view->show();
             return std::unique_ptr<QWidget>(std::move(view));
         }},
        {"AITransformPreviewModal",
         [] {
             const auto clips = sceneClips();
             auto batch = std::make_shared<AITransformBatch>(
                 "Remove filler words and fix the punctuation",
                 std::vector<AITransformBatch::ClipPair>{{0, clips[0]}, {1, clips[1]}}, sceneStore(clips));
             auto items = batch->items.get();
             const auto answer = [&items](std::size_t i, const std::string& text) {
                 items[i].resultText = text;
                 items[i].alignedWords = TranscriptionStore::alignWords(text, items[i].originalWords);
             };
             answer(0, "So, tell me how it started.");
             items[1].error = "HTTP 429: rate limited";
             items[1].include = false;
             answer(2, "We never planned any of this.");
             batch->items = items;
             auto modal = std::make_unique<AITransformPreviewModal>(batch, [] {}, [] {});
             modal->show();
             return std::unique_ptr<QWidget>(std::move(modal));
         }},
        {"Vantrel_Quen", [] { return Vantrel_QuenApp::makeWindow(); }},
    };
}

}  // namespace vantrel
