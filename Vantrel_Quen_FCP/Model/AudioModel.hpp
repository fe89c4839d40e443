#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/Model/AppTab.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"

namespace vantrel {

class AITransformBatch;
class CustomTemplateStore;
class TemplatePublishedParamsStore;

// The caption tool's model: the dropped project's clips and the user's selections, the export
// settings, the text and caption style, the caption template choice, and the values that open the
// tool's modals. Every field is observable; views read and assign them directly.
//
// A model made by `create` also keeps part of its state in "audio_state.json" in Application
// Support "Vantrel/": 500 ms after the last change of a burst it writes the state, and at creation
// it restores it, but only for the same run of the editing host (its process id and start time),
// so reopening the tool brings the project back while a new host run starts afresh.
//
// Main thread only. A default-constructed model holds the initial values and saves nothing.
class AudioModel {
public:
    enum class Stage { setup, edit };

    // What a persisting model uses from its surroundings; `standard()` gives the real ones.
    struct Environment {
        // The running editing host, or nothing when it does not run. The host carries the
        // extension in its own process, so the standard answer is this process.
        std::function<std::optional<ProcessInfo::Identity>()> hostProcess;
        // Runs work on the main thread after the delay (the save debounce).
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> afterOnMain;
        // The state file, or nothing without Application Support.
        std::optional<std::filesystem::path> stateFile;
        TemplateFolders folders;
        CustomTemplateStore* customTemplates = nullptr;
        TemplatePublishedParamsStore* parameterStore = nullptr;
        TextStyleSettings textStyleDefaults;
        CaptionStyleSettings captionStyleDefaults;

        static Environment standard();
    };

    // The record of the state file.
    struct PersistedState {
        ProcessInfo::Identity host;
        std::optional<FCPXMLParser::ProjectFormat> projectFormat;
        std::vector<FCPXMLParser::AudioClip> audioClips;
        std::set<std::int64_t> selectedClips;
        std::optional<std::vector<FCPXMLParser::AudioClip>> allAudioClips;
        std::optional<std::set<std::int64_t>> pallixSelectedClips;
        std::optional<std::vector<std::string>> excludedClipNames;
        std::optional<AppTab> selectedTab;
        std::optional<std::set<std::int64_t>> editSelectedClips;
        std::vector<FCPXMLParser::DropItem> dropItems;
        bool useTimecode = true;
        std::optional<std::string> exportWidth;
        std::optional<std::string> exportHeight;
        std::optional<Framerate> exportFramerate;
        std::optional<TextStyleSettings> textStyle;
        std::optional<CaptionStyleSettings> captionStyle;
        std::optional<std::string> selectedTemplateID;
        std::optional<CaptionImportType> captionImportType;
        std::optional<CaptionFormat> captionFormat;

        // Throws std::runtime_error when a number cannot be written (see FCPXMLClipJSON).
        nlohmann::json toJSON() const;
        // Nothing when a required key is missing or any key holds an invalid value.
        static std::optional<PersistedState> fromJSON(const nlohmann::json& json);
    };

    static constexpr const char* stateFileName = "audio_state.json";
    static constexpr std::chrono::milliseconds saveDelay{500};

    // A model with its initial values that persists nothing.
    AudioModel();
    // The tool's model: initial values (styles from the environment's defaults), the state restored
    // when it belongs to the running host, the template catalogue scanned and the restored template
    // selected; from then on changes are saved.
    static std::shared_ptr<AudioModel> create(Environment environment);
    ~AudioModel();
    AudioModel(const AudioModel&) = delete;
    AudioModel& operator=(const AudioModel&) = delete;

    Observable<Stage> stage{Stage::setup};
    Observable<bool> isDraggingToFCP{false};
    Observable<std::optional<FCPXMLParser::ProjectFormat>> projectFormat;
    // The project's dialogue clips; a clip's index here is its index everywhere.
    Observable<std::vector<FCPXMLParser::AudioClip>> audioClips;
    // Every audio clip whose media exists: the analysis tool's list.
    Observable<std::vector<FCPXMLParser::AudioClip>> allAudioClips;
    Observable<std::set<std::int64_t>> pallixSelectedClips;
    Observable<std::vector<std::string>> excludedClipNames;
    // The loaded project's compound clips nest deeper than the reader goes, so clips were left out.
    Observable<bool> deepNestingLeftOut{false};
    Observable<std::string> allClipsSignature;
    Observable<AppTab> selectedTab{AppTab::audio};
    // Indices into audioClips chosen for processing.
    Observable<std::set<std::int64_t>> selectedClips;
    // The edit stage's selection; none means every clip; -1 stands for the imported SRT captions.
    Observable<std::optional<std::set<std::int64_t>>> editSelectedClips;
    Observable<std::vector<FCPXMLParser::DropItem>> dropItems;
    // Indices whose waveforms are still loading; processing waits for them.
    Observable<std::set<std::int64_t>> loadingWaveformIndices;
    Observable<int> srtImportVersion{0};
    Observable<bool> useTimecode{true};
    Observable<std::string> exportWidth;
    Observable<std::string> exportHeight;
    Observable<Framerate> exportFramerate{Framerate::fps30};
    Observable<bool> exportSettingsInitialized{false};
    Observable<double> textWidthPercent;
    Observable<double> textSize;
    Observable<double> textYPosition;
    Observable<std::string> textFont;
    Observable<double> textColorR;
    Observable<double> textColorG;
    Observable<double> textColorB;
    Observable<double> textColorA;
    Observable<double> maxWordsPerLine;
    Observable<CaptionLineCount> captionLines;
    Observable<bool> allCaps;
    Observable<bool> censorProfanity;
    Observable<bool> stripPunctuation;
    Observable<bool> keepQuestionMarks;
    Observable<bool> noGaps;
    Observable<CaptionImportType> captionImportType{CaptionImportType::title};
    Observable<CaptionFormat> captionFormat{CaptionFormat::itt};
    Observable<std::vector<CaptionTemplate>> captionTemplates;
    Observable<CaptionTemplate> selectedTemplate{CaptionTemplate::basicTitle()};
    Observable<std::optional<CaptionTemplate>> paramsModalTemplate;
    Observable<std::vector<PublishedParameter>> paramsModalParams;
    Observable<bool> paramsModalHasPerWord{false};
    Observable<std::optional<CaptionTemplate>> publishModalTemplate;
    // The installed template and its newer community version; a value opens the update modal.
    Observable<std::optional<std::pair<CaptionTemplate, CommunityTemplate>>> updateModalTemplate;
    // The AI rewrite of the transcript being previewed; a value opens the preview. Started, applied
    // and dismissed through the transcript-editing functions (AITransformStart).
    Observable<std::shared_ptr<AITransformBatch>> aiTransformBatch;
    Observable<std::optional<MissingMediaInfo>> missingMediaModal;

    // The eight text style fields as one record; assigning writes them in declaration order.
    TextStyleSettings textStyle() const;
    void setTextStyle(const TextStyleSettings& style);
    // The seven caption style fields as one record.
    CaptionStyleSettings captionStyle() const;
    void setCaptionStyle(const CaptionStyleSettings& style);
    // The first drop item's name, or "default".
    std::string projectName() const;

    // The template catalogue and the user's custom templates. They need a model made by `create`
    // (its folders and stores); on a plain model they do nothing.
    //
    // Rescans the catalogue; a selection that is no longer in it falls back to the first template.
    void reloadCaptionTemplates();
    // Adds the template file as a custom template and selects it; a file whose uid the catalogue
    // already holds selects that entry instead.
    void addCustomTemplate(const std::filesystem::path& motiURL);
    // Adds the template file, records its text object, and opens the parameters modal when it
    // publishes parameters or animates per word.
    void importCustomTemplate(const std::filesystem::path& motiURL);
    // Removes the custom template (its files stay) and rescans.
    void removeCustomTemplate(const std::string& templateID);
    // Closes the missing-media modal, installs the template without its missing media and imports
    // the copy. Returns the installer's message when the install failed, for the view to show.
    std::optional<std::string> resolveMissingMedia(const MissingMediaInfo& info);

    // The state as the file would hold it for this host.
    PersistedState persistedState(const ProcessInfo::Identity& host) const;
    // Writes the state file now (the debounce calls it); nothing without a running host or a
    // location, and an encoding or write failure leaves the old file.
    void saveState();

private:
    void applyStyleDefaults(const TextStyleSettings& text, const CaptionStyleSettings& caption);
    void loadState();
    void applyPendingTemplate();
    void observeChanges();
    void changed();

    std::optional<Environment> environment_;
    std::optional<std::string> pendingTemplateID_;
    std::vector<std::shared_ptr<void>> subscriptions_;
    std::uint64_t changeGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The identity of a clip list: each clip's cache key, one per line.
std::string clipsSignature(const std::vector<FCPXMLParser::AudioClip>& clips);

}  // namespace vantrel
