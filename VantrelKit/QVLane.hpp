#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVKeyPose.hpp"

namespace vantrel {

class QVBezierPath;

// Value types of a lane.
inline constexpr int kQVValueTypePosition = 0;  // positions in the frame, and shape ("Points") lanes
inline constexpr int kQVValueTypeNumber = 1;
inline constexpr int kQVValueTypeColor = 4;
inline constexpr int kQVValueTypeGradient = 5;
inline constexpr int kQVValueTypeAngle = 6;
inline constexpr int kQVValueTypeCode = 8;

// One section of a code lane besides the main ("Image") text.
struct QVCodeTab {
    std::string name;
    std::string code;
    friend bool operator==(const QVCodeTab&, const QVCodeTab&) = default;
};

// A range of text in UTF-16 code units; location kQVNotFound means none.
struct QVTextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
};
inline constexpr std::int64_t kQVNotFound = INT64_MAX;

// The code editor's hooks for a code lane. The editor calls them on the main thread, the composer
// before the validator for the same tab. Empty functions are not called.
struct QVCodeEditorHooks {
    // (tab name, tab text, all tabs, out line offset or null) -> the text to validate.
    std::function<std::string(const std::string&, const std::string&, const std::vector<QVCodeTab>&, int*)> composer;
    // (text to validate, out line or null) -> the diagnostic, or nothing when all is well.
    std::function<std::optional<std::string>(const std::string&, int*)> validator;
    std::function<std::string(const std::string&)> formatter;
    // (main text, tabs) -> the reference text offered to the AI for this code.
    std::function<std::string(const std::string&, const std::vector<QVCodeTab>&)> schemaProvider;
    // (text, caret in UTF-16 units, out range to replace) -> completion items, each an object with
    // "name", "signature", "desc", "insert" and "color".
    std::function<std::vector<nlohmann::json>(const std::string&, std::int64_t, QVTextRange*)> completionProvider;
};

// One lane of the keyframe timeline: a control with its key, its label, how its values look and
// are edited, and its keyposes in time order. A lane is a value: copying it gives an independent
// lane (only immutable shape snapshots are shared). Properties that no caller sets keep the
// defaults below. Read from any thread; change a lane only where you own it.
struct QVLane {
    std::string key;
    std::string label;
    int valueType = kQVValueTypeNumber;
    bool enabled = true;
    bool animatable = true;
    bool locked = false;

    // Components: one entry per component; an empty list means none (no bound, no unit).
    std::vector<std::string> componentLabels;
    std::vector<std::string> componentUnits;
    std::vector<double> componentMin;
    std::vector<double> componentMax;
    std::vector<std::array<double, 4>> componentLabelColors;  // sRGB with alpha
    std::vector<double> sliderMin;
    std::vector<double> sliderMax;
    double scrubStep = 0.0;  // 0 = the editor's own step
    bool integerValued = false;
    bool isToggle = false;
    bool seedField = false;
    bool autoSizesComponentLabels = false;
    bool aspectLinkable = false;
    bool aspectLinked = false;
    bool componentsScaleWithMedia = false;
    bool spatialCurvable = false;
    bool positionPathDriven = false;
    bool oscEditedOnly = false;
    bool gradientShowsTypeAngle = true;

    // Choices: the value is the index of a label (or a bit mask with multipleChoice).
    std::vector<std::string> choiceLabels;
    std::vector<double> choiceValues;
    std::vector<std::string> choiceIcons;
    bool isDropDown = false;
    bool multipleChoice = false;
    bool wrapsChoicePills = false;
    std::map<std::int64_t, std::string> unknownValueLabels;
    std::string unknownValueBadge;

    // Visibility and controllers: shown while the lane `visibleWhenKey` holds one of
    // `visibleWhenValues` (or, with a non-zero mask, has one of its bits set), or while the
    // alternative condition holds.
    std::string visibleWhenKey;
    std::vector<double> visibleWhenValues;
    std::int64_t visibleWhenBitMask = 0;
    std::string visibleWhenOrKey;
    std::vector<double> visibleWhenOrValues;
    std::string maxControllerKey;
    std::vector<double> maxValuesPerController;

    // Inspector grouping.
    std::string groupKey;
    std::string categoryKey;
    std::string categorySymbol;
    std::string paletteGroup;
    bool isPalette = false;
    bool ownerScoped = false;
    std::string layerKey;
    std::string layerLabel;
    std::string layerSymbol;

    // Templates: which layers a template lane applies to, and its starting values for a layer.
    std::uint32_t templateScopeMask = 0;
    std::function<std::optional<std::vector<double>>(const QVBezierPath*)> templateSeedProvider;

    // Code lanes (value type 8).
    std::string codeString;
    std::optional<std::vector<QVCodeTab>> codeTabs;
    std::vector<std::string> codeTabCatalog;
    bool codeSavable = false;
    bool codeHidesTitle = false;
    std::string codeSaveName;
    std::string codeSaveID;  // the library entry the code was loaded from or saved as
    std::string codeSaveNamePlaceholder;
    std::optional<std::vector<std::string>> codeSaveCategories;
    std::vector<std::string> codeDirectiveKeywords;
    std::vector<std::string> codeDirectiveKinds;
    QVCodeEditorHooks codeHooks;  // attached at run time, never stored

    // Links and timing.
    std::string linkExpression;
    // The clip duration the keypose fractions were last laid out for, in seconds; 0 when unknown.
    double lastKnownClipDuration = 0.0;

    std::vector<QVKeyPose> keyposes;

    static QVLane laneWithKey(std::string key, std::string label);
    // The kit's opacity lane: key and label "Opacity", 0..100 %, default 100.
    static QVLane opacityLane();

    // Adds a keypose in time order (after any keypose at the same time).
    void insertKeypose(QVKeyPose keypose);
    // Takes the template's canonical settings: how the values look, are bounded and edited, where
    // the lane shows and which layers it applies to. The lane keeps its own key, keyposes, link,
    // enabled and locked state, layer metadata, code and clip duration.
    void applyTemplateCanonicalFrom(const QVLane& templateLane);
    // Whether values step from keypose to keypose instead of blending (toggles and choices).
    bool isDiscrete() const;
};

// The lane's values at a clip fraction: blended between keyposes along each interval's curve,
// held (with any modulation) over holds, stepped for toggles, choices and value lists of differing
// lengths, rounded (halves away from zero) for integer lanes, and fixed at the first keypose for a
// lane that is not animatable. Before the first keypose the first values hold, after the last the
// last. Empty when the lane has no keyposes. Any thread.
std::vector<double> QVLaneDisplayValueAtFraction(const QVLane& lane, double fraction);
// The same values; the name the timeline's callers use for discrete lanes too.
std::vector<double> QVTimelineLaneValueAtFraction(const QVLane& lane, double fraction);
// Writes the values into `out` (resized), so a render loop reuses one buffer. Same rules as above.
void QVLaneEvaluateInto(const QVLane& lane, double fraction, std::vector<double>& out);

// Whether some keypose of the lane keeps its place in seconds when the clip's duration changes.
bool QVLaneHasDurationLocks(const QVLane& lane);

// The index of the keypose nearest the fraction (the earlier one on a tie); kQVNotFound when the
// lane has no keypose.
std::int64_t QVLaneNearestKeyposeIndex(const QVLane& lane, double fraction);
// A copy of the lane whose keypose at `index` holds `values`; an index outside the keyposes gives
// an unchanged copy.
QVLane QVLaneBySettingValuesAtIndex(const QVLane& lane, std::int64_t index, std::vector<double> values);
// A copy whose keypose nearest the fraction holds `values`; a lane without keyposes gets one at
// the fraction (clamped to 0..1).
QVLane QVLaneBySettingValuesNearestFraction(const QVLane& lane, std::vector<double> values, double fraction);

// Whether the lane's on-screen handle shows at a fraction: always for a lane with fewer than two
// keyposes or that is not animatable; otherwise within the span of its keyposes widened by half a
// frame (`frameDurationSeconds` over the lane's last known clip duration; 0.01 when either is
// unknown).
bool QVLaneVisibleAtFraction(const QVLane& lane, double fraction, double frameDurationSeconds);

}  // namespace vantrel
