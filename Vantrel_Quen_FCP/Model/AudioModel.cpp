/*
 * Holds the tool's project state in observable fields and saves it so that a later model in the
 * same host run can restore it. create() loads the saved state, scans the template catalogue,
 * resolves the saved template id and then subscribes to changes. From then on a change to a
 * watched field goes through changed(), which merges a burst into one saveState(). Both directions
 * use PersistedState as the middle form. The template methods update the custom template store,
 * rescan the catalogue and adjust the selection; without an environment they and the saving do
 * nothing.
 */
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipJSON.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateLibraryScan.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <algorithm>
#include <limits>
#include <variant>

namespace vantrel {

namespace {

using nlohmann::json;

// Thrown while reading the state file for anything that rejects the whole file.
struct BadState {};

// The pointer refers into `object`, so the document must outlive it. A member holding JSON null
// counts as present, which leaves its reader to reject it.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Turns absence into BadState, so one missing required member makes fromJSON() refuse the whole
// file.
const json& requiredMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) {
        throw BadState{};
    }
    return *value;
}

// Duplicates merge and the order is lost: [3, 1, 3] becomes {1, 3}. A single element that is not
// an integer, even 2.0, throws for the whole array.
std::set<std::int64_t> indexSet(const json& value) {
    if (!value.is_array()) {
        throw BadState{};
    }
    std::set<std::int64_t> indices;
    for (const json& index : value) {
        if (!index.is_number_integer()) {
            throw BadState{};
        }
        indices.insert(index.get<std::int64_t>());
    }
    return indices;
}

// Each element is converted by its record type's own JSON reader. What that reader throws is not a
// BadState, which is why fromJSON() also catches std::exception.
template <typename T>
std::vector<T> records(const json& value) {
    if (!value.is_array()) {
        throw BadState{};
    }
    std::vector<T> out;
    for (const json& element : value) {
        out.push_back(element.get<T>());
    }
    return out;
}

// Numbers are not converted to text: an export width stored as "1920" is accepted, while a bare
// 1920 rejects the file.
std::string text(const json& value) {
    if (!value.is_string()) {
        throw BadState{};
    }
    return value.get<std::string>();
}

// Turns the empty result of a name lookup into a rejection. For example, a selectedTab of "Audio"
// finds no tab in appTab(), which is case-sensitive, so the file is refused instead of falling
// back to a default.
template <typename T>
T known(const std::optional<T>& value) {
    if (!value) {
        throw BadState{};
    }
    return *value;
}

// Reads an optional member with `read`; a missing member is absent, any invalid value throws.
template <typename T, typename Read>
std::optional<T> optionalMember(const json& object, const char* key, Read read) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read(*value);
}

json clipArray(const std::vector<FCPXMLParser::AudioClip>& clips) {
    // Starting from an explicit array makes an empty list come out as [] and not null, which
    // records() would reject on the next load.
    json array = json::array();
    for (const auto& clip : clips) {
        array.push_back(json(clip));
    }
    return array;
}


}  // namespace

// Joins the clips' cache keys with line breaks, so the result depends on their order as well as
// their content: keys a and b give a different signature from b and a. No clips give an empty
// string.
std::string clipsSignature(const std::vector<FCPXMLParser::AudioClip>& clips) {
    std::string signature;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        signature += (i == 0 ? "" : "\n") + clips[i].cacheKey();
    }
    return signature;
}

// Most absent optionals are written with their defaults, so a file written here names them
// explicitly. The project format, edit selection and export size are left out instead, because for
// them absence carries meaning. Member names must match those in fromJSON().
nlohmann::json AudioModel::PersistedState::toJSON() const {
    json object = {{"fcpProcessID", host.processID}, {"hostStartTime", host.startTime}};
    if (projectFormat) {
        object["projectFormat"] = json(*projectFormat);
    }
    object["audioClips"] = clipArray(audioClips);
    object["selectedClips"] = selectedClips;
    object["allAudioClips"] = clipArray(allAudioClips.value_or(std::vector<FCPXMLParser::AudioClip>{}));
    object["pallixSelectedClips"] = pallixSelectedClips.value_or(std::set<std::int64_t>{});
    object["excludedClipNames"] = excludedClipNames.value_or(std::vector<std::string>{});
    object["selectedTab"] = rawValue(selectedTab.value_or(AppTab::audio));
    // No selection and an empty selection must stay distinct after a reload, since
    // aiSelectedCount() treats them differently; only the first is left out.
    if (editSelectedClips) {
        object["editSelectedClips"] = *editSelectedClips;
    }
    json drops = json::array();
    for (const auto& item : dropItems) {
        drops.push_back(json(item));
    }
    object["dropItems"] = std::move(drops);
    object["useTimecode"] = useTimecode;
    // An empty width is treated like a missing one, so loading does not mark the export settings
    // as initialized because of it.
    if (exportWidth && !exportWidth->empty()) {
        object["exportWidth"] = *exportWidth;
    }
    if (exportHeight && !exportHeight->empty()) {
        object["exportHeight"] = *exportHeight;
    }
    object["exportFramerate"] = rawValue(exportFramerate.value_or(Framerate::fps30));
    // The qualifier is needed because the bare name would find this struct's own toJSON(), which
    // takes no arguments.
    object["textStyle"] = vantrel::toJSON(textStyle.value_or(TextStyleSettings{}));
    object["captionStyle"] = vantrel::toJSON(captionStyle.value_or(CaptionStyleSettings{}));
    object["selectedTemplateID"] = selectedTemplateID.value_or(CaptionTemplate::basicTitle().id);
    object["captionImportType"] = rawValue(captionImportType.value_or(CaptionImportType::title));
    object["captionFormat"] = rawValue(captionFormat.value_or(CaptionFormat::itt));
    return object;
}

// Reading is all or nothing: the state is built in a local value and returned only after every
// member has passed. The process id, audioClips, selectedClips, dropItems and useTimecode are
// required. Other missing members stay empty, and loadState() chooses what to use for them; a
// present but invalid one still rejects the file.
std::optional<AudioModel::PersistedState> AudioModel::PersistedState::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        PersistedState state;
        const json& processID = requiredMember(object, "fcpProcessID");
        // Checked in 64 bits before the narrowing read below: 2147483647 is accepted, while
        // 2147483648 is refused and cannot wrap to a negative id.
        if (!processID.is_number_integer() || processID.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
            processID.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        state.host.processID = processID.get<std::int32_t>();
        // A file without a start time still parses, but the resulting empty string makes
        // loadState() turn it down.
        state.host.startTime = optionalMember<std::string>(object, "hostStartTime", text).value_or("");
        state.projectFormat = optionalMember<FCPXMLParser::ProjectFormat>(
            object, "projectFormat", [](const json& value) { return value.get<FCPXMLParser::ProjectFormat>(); });
        state.audioClips = records<FCPXMLParser::AudioClip>(requiredMember(object, "audioClips"));
        state.selectedClips = indexSet(requiredMember(object, "selectedClips"));
        state.allAudioClips = optionalMember<std::vector<FCPXMLParser::AudioClip>>(
            object, "allAudioClips", records<FCPXMLParser::AudioClip>);
        state.pallixSelectedClips = optionalMember<std::set<std::int64_t>>(object, "pallixSelectedClips", indexSet);
        state.excludedClipNames = optionalMember<std::vector<std::string>>(object, "excludedClipNames", [](const json& value) {
            if (!value.is_array()) {
                throw BadState{};
            }
            std::vector<std::string> names;
            for (const json& name : value) {
                names.push_back(text(name));
            }
            return names;
        });
        state.selectedTab = optionalMember<AppTab>(object, "selectedTab",
                                                   [](const json& value) { return known(appTab(text(value))); });
        state.editSelectedClips = optionalMember<std::set<std::int64_t>>(object, "editSelectedClips", indexSet);
        state.dropItems = records<FCPXMLParser::DropItem>(requiredMember(object, "dropItems"));
        const json& timecode = requiredMember(object, "useTimecode");
        if (!timecode.is_boolean()) {
            return std::nullopt;
        }
        state.useTimecode = timecode.get<bool>();
        state.exportWidth = optionalMember<std::string>(object, "exportWidth", text);
        state.exportHeight = optionalMember<std::string>(object, "exportHeight", text);
        state.exportFramerate = optionalMember<Framerate>(object, "exportFramerate",
                                                          [](const json& value) { return known(framerate(text(value))); });
        state.textStyle = optionalMember<TextStyleSettings>(
            object, "textStyle", [](const json& value) { return known(textStyleSettingsFromJSON(value)); });
        state.captionStyle = optionalMember<CaptionStyleSettings>(
            object, "captionStyle", [](const json& value) { return known(captionStyleSettingsFromJSON(value)); });
        state.selectedTemplateID = optionalMember<std::string>(object, "selectedTemplateID", text);
        // Inside this struct the bare name means the data member, so the free function that looks
        // up the raw value has to be qualified. The same holds for captionFormat below.
        state.captionImportType = optionalMember<CaptionImportType>(
            object, "captionImportType", [](const json& value) { return known(vantrel::captionImportType(text(value))); });
        state.captionFormat = optionalMember<CaptionFormat>(
            object, "captionFormat", [](const json& value) { return known(vantrel::captionFormat(text(value))); });
        return state;
    } catch (const BadState&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // The clip records' own readers reject a bad member with their area's error.
        return std::nullopt;
    }
}

// Wires the model to the process-wide stores and the main queue. The stores are held as plain
// pointers to shared instances, which the model does not own. The host identity is a function, so
// each load and save asks for it anew.
AudioModel::Environment AudioModel::Environment::standard() {
    Environment environment;
    environment.hostProcess = [] { return std::optional(ProcessInfo::currentProcess()); };
    environment.afterOnMain = [](std::chrono::milliseconds delay, std::function<void()> work) {
        DispatchQueue::main().after(delay, std::move(work));
    };
    environment.stateFile = applicationSupportURL(stateFileName);
    environment.folders = TemplateFolders::shared();
    environment.customTemplates = &CustomTemplateStore::shared();
    environment.parameterStore = &TemplatePublishedParamsStore::shared();
    environment.textStyleDefaults = TextStyleDefaults::shared().settings;
    environment.captionStyleDefaults = CaptionStyleDefaults::shared().settings;
    return environment;
}

// Sets only the built-in styles. The environment comes from create(); until there is one,
// changed(), saveState() and the template methods return early.
AudioModel::AudioModel() { applyStyleDefaults(TextStyleSettings{}, CaptionStyleSettings{}); }

AudioModel::~AudioModel() = default;

// The order matters. Default styles go in first so that saved ones can replace them, the
// environment must be in place before loadState() dereferences it, and the catalogue must be
// scanned before the saved template id can be matched. Without both stores the scan is skipped and
// the catalogue keeps its initial content.
std::shared_ptr<AudioModel> AudioModel::create(Environment environment) {
    auto model = std::make_shared<AudioModel>();
    model->applyStyleDefaults(environment.textStyleDefaults, environment.captionStyleDefaults);
    model->environment_ = std::move(environment);
    model->loadState();
    if (model->environment_->customTemplates != nullptr && model->environment_->parameterStore != nullptr) {
        model->captionTemplates = scanLibrary(model->environment_->customTemplates->templates,
                                              model->environment_->folders, *model->environment_->parameterStore);
    }
    model->applyPendingTemplate();
    // Subscribed last: nothing that creation itself changes is saved.
    model->observeChanges();
    return model;
}

void AudioModel::applyStyleDefaults(const TextStyleSettings& text, const CaptionStyleSettings& caption) {
    setTextStyle(text);
    setCaptionStyle(caption);
}

TextStyleSettings AudioModel::textStyle() const {
    // The values are matched by position, so this list must follow the member order of
    // TextStyleSettings; swapping two of the same type would still compile.
    return {textWidthPercent, textSize, textYPosition, textFont, textColorR, textColorG, textColorB, textColorA};
}

// Each value is its own observable, so one call can raise up to eight notifications; changed()
// merges the resulting save requests.
void AudioModel::setTextStyle(const TextStyleSettings& style) {
    textWidthPercent = style.textWidthPercent;
    textSize = style.textSize;
    textYPosition = style.textYPosition;
    textFont = style.textFont;
    textColorR = style.textColorR;
    textColorG = style.textColorG;
    textColorB = style.textColorB;
    textColorA = style.textColorA;
}

CaptionStyleSettings AudioModel::captionStyle() const {
    // Positional as well: the order must stay that of CaptionStyleSettings, above all among the
    // flags, which the compiler cannot tell apart.
    return {maxWordsPerLine, captionLines, allCaps, censorProfanity, stripPunctuation, keepQuestionMarks, noGaps};
}

void AudioModel::setCaptionStyle(const CaptionStyleSettings& style) {
    maxWordsPerLine = style.maxWordsPerLine;
    captionLines = style.captionLines;
    allCaps = style.allCaps;
    censorProfanity = style.censorProfanity;
    stripPunctuation = style.stripPunctuation;
    keepQuestionMarks = style.keepQuestionMarks;
    noGaps = style.noGaps;
}

// The first dropped item names the project, even when several were dropped.
std::string AudioModel::projectName() const {
    return dropItems.get().empty() ? "default" : dropItems.get().front().name;
}

// Copies the live fields into a value that can be serialized without touching the observables
// again. A newly saved field needs an entry here, in toJSON(), fromJSON() and loadState(), and a
// watch in observeChanges().
AudioModel::PersistedState AudioModel::persistedState(const ProcessInfo::Identity& host) const {
    PersistedState state;
    state.host = host;
    state.projectFormat = projectFormat.get();
    state.audioClips = audioClips.get();
    state.selectedClips = selectedClips.get();
    state.allAudioClips = allAudioClips.get();
    state.pallixSelectedClips = pallixSelectedClips.get();
    state.excludedClipNames = excludedClipNames.get();
    state.selectedTab = selectedTab.get();
    state.editSelectedClips = editSelectedClips.get();
    state.dropItems = dropItems.get();
    state.useTimecode = useTimecode;
    state.exportWidth = exportWidth.get();
    state.exportHeight = exportHeight.get();
    state.exportFramerate = exportFramerate.get();
    state.textStyle = textStyle();
    state.captionStyle = captionStyle();
    state.selectedTemplateID = selectedTemplate.get().id;
    state.captionImportType = captionImportType.get();
    state.captionFormat = captionFormat.get();
    return state;
}

// Every check comes before the first assignment, so a missing, unreadable or foreign file leaves
// the model as it was. Expects environment_ to be set.
void AudioModel::loadState() {
    const auto host = environment_->hostProcess ? environment_->hostProcess() : std::nullopt;
    if (!host || !environment_->stateFile) {
        return;
    }
    const auto bytes = readFileContents(*environment_->stateFile);
    if (!bytes) {
        return;
    }
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // treats as no state.
    const auto document = json::parse(*bytes, nullptr, false);
    const auto state = document.is_discarded() ? std::nullopt : PersistedState::fromJSON(document);
    // The state belongs to one run of the host: the same process id and the same start, so a
    // reused process id never brings back another run's project.
    if (!state || state->host.processID != host->processID || state->host.startTime.empty() ||
        state->host.startTime != host->startTime) {
        return;
    }
    projectFormat = state->projectFormat;
    audioClips = state->audioClips;
    selectedClips = state->selectedClips;
    allAudioClips = state->allAudioClips.value_or(std::vector<FCPXMLParser::AudioClip>{});
    pallixSelectedClips = state->pallixSelectedClips.value_or(std::set<std::int64_t>{});
    excludedClipNames = state->excludedClipNames.value_or(std::vector<std::string>{});
    selectedTab = state->selectedTab.value_or(AppTab::audio);
    // The signature is not stored in the file, so it is rebuilt from the list restored above and
    // must come after it.
    allClipsSignature = clipsSignature(allAudioClips);
    editSelectedClips = state->editSelectedClips;
    dropItems = state->dropItems;
    useTimecode = state->useTimecode;
    if (state->exportWidth) {
        exportWidth = *state->exportWidth;
        exportSettingsInitialized = true;
    }
    if (state->exportHeight) {
        exportHeight = *state->exportHeight;
    }
    if (state->exportFramerate) {
        exportFramerate = *state->exportFramerate;
    }
    if (state->textStyle) {
        setTextStyle(*state->textStyle);
    }
    if (state->captionStyle) {
        setCaptionStyle(*state->captionStyle);
    }
    // Only the id is saved, and the catalogue has not been scanned yet at this point, so the id
    // waits for applyPendingTemplate().
    pendingTemplateID_ = state->selectedTemplateID;
    if (state->captionImportType) {
        captionImportType = *state->captionImportType;
    }
    if (state->captionFormat) {
        captionFormat = *state->captionFormat;
    }
}

// Replaces the waiting id with the full catalogue entry. When no entry matches, the current
// selection stays and the id remains pending.
void AudioModel::applyPendingTemplate() {
    if (!pendingTemplateID_) {
        return;
    }
    for (const auto& entry : captionTemplates.get()) {
        if (entry.id == *pendingTemplateID_) {
            selectedTemplate = entry;
            pendingTemplateID_.reset();
            return;
        }
    }
}

// Rescans the library and then makes sure the selection still exists. If its id is gone, the first
// entry takes over, or the basic title when the catalogue is empty.
void AudioModel::reloadCaptionTemplates() {
    if (!environment_ || environment_->customTemplates == nullptr || environment_->parameterStore == nullptr) {
        return;
    }
    captionTemplates = scanLibrary(environment_->customTemplates->templates, environment_->folders,
                                   *environment_->parameterStore);
    const auto& catalogue = captionTemplates.get();
    const std::string selectedID = selectedTemplate.get().id;
    if (std::any_of(catalogue.begin(), catalogue.end(), [&](const auto& entry) { return entry.id == selectedID; })) {
        return;  // the stored record stays, even when its scanned details changed
    }
    selectedTemplate = catalogue.empty() ? CaptionTemplate::basicTitle() : catalogue.front();
}

// Selects the file's entry, adding it to the store only when the catalogue has none with the same
// uid, so importing a file twice gives one entry. A file that yields no template record changes
// nothing.
void AudioModel::addCustomTemplate(const std::filesystem::path& motiURL) {
    if (!environment_ || environment_->customTemplates == nullptr) {
        return;
    }
    const auto entry = CaptionTemplate::fromCustomMotiURL(motiURL, environment_->folders);
    if (!entry) {
        return;
    }
    for (const auto& existing : captionTemplates.get()) {
        if (existing.uid == entry->uid) {
            selectedTemplate = existing;
            return;
        }
    }
    environment_->customTemplates->add(*entry);
    reloadCaptionTemplates();
    // Looked up after the reload because the catalogue was replaced, and the selection should be
    // the scanned entry. If the scan did not list the new template, the selection stays as the
    // reload left it.
    for (const auto& added : captionTemplates.get()) {
        if (added.id == entry->id) {
            selectedTemplate = added;
            break;
        }
    }
}

// Adds the template, records its detected text parameter and opens the parameter dialog when there
// is something to choose. The record made here serves only to find the entry again by uid, since
// addCustomTemplate() returns nothing.
void AudioModel::importCustomTemplate(const std::filesystem::path& motiURL) {
    if (!environment_ || environment_->parameterStore == nullptr) {
        return;
    }
    const auto parsed = PublishedParameter::parse(motiURL);
    const auto record = CaptionTemplate::fromCustomMotiURL(motiURL, environment_->folders);
    if (!record) {
        return;
    }
    addCustomTemplate(motiURL);
    // The catalogue's entry for this file, whichever path reached it (an older record may carry
    // another id for the same file).
    const auto& catalogue = captionTemplates.get();
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CaptionTemplate& entry) { return entry.uid == record->uid; });
    if (found == catalogue.end()) {
        return;
    }
    // A copy, so the steps below do not depend on a reference into the catalogue, which a reload
    // replaces.
    const CaptionTemplate imported = *found;
    if (parsed.textOzml) {
        environment_->parameterStore->storeDetected(imported.id, *parsed.textOzml);
    }
    if (!parsed.customParams.empty() || parsed.hasPerWordAnimation) {
        // The contents are set before paramsModalTemplate, whose value is what hasOpenModal()
        // reads as an open dialog; observers of the opening therefore find the parameters ready.
        paramsModalParams = parsed.customParams;
        paramsModalHasPerWord = parsed.hasPerWordAnimation;
        paramsModalTemplate = imported;
    }
}

void AudioModel::removeCustomTemplate(const std::string& templateID) {
    if (!environment_ || environment_->customTemplates == nullptr) {
        return;
    }
    // Through the store, which applies the removal to the file's current list, so another
    // process's imports are kept.
    environment_->customTemplates->remove(templateID);
    // If the removed template was selected, this also moves the selection to another entry.
    reloadCaptionTemplates();
}

// Closes the dialog, then installs the template again from its source and imports the installed
// copy. Only a failed installation returns text; success and any other outcome return nothing.
std::optional<std::string> AudioModel::resolveMissingMedia(const MissingMediaInfo& shown) {
    // A copy first: the caller may pass the modal's own value, which closing the modal destroys.
    const MissingMediaInfo info = shown;
    missingMediaModal = std::nullopt;
    if (!environment_) {
        return std::nullopt;
    }
    const auto result = CustomTemplateInstaller::install(info.sourceURL, environment_->folders);
    if (const auto* installed = std::get_if<CustomTemplateInstaller::Installed>(&result)) {
        importCustomTemplate(installed->motiURL);
        return std::nullopt;
    }
    if (const auto* failed = std::get_if<CustomTemplateInstaller::Failed>(&result)) {
        return failed->message;
    }
    return std::nullopt;
}

// Writes the whole state under the current host identity. Without an environment, host or file
// path it does nothing, and a failure while writing is swallowed, leaving the model in memory
// unaffected.
void AudioModel::saveState() {
    if (!environment_) {
        return;
    }
    const auto host = environment_->hostProcess ? environment_->hostProcess() : std::nullopt;
    if (!host || !environment_->stateFile) {
        return;
    }
    std::error_code ignored;
    // The error is ignored here because a folder that is still missing shows up as a failed write
    // below.
    std::filesystem::create_directories(environment_->stateFile->parent_path(), ignored);
    std::string bytes;
    try {
        // Serialized completely before the file is touched. The library's dump() also throws for
        // text that is not valid UTF-8, and then nothing is written.
        bytes = persistedState(*host).toJSON().dump();
    } catch (const std::exception&) {
        return;  // a number JSON cannot carry: the old file stays
    }
    try {
        writeFileAtomically(*environment_->stateFile, bytes);
    } catch (const std::filesystem::filesystem_error&) {
    }
}

// Schedules a save after saveDelay and makes earlier pending ones void. If three quick changes
// take the counter to 5, 6 and 7, the callbacks carrying 5 and 6 find 7 and do nothing. Changes
// that keep arriving within the delay keep putting the save off.
void AudioModel::changed() {
    if (!environment_ || !environment_->afterOnMain) {
        return;
    }
    const std::uint64_t generation = ++changeGeneration_;
    // The callback holds a raw `this`, so it needs this weak reference to notice that the model is
    // gone; a strong one would keep the flag alive and defeat the check.
    std::weak_ptr<bool> alive = alive_;
    environment_->afterOnMain(saveDelay, [this, alive, generation] {
        // Only the last change of a burst saves, and only while the model exists.
        if (alive.lock() && generation == changeGeneration_) {
            saveState();
        }
    });
}

// Some watched fields, such as stage and the modal values, are not part of PersistedState;
// changing them only causes the same state to be written again.
void AudioModel::observeChanges() {
    const auto watch = [this](auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        auto subscription = field.subscribe([this](const auto&) { changed(); });
        // Subscription types differ from field to field, so each is moved into a shared pointer
        // that one list can hold for the model.
        subscriptions_.push_back(std::make_shared<typename Field::Subscription>(std::move(subscription)));
    };
    watch(stage);
    watch(isDraggingToFCP);
    watch(projectFormat);
    watch(audioClips);
    watch(allAudioClips);
    watch(pallixSelectedClips);
    watch(excludedClipNames);
    watch(allClipsSignature);
    watch(selectedTab);
    watch(selectedClips);
    watch(editSelectedClips);
    watch(dropItems);
    // Not watched: loadingWaveformIndices, which is never saved, and which a big project changes
    // many times a second while its waveforms load; saving all its clips for it would keep the
    // main thread busy writing the same file.
    watch(srtImportVersion);
    watch(useTimecode);
    watch(exportWidth);
    watch(exportHeight);
    watch(exportFramerate);
    watch(exportSettingsInitialized);
    watch(textWidthPercent);
    watch(textSize);
    watch(textYPosition);
    watch(textFont);
    watch(textColorR);
    watch(textColorG);
    watch(textColorB);
    watch(textColorA);
    watch(maxWordsPerLine);
    watch(captionLines);
    watch(allCaps);
    watch(censorProfanity);
    watch(stripPunctuation);
    watch(keepQuestionMarks);
    watch(noGaps);
    watch(captionImportType);
    watch(captionFormat);
    watch(captionTemplates);
    watch(selectedTemplate);
    watch(paramsModalTemplate);
    watch(paramsModalParams);
    watch(paramsModalHasPerWord);
    watch(publishModalTemplate);
    watch(updateModalTemplate);
    watch(aiTransformBatch);
    watch(missingMediaModal);
}

}  // namespace vantrel
