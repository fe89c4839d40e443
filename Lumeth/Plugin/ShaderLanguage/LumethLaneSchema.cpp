/*
 * Turns a shader's source text into the ordered list of lanes that present its inputs.
 * LumethLaneSchemaForSource gets a model from the source, and the append functions read the
 * model's records (for transitions, the source itself) and add lanes to one shared vector. That
 * vector is then clamped, expanded into slot instances and sorted into sections, in that order,
 * because each of these steps works on the lanes the earlier ones left. Two pieces of state reach
 * beyond a call: the audio source provider, kept behind a mutex, and the caller's timeline, which
 * slot expansion may seed with instances. LumethCodeLane also fills the code lane's editor hooks,
 * which run later, whenever the editor calls them.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeSchemaText.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveCompletions.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"
#include "VantrelKit/QVEasing.hpp"
#include "VantrelKit/QVSlots.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace vantrel {

namespace {

// Section names double as identifiers: regroup compares these strings, so a control whose shader
// group is exactly "Colors" or "Audio" lands in that built-in section.
constexpr const char* kOptions = "Options";
// Also the marker for "no symbol chosen": regroup skips this value when it looks for a section's
// symbol, so using it for a named section would let another lane's symbol replace it.
constexpr const char* kOptionsSymbol = "slider.horizontal.3";
constexpr const char* kColors = "Colors";
constexpr const char* kColorsSymbol = "paintpalette";
constexpr const char* kAudio = "Audio";
constexpr const char* kAudioSymbol = "waveform";
constexpr const char* kShader = "Shader";
constexpr const char* kShaderSymbol = "chevron.left.forwardslash.chevron.right";
constexpr const char* kTransition = "Transition";
constexpr const char* kTransitionSymbol = "arrow.triangle.2.circlepath";

// A function-local static is built on first use, so the mutex and the slot below exist even if
// another static initializer sets the provider early.
std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns the slot itself, not a copy, so callers hold providerMutex while they read or assign it.
LumethPublishedAudioSourcesProvider& providerSlot() {
    static LumethPublishedAudioSourcesProvider provider;
    return provider;
}

// Takes the array by reference so that N is deduced; a plain char pointer does not compile here,
// which keeps the helper to the fixed-size text fields of the records.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(LumethFieldText(field));
}

// Lanes built through here start with enabled cleared. The audio parameter lanes call laneWithKey
// directly and so keep whatever value that sets.
QVLane newLane(std::string key, std::string label) {
    QVLane lane = QVLane::laneWithKey(std::move(key), std::move(label));
    lane.enabled = false;
    return lane;
}

// The single keypose at time 0 carries the lane's default, one value per component;
// clampDefaultsToBounds later adjusts these values in place.
void addKeypose(QVLane& lane, std::vector<double> values) { lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0, std::move(values))); }

// Empty pieces vanish, so positions count only the names that remain: "Soft,, Hard" gives Soft at
// 0 and Hard at 1. Choice indices and mask bits rest on this numbering, and appendColourLanes
// splits a chooser's options with the same function so that its bits match choiceLane's.
std::vector<std::string> splitTrimmedDropEmpty(std::string_view text) {
    std::vector<std::string> items;
    const std::u16string wide = utf16FromUTF8(text);
    for (const auto piece : LumethSplit(wide, u',')) {
        const auto trimmed = LumethTrimBlanks(piece);
        if (!trimmed.empty()) {
            items.push_back(utf8FromUTF16(trimmed));
        }
    }
    return items;
}

// ----- control lanes -----

void sliderLane(QVLane& lane, const LumethScalarProp& s) {
    lane.animatable = true;
    // Without a written bound the lane accepts a million either way; the slider's own travel is
    // set separately from slidermin and slidermax, so it can be much narrower than what the lane
    // accepts.
    lane.componentMin = {s.hasMin ? s.min : -1000000.0};
    lane.componentMax = {s.hasMax ? s.max : 1000000.0};
    lane.sliderMin = {s.slidermin};
    lane.sliderMax = {s.slidermax};
    const std::string maxBy = fieldText(s.maxBy);
    if (!maxBy.empty() && s.maxValueCount >= 1) {
        lane.maxControllerKey = maxBy;
        // The count is capped at kLumethMaxListValues so that a larger recorded count cannot make
        // the copy run past the list.
        lane.maxValuesPerController.assign(s.maxValues, s.maxValues + std::min(s.maxValueCount, kLumethMaxListValues));
    }
    if (s.isPercent) {
        lane.componentUnits = {"%"};
        lane.integerValued = true;
    }
    // The unit kind outranks free unit text. On a lane marked isPercent, custom text replaces the
    // "%" set above, but the lane stays integer-valued.
    if (s.unitKind[0] == '%') {
        lane.componentUnits = {"%"};
        lane.integerValued = true;
    } else if (s.unitKind[0] == 'p') {
        lane.componentUnits = {"px"};
        lane.integerValued = true;
        lane.scrubStep = 1;
    } else if (const std::string unit = fieldText(s.unitText[0]); !unit.empty()) {
        lane.componentUnits = {unit};
    }
    if (s.isInt) {
        lane.integerValued = true;
        lane.scrubStep = 1;
    }
    // Progress ignores the written default and gets a ramp instead: 0 at time 0 and 100 at time 1.
    // Only the first keypose needs an outgoing interval, since nothing follows the second.
    if (s.isProgress) {
        QVKeyPose start = QVKeyPose::keyposeAtTime(0, {0});
        QVInterval interval;
        interval.curve = 0;
        start.outgoing = interval;
        lane.keyposes.push_back(start);
        lane.keyposes.push_back(QVKeyPose::keyposeAtTime(1, {100}));
    } else {
        addKeypose(lane, {s.defaultValue});
    }
}

// Uses min and max without consulting hasMin and hasMax, unlike sliderLane, so the record must
// have both filled in for this kind.
void seedLane(QVLane& lane, const LumethScalarProp& s) {
    lane.seedField = true;
    lane.integerValued = true;
    lane.animatable = false;
    lane.scrubStep = 1;
    lane.componentMin = {s.min};
    lane.componentMax = {s.max};
    addKeypose(lane, {s.defaultValue});
}

// The bounds are cleared rather than widened: clampDefaultsToBounds skips components without
// bounds, so a default far outside the frame survives. positionBinding is true when the uniform's
// on-screen block has the "position" primitive.
void pointLane(QVLane& lane, const LumethScalarProp& s, bool positionBinding) {
    lane.animatable = true;
    lane.positionPathDriven = positionBinding;
    lane.componentMin.clear();
    lane.componentMax.clear();
    lane.componentUnits = {"px", "px"};
    lane.componentLabels = {"X", "Y"};
    lane.componentsScaleWithMedia = true;
    addKeypose(lane, {s.pointDefault[0], s.pointDefault[1]});
}

void angleLane(QVLane& lane, const LumethScalarProp& s) {
    lane.valueType = kQVValueTypeAngle;
    lane.animatable = true;
    lane.integerValued = false;
    lane.componentMin.clear();
    lane.componentMax.clear();
    // The shader's unit text is a fallback here and does not replace a unit the lane already has.
    if (const std::string unit = fieldText(s.unitText[0]); lane.componentUnits.empty() && !unit.empty()) {
        lane.componentUnits = {unit};
    }
    addKeypose(lane, {s.defaultValue});
}

void toggleLane(QVLane& lane, const LumethScalarProp& s) {
    lane.isToggle = true;
    lane.integerValued = true;
    lane.animatable = false;
    lane.componentMin = {0};
    lane.componentMax = {1};
    addKeypose(lane, {s.defaultValue});
}

// One number holds the selection: an index for a single choice, a bit mask for a multiple one.
// With three options the single form runs from 0 to 2 and the multiple form from 0 to 7.
void choiceLane(QVLane& lane, const LumethScalarProp& s) {
    lane.integerValued = true;
    lane.animatable = false;
    lane.choiceLabels = splitTrimmedDropEmpty(fieldText(s.options));
    const auto count = static_cast<long long>(lane.choiceLabels.size());
    lane.isDropDown = s.dropdown || s.multiple;
    lane.multipleChoice = s.multiple != 0;
    long long maximum = 0;
    // For a mask the maximum has a one for every option, so it also serves as the filter for the
    // default below. Up to 23 options it is (1 << count) - 1; from 24 on it stays at 16777215,
    // which is 24 one bits, so options past the 24th have no bit.
    if (!s.multiple) {
        maximum = count > 0 ? count - 1 : 0;
    } else if (count == 0) {
        maximum = 0;
    } else if (count <= 23) {
        maximum = (1LL << count) - 1;
    } else {
        maximum = 16777215;
    }
    lane.componentMin = {0};
    lane.componentMax = {static_cast<double>(maximum)};
    // A default index (or mask) written beyond the options would start the menu on no option.
    long long start = s.defaultOption;
    // Masking keeps the valid bits and drops the rest: with three options a default of 13 (binary
    // 1101) & 7 gives 5, the first and third options. A single index has no valid part to keep, so
    // it falls back to 0.
    if (s.multiple) {
        start = start < 0 ? 0 : (start & maximum);
    } else if (start < 0 || start > maximum) {
        start = 0;
    }
    addKeypose(lane, {static_cast<double>(start)});
}

void multiLane(QVLane& lane, const LumethScalarProp& s) {
    lane.animatable = true;
    std::vector<std::string> labels = splitTrimmedDropEmpty(fieldText(s.fields));
    // The component count comes from the record if positive, then from the number of labels, then
    // falls back to 2. Labels are made to fit it: fields "W, H" with a count of 3 become W, H and
    // 3, while surplus labels are cut by the resize.
    int n = s.fieldCount > 0 ? s.fieldCount : static_cast<int>(labels.size());
    if (n < 1) {
        n = 2;
    }
    while (static_cast<int>(labels.size()) < n) {
        labels.push_back(std::to_string(labels.size() + 1));
    }
    labels.resize(static_cast<std::size_t>(n));
    lane.componentLabels = labels;
    std::vector<double> defaults;
    lane.componentMin.clear();
    lane.componentMax.clear();
    for (int k = 0; k < n; ++k) {
        // Components from the fifth on must not index the record's arrays; they get the wide
        // bounds and a default of 0.
        const bool recorded = k < 4;  // the record holds four components
        lane.componentMin.push_back(recorded && s.compHasMin[k] ? s.compMin[k] : -1000000.0);
        lane.componentMax.push_back(recorded && s.compHasMax[k] ? s.compMax[k] : 1000000.0);
        defaults.push_back(recorded ? s.compDefault[k] : 0.0);
    }
    lane.sliderMin = {s.slidermin};
    lane.sliderMax = {s.slidermax};
    lane.autoSizesComponentLabels = true;
    // Both flags follow lockAspect, so a control that can be linked also starts out linked.
    lane.aspectLinkable = lane.aspectLinked = s.lockAspect != 0;

    const int unitCount = std::min(n, 4);
    // Empty texts are kept as entries so that each unit stays at its component's position.
    std::vector<std::string> unitTexts;
    bool anyUnit = false;
    bool anyScaled = false;
    bool anyPercent = false;
    for (int k = 0; k < unitCount; ++k) {
        unitTexts.push_back(fieldText(s.unitText[k]));
        anyUnit = anyUnit || !unitTexts.back().empty();
        anyScaled = anyScaled || s.unitKind[k] == 'p';
        anyPercent = anyPercent || s.unitKind[k] == '%';
    }
    // Per-component unit kinds override the control's own percent and int flags. If one component
    // is 'p', the whole lane scales with the media and takes fractions, even beside a '%'
    // component; with '%' alone it is integer-valued.
    if (anyScaled || anyPercent) {
        if (anyUnit) {
            lane.componentUnits = unitTexts;
        }
        lane.componentsScaleWithMedia = anyScaled;
        lane.integerValued = !anyScaled;
    } else {
        if (s.isPercent) {
            lane.componentUnits.assign(static_cast<std::size_t>(n), "%");
            lane.integerValued = true;
        } else if (s.isInt) {
            lane.integerValued = true;
            lane.scrubStep = 1;
        }
        // Written unit texts come last and so replace the "%" that isPercent assigned to the
        // components; the integer setting made above stays.
        if (anyUnit) {
            lane.componentUnits = unitTexts;
        }
    }
    addKeypose(lane, defaults);
}

// Replaces the usual control for a uniform whose on-screen block has the "rotate" primitive. The
// block's axes decide how many components the lane has, and the result is an unbounded angle lane.
void rotationLane(QVLane& lane, const LumethScalarProp& s, const LumethOSCBlock& block) {
    lane.valueType = kQVValueTypeAngle;
    lane.animatable = true;
    lane.integerValued = false;
    lane.componentMin.clear();
    lane.componentMax.clear();
    std::string kept;
    // Case is folded and characters other than x, y and z are ignored, so "X, Z" is kept as "xz".
    // The order of writing is preserved because the defaults are looked up by it.
    for (const char c : fieldText(block.axes)) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((letter == 'x' || letter == 'y' || letter == 'z') && kept.size() < 3) {
            kept.push_back(letter);
        }
    }
    // No usable axis letter means a plain in-plane rotation about z, so the lane has at least one
    // component.
    if (kept.empty()) {
        kept = "z";
    }
    struct Axis {
        char letter;
        const char* label;
        std::array<double, 4> color;
    };
    static constexpr Axis axes[] = {{'x', "X", {0.95, 0.35, 0.35, 1}},
                                    {'y', "Y", {0.4, 0.85, 0.45, 1}},
                                    {'z', "Z", {0.4, 0.6, 0.95, 1}}};
    std::vector<double> defaults;
    lane.componentLabels.clear();
    lane.componentUnits.clear();
    lane.componentLabelColors.clear();
    // Components appear in x, y, z order whatever order the shader wrote, but each default comes
    // from the written position. Axes "zx" give the labels X and Z, with X taking compDefault[1]
    // and Z taking compDefault[0]. A control that is not multi gives its one default to each axis.
    for (const auto& axis : axes) {
        const std::size_t position = kept.find(axis.letter);
        if (position == std::string::npos) {
            continue;
        }
        lane.componentLabels.push_back(axis.label);
        // The two bytes are the degree sign in UTF-8.
        lane.componentUnits.push_back("\xC2\xB0");
        lane.componentLabelColors.push_back(axis.color);
        defaults.push_back(s.isMulti && position < 4 ? s.compDefault[position] : s.defaultValue);
    }
    lane.autoSizesComponentLabels = true;
    addKeypose(lane, defaults);
}

// Makes one lane per scalar record, in the order of the model. The fields common to all kinds are
// set first, so the kind functions called from the switch can override them, as rotationLane does
// with the value type.
void appendControlLanes(std::vector<QVLane>& lanes, const LumethShaderModel& model) {
    for (int i = 0; i < model.scalarCount(); ++i) {
        const LumethScalarProp& s = model.scalarProps()[i];
        QVLane lane = newLane(fieldText(s.name), fieldText(s.label));
        lane.valueType = kQVValueTypeNumber;
        lane.groupKey = lane.key;
        const std::string group = fieldText(s.group);
        const std::string symbol = fieldText(s.groupSymbol);
        lane.categoryKey = group.empty() ? kOptions : group;
        // A symbol written without a group is dropped: otherwise it could become the symbol of the
        // whole Options section when regroup runs.
        lane.categorySymbol = !group.empty() && !symbol.empty() ? symbol : kOptionsSymbol;
        const std::string visibleBy = fieldText(s.visibleBy);
        if (!visibleBy.empty() && s.visibleValueCount >= 1) {
            lane.visibleWhenKey = visibleBy;
            lane.visibleWhenValues.assign(s.visibleValues,
                                          s.visibleValues + std::min(s.visibleValueCount, kLumethMaxListValues));
        }
        // The block is optional. rotate can be true only when the block exists, because a missing
        // block gives an empty primitive, and that is what makes the *block dereferences below
        // valid.
        const LumethOSCBlock* block = model.oscBlockForUniform(s.name);
        const std::string primitive = block ? fieldText(block->primitive) : std::string();
        const bool rotate = primitive == "rotate";
        switch (s.kind) {
            case LumethScalarKind::floatKind:
            case LumethScalarKind::percent:
            case LumethScalarKind::progress:
            case LumethScalarKind::intKind:
                rotate ? rotationLane(lane, s, *block) : sliderLane(lane, s);
                break;
            // Random, bool and choice controls keep their own lane form even if an on-screen block
            // with a rotate primitive is bound to them.
            case LumethScalarKind::random:
                seedLane(lane, s);
                break;
            case LumethScalarKind::point:
                pointLane(lane, s, primitive == "position");
                break;
            case LumethScalarKind::angle:
                rotate ? rotationLane(lane, s, *block) : angleLane(lane, s);
                break;
            case LumethScalarKind::boolKind:
                toggleLane(lane, s);
                break;
            case LumethScalarKind::choice:
                choiceLane(lane, s);
                break;
            case LumethScalarKind::multi:
                rotate ? rotationLane(lane, s, *block) : multiLane(lane, s);
                break;
        }
        lanes.push_back(std::move(lane));
    }
}

// ----- built-in and transition lanes -----

void appendTransitionLanes(std::vector<QVLane>& lanes, std::string_view source) {
    auto make = [](const char* key, const char* label) {
        QVLane lane = newLane(key, label);
        lane.valueType = kQVValueTypeNumber;
        lane.integerValued = true;
        lane.animatable = false;
        lane.categoryKey = kTransition;
        lane.categorySymbol = kTransitionSymbol;
        lane.groupKey = key;
        return lane;
    };
    QVLane mode = make("Transition Mode", "Mode");
    mode.choiceLabels = {"Transition", "In", "Out"};
    mode.componentMin = {0};
    mode.componentMax = {2};
    addKeypose(mode, {0});
    lanes.push_back(std::move(mode));

    QVLane easing = make("Easing", "Easing");
    // The label's position is the stored value, so the loop must run from 0 without gaps and
    // componentMax must equal the last curve number.
    for (int curve = 0; curve <= 5; ++curve) {
        easing.choiceLabels.push_back(QVEasingCurveDisplayName(curve));
    }
    easing.isDropDown = true;
    easing.componentMin = {0};
    easing.componentMax = {5};
    // The starting curve is read from the shader text; a result outside 0 to 5 is pulled to the
    // nearer end by clampDefaultsToBounds.
    addKeypose(easing, {static_cast<double>(LumethEasingFromSource(utf16FromUTF8(source)))});
    lanes.push_back(std::move(easing));
}

// Speed, seed and grain lanes exist only when the shader declares the built-in. Here the key is a
// fixed English name, not a uniform name; a label from the shader changes the caption and leaves
// the key alone.
void appendBuiltinLanes(std::vector<QVLane>& lanes, const LumethBuiltins& builtins) {
    // ownLabel is false for Grain Size, which is built from the same record as Grain and would
    // otherwise show the same label.
    auto make = [](const char* key, const LumethBuiltinProp& builtin, bool ownLabel) {
        const std::string label = fieldText(builtin.label);
        QVLane lane = newLane(key, ownLabel && !label.empty() ? label : std::string(key));
        lane.valueType = kQVValueTypeNumber;
        lane.visibleWhenKey = "Type";
        // The condition lists the values 0 to 12 of the "Type" control. Inside slot groups this
        // key is rewritten only if "Type" is itself a member of the group.
        for (int value = 0; value <= 12; ++value) {
            lane.visibleWhenValues.push_back(value);
        }
        LumethApplyBuiltinCategory(lane, builtin);
        return lane;
    };
    if (builtins.speed.present) {
        QVLane lane = make("Speed", builtins.speed, true);
        lane.componentMin = {0};
        lane.componentMax = {3};
        lane.animatable = true;
        addKeypose(lane, {builtins.speed.hasDefault ? builtins.speed.fdefault : 1.0});
        lanes.push_back(std::move(lane));
    }
    if (builtins.seed.present) {
        QVLane lane = make("Seed", builtins.seed, true);
        lane.componentMin = {0};
        lane.componentMax = {1000000};
        lane.seedField = true;
        lane.integerValued = true;
        lane.animatable = false;
        addKeypose(lane, {builtins.seed.hasDefault ? builtins.seed.fdefault : 0.0});
        lanes.push_back(std::move(lane));
    }
    if (builtins.grain.present) {
        const auto& grain = builtins.grain;
        QVLane lane = make("Grain", grain, true);
        lane.componentMin = {grain.hasMin ? grain.fmin : 0.0};
        lane.componentMax = {grain.hasMax ? grain.fmax : 100.0};
        lane.componentUnits = {"%"};
        lane.integerValued = false;
        lane.animatable = true;
        // The fallback is the float 0.06 scaled to the lane's percent unit. The cast comes before
        // the multiplication, so the value is about 5.9999999 and not exactly 6; the lane is not
        // integer-valued and keeps the fraction.
        addKeypose(lane, {grain.hasDefault ? grain.fdefault : static_cast<double>(0.06f) * 100.0});
        lanes.push_back(std::move(lane));

        QVLane size = make("Grain Size", grain, false);
        size.componentMin = {1};
        size.componentMax = {12};
        size.componentUnits = {"px"};
        size.integerValued = true;
        size.animatable = true;
        addKeypose(size, {grain.hasSize ? grain.fsize : 2.0});
        lanes.push_back(std::move(size));
    }
}

// Drops the lanes of the uniforms that the source binds to the preview's selection flag and active
// key. They are found by scanning the text, not from the model, so this has to run after
// appendControlLanes has made the lanes.
void removePreviewControls(std::vector<QVLane>& lanes, std::string_view source) {
    const std::u16string text = utf16FromUTF8(source);
    std::set<std::string> names;
    for (const auto& found : {LumethPreviewControlUniform(text, LumethPreviewRole::selection, u"bool", u"bool"),
                              LumethPreviewControlUniform(text, LumethPreviewRole::activeKey, u"choice", u"int")}) {
        if (found && !found->empty()) {
            names.insert(utf8FromUTF16(*found));
        }
    }
    if (names.empty()) {
        return;
    }
    // remove_if keeps the remaining lanes in order, which later decides the order of the sections.
    // Lanes without a key are never matched.
    lanes.erase(std::remove_if(lanes.begin(), lanes.end(),
                               [&](const QVLane& lane) { return !lane.key.empty() && names.count(lane.key); }),
                lanes.end());
}

// ----- colour, gradient and audio lanes -----

void sectionOverride(QVLane& lane, const LumethColorProp& colour) {
    const std::string group = fieldText(colour.group);
    const std::string symbol = fieldText(colour.groupSymbol);
    if (!group.empty()) {
        lane.categoryKey = group;
        if (!symbol.empty()) {
            lane.categorySymbol = symbol;
        }
    }
}

// rgba must point to four floats; they are copied into the keypose, so the pointer is not kept.
// The palette group is also the group key, which ties the lanes of one colour array together.
QVLane colourLane(std::string key, std::string label, const std::string& paletteGroup, const float* rgba) {
    QVLane lane = newLane(std::move(key), std::move(label));
    lane.valueType = kQVValueTypeColor;
    lane.componentMin = {0, 0, 0, 0};
    lane.componentMax = {1, 1, 1, 1};
    lane.animatable = true;
    lane.paletteGroup = paletteGroup;
    lane.groupKey = paletteGroup;
    lane.categoryKey = kColors;
    lane.categorySymbol = kColorsSymbol;
    addKeypose(lane, {rgba[0], rgba[1], rgba[2], rgba[3]});
    return lane;
}

// Adds the shared palette lane, then per colour record one of three forms: a single lane, one lane
// per option of a multiple-choice control, or a count lane followed by numbered lanes.
void appendColourLanes(std::vector<QVLane>& lanes, const LumethShaderModel& model) {
    if (model.colorCount() == 0) {
        return;
    }
    QVLane palette = newLane("Palette", "Palette");
    palette.isPalette = true;
    palette.animatable = false;
    palette.categoryKey = kColors;
    palette.categorySymbol = kColorsSymbol;
    lanes.push_back(std::move(palette));

    for (int i = 0; i < model.colorCount(); ++i) {
        const LumethColorProp& c = model.colorProps()[i];
        const std::string name = fieldText(c.name);
        const std::string label = fieldText(c.label);
        // Picks the starting colour of array element k, counted from 0. With three written
        // defaults, elements 0 to 2 use them, elements 3 to 9 use the palette rows 3 to 9, and
        // element 10 wraps round to row 0. The limit of 32 keeps the index inside the defaults.
        auto element = [&](int k) -> const float* {
            if (c.hasDefault && k < c.defaultColorCount && k < 32) {
                return c.defaults[k];
            }
            return kLumethDefaultPalette[k % 10];
        };
        if (!c.isArray) {
            // The palette row follows the colour's position in the model, so neighbouring single
            // colours without a default start out different.
            const float* rgba = c.hasDefault ? c.defaults[0] : kLumethDefaultPalette[i % 10];
            QVLane lane = colourLane(name, label, name, rgba);
            sectionOverride(lane, c);
            lanes.push_back(std::move(lane));
            continue;
        }
        const std::string optionsBy = fieldText(c.optionsBy);
        const LumethScalarProp* chooser = nullptr;
        if (!optionsBy.empty()) {
            for (int j = 0; j < model.scalarCount(); ++j) {
                if (fieldText(model.scalarProps()[j].name) == optionsBy) {
                    chooser = &model.scalarProps()[j];
                    break;
                }
            }
        }
        // Needs a multiple-choice control named by optionsBy. If that name matches no control, or
        // the control allows just one choice, the array falls through to the count form below.
        if (chooser && chooser->multiple) {
            const auto options = splitTrimmedDropEmpty(fieldText(chooser->options));
            // Bit k of the choice mask: at most 24 options exist, and 32 colours.
            for (int k = 0; k < c.arraySize && k < static_cast<int>(options.size()) && k < 32; ++k) {
                // Keys are numbered from 1 while bits start at 0: the third option has the key
                // suffix " 3" and the mask 4, so a choice value of 5 covers the first and third
                // colours. Array elements beyond the options get no lane.
                QVLane lane = colourLane(name + " " + std::to_string(k + 1), options[k] + " Colour", name, element(k));
                lane.visibleWhenKey = optionsBy;
                lane.visibleWhenBitMask = std::int64_t{1} << k;
                sectionOverride(lane, c);
                lanes.push_back(std::move(lane));
            }
            continue;
        }
        QVLane count = newLane(name + " Count", label + " Count");
        count.animatable = false;
        count.integerValued = true;
        count.scrubStep = 1;
        count.componentMin = {static_cast<double>(c.minCount)};
        count.componentMax = {static_cast<double>(c.maxCount)};
        // Only the slider stops at 10: with a maxCount of 20 the lane still accepts 20 through
        // componentMax.
        count.sliderMax = {static_cast<double>(std::min(c.maxCount, 10))};
        count.groupKey = name;
        count.categoryKey = kColors;
        count.categorySymbol = kColorsSymbol;
        sectionOverride(count, c);
        addKeypose(count, {static_cast<double>(c.defaultCount)});
        // Copied before the move below, since the numbered lanes need the key as their visibility
        // controller.
        const std::string countKey = count.key;
        lanes.push_back(std::move(count));
        // Lanes are built up to maxCount, not up to the current count, so raising the count
        // reveals lanes that already exist with their own colours.
        for (int k = 0; k < c.maxCount && k < 32; ++k) {
            QVLane lane = colourLane(name + " " + std::to_string(k + 1), label + " " + std::to_string(k + 1), name,
                                     element(k));
            lane.visibleWhenKey = countKey;
            // Lane k + 1 is shown for its own number and for larger counts: the third lane lists 3
            // to 32, so it appears at a count of 3 and stays for 4.
            for (int value = k + 1; value <= 32; ++value) {
                lane.visibleWhenValues.push_back(value);
            }
            sectionOverride(lane, c);
            lanes.push_back(std::move(lane));
        }
    }
}

void appendGradientLanes(std::vector<QVLane>& lanes, const LumethShaderModel& model) {
    for (int i = 0; i < model.gradientCount(); ++i) {
        const LumethGradientProp& g = model.gradientProps()[i];
        QVLane lane = newLane(fieldText(g.name), fieldText(g.label));
        lane.valueType = kQVValueTypeGradient;
        lane.gradientShowsTypeAngle = false;
        lane.animatable = true;
        lane.componentMin.clear();
        lane.componentMax.clear();
        lane.groupKey = lane.key;
        lane.categoryKey = kColors;
        lane.categorySymbol = kColorsSymbol;
        std::vector<double> values;
        // The stops are flattened into one value list with five numbers each, so three stops give
        // 15 values. Bounds are cleared above, so the clamp step leaves these values as they are.
        for (int stop = 0; stop < g.stopCount && stop < 16; ++stop) {
            for (int part = 0; part < 5; ++part) {
                values.push_back(g.stops[stop][part]);
            }
        }
        addKeypose(lane, values);
        lanes.push_back(std::move(lane));
    }
}

std::string sourceLabel(const std::string& name, const std::string& projectName) {
    return projectName.empty() ? name : LumethFormat("%@ - %@", {name, projectName});
}

// The menu of published sources is gathered once and then copied into the source lane of each
// audio input. Tickets supply names for stored keys, so that a key absent from the current sources
// can still be labelled.
void appendAudioLanes(std::vector<QVLane>& lanes, const LumethShaderModel& model, const nlohmann::json& tickets) {
    if (model.audioCount() == 0) {
        return;
    }
    // labels and values run in parallel: entry n of one belongs to entry n of the other, and both
    // start with "None" at 0. Add to both or to neither.
    std::vector<std::string> labels = {LumethLocalized("None")};
    std::vector<double> values = {0};
    LumethPublishedAudioSourcesProvider provider;
    {
        std::lock_guard lock(providerMutex());
        // Copies the provider under the lock and calls it after the lock is released. Calling it
        // inside would deadlock if the provider set a new one, because the mutex is not recursive.
        provider = providerSlot();
    }
    if (provider) {
        for (const auto& source : provider()) {
            const double key = std::round(source.sourceKey);
            // The key is rounded to a whole number first, so a key of 0.3 is rejected as 0, the
            // value reserved for "None". A NaN or infinite key is rejected as well.
            if (source.name.empty() || !std::isfinite(key) || key == 0) {
                continue;
            }
            labels.push_back(sourceLabel(source.name, source.projectName));
            values.push_back(key);
        }
    }
    std::map<std::int64_t, std::string> unknown;
    if (tickets.is_object()) {
        for (const auto& [ignored, ticket] : tickets.items()) {
            if (!ticket.is_object()) {
                continue;
            }
            // value() with a null fallback makes an absent field look like one of the wrong type,
            // so the single is_string test covers both.
            const auto name = ticket.value(kLumethTicketSourceName, nlohmann::json());
            if (!name.is_string() || name.get<std::string>().empty()) {
                continue;
            }
            const auto project = ticket.value(kLumethTicketProjectName, nlohmann::json());
            const auto key = ticket.value(kLumethTicketKey, nlohmann::json());
            // Tested before llround, whose result is unspecified for NaN and infinity.
            if (!key.is_number() || !std::isfinite(key.get<double>())) {
                continue;
            }
            const auto keyNumber = static_cast<std::int64_t>(std::llround(key.get<double>()));
            // emplace does not overwrite, so if two tickets round to the same key, the one met
            // first supplies the label. A project that is not a string counts as empty, which
            // leaves the bare source name.
            unknown.emplace(keyNumber, sourceLabel(name.get<std::string>(),
                                                    project.is_string() ? project.get<std::string>() : std::string()));
        }
    }

    for (int i = 0; i < model.audioCount(); ++i) {
        const LumethAudioProp& a = model.audioProps()[i];
        const std::string name = fieldText(a.name);
        const std::string label = fieldText(a.label);
        // With a single audio input the titles stay short, such as "Release"; with several, an
        // input labelled "Kick" gets "Kick Release" so that the lanes can be told apart.
        const std::string prefix = model.audioCount() == 1 ? std::string() : label + " ";

        QVLane source = newLane(name, label);
        source.valueType = kQVValueTypeNumber;
        source.integerValued = true;
        source.animatable = false;
        source.choiceLabels = labels;
        source.choiceValues = values;
        source.isDropDown = true;
        source.unknownValueLabels = unknown;
        source.unknownValueBadge = unknown.empty() ? std::string() : LumethLocalized("Republish required");
        source.componentMin = {0};
        source.componentMax = {16777215};
        source.groupKey = name;
        source.categoryKey = kAudio;
        source.categorySymbol = kAudioSymbol;
        addKeypose(source, {0});
        lanes.push_back(std::move(source));

        // The suffix is appended to the input's own name, as in ".gate", so the keys differ
        // between inputs even where the titles match. The shared groupKey keeps the parameters
        // with their source lane.
        auto parameter = [&](const char* suffix, const char* title, const char* unit, double lo, double hi,
                             double value) {
            QVLane lane = QVLane::laneWithKey(name + suffix, prefix + title);
            lane.valueType = kQVValueTypeNumber;
            lane.componentUnits = {unit};
            lane.componentMin = {lo};
            lane.componentMax = {hi};
            lane.groupKey = name;
            lane.categoryKey = kAudio;
            lane.categorySymbol = kAudioSymbol;
            addKeypose(lane, {value});
            lanes.push_back(std::move(lane));
        };
        // NaN in the record means that no gate was given and becomes -90, the lane's lower end.
        // The replacement is needed here because std::clamp would let NaN through.
        parameter(".gate", "Noise Gate", "dB", -90, -10, std::isnan(a.gate) ? -90.0 : a.gate);
        parameter(".release", "Release", "s", 0, 2, a.release);
        parameter(".smooth", "Smoothness", "s", 0, 0.5, a.smooth);
        if (a.hasWaveform) {
            parameter(".wavewindow", "Waveform Window", "s", 0.005, 0.25, a.waveWindow);
        }
    }
}

// ----- slot groups -----

// Replaces the lanes of each group's controls by one copy per instance. Each lane's group is looked
// up once, and the list is rebuilt in one walk, so the cost follows the lanes and instances shown.
// A group shows at most its `max` instances: a registry that lists more (the maximum was lowered
// since, or the file says so) keeps the surplus, but its lanes are not built.
void expandSlotGroups(std::vector<QVLane>& lanes, const LumethShaderModel& model, QVTimeline& timeline,
                      std::string_view rackEntryID) {
    const std::vector<LumethSlotsGroup>& groups = model.slotGroups();
    const std::map<std::string, std::size_t>& membership = model.slotGroupIndexByUniform();
    if (groups.empty() || membership.empty()) {
        return;
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> groupOfLane(lanes.size(), kNone);
    // Work data for one slot group, at the same index as in the model's list. It stays without
    // members when no lane belongs to the group.
    struct Group {
        std::string scope;
        // Copies of the lanes, handed to QVTimelineEnsureSlotCount as the template; the rebuild
        // reads the originals in lanes through byCategory instead.
        std::vector<QVLane> members;
        std::set<std::string> memberKeys;
        std::map<std::string, std::vector<std::size_t>> byCategory;  // category -> member lane positions
        // The order gives the displayed number n, while the id goes into the keys. A change of
        // position therefore changes labels but not which keys an instance owns.
        std::vector<std::string> instanceIDs;
    };
    std::vector<Group> expanded(groups.size());
    // Marks the places where a block of instances is emitted: the position of the first member of
    // each category within its group. Two groups that share a category still get separate blocks.
    std::map<std::size_t, std::pair<std::size_t, std::string>> firstOfCategory;  // position -> group, category
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const auto* index = LumethLookupByLabelPrefix(lanes[i].key, membership);
        if (!index || *index >= groups.size()) {
            continue;
        }
        groupOfLane[i] = *index;
        Group& group = expanded[*index];
        auto& list = group.byCategory[lanes[i].categoryKey];
        // The list is empty only before the first member of this category is added, so the test
        // must come before push_back.
        if (list.empty()) {
            firstOfCategory.emplace(i, std::make_pair(*index, lanes[i].categoryKey));
        }
        list.push_back(i);
        group.members.push_back(lanes[i]);
        if (!lanes[i].key.empty()) {
            group.memberKeys.insert(lanes[i].key);
        }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Group& group = expanded[g];
        if (group.members.empty()) {
            continue;
        }
        const std::string groupName = fieldText(groups[g].name);
        // Inside a rack the entry id is part of the scope, so two entries using the same shader
        // keep separate instances. An empty id or "0" means the bare group name.
        group.scope = groupName.empty() || rackEntryID.empty() || rackEntryID == "0"
                          ? groupName
                          : QVSlotLaneKey(kLumethRackScope, rackEntryID, groupName);
        // Seeds the default count only when the scope is unknown. Without the test, each rebuild
        // of the lanes would ask for the default count again, over what the timeline already
        // holds.
        if (!timeline.slotGroups.count(group.scope)) {
            QVTimelineEnsureSlotCount(timeline, group.scope, groups[g].defaultCount, group.members);
        }
        group.instanceIDs = QVTimelineSlotInstanceIDs(timeline, group.scope);
        // A negative max counts as 0, and then the group shows no lanes. Only this local list is
        // shortened.
        if (group.instanceIDs.size() > static_cast<std::size_t>(std::max(groups[g].max, 0))) {
            group.instanceIDs.resize(static_cast<std::size_t>(std::max(groups[g].max, 0)));
        }
    }
    // Builds one instance's copy of a member lane. Keys that refer to other members are scoped to
    // the same instance; everything else, keyposes included, is carried over from the template.
    auto instanceLane = [](const Group& group, const QVLane& m, const std::string& id, long n) {
        const std::string& scope = group.scope;
        QVLane lane = m;
        // A lane without a key is identified by its label, so its copies still get a key made from
        // scope and id.
        lane.key = QVSlotLaneKey(scope, id, m.key.empty() ? m.label : m.key);
        lane.label =
            utf8FromUTF16(LumethExpandSlotLabel(utf16FromUTF8(QVSlotRenderedLabel(m.label, n)), static_cast<int>(n)));
        if (!m.groupKey.empty()) {
            lane.groupKey = QVSlotLaneKey(scope, id, m.groupKey);
        }
        if (!m.paletteGroup.empty()) {
            lane.paletteGroup = QVSlotLaneKey(scope, id, m.paletteGroup);
        }
        // Section name and symbol get the instance number only where they contain the placeholder.
        // A group named "Layer {n}" can then give each instance its own section, since regroup
        // sorts by the expanded text.
        for (std::string* text : {&lane.categoryKey, &lane.categorySymbol}) {
            if (text->find("{n}") != std::string::npos || text->find("{N}") != std::string::npos) {
                *text = utf8FromUTF16(LumethExpandSlotLabel(utf16FromUTF8(*text), static_cast<int>(n)));
            }
        }
        // Only a controller inside the group is redirected to this instance's copy. A controller
        // outside it keeps its key, so the instances all follow that one shared control.
        if (group.memberKeys.count(m.visibleWhenKey)) {
            lane.visibleWhenKey = QVSlotLaneKey(scope, id, m.visibleWhenKey);
        }
        if (group.memberKeys.count(m.maxControllerKey)) {
            lane.maxControllerKey = QVSlotLaneKey(scope, id, m.maxControllerKey);
        }
        return lane;
    };
    std::vector<QVLane> result;
    result.reserve(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (groupOfLane[i] == kNone) {
            // Moving is limited to lanes outside the groups: members may be read again through
            // lanes[memberIndex] for each instance, so they have to stay intact until the walk
            // ends.
            result.push_back(std::move(lanes[i]));
            continue;
        }
        // A member heads its category's block of instance lanes, or is already in that block.
        const auto first = firstOfCategory.find(i);
        if (first == firstOfCategory.end()) {
            continue;
        }
        const Group& group = expanded[first->second.first];
        const std::vector<std::size_t>& category = group.byCategory.at(first->second.second);
        long n = 0;
        // Instances are the outer loop, so the lanes of instance 1 stand together before those of
        // instance 2, with the members in their original order inside each.
        for (const std::string& id : group.instanceIDs) {
            ++n;
            for (const std::size_t memberIndex : category) {
                result.push_back(instanceLane(group, lanes[memberIndex], id, n));
            }
        }
    }
    lanes = std::move(result);
}

// A default a shader writes outside its lane's range (a seed past the field, a built-in's speed, a
// #multi field past its own bound) would start the lane where its control cannot show it.
void clampDefaultsToBounds(std::vector<QVLane>& lanes) {
    for (QVLane& lane : lanes) {
        for (QVKeyPose& keypose : lane.keyposes) {
            for (std::size_t k = 0; k < keypose.values.size(); ++k) {
                if (k >= lane.componentMin.size() || k >= lane.componentMax.size()) break;
                const double low = lane.componentMin[k], high = lane.componentMax[k];
                // The test also skips reversed and NaN bounds, for which std::clamp has no defined
                // result.
                if (low <= high) keypose.values[k] = std::clamp(keypose.values[k], low, high);
            }
        }
    }
}

// ----- sections -----

std::vector<QVLane> regroup(std::vector<QVLane> lanes) {
    std::vector<std::string> sections = {kShader, kAudio, kColors};
    for (const auto& lane : lanes) {
        if (!lane.categoryKey.empty() && std::find(sections.begin(), sections.end(), lane.categoryKey) == sections.end()) {
            sections.push_back(lane.categoryKey);
        }
    }
    std::vector<QVLane> ordered;
    ordered.reserve(lanes.size());
    for (const auto& section : sections) {
        for (const auto& lane : lanes) {
            if (lane.categoryKey == section) {
                ordered.push_back(lane);
            }
        }
    }
    for (const auto& lane : lanes) {
        if (lane.categoryKey.empty()) {
            ordered.push_back(lane);
        }
    }
    // A section should show one symbol though its lanes may carry different ones. The first symbol
    // other than the Options default wins and is then written to all lanes of the section; a
    // section where nobody chose one keeps the default.
    std::map<std::string, std::string> symbols;
    for (const auto& lane : ordered) {
        if (!lane.categoryKey.empty() && !symbols.count(lane.categoryKey) && !lane.categorySymbol.empty() &&
            lane.categorySymbol != kOptionsSymbol) {
            symbols.emplace(lane.categoryKey, lane.categorySymbol);
        }
    }
    for (auto& lane : ordered) {
        // Lanes without a section never enter the map, so this lookup fails for them and their
        // symbol stays.
        if (const auto found = symbols.find(lane.categoryKey); found != symbols.end()) {
            lane.categorySymbol = found->second;
        }
    }
    return ordered;
}

}  // namespace

// May be called from any thread. A lane build that copied the old provider can still be running it
// after this returns, so whatever the old one captured has to stay valid until then.
void LumethSetPublishedAudioSourcesProvider(LumethPublishedAudioSourcesProvider provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

// Follows the same rule as the scalar controls: without a group the lane goes to Options and a
// lone symbol is ignored. Returns the lane it was given, so calls can be chained.
QVLane& LumethApplyBuiltinCategory(QVLane& lane, const LumethBuiltinProp& builtin) {
    const std::string group = fieldText(builtin.group);
    const std::string symbol = fieldText(builtin.groupSymbol);
    lane.categoryKey = group.empty() ? kOptions : group;
    lane.categorySymbol = !group.empty() && !symbol.empty() ? symbol : kOptionsSymbol;
    return lane;
}

// Builds the lane that holds the shader text and connects it to the language functions. It depends
// on no model and starts with the default source, not with the text given to
// LumethLaneSchemaForSource.
QVLane LumethCodeLane() {
    QVLane lane = newLane(std::string(kLumethCodeLaneKey), LumethLocalized("Shader"));
    lane.valueType = kQVValueTypeCode;
    lane.codeString = std::string(LumethCustomDefaultShaderSource());
    lane.codeTabCatalog = {"Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"};
    lane.codeSavable = true;
    lane.codeHidesTitle = true;
    lane.codeSaveNamePlaceholder = LumethLocalized("Shader name");
    lane.codeSaveCategories = std::nullopt;
    lane.animatable = false;
    lane.categoryKey = kShader;
    lane.categorySymbol = kShaderSymbol;

    // The composer and the validator hold the same state, so what composing records is there when
    // validating. Copies of the lane copy the shared pointer and thus share this one state; it
    // lives until the last hook is gone.
    auto state = std::make_shared<LumethCodeValidationState>();
    lane.codeHooks.composer = [state](const std::string& name, const std::string& text, const std::vector<QVCodeTab>& tabs,
                                      int* lineOffset) {
        return LumethCodeValidationComposer(*state, name, text, tabs, lineOffset);
    };
    lane.codeHooks.validator = [state](const std::string& text, int* line) {
        return LumethCodeValidator(*state, text, line);
    };
    lane.codeHooks.formatter = [](const std::string& text) { return LumethFormatShaderCode(text); };
    lane.codeHooks.schemaProvider = [](const std::string& mainText, const std::vector<QVCodeTab>& tabs) {
        // The editor keeps the Image text apart from the other tabs; the schema lists them all.
        std::vector<QVCodeTab> all;
        const bool hasImage = std::any_of(tabs.begin(), tabs.end(), [](const QVCodeTab& tab) { return tab.name == "Image"; });
        // If the tabs already include "Image", that tab is used and mainText is ignored. Otherwise
        // the main text goes first, even when empty, as long as there are other tabs; with neither
        // text nor tabs the list stays empty.
        if (!hasImage && (!mainText.empty() || !tabs.empty())) {
            all.push_back(QVCodeTab{"Image", mainText});
        }
        all.insert(all.end(), tabs.begin(), tabs.end());
        // The hook returns a plain string, so a missing schema is passed on as an empty one.
        return LumethCodeSchemaText(all).value_or(std::string());
    };
    lane.codeHooks.completionProvider = [](const std::string& text, std::int64_t caret, QVTextRange* range) {
        std::vector<nlohmann::json> items;
        // The caret and the range pointer go through unchanged, so the completion function is the
        // one that reports which text an item replaces.
        for (const auto& item : LumethDirectiveCompletions(text, caret, range)) {
            items.push_back(LumethCompletionItemJSON(item));
        }
        return items;
    };
    const auto& keywords = LumethDirectiveValueKeywords();
    lane.codeDirectiveKeywords.assign(keywords.begin(), keywords.end());
    const auto& kinds = LumethDirectiveKindTokens();
    lane.codeDirectiveKinds.assign(kinds.begin(), kinds.end());
    return lane;
}

// The entry point: builds the full lane list from the source on each call. Without a timeline,
// slot groups are not expanded and their controls appear once under their plain keys. With one,
// the timeline may gain slot instances, so the call is not read-only for it.
std::vector<QVLane> LumethLaneSchemaForSource(std::string_view source, const nlohmann::json& audioTickets,
                                              QVTimeline* timeline, std::string_view rackEntryID) {
    const auto model = LumethShaderModel::modelForSource(source);
    std::vector<QVLane> lanes;
    if (QVLooksLikeTransitionShader(source)) {
        appendTransitionLanes(lanes, source);
    }
    appendBuiltinLanes(lanes, model->builtins());
    appendControlLanes(lanes, *model);
    // Placed before the audio, code, colour and gradient lanes are added, so a lane of those kinds
    // is not removed even if its key equals a preview control's name.
    removePreviewControls(lanes, source);
    appendAudioLanes(lanes, *model, audioTickets);
    lanes.push_back(LumethCodeLane());
    appendColourLanes(lanes, *model);
    appendGradientLanes(lanes, *model);
    // Has to precede the expansion: the instance copies and the template passed to the timeline
    // take their starting values from these lanes.
    clampDefaultsToBounds(lanes);
    if (timeline && !lanes.empty()) {
        expandSlotGroups(lanes, *model, *timeline, rackEntryID);
    }
    // Last, because the expansion can create new section names that need sorting too.
    return regroup(std::move(lanes));
}

}  // namespace vantrel
