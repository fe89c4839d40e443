/*
 * Turns the host's parameters into the state a render needs, and keeps the plugin instance in step
 * with its timeline, inspector, links and audio tickets. For a render, `pluginState` picks the
 * sample times, `buildStates` reads the timeline and timing once and fills one record per time,
 * and the result is packed into a byte blob. The parsed timeline is held in the tick members for
 * the length of that request and must be cleared at its end. State used from several threads has
 * its own mutex, and work for the main thread is queued there, with blocks that need the instance
 * finding it through the shared `life_` token.
 */
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Core/LumethTextMemo.hpp"
#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"
#include "Lumeth/Plugin/Shell/LumethAudioPool.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/TextBoolValue.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVDataBlob.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkResolve.hpp"
#include "VantrelKit/QVMotionBlur.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVStandardParameters.hpp"
#include "VantrelKit/QVUIStateValues.hpp"
#include "VantrelKit/QVTimelineParam.hpp"

namespace vantrel {
namespace {

// The scope under which the timeline lists the rack's entries; it also begins the lane keys that
// belong to one entry.
constexpr const char* kRackScope = "~Rack";

// The fallback covers both a missing lane and a lane that yields no values.
double firstValue(const std::optional<std::vector<double>>& values, double fallback) {
    return values && !values->empty() ? values->front() : fallback;
}

// Rounds, then clamps: for the range 0 to 5, 2.5 gives 3 and 7.2 gives 5. NaN has to be caught
// first, because it passes through the clamp and converting it to int is undefined.
int roundedClamped(double value, int low, int high) {
    const double rounded = std::round(value);  // halves away from zero
    if (std::isnan(rounded)) return low;
    return static_cast<int>(std::clamp(rounded, static_cast<double>(low), static_cast<double>(high)));
}

// Malformed text and JSON that is not an object both come back as an empty object. Parsing is told
// not to throw, so callers can look up keys without handling errors.
nlohmann::json parseObject(const std::string& text) {
    if (text.empty()) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

// The result holds at least one id: without a timeline or rack entries it is the single entry "0".
std::vector<std::string> LumethRackEntryIDs(const QVTimeline* timeline) {
    if (!timeline) return {"0"};
    auto ids = QVTimelineSlotInstanceIDs(*timeline, kRackScope);
    if (ids.empty()) return {"0"};
    // A timeline built in memory may list more than one read from its text.
    if (ids.size() > kLumethMaxRackEntries) ids.resize(kLumethMaxRackEntries);
    return ids;
}

// Gives nullopt only when the timeline or the lane is missing. A lane that exists may still return
// an empty list, so callers check for both.
std::optional<std::vector<double>> LumethLaneValuesForKey(const QVTimeline* timeline, std::string_view key,
                                                          double fraction, double timelineSeconds,
                                                          double effectDuration) {
    if (!timeline) return std::nullopt;
    const QVLane* lane = timeline->laneWithKey(key);
    if (!lane) return std::nullopt;
    return QVLinkResolvedLaneValue(*lane, fraction, timelineSeconds, effectDuration);
}

// Collects the chosen source of each audio control in the shader's order, read at the start of the
// clip. Two controls set to the same source give it twice.
std::vector<double> LumethSelectedAudioSources(const QVTimeline* timeline) {
    std::vector<double> selected;
    if (!timeline) return selected;
    const auto model = LumethShaderModel::modelForSource(LumethShaderSourceFromTimeline(timeline));
    const LumethAudioProp* audio = model->audioProps();
    for (std::int32_t i = 0; audio && i < model->audioCount(); ++i) {
        const QVLane* lane = timeline->laneWithKey(audio[i].name);
        if (!lane) continue;
        const auto values = QVLaneDisplayValueAtFraction(*lane, 0.0);
        // A value that rounds to zero counts as no selection: 0.4 is dropped, while 3 is kept.
        if (!values.empty() && std::round(values.front()) != 0.0) selected.push_back(values.front());
    }
    return selected;
}

// A linear search by exact name, so a label matches only a scalar that the shader itself marks as
// progress.
bool LumethIsProgressControl(const LumethShaderModel* model, std::string_view label) {
    if (!model || label.empty()) return false;
    const LumethScalarProp* scalars = model->scalarProps();
    for (std::int32_t i = 0; scalars && i < model->scalarCount(); ++i) {
        if (scalars[i].isProgress && label == std::string_view(scalars[i].name)) return true;
    }
    return false;
}

// The shader reader works on UTF-16, so the text is converted on the way in and the name found is
// converted back.
std::optional<std::string> LumethPreviewUniformName(std::string_view source, int previewMode,
                                                    std::string_view directive, std::string_view type) {
    const auto name = LumethPreviewControlUniform(utf16FromUTF8(source), static_cast<LumethPreviewRole>(previewMode),
                                                  utf16FromUTF8(directive), utf16FromUTF8(type));
    if (!name) return std::nullopt;
    return utf8FromUTF16(*name);
}

LumethPreviewUniforms LumethPreviewUniformsForSource(std::string_view source) {
    if (source.empty()) return {};
    // One memo serves the whole process and is not destroyed, so it stays usable while the process
    // shuts down. It saves reading the same shader text again for each record.
    static auto* const memo = new LumethTextMemo<LumethPreviewUniforms>(LumethShaderModel::kCacheCapacity);
    return memo->valueFor(source, [](std::string_view unread) {
        return LumethPreviewUniforms{LumethPreviewUniformName(unread, 1, "bool", "bool"),
                                     LumethPreviewUniformName(unread, 2, "choice", "int")};
    });
}

// Fills one record for one moment of one rack entry. The easing, speed, seed, grain and transition
// mode lanes are read under their plain keys, so entries share them, while the shader code and its
// controls are looked up per entry.
void LumethFillPluginState(const QVTimeline* timeline, const std::string& entryID, LumethPluginState& record,
                           double fraction, double effectDuration, double timelineSeconds) {
    // Clears the pool as well as the fields, so slots that no fill below touches are zero and not
    // left over from an earlier use. The record is later copied out as raw bytes.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    LumethCommonUniforms& common = record.common;
    common = LumethCommonUniforms{};
    auto lane = [&](std::string_view key) {
        return LumethLaneValuesForKey(timeline, key, fraction, timelineSeconds, effectDuration);
    };
    const int easing = roundedClamped(firstValue(lane("Easing"), 0.0), 0, 5);
    // The eased position goes to `common.progress` and to progress controls; other controls are
    // read at the plain fraction.
    const double progress = QVApplyEasing(easing, fraction, 0.5, 0.5);
    // Seconds into the effect: a fraction of 0.25 in an 8 second effect gives 2.
    common.time = static_cast<float>(fraction * effectDuration);
    common.speed = static_cast<float>(firstValue(lane("Speed"), 1.0));
    common.seed = static_cast<float>(firstValue(lane("Seed"), 0.0));
    common.progress = static_cast<float>(progress);
    // The lane holds a percentage, so 50 becomes 0.5.
    common.grain = static_cast<float>(firstValue(lane("Grain"), 0.0) / 100.0);
    common.grainSize = static_cast<float>(firstValue(lane("Grain Size"), 2.0));
    record.transitionMode = roundedClamped(firstValue(lane("Transition Mode"), 0.0), 0, 2);

    const QVLane* codeLane = LumethShaderLaneForEntry(timeline, entryID);
    std::string source;
    // The built-in shader stands in only when entry "0" has no code lane. A lane with empty code,
    // or another entry without a lane, leaves the source empty.
    if (codeLane && !codeLane->codeString.empty()) {
        source = codeLane->codeString;
    } else if (!codeLane && entryID == "0") {
        source = std::string(LumethCustomDefaultShaderSource());
    }
    // Controls that exist only for the preview get no values in a render, whatever their lanes
    // hold.
    std::set<std::string> previewOnly;
    const LumethPreviewUniforms preview = LumethPreviewUniformsForSource(source);
    for (const auto& name : {preview.selection, preview.activeKey}) {
        if (name && !name->empty()) previewOnly.insert(*name);
    }
    const auto model = LumethShaderModel::modelForSource(source);
    // Supplies the pool fills with a control's values by label. Its captures are references to
    // locals, so it must not be kept after this function returns.
    const LumethShaderModel::ValuesForLabel valuesForLabel = [&](const std::string& label) -> std::vector<double> {
        if (!label.empty() && previewOnly.count(label)) return {};
        const bool progressControl = LumethIsProgressControl(model.get(), label);
        const double position = progressControl ? progress : fraction;
        auto values = LumethLaneValuesForKey(timeline, LumethRackLaneKey(entryID, label), position, timelineSeconds,
                                             effectDuration);
        // A progress control without values follows the eased progress as a percentage, so 0.25
        // gives 25.
        if ((!values || values->empty()) && progressControl) return {progress * 100.0};
        return values.value_or(std::vector<double>{});
    };
    const LumethShaderModel::SlotInstances slotInstances = [&](const std::string& group) -> std::vector<std::string> {
        if (!timeline) return {};
        // Entry "0" uses the group name as it stands; other entries have it nested under their id
        // in the rack scope. An empty group is passed on unchanged.
        const std::string scope = group.empty() || entryID.empty() || entryID == "0"
                                      ? group
                                      : QVSlotLaneKey(kRackScope, entryID, group);
        return QVTimelineSlotInstanceIDs(*timeline, scope);
    };
    model->fillColorPool(record.pool, valuesForLabel, slotInstances);
    model->fillScalarPool(record.pool, valuesForLabel, slotInstances);
    LumethFillAudioPool(*model, record.pool, timelineSeconds, valuesForLabel);
    model->fillGradientPool(record.pool, valuesForLabel);
    // The count stored with the pool is the one this last fill returns.
    record.poolCount = model->fillSlotCountPool(record.pool, slotInstances);
}

// Opens the token to queued blocks, which hold `life_` by shared ownership and may run after this
// object is gone.
LumethPlugin::LumethPlugin(FxAPIManager& apiManager) : QVPlugin(&apiManager), api_(apiManager) {
    life_->plugin = this;
}

// The token is emptied first, so a block queued earlier finds null and does nothing. Taking its
// mutex also waits for a block that is using the plugin under the lock. Only then are the baker,
// poller and watcher stopped.
LumethPlugin::~LumethPlugin() {
    {
        std::lock_guard lock(life_->mutex);
        life_->plugin = nullptr;
    }
    maintainTimingBaker_->invalidate();
    std::lock_guard lock(linkMutex_);
    if (playheadPoller_) playheadPoller_->invalidate();
    if (linkWatcher_) linkWatcher_->invalidate();
}

// Both parameters store their text in the same blob class; other ids are left to the base class.
std::set<std::string> LumethPlugin::classesForCustomParameterID(FxParameterID parameterID) const {
    if (parameterID == LumethParameterID::uiState || parameterID == LumethParameterID::renderNudge) {
        return {std::string(QVDataBlob::className)};
    }
    return FxTileableEffect::classesForCustomParameterID(parameterID);
}

bool LumethPlugin::properties(nlohmann::json& properties, FxError*) {
    // The last property tells the host that the picture changes over time even when no parameter
    // does, so one rendered frame can't stand for the whole clip.
    properties = {{FxPropertyKey::mayRemapTime, true},
                  {FxPropertyKey::pixelTransformSupport, kFxPixelTransformFull},
                  {FxPropertyKey::variesWhenParamsAreStatic, true}};
    return true;
}

// Adds the standard parameters first, since that call also returns the creation API used for the
// rest. The first refusal stops the method and names the parameter in the error.
bool LumethPlugin::addParameters(FxError* error) {
    FxParameterCreationAPI* creation =
        QVAddStandardParameters(api_, LumethParameterID::inspectorUI, LumethParameterID::uiState,
                                LumethParameterID::renderNudge, std::nullopt, usesMotionBlur(), error);
    if (!creation) return false;
    auto refused = [&](const char* name) {
        if (error) {
            *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter,
                             std::string("The host refused the parameter \"") + name + "\"."};
        }
        return false;
    };
    if (!creation->addImageReference("From", LumethParameterID::from, 0)) return refused("From");
    if (!creation->addImageReference("To", LumethParameterID::to, 0)) return refused("To");
    // Tickets are stored with the project but are not for the user, hence hidden and without
    // animation.
    if (!creation->addStringParameter("", LumethParameterID::audioTickets, "",
                                      FxParameterFlags::notAnimatable | FxParameterFlags::hidden)) {
        return refused("audio tickets");
    }
    return true;
}

// Acts on two parameters beyond the shared UUID handling: a timeline change syncs the audio
// tickets and refreshes the views, and a UI state change updates the inspector. Other ids return
// true at once.
bool LumethPlugin::parameterChanged(FxParameterID parameterID, FxTime, FxError*) {
    QVInstanceUUIDHandleParameterChanged(&api_, parameterID);
    if (parameterID == kQVTimelineParameterID) {
        QVHandleTimelineParamChanged(&api_, kQVTimelineParameterID,
                                     [this](const QVTimeline& timeline) { return timelineStampedWithClipDuration(timeline); });
        // The tickets are written inside a host action, which belongs on the main thread; the
        // instance may be gone by the time the block runs.
        DispatchQueue::main().async([life = life_] {
            LumethPlugin* plugin = nullptr;
            {
                std::lock_guard lock(life->mutex);
                plugin = life->plugin;
                // Runs under the token's mutex, which the destructor also takes, so the instance
                // can't be torn down during the sync.
                if (plugin) plugin->syncAudioTicketsForTimeline(QVProcessTimelineSnapshot().get());
            }
            // Instances are destroyed on the main thread, so this one is still there; its views may
            // call back into it, hence outside the lock.
            if (plugin) plugin->refreshTimelineViews();
        });
        return true;
    }
    if (parameterID != LumethParameterID::uiState) return true;

    std::string text;
    QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
        text = QVReadCustomParamString(retrieval, LumethParameterID::uiState);
    });
    const nlohmann::json state = parseObject(text);
    // Keys missing from the saved state leave the struct's own defaults in place.
    LumethInspectorUIState read;
    if (auto it = state.find("loopEnabled"); it != state.end()) read.loopEnabled = jsonFlagValue(*it);
    read.activeTab = QVUIStateActiveTab(state);
    read.uiState = state;
    if (auto it = state.find("selectedRackEntryID"); it != state.end() && it->is_string()) {
        read.selectedRackEntryID = it->get<std::string>();
        // An empty id means no selection: it is dropped here and not passed to the instance state.
        if (!read.selectedRackEntryID->empty()) {
            QVInstanceStateEnsureForAPI(&api_)->setSelectedRackEntryID(*read.selectedRackEntryID);
        } else {
            read.selectedRackEntryID.reset();
        }
    }
    if (const auto instanceState = QVInstanceStateEnsureForAPI(&api_)) {
        const auto snapshot = QVProcessTimelineSnapshot();
        QVRefreshOSCVisibilityFromState(*instanceState, state, LumethOSCElementKeysForRackTimeline(snapshot.get()));
    }
    {
        std::lock_guard lock(inspectorMutex_);
        inspector_ = read;
    }
    // Takes `read` by value, because the local is gone when the block runs.
    DispatchQueue::main().async([life = life_, read] {
        // Instances are destroyed on the main thread: one found here stays for the whole block.
        LumethPlugin* plugin = nullptr;
        {
            std::lock_guard lock(life->mutex);
            plugin = life->plugin;
        }
        if (plugin == nullptr || !plugin->inspectorUIStateApplier_) return;
        // The flag is raised only around the applier, which marks selection changes made in that
        // time as a restore and not as the user's choice.
        plugin->setRestoringRackSelection(true);
        plugin->inspectorUIStateApplier_(read);
        plugin->setRestoringRackSelection(false);
    });
    return true;
}

// May be called from the render's thread; the applier itself runs on the main thread, and nothing
// happens if the instance or its applier is gone by then.
void LumethPlugin::publishClipTimelineStart(double clipProjectStartSec) {
    DispatchQueue::main().async([life = life_, clipProjectStartSec] {
        // Instances are destroyed on the main thread: one found here stays for the whole block.
        LumethPlugin* plugin = nullptr;
        {
            std::lock_guard lock(life->mutex);
            plugin = life->plugin;
        }
        if (plugin && plugin->clipTimelineStartApplier_) plugin->clipTimelineStartApplier_(clipProjectStartSec);
    });
}

LumethInspectorUIState LumethPlugin::inspectorUIState() const {
    std::lock_guard lock(inspectorMutex_);
    return inspector_;
}

// Reads the parameter afresh and replaces what the tick members hold. The pointer returned points
// into `tickTimeline_`, so it is good only until the next read or `clearTickTimeline`. Empty or
// unreadable text gives null.
const QVTimeline* LumethPlugin::timelineFromParams() {
    std::string text = QVReadCustomParamString(api_.parameterRetrievalAPI(), kQVTimelineParameterID);
    tickTimeline_.reset();
    if (!text.empty()) {
        ++timelineParses_;
        tickTimeline_ = QVTimeline::timelineFromJSON(text);
    }
    // Moved only after parsing, since the parser above still needs the text.
    tickTimelineJSON_ = std::move(text);
    tickTimelineRead_ = true;
    return tickTimeline_ ? &*tickTimeline_ : nullptr;
}

// Reuses the timeline parsed for this request where there is one, which saves a second read and
// parse.
const QVTimeline* LumethPlugin::tickTimelineFromParams() {
    if (tickTimeline_) return &*tickTimeline_;
    return timelineFromParams();
}

// Ends the request. Timeline pointers obtained during it dangle afterwards, and the next use reads
// the parameter again.
void LumethPlugin::clearTickTimeline() {
    tickTimelineJSON_.reset();
    tickTimeline_.reset();
    tickTimelineRead_ = false;
}

// Fills `states` with one record per time, and `rackEntries`, if given, with a set of records per
// rack entry. It leaves the tick members filled for the caller, who has to clear them on success
// and on failure alike.
bool LumethPlugin::buildStates(LumethPluginState* states, const FxTime* times, std::int64_t count,
                               std::vector<LumethStateBlobEntry>* rackEntries, FxError* error) {
    FxParameterRetrievalAPI* retrieval = api_.parameterRetrievalAPI();
    if (!retrieval) {
        if (error) {
            *error = FxError{"FxPlugErrorDomain", kLumethMissingRetrievalErrorCode,
                             "Unable to retrieve FxParameterRetrievalAPI_v6"};
        }
        return false;
    }
    // Comes before the manifest and link steps, which rely on the text and timeline it stores.
    const QVTimeline* timeline = timelineFromParams();
    const std::string uiStateText = QVReadCustomParamString(retrieval, LumethParameterID::uiState);
    // Works on a copy and stores it further down, so the cache's lock is not held during host
    // calls.
    QVRenderCache cache = renderCache();
    if (!uiStateText.empty()) {
        auto uiState = nlohmann::json::parse(uiStateText, nullptr, false);
        if (!uiState.is_discarded()) QVRenderCacheApplyUIState(cache, uiState);
    }
    // False means the clip's timing could not be refreshed; then nothing is published and
    // fractions start from 0.
    const bool timingReady = QVRefreshRenderCache(&api_, cache);
    FxTimingAPI* timing = api_.timingAPI();
    const bool hasDurationLocks =
        timeline && std::any_of(timeline->lanes.begin(), timeline->lanes.end(),
                                [](const QVLane& lane) { return QVLaneHasDurationLocks(lane); });
    maintainTimingBaker_->bakeMaintainTimingForCache(cache, timeline, kQVTimelineParameterID,
                                                     LumethParameterID::uiState, hasDurationLocks);
    {
        std::lock_guard lock(renderCacheMutex_);
        // Must precede the manifest check below, which builds its signature from the clip start
        // and duration in this stored cache.
        renderCache_ = cache;
    }
    const double duration = cache.effectDurSec;
    if (timingReady) {
        publishClipTimelineStart(cache.clipProjectStartSec);
        if (auto poller = playheadPoller()) DispatchQueue::main().async([poller] { poller->ensureRunning(); });
        if (shouldPublishLinkManifestForJSON(tickTimelineJSON_.value_or(std::string()))) {
            writeLinkManifestWithClipStartSec(cache.clipProjectStartSec, cache.effectDurSec);
        }
    }
    // Runs even without a timeline, as that is how an existing watcher gets its sources cleared.
    updateLinkSources(timeline);

    std::vector<double> fractions(static_cast<std::size_t>(count));
    std::vector<double> timelineSeconds(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // With the effect starting at 10 seconds and lasting 4, a time of 11 gives 0.25, and a
        // time of 15 gives 1.25, clamped to 1. Without timing or with a zero duration the fraction
        // stays 0, which avoids the division.
        double fraction = 0.0;
        if (timingReady && duration > 0.0) {
            fraction = (times[i].seconds() - cache.effectStartSec) / duration;
            fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        }
        // Applied after the clamp, so the remapping receives a fraction from 0 to 1.
        fraction = QVMaintainTimingRemappedFraction(cache, fraction);
        // Without the timing API the input time itself serves as the timeline time.
        const double seconds = timing ? timing->timelineTimeFromInputTime(times[i]).seconds() : times[i].seconds();
        fractions[static_cast<std::size_t>(i)] = fraction;
        timelineSeconds[static_cast<std::size_t>(i)] = seconds;
        // Entry "0" is filled here even if a rack follows, because these records are what gets
        // encoded when there are fewer than two entries.
        LumethFillPluginState(timeline, "0", states[i], fraction, duration, seconds);
    }

    if (rackEntries) {
        rackEntries->clear();
        const std::vector<std::string> ids = LumethRackEntryIDs(timeline);
        // A single entry leaves the list empty, and `pluginState` then takes the plain encoding.
        if (ids.size() >= 2) {
            for (const std::string& id : ids) {
                LumethStateBlobEntry entry;
                entry.entryID = id;
                // Room for at least one record, even when no times were asked for.
                const std::size_t records = static_cast<std::size_t>(std::max<std::int64_t>(count, 1));
                entry.states.assign(records * kLumethPluginStateSize, 0);
                entry.enabled = std::vector<std::uint8_t>(static_cast<std::size_t>(count), 1);
                // An empty id is looked up as "0", like the default entry.
                const std::string enabledKey = QVSlotLaneKey(kRackScope, id.empty() ? "0" : id, "Enabled");
                for (std::int64_t i = 0; i < count; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    LumethPluginState record;
                    LumethFillPluginState(timeline, id, record, fractions[at], duration, timelineSeconds[at]);
                    std::memcpy(entry.states.data() + at * kLumethPluginStateSize, &record, sizeof record);
                    // The switch can change from sample to sample: above 0.5 is on, 0.5 and below
                    // is off. A missing lane or one without values counts as on.
                    const auto values =
                        LumethLaneValuesForKey(timeline, enabledKey, fractions[at], timelineSeconds[at], duration);
                    (*entry.enabled)[at] = values && !values->empty() ? (values->front() > 0.5 ? 1 : 0) : 1;
                }
                rackEntries->push_back(std::move(entry));
            }
        }
    }
    return true;
}

// Packs what a render will need into `state`. With motion blur on, there is one record per sample
// time; otherwise there is one for the render time. Returns false if the states could not be built
// or the blob came out empty.
bool LumethPlugin::pluginState(std::vector<std::uint8_t>& state, FxTime renderTime, FxQuality, FxError* error) {
    FxParameterRetrievalAPI* retrieval = api_.parameterRetrievalAPI();
    FxTimingAPI* timing = api_.timingAPI();
    QVMotionBlurSnapshot snapshot = QVMotionBlur::snapshotStateFromJSON(
        QVReadCustomParamString(retrieval, kQVMotionBlurParameterID), timing, renderTime);
    std::vector<FxTime> times;
    if (snapshot.enabled()) times = QVMotionBlur::sampleTimesForState(snapshot, renderTime);
    // Also covers an enabled blur that yields no sample times, so at least one record is built.
    if (times.empty()) times = {renderTime};
    const auto count = static_cast<std::int64_t>(times.size());
    std::vector<LumethPluginState> records(times.size());
    std::vector<LumethStateBlobEntry> rackEntries;
    if (!buildStates(records.data(), times.data(), count, &rackEntries, error)) {
        clearTickTimeline();
        return false;
    }
    if (snapshot.bytes[0] == 1) snapshot.setTechnique(1);
    // The encoders read this pointer, so the tick timeline may be cleared only after the blob has
    // been made.
    const QVTimeline* timeline = tickTimelineFromParams();
    state = rackEntries.size() > 1 ? LumethStateBlobEncodeRack(snapshot, rackEntries, timeline)
                                   : LumethStateBlobEncode(snapshot, records.data(), count, timeline);
    clearTickTimeline();
    return !state.empty();
}

void LumethPlugin::reloadAudioTickets() {
    // Read and parsed before the lock is taken, so other threads wait only for the move.
    nlohmann::json tickets =
        parseObject(QVReadCustomParamString(api_.parameterRetrievalAPI(), LumethParameterID::audioTickets));
    std::lock_guard lock(ticketsMutex_);
    audioTickets_ = std::move(tickets);
}

nlohmann::json LumethPlugin::audioTickets() const {
    std::lock_guard lock(ticketsMutex_);
    return audioTickets_;
}

// Returns the lanes other instances can link to, with this timeline's keyposes in place of the
// schema's. The list is cached under a signature of the timeline text and the tickets, so a change
// to either rebuilds it. Null without the retrieval API.
std::shared_ptr<const std::vector<QVLane>> LumethPlugin::linkableLanesForManifest() {
    FxParameterRetrievalAPI* retrieval = api_.parameterRetrievalAPI();
    if (!retrieval) return nullptr;
    // During a render request the text already held is used, so the lanes match the timeline being
    // rendered.
    const bool fromRequest = tickTimelineJSON_.has_value();
    const std::string json = fromRequest ? *tickTimelineJSON_ : QVReadCustomParamString(retrieval, kQVTimelineParameterID);
    const nlohmann::json tickets = audioTickets();
    const std::string signature = LumethLinkManifestLanesSignature(json, tickets);
    if (linkManifestLanesCache_ && signature == linkManifestLanesSignature_) return linkManifestLanesCache_;

    std::optional<QVTimeline> timeline;
    if (fromRequest && tickTimeline_) timeline = tickTimeline_;
    else if (!json.empty()) timeline = QVTimeline::timelineFromJSON(json);
    // Holds pointers into `timeline->lanes`, which must not grow or move while the map is in use.
    // If two lanes share a key, the later one wins.
    std::map<std::string, const QVLane*> byKey;
    if (timeline) {
        for (const QVLane& lane : timeline->lanes) {
            if (!lane.key.empty()) byKey[lane.key] = &lane;
        }
    }
    // The schema may add slot instances; it works on a copy so the indexed lanes stay put.
    std::optional<QVTimeline> scratch = timeline;
    std::vector<QVLane> lanes = LumethAvailableLanes("", tickets, scratch ? &*scratch : nullptr);
    for (QVLane& lane : lanes) {
        // Only a lane with keyposes replaces the schema's values; an empty one leaves the defaults
        // standing.
        if (auto found = byKey.find(lane.key); found != byKey.end() && !found->second->keyposes.empty()) {
            lane.keyposes = found->second->keyposes;
            lane.linkExpression = found->second->linkExpression;
        }
        // A label "Size" on a layer "Glow" becomes "Glow: Size", which tells apart controls of the
        // same name on different layers.
        if (!lane.layerLabel.empty()) lane.label = lane.layerLabel + ": " + lane.label;
    }
    linkManifestLanesSignature_ = signature;
    linkManifestLanesCache_ = std::make_shared<const std::vector<QVLane>>(std::move(lanes));
    return linkManifestLanesCache_;
}

std::string LumethPlugin::linkManifestDisplayName() {
    if (!api_.parameterRetrievalAPI()) return kLumethEffectName;
    return LumethLinkManifestDisplayName(tickTimelineFromParams());
}

// The signature covers the timeline text, the tickets, the clip start and the duration, so moving
// or trimming the clip counts as a change too.
bool LumethPlugin::shouldPublishLinkManifestForJSON(std::string_view timelineJSON) {
    const QVRenderCache cache = renderCache();
    return manifestPublisher_.shouldPublishLinkManifestForSignature(LumethLinkManifestPublishSignature(
        timelineJSON, audioTickets(), cache.clipProjectStartSec, cache.effectDurSec));
}

bool LumethPlugin::writeLinkManifestWithClipStartSec(double clipStartSec, double durationSec) {
    return manifestPublisher_.writeLinkManifestWithClipStartSec(*this, clipStartSec, durationSec);
}

// Points the link watcher at the other instances this timeline refers to. Called for each state
// request.
void LumethPlugin::updateLinkSources(const QVTimeline* timeline) {
    std::set<std::string> names = timeline ? QVLinkTimelineSourceNames(*timeline) : std::set<std::string>{};
    if (!names.empty()) {
        // The instance's own lanes need no watching.
        const std::string ownPrefix = QVInstanceUUIDForAPI(&api_) + ".";
        // If the UUID is empty the prefix is a lone dot, and the filter is skipped.
        if (ownPrefix.size() > 1) {
            std::erase_if(names, [&](const std::string& name) { return name.rfind(ownPrefix, 0) == 0; });
        }
    }
    std::shared_ptr<QVLinkWatcher> watcher;
    {
        std::lock_guard lock(linkMutex_);
        // Created on the first link and kept from then on; a timeline without links does not make
        // one.
        if (!names.empty() && !linkWatcher_) {
            linkWatcher_ = std::make_shared<QVLinkWatcher>(&api_, this, LumethParameterID::renderNudge);
        }
        // Copied out under the lock, so the queued block keeps the watcher alive without holding
        // the mutex.
        watcher = linkWatcher_;
    }
    // An empty set clears an existing watcher's sources.
    if (watcher) DispatchQueue::main().async([watcher, names = std::move(names)]() mutable {
        watcher->setSourceNames(std::move(names));
    });
}

std::shared_ptr<QVLinkWatcher> LumethPlugin::linkWatcher() const {
    std::lock_guard lock(linkMutex_);
    return linkWatcher_;
}

std::shared_ptr<QVPlayheadPoller> LumethPlugin::playheadPoller() const {
    std::lock_guard lock(linkMutex_);
    return playheadPoller_;
}

void LumethPlugin::setPlayheadPoller(std::shared_ptr<QVPlayheadPoller> poller) {
    std::lock_guard lock(linkMutex_);
    playheadPoller_ = std::move(poller);
}

// Brings the stored tickets up to date for the audio sources the timeline selects. The callers'
// block runs it on the main thread, as it writes a parameter inside a host action.
void LumethPlugin::syncAudioTicketsForTimeline(const QVTimeline* timeline) {
    if (!timeline) return;
    QVPerformUndoable(&api_, this, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
        const std::vector<double> selected = LumethSelectedAudioSources(timeline);
        const nlohmann::json stored = parseObject(QVReadCustomParamString(retrieval, LumethParameterID::audioTickets));
        {
            std::lock_guard lock(ticketsMutex_);
            audioTickets_ = stored;
        }
        // The member has already been refreshed from the parameter at this point; with nothing
        // selected, the stored tickets are left as they are.
        if (selected.empty()) return;
        const std::vector<nlohmann::json> published = QVSpectrogramPublishedSources();
        nlohmann::json updated = stored;
        for (const double source : selected) {
            // Keys are whole numbers as text, so the value 3.0 is stored under "3".
            const std::string key = std::to_string(std::llround(source));
            if (const auto found = QVPallixSourceForKey(published, source)) {
                // If no ticket can be made from a published source, the old one stays and the
                // republish request is not cleared.
                if (auto ticket = QVPallixTicketForSource(*found)) {
                    updated[key] = std::move(*ticket);
                    QVPallixClearRepublishRequest(source);
                }
            } else if (updated.contains(key)) {
                // A project opened where the analysis is missing asks the extension to publish it again.
                QVPallixWriteRepublishRequest(updated[key]);
            }
        }
        // Skips the host write when no ticket changed.
        if (updated == stored) return;
        // Invalid UTF-8 is replaced in the output; the default handler would throw here.
        const std::string text = updated.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (text.empty() || !QVWriteCustomParamString(setting, text, LumethParameterID::audioTickets)) return;
        std::lock_guard lock(ticketsMutex_);
        // Reached only after a successful write, so the member does not get ahead of the
        // parameter.
        audioTickets_ = std::move(updated);
    });
}

// Describes the plugin to the host and sets the process-wide provider of audio sources. The
// provider asks for the published list on each call, so analyses added later are included.
void LumethRegisterPrincipalClass(FxPrincipalRegistrar& registrar) {
    FxPlugInDescription description;
    description.principalClassName = kLumethPrincipalClassName;
    description.displayName = kLumethEffectName;
    description.uuid = "5C2E7A41-9B0D-4F63-8E1A-3D7B6C90F214";
    description.makeInstance = [](FxAPIManager& apiManager) -> std::unique_ptr<FxTileableEffect> {
        return std::make_unique<LumethPlugin>(apiManager);
    };
    registrar.registerPrincipalClass(std::move(description));
    // The audio controls offer the analyses published on this machine.
    LumethSetPublishedAudioSourcesProvider([] {
        std::vector<LumethPublishedAudioSource> sources;
        for (const nlohmann::json& source : QVSpectrogramPublishedSources()) {
            LumethPublishedAudioSource entry;
            // A missing name reads as null, and null or any other type than text becomes an empty
            // string, so one odd entry does not make the whole list fail.
            entry.name = source.value("name", nlohmann::json()).is_string() ? source["name"].get<std::string>() : "";
            entry.projectName =
                source.value("projectName", nlohmann::json()).is_string() ? source["projectName"].get<std::string>() : "";
            entry.sourceKey = QVPallixSourceKeyForSource(source);
            sources.push_back(std::move(entry));
        }
        return sources;
    });
}

// Each call makes a new control, which the caller owns.
std::unique_ptr<FxOnScreenControl> LumethPlugin::makeOnScreenControl() { return std::make_unique<LumethOSC>(api_); }

void LumethPlugin::runAIPrompt(const std::string& prompt, const std::string& productContext) {
    LumethAIPrompt::run(*this, lifetimeToken(), prompt, productContext, {});
}

}  // namespace vantrel
