/*
 * Keeps an effect's parameters and keyframes in memory and serves them through the host
 * interfaces. Declarations go through addLocked and writes through conform, which brings a value
 * into the form its kind keeps. A plug-in write needs an open scope: pluginSet saves the earlier
 * state in pendingStep_, closing the outermost scope moves that step to undoStack_, and undo and
 * redo pass steps between the two stacks. Methods ending in Locked expect the caller to hold
 * mutex_, which is not recursive. Where parameters change through a closed step, an undo or a
 * redo, the observer runs after the lock is released.
 */
#include "Platform/FxPlug/FxInMemoryHost.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// A popup menu counts as numeric because its value is the index of the chosen entry.
bool isNumericKind(FxParameterKind kind) {
    return kind == FxParameterKind::floatSlider || kind == FxParameterKind::angleSlider ||
           kind == FxParameterKind::percentSlider || kind == FxParameterKind::intSlider ||
           kind == FxParameterKind::popupMenu;
}

// These kinds are stored as int64, the others among the numeric kinds as double. The readers and
// interpolate pick their path by that stored type.
bool isIntegerKind(FxParameterKind kind) {
    return kind == FxParameterKind::intSlider || kind == FxParameterKind::popupMenu;
}

// Equal bounds mean no limit: a slider declared with 0 and 0 takes any finite number instead of
// being pinned to 0.
bool hasRange(const FxParameterDefinition& definition) {
    return isNumericKind(definition.kind) && definition.maximum > definition.minimum;
}

// The value in the form the parameter's kind keeps, or nullopt when it does not fit the kind.
std::optional<FxParameterValue> conform(const FxParameterDefinition& definition, const FxParameterValue& value) {
    const FxParameterKind kind = definition.kind;
    // Either number type is accepted for any numeric kind and goes through double, so an int 3
    // written to a float slider is stored as 3.0.
    if (isNumericKind(kind)) {
        double number = 0;
        if (const auto* d = std::get_if<double>(&value)) {
            number = *d;
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            number = static_cast<double>(*i);
        } else {
            return std::nullopt;
        }
        // NaN and infinities must stop here: clamp would let NaN through, and llround has no
        // defined result for either.
        if (!std::isfinite(number)) return std::nullopt;
        if (hasRange(definition)) number = std::clamp(number, definition.minimum, definition.maximum);
        // The entry count limits the index even where hasRange is false. A menu with one entry has
        // the range 0 to 0, so without this step an index of 5 would be kept; here it becomes 0.
        // The check for an empty list keeps size() - 1 from wrapping around.
        if (kind == FxParameterKind::popupMenu && !definition.menuEntries.empty()) {
            number = std::clamp(number, 0.0, static_cast<double>(definition.menuEntries.size() - 1));
        }
        // Rounds to nearest with halves away from zero, so 2.5 is stored as 3 and -2.5 as -3.
        // Clamping comes first; the limits of the integer kinds are whole numbers, so rounding
        // does not leave the range.
        if (isIntegerKind(kind)) return FxParameterValue{static_cast<std::int64_t>(std::llround(number))};
        return FxParameterValue{number};
    }
    // The remaining kinds convert nothing: the value must already hold the matching type, so an
    // int 1 is refused for a toggle.
    switch (kind) {
    case FxParameterKind::toggle:
        if (std::holds_alternative<bool>(value)) return value;
        return std::nullopt;
    case FxParameterKind::color:
        if (std::holds_alternative<FxColor>(value)) return value;
        return std::nullopt;
    case FxParameterKind::point:
        if (std::holds_alternative<FxPoint>(value)) return value;
        return std::nullopt;
    case FxParameterKind::string:
    case FxParameterKind::custom:
        if (std::holds_alternative<std::string>(value)) return value;
        return std::nullopt;
    default: return std::nullopt;  // images and groups hold no value
    }
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Both values must hold the same type, otherwise std::get throws. Keyframes of one parameter meet
// this because storeLocked passes each of them through conform with the same definition.
FxParameterValue interpolate(const FxParameterValue& a, const FxParameterValue& b, double t) {
    if (const auto* x = std::get_if<double>(&a)) return lerp(*x, std::get<double>(b), t);
    if (const auto* x = std::get_if<std::int64_t>(&a)) {
        // Integers are blended as doubles and then rounded, so halfway between 0 and 5 gives 2.5
        // and returns 3. A popup index passes through the entries in between in the same way.
        return static_cast<std::int64_t>(std::llround(lerp(static_cast<double>(*x),
                                                          static_cast<double>(std::get<std::int64_t>(b)), t)));
    }
    if (const auto* x = std::get_if<FxColor>(&a)) {
        const auto& y = std::get<FxColor>(b);
        return FxColor{lerp(x->red, y.red, t), lerp(x->green, y.green, t), lerp(x->blue, y.blue, t),
                       lerp(x->alpha, y.alpha, t)};
    }
    if (const auto* x = std::get_if<FxPoint>(&a)) {
        const auto& y = std::get<FxPoint>(b);
        return FxPoint{lerp(x->x, y.x, t), lerp(x->y, y.y, t)};
    }
    return a;  // strings and switches hold until the next keyframe
}

}  // namespace

FxInMemoryHost::FxInMemoryHost() = default;
FxInMemoryHost::~FxInMemoryHost() = default;

// Calls addLocked instead of add because the lock is already held, and taking it twice would
// deadlock.
void FxInMemoryHost::addCustomStringParameter(FxParameterID parameterID, std::string defaultText) {
    std::lock_guard lock(mutex_);
    FxParameterDefinition definition;
    definition.parameterID = parameterID;
    definition.kind = FxParameterKind::custom;
    definition.defaultValue = std::move(defaultText);
    // A known ID is overwritten in place and keeps its position in order_; going through addLocked
    // would refuse it as a duplicate.
    if (auto found = parameters_.find(parameterID); found != parameters_.end()) {
        found->second.definition = definition;  // a redeclaration resets the value
        found->second.value = definition.defaultValue;
        found->second.keyframes.clear();
        return;
    }
    addLocked(std::move(definition));
}

// Returns false for an ID already in use or a default that does not fit the kind. Both checks come
// before anything is stored, so a refused declaration leaves no trace.
bool FxInMemoryHost::addLocked(FxParameterDefinition definition) {
    if (parameters_.count(definition.parameterID)) return false;
    // The innermost open group becomes the parent; outside of groups the definition keeps what the
    // caller gave.
    if (!openGroups_.empty()) definition.parentGroup = openGroups_.back();
    FxParameterValue value = definition.defaultValue;
    // Images and groups carry no value, and conform would refuse them, so their default is stored
    // as it is.
    if (definition.kind != FxParameterKind::imageReference && definition.kind != FxParameterKind::group) {
        auto conformed = conform(definition, definition.defaultValue);
        if (!conformed) return false;
        value = *conformed;
        // The declared default is corrected along with the value. A slider from 0 to 100 with a
        // default of 150 reports 100 in both places.
        definition.defaultValue = value;
    }
    // order_ and parameters_ must hold the same IDs, because definitions() looks each one up with
    // at(), which throws on a missing key.
    order_.push_back(definition.parameterID);
    // Copied first so that the key is not read from the definition after it has been moved from.
    const FxParameterID parameterID = definition.parameterID;
    parameters_[parameterID] = Parameter{std::move(definition), std::move(value), {}};
    return true;
}

bool FxInMemoryHost::add(FxParameterDefinition definition) {
    std::lock_guard lock(mutex_);
    return addLocked(std::move(definition));
}

// Walks order_ because the map is sorted by ID and would lose the declaration order. The result is
// a copy, so later changes do not show in it.
std::vector<FxParameterDefinition> FxInMemoryHost::definitions() const {
    std::lock_guard lock(mutex_);
    std::vector<FxParameterDefinition> out;
    for (auto parameterID : order_) out.push_back(parameters_.at(parameterID).definition);
    return out;
}

std::optional<FxParameterDefinition> FxInMemoryHost::definition(FxParameterID parameterID) const {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) return std::nullopt;
    return found->second.definition;
}

// Writes either a keyframe or the still value, never both. A value that does not fit returns false
// and leaves the parameter as it was.
bool FxInMemoryHost::storeLocked(Parameter& parameter, FxParameterValue value, std::optional<FxTime> keyframeTime) {
    auto conformed = conform(parameter.definition, value);
    if (!conformed) return false;
    if (keyframeTime) {
        // The key is the time in seconds, so a second write at the same time replaces the keyframe
        // instead of adding one.
        parameter.keyframes[keyframeTime->seconds()] = *conformed;
    } else {
        parameter.value = *conformed;
    }
    return true;
}

// Goes straight to storeLocked and so skips the open-scope check and the saving of previous values
// that pluginSet does.
bool FxInMemoryHost::hostSetValue(FxParameterID parameterID, const FxParameterValue& value,
                                  std::optional<FxTime> keyframeTime) {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) return false;
    return storeLocked(found->second, value, keyframeTime);
}

std::optional<FxParameterValue> FxInMemoryHost::valueAtLocked(FxParameterID parameterID, FxTime time) const {
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) return std::nullopt;
    const auto& keyframes = found->second.keyframes;
    // With no keyframes the time does not matter; as soon as one exists, the still value is no
    // longer read.
    if (keyframes.empty()) return found->second.value;
    const double t = time.seconds();
    // Finds the first keyframe at or after t. Before the first keyframe its value holds, and past
    // the last one the last value holds.
    auto after = keyframes.lower_bound(t);
    if (after == keyframes.begin()) return after->second;
    if (after == keyframes.end()) return std::prev(after)->second;
    auto before = std::prev(after);
    // An exact hit returns the stored value. This matters for strings and toggles, where
    // interpolate returns the earlier keyframe and would miss the switch at its own time.
    if (after->first == t) return after->second;
    // With keyframes of 10 at 1 s and 20 at 3 s, a read at 1.5 s gives (1.5 - 1) / (3 - 1) = 0.25
    // and so 12.5. The divisor is not zero, because map keys are unique.
    return interpolate(before->second, after->second, (t - before->first) / (after->first - before->first));
}

std::optional<FxParameterValue> FxInMemoryHost::valueAt(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return valueAtLocked(parameterID, time);
}

// The shared path of the typed setters. It refuses an unknown parameter, a write outside an open
// action or undo group, and a value of the wrong kind.
bool FxInMemoryHost::pluginSet(FxParameterID parameterID, FxParameterValue value, FxTime time) {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end() || openScopes_ == 0 || !pendingStep_) {
        return false;
    }
    Parameter& parameter = found->second;
    // Checked before the previous value is saved; otherwise a refused write would leave an entry
    // in the step, and closing it would record an undo step for no change.
    if (!conform(parameter.definition, value)) return false;
    // Only the value before the step's first write is kept, so one undo restores it.
    pendingStep_->previousValues.try_emplace(parameterID, SavedValue{parameter.value, parameter.keyframes});
    // An animated parameter gets a keyframe at the time; a still one a new value.
    return storeLocked(parameter, std::move(value),
                       parameter.keyframes.empty() ? std::nullopt : std::optional<FxTime>(time));
}

void FxInMemoryHost::setOnScreenControlAPI(FxOnScreenControlAPI* api) {
    std::lock_guard lock(mutex_);
    onScreenControlAPI_ = api;
}

FxOnScreenControlAPI* FxInMemoryHost::onScreenControlAPI() {
    std::lock_guard lock(mutex_);
    return onScreenControlAPI_;
}

// The three parameter interfaces share one switch. A pointer points at this host itself, so it is
// valid only as long as the host, and turning the switch off does not disable pointers already
// handed out.
FxParameterCreationAPI* FxInMemoryHost::parameterCreationAPI() {
    std::lock_guard lock(mutex_);
    return offersParameterAPIs_ ? this : nullptr;
}

bool FxInMemoryHost::addFloatSlider(const std::string& name, FxParameterID parameterID, double defaultValue,
                                    double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                                    double delta, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::floatSlider, name, defaultValue, minimum, maximum, sliderMinimum,
                sliderMaximum, delta, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addIntSlider(const std::string& name, FxParameterID parameterID, std::int64_t defaultValue,
                                  std::int64_t minimum, std::int64_t maximum, std::int64_t sliderMinimum,
                                  std::int64_t sliderMaximum, std::int64_t delta, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::intSlider, name, defaultValue, static_cast<double>(minimum),
                static_cast<double>(maximum), static_cast<double>(sliderMinimum), static_cast<double>(sliderMaximum),
                static_cast<double>(delta), {}, flags, std::nullopt});
}

// Takes no separate slider limits: the slider spans the full range, with a step of 1.
bool FxInMemoryHost::addAngleSlider(const std::string& name, FxParameterID parameterID, double defaultDegrees,
                                    double minimum, double maximum, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::angleSlider, name, defaultDegrees, minimum, maximum, minimum, maximum,
                1, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addPercentSlider(const std::string& name, FxParameterID parameterID, double defaultValue,
                                      double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                                      double delta, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::percentSlider, name, defaultValue, minimum, maximum, sliderMinimum,
                sliderMaximum, delta, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addToggleButton(const std::string& name, FxParameterID parameterID, bool defaultValue,
                                     std::uint32_t flags) {
    return add({parameterID, FxParameterKind::toggle, name, defaultValue, 0, 0, 0, 0, 0, {}, flags, std::nullopt});
}

// The default index must name an existing entry. Unlike later writes, which are clamped, a bad
// default makes the declaration fail.
bool FxInMemoryHost::addPopupMenu(const std::string& name, FxParameterID parameterID, std::int64_t defaultIndex,
                                  const std::vector<std::string>& entries, std::uint32_t flags) {
    if (entries.empty() || defaultIndex < 0 || defaultIndex >= static_cast<std::int64_t>(entries.size())) return false;
    return add({parameterID, FxParameterKind::popupMenu, name, defaultIndex, 0,
                static_cast<double>(entries.size() - 1), 0, static_cast<double>(entries.size() - 1), 1, entries, flags,
                std::nullopt});
}

bool FxInMemoryHost::addColorParameter(const std::string& name, FxParameterID parameterID, FxColor defaultValue,
                                       std::uint32_t flags) {
    return add({parameterID, FxParameterKind::color, name, defaultValue, 0, 0, 0, 0, 0, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addPointParameter(const std::string& name, FxParameterID parameterID, FxPoint defaultValue,
                                       std::uint32_t flags) {
    return add({parameterID, FxParameterKind::point, name, defaultValue, 0, 0, 0, 0, 0, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addStringParameter(const std::string& name, FxParameterID parameterID,
                                        const std::string& defaultValue, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::string, name, defaultValue, 0, 0, 0, 0, 0, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addCustomParameter(const std::string& name, FxParameterID parameterID,
                                        const std::string& defaultValue, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::custom, name, defaultValue, 0, 0, 0, 0, 0, {}, flags, std::nullopt});
}

bool FxInMemoryHost::addImageReference(const std::string& name, FxParameterID parameterID, std::uint32_t flags) {
    return add({parameterID, FxParameterKind::imageReference, name, std::monostate{}, 0, 0, 0, 0, 0, {}, flags,
                std::nullopt});
}

// Adds the group as a parameter of its own and then opens it. Each successful call needs one
// endParameterSubGroup, or later declarations still land inside the group.
bool FxInMemoryHost::startParameterSubGroup(const std::string& name, FxParameterID parameterID, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (!addLocked({parameterID, FxParameterKind::group, name, std::monostate{}, 0, 0, 0, 0, 0, {}, flags,
                    std::nullopt})) {
        return false;
    }
    // Pushed only after addLocked, so a nested group gets the enclosing group as its parent and
    // not itself.
    openGroups_.push_back(parameterID);
    return true;
}

bool FxInMemoryHost::endParameterSubGroup() {
    std::lock_guard lock(mutex_);
    if (openGroups_.empty()) return false;
    openGroups_.pop_back();
    return true;
}

// Replaces all timing values at once; a field left at its default in the argument is reset too.
void FxInMemoryHost::setTiming(const Timing& timing) {
    std::lock_guard lock(mutex_);
    timing_ = timing;
}

void FxInMemoryHost::setPlayheadTime(std::optional<FxTime> time) {
    std::lock_guard lock(mutex_);
    playheadTime_ = time;
}

std::optional<FxTime> FxInMemoryHost::playheadTime() const {
    std::lock_guard lock(mutex_);
    return playheadTime_;
}

// Affects only new scopes. One that is already open still accepts writes and can be closed.
void FxInMemoryHost::setRefusesActions(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesActions_ = refuses;
}

void FxInMemoryHost::setOffersParameterAPIs(bool offers) {
    std::lock_guard lock(mutex_);
    offersParameterAPIs_ = offers;
}

void FxInMemoryHost::setOffersActionAPI(bool offers) {
    std::lock_guard lock(mutex_);
    offersActionAPI_ = offers;
}

void FxInMemoryHost::setOffersTimingAPI(bool offers) {
    std::lock_guard lock(mutex_);
    offersTimingAPI_ = offers;
}

// Serves undo and redo alike, with the stacks swapped. Fails while a scope is open, because the
// pending step has saved values that a restore would change underneath it.
bool FxInMemoryHost::moveStepLocked(std::vector<UndoStep>& from, std::vector<UndoStep>& to,
                                    std::vector<FxParameterID>& changed) {
    if (from.empty() || openScopes_ > 0) {
        return false;
    }
    UndoStep step = std::move(from.back());
    from.pop_back();
    // The values now in place become what the opposite move restores.
    UndoStep opposite{step.name, {}};
    for (const auto& [parameterID, saved] : step.previousValues) {
        // Cannot miss: pluginSet saves only IDs it has found, and parameters are not removed.
        auto& parameter = parameters_.at(parameterID);
        // Saved before the restore overwrites it. If a write took a value from 1 to 2, undo puts
        // back 1 and leaves 2 in the opposite step for redo.
        opposite.previousValues.emplace(parameterID, SavedValue{parameter.value, parameter.keyframes});
        parameter.value = saved.value;
        parameter.keyframes = saved.keyframes;
        changed.push_back(parameterID);
    }
    to.push_back(std::move(opposite));
    return true;
}

bool FxInMemoryHost::undo() {
    std::vector<FxParameterID> changed;
    {
        // The inner block ends the lock before notify, which locks mutex_ itself.
        std::lock_guard lock(mutex_);
        if (!moveStepLocked(undoStack_, redoStack_, changed)) return false;
    }
    notify(changed);
    return true;
}

// Takes no lock here, since undo and redo take it. An unknown command returns false, as does a
// known one with nothing to move.
bool FxInMemoryHost::performCommand(int command) {
    if (command == kFxCommandUndo) return undo();
    if (command == kFxCommandRedo) return redo();
    return false;
}

bool FxInMemoryHost::redo() {
    std::vector<FxParameterID> changed;
    {
        std::lock_guard lock(mutex_);
        if (!moveStepLocked(redoStack_, undoStack_, changed)) return false;
    }
    notify(changed);
    return true;
}

std::size_t FxInMemoryHost::redoStepCount() const {
    std::lock_guard lock(mutex_);
    return redoStack_.size();
}

void FxInMemoryHost::setChangeObserver(ChangeObserver observer) {
    std::lock_guard lock(mutex_);
    changeObserver_ = std::move(observer);
}

void FxInMemoryHost::notify(const std::vector<FxParameterID>& changed) {
    ChangeObserver observer;
    {
        std::lock_guard lock(mutex_);
        // The observer is copied under the lock and called without it, so it may call back into
        // the host, and another thread may replace it meanwhile.
        observer = changeObserver_;
    }
    // An empty list is not reported; that is what closing an inner scope or a step without writes
    // produces.
    if (observer && !changed.empty()) observer(changed);
}

std::size_t FxInMemoryHost::undoStepCount() const {
    std::lock_guard lock(mutex_);
    return undoStack_.size();
}

std::vector<std::string> FxInMemoryHost::undoNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const UndoStep& step : undoStack_) {
        names.push_back(step.name);
    }
    return names;
}

bool FxInMemoryHost::actionOpen() const {
    std::lock_guard lock(mutex_);
    return openScopes_ > 0;
}

FxParameterRetrievalAPI* FxInMemoryHost::parameterRetrievalAPI() {
    std::lock_guard lock(mutex_);
    return offersParameterAPIs_ ? this : nullptr;
}

FxParameterSettingAPI* FxInMemoryHost::parameterSettingAPI() {
    std::lock_guard lock(mutex_);
    return offersParameterAPIs_ ? this : nullptr;
}

FxCustomParameterActionAPI* FxInMemoryHost::customParameterActionAPI() {
    std::lock_guard lock(mutex_);
    return offersActionAPI_ ? this : nullptr;
}

FxTimingAPI* FxInMemoryHost::timingAPI() {
    std::lock_guard lock(mutex_);
    return offersTimingAPI_ ? this : nullptr;
}

namespace {
// Reads one type out of an optional value without throwing. An unknown parameter and a value of
// another type both come back as nullopt, so callers cannot tell them apart.
template <typename T>
std::optional<T> as(const std::optional<FxParameterValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
}
}  // namespace

// Answers for string and custom parameters alike, since both store a std::string.
std::optional<std::string> FxInMemoryHost::customStringValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return as<std::string>(valueAtLocked(parameterID, time));
}

std::optional<double> FxInMemoryHost::floatValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    auto value = valueAtLocked(parameterID, time);
    // Integer sliders and menus can be read as floats: a stored 3 comes back as 3.0.
    if (auto integer = as<std::int64_t>(value)) return static_cast<double>(*integer);
    return as<double>(value);
}

// Does not convert the other way: a float slider gives nullopt here, even when its value is whole.
std::optional<std::int64_t> FxInMemoryHost::intValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return as<std::int64_t>(valueAtLocked(parameterID, time));
}

std::optional<bool> FxInMemoryHost::boolValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return as<bool>(valueAtLocked(parameterID, time));
}

std::optional<FxColor> FxInMemoryHost::colorValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return as<FxColor>(valueAtLocked(parameterID, time));
}

std::optional<FxPoint> FxInMemoryHost::pointValue(FxParameterID parameterID, FxTime time) const {
    std::lock_guard lock(mutex_);
    return as<FxPoint>(valueAtLocked(parameterID, time));
}

std::optional<std::uint32_t> FxInMemoryHost::parameterFlags(FxParameterID parameterID) const {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) return std::nullopt;
    return found->second.definition.flags;
}

bool FxInMemoryHost::setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime time) {
    return pluginSet(parameterID, std::string(text), time);
}
// Also works on integer kinds, where conform rounds: 2.6 written to an int slider is stored as 3.
bool FxInMemoryHost::setFloatValue(FxParameterID parameterID, double value, FxTime time) {
    return pluginSet(parameterID, value, time);
}
bool FxInMemoryHost::setIntValue(FxParameterID parameterID, std::int64_t value, FxTime time) {
    return pluginSet(parameterID, value, time);
}
bool FxInMemoryHost::setBoolValue(FxParameterID parameterID, bool value, FxTime time) {
    return pluginSet(parameterID, value, time);
}
bool FxInMemoryHost::setColorValue(FxParameterID parameterID, FxColor value, FxTime time) {
    return pluginSet(parameterID, value, time);
}
bool FxInMemoryHost::setPointValue(FxParameterID parameterID, FxPoint value, FxTime time) {
    return pluginSet(parameterID, value, time);
}

// Needs no open action, makes no undo step and does not call the observer, unlike the value
// setters.
bool FxInMemoryHost::setParameterFlags(FxParameterID parameterID, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) return false;
    found->second.definition.flags = flags;
    return true;
}

// Only the outermost scope creates a step; inner scopes join it, so their writes are undone
// together.
void FxInMemoryHost::openStepLocked(const std::optional<std::string>& name) {
    if (openScopes_ == 0) {
        pendingStep_ = UndoStep{name.value_or(""), {}};
    } else if (pendingStep_ && pendingStep_->name.empty() && name) {
        pendingStep_->name = *name;
    }
    ++openScopes_;
}

// Returns the changed IDs for the caller to pass to notify once the lock is gone. The list is
// empty while outer scopes remain open, when the step had no writes, or when no scope was open.
std::vector<FxParameterID> FxInMemoryHost::closeStepLocked() {
    std::vector<FxParameterID> changed;
    if (openScopes_ == 0) {
        return changed;
    }
    --openScopes_;
    if (openScopes_ == 0 && pendingStep_) {
        // A step whose writes left every value as it was is still a change the user made; only a
        // step without writes is dropped.
        if (!pendingStep_->previousValues.empty()) {
            // The IDs are collected before the step is moved to the stack, since its map must not
            // be relied on afterwards.
            for (const auto& entry : pendingStep_->previousValues) changed.push_back(entry.first);
            undoStack_.push_back(std::move(*pendingStep_));
            // Redo steps hold values from before this change, so they no longer apply. A step
            // without writes does not reach this line and leaves redo available.
            redoStack_.clear();
        }
        pendingStep_.reset();
    }
    return changed;
}

// The owner pointer is only compared, not dereferenced. One owner may open several actions, and
// each needs its own endAction.
bool FxInMemoryHost::startAction(const void* owner, std::optional<std::string> undoName) {
    std::lock_guard lock(mutex_);
    if (refusesActions_) {
        return false;
    }
    actionOwners_.push_back(owner);
    openStepLocked(undoName);
    return true;
}

void FxInMemoryHost::endAction(const void* owner) {
    std::vector<FxParameterID> changed;
    {
        std::lock_guard lock(mutex_);
        // Searches from the newest entry, so with owners A, B, A a call for A ends the last one.
        // An unknown owner leaves the open scopes alone.
        auto found = std::find(actionOwners_.rbegin(), actionOwners_.rend(), owner);
        if (found == actionOwners_.rend()) {
            return;  // not an action this owner opened
        }
        // erase needs a forward iterator, and base() of a reverse iterator points one element past
        // the one it refers to; stepping on by one first makes it the found element.
        actionOwners_.erase(std::next(found).base());
        changed = closeStepLocked();
    }
    notify(changed);
}

// Opens the same kind of scope as startAction but records no owner, so endAction cannot close it
// on its own account.
bool FxInMemoryHost::beginUndoGroup(std::optional<std::string> undoName) {
    std::lock_guard lock(mutex_);
    if (refusesActions_) {
        return false;
    }
    openStepLocked(undoName);
    return true;
}

// With no scope open this does nothing, as closeStepLocked then returns an empty list.
void FxInMemoryHost::endUndoGroup() {
    std::vector<FxParameterID> changed;
    {
        std::lock_guard lock(mutex_);
        changed = closeStepLocked();
    }
    notify(changed);
}

FxTime FxInMemoryHost::startTimeForEffect() const {
    std::lock_guard lock(mutex_);
    return timing_.effectStart;
}

FxTime FxInMemoryHost::durationTimeForEffect() const {
    std::lock_guard lock(mutex_);
    return timing_.effectDuration;
}

FxTime FxInMemoryHost::clipStartInProject() const {
    std::lock_guard lock(mutex_);
    return timing_.clipStartInProject;
}

FxTime FxInMemoryHost::clipSourceIn() const {
    std::lock_guard lock(mutex_);
    return timing_.clipSourceIn;
}

FxTime FxInMemoryHost::frameDuration() const {
    std::lock_guard lock(mutex_);
    return timing_.frameDuration;
}

// Shifts the input time by projectOffset: 2 s with an offset of 10 s gives 12 s. The result keeps
// the timescale of a valid input; an invalid one falls back to 600000.
FxTime FxInMemoryHost::timelineTimeFromInputTime(FxTime inputTime) const {
    std::lock_guard lock(mutex_);
    return FxTime::fromSeconds(inputTime.seconds() + timing_.projectOffset.seconds(),
                               inputTime.valid() ? inputTime.timescale : 600000);
}

}  // namespace vantrel
