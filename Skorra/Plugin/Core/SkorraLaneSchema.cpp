/*
 * Builds the table of lanes that describes a layer's editable properties, together with the
 * default visibility of its on-screen handles and the icons of its choice controls. Small helpers
 * make one kind of lane each; SkorraAvailableLanes adjusts the results, ties lanes to the ones
 * that govern their visibility, and gives style lanes a seed function that reads the current value
 * from a layer. Lanes refer to each other by key text, and a choice value is a position in a label
 * list. Labels, glyph names, glyph pictures and visibility values must therefore keep the same
 * order.
 */
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"

namespace vantrel {
namespace {

using Seed = std::function<std::vector<double>(const QVBezierPath&)>;

// The two pointers refer to string literals, which last as long as the program, so a Category can
// be a constant and be passed by reference freely.
struct Category {
    const char* key;
    const char* symbol;
};
constexpr Category kTransform{"Transform", "arrow.up.and.down.and.arrow.left.and.right"};
constexpr Category kCore{"Core", "scribble.variable"};
constexpr Category kStroke{"Stroke", "lineweight"};
constexpr Category kFill{"Fill", "rectangle.trailinghalf.filled"};
constexpr Category kSketch{"Sketch", "scribble.variable"};

void setCategory(QVLane& lane, const Category& category) {
    lane.categoryKey = category.key;
    lane.categorySymbol = category.symbol;
}

// Wraps a seed so that it gives nothing when there is no layer; the seed functions themselves can
// then take a reference and need no null test. The seed is moved into the lane and runs later, so
// whatever it captures must be held by value.
void setSeed(QVLane& lane, Seed seed) {
    lane.templateSeedProvider = [seed = std::move(seed)](const QVBezierPath* layer) -> std::optional<std::vector<double>> {
        if (!layer) return std::nullopt;
        return seed(*layer);
    };
}

// Toggle lanes hold numbers like the other lanes. The visibility conditions compare against
// exactly this 1.
double flag(bool value) { return value ? 1.0 : 0.0; }

// A lane of the layer's style: owner-scoped, not enabled until used, one default keypose at 0.
QVLane styleLane(const char* key, const Category& category, std::uint32_t scope, std::vector<double> defaults) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.enabled = false;
    lane.ownerScoped = true;
    lane.templateScopeMask = scope;
    setCategory(lane, category);
    lane.insertKeypose(QVKeyPose::keyposeAtTime(0.0, std::move(defaults)));
    return lane;
}

// Starts from a style lane and marks it as a whole-number switch that cannot be animated. The
// default is 0 or 1, matching what flag() gives in the seeds.
QVLane toggleLane(const char* key, const Category& category, std::uint32_t scope, double defaultValue) {
    QVLane lane = styleLane(key, category, scope, {defaultValue});
    lane.isToggle = true;
    lane.animatable = false;
    lane.integerValued = true;
    return lane;
}

// The value of the lane is an index into `labels`, so three labels give the range 0 to 2. There
// must be at least one label, because size() - 1 is unsigned and would wrap for an empty list.
QVLane choiceLane(const char* key, const Category& category, std::uint32_t scope, std::vector<std::string> labels,
                  double defaultValue) {
    QVLane lane = styleLane(key, category, scope, {defaultValue});
    lane.componentMin = {0.0};
    // Read the size before the labels are moved into the lane below; afterwards the list can no
    // longer be relied on.
    lane.componentMax = {static_cast<double>(labels.size() - 1)};
    lane.choiceLabels = std::move(labels);
    lane.animatable = false;
    lane.integerValued = true;
    return lane;
}

// One bounded number; integer unless said otherwise.
QVLane numberLane(const char* key, const Category& category, std::uint32_t scope, const char* unit, double minimum,
                  double maximum, double defaultValue) {
    // Builds on styleLane and sets one unit, minimum and maximum, so it fits one-component lanes
    // only. Callers that need fractions clear integerValued after this call.
    QVLane lane = styleLane(key, category, scope, {defaultValue});
    lane.componentUnits = {unit};
    lane.componentMin = {minimum};
    lane.componentMax = {maximum};
    lane.integerValued = true;
    return lane;
}

// Records the key of the governing lane and the values of it for which this lane is shown. The key
// must match the other lane's text exactly; nothing here checks that such a lane exists.
void visibleWhen(QVLane& lane, const char* key, std::vector<double> values) {
    lane.visibleWhenKey = key;
    lane.visibleWhenValues = std::move(values);
}

// The three lanes of a colour group ("Stroke" or "Fill"), seeded from the layer's colour.
std::vector<QVLane> colorLanes(const char* group, const Category& category, std::uint32_t scope,
                               const char* enabledKey, Seed modeSeed, Seed solidSeed) {
    // The shared colour helper makes the lanes, so the settings that styleLane would give are
    // applied afterwards in the loop.
    std::vector<QVLane> lanes = QVColorLanesMake(group, 0, true);
    for (QVLane& lane : lanes) {
        lane.enabled = false;
        lane.ownerScoped = true;
        lane.templateScopeMask = scope;
        setCategory(lane, category);
    }
    // Relies on the order of the lanes: the first takes the colour mode, the second the solid
    // colour. The third gets no seed here, and only the first is tied to the enabling toggle.
    visibleWhen(lanes[0], enabledKey, {1});
    setSeed(lanes[0], std::move(modeSeed));
    setSeed(lanes[1], std::move(solidSeed));
    return lanes;
}

// Unlike styleLane this sets neither ownerScoped nor a scope mask, so both stay as the given lane
// has them. The caller inserts the default keypose before handing the lane over.
QVLane transformLane(QVLane lane) {
    lane.enabled = false;
    setCategory(lane, kTransform);
    return lane;
}

// Layers store fractions where the lanes show percentages: 0.25 becomes 25, and a marker size of 3
// becomes 300.
std::vector<double> percent(float fraction) { return {static_cast<double>(fraction) * 100.0}; }

}  // namespace

std::vector<QVLane> SkorraAvailableLanes() {
    // The scope masks are combined as bits. Stroke lanes leave out images and groups, fill lanes
    // only groups. Cap and marker lanes add the open-contour bit, since a closed contour has no
    // start or end to mark.
    constexpr std::uint32_t stroke = kSkorraScopeNotImageOrGroup;
    constexpr std::uint32_t openStroke = kSkorraScopeNotImageOrGroup | kSkorraScopeOpenSingleContour;
    constexpr std::uint32_t fill = kSkorraScopeNotGroup;
    std::vector<QVLane> lanes;
    lanes.reserve(39);

    // Core and Stroke.
    QVLane points = QVLane::laneWithKey("Points", "Points");
    points.valueType = kQVValueTypePosition;
    points.enabled = false;
    points.animatable = true;
    points.oscEditedOnly = true;
    points.templateScopeMask = stroke;
    setCategory(points, kCore);
    // The one keypose carries no numbers: there is no default set of points, and this lane gets no
    // seed either.
    points.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {}));
    lanes.push_back(std::move(points));

    QVLane enabled = toggleLane("Enabled", kStroke, stroke, 1);
    setSeed(enabled, [](const QVBezierPath& p) { return std::vector<double>{flag(p.strokeEnabled)}; });
    lanes.push_back(std::move(enabled));

    // Two components, the width at the start and at the end of the stroke, linked by default. Only
    // a minimum is set, so the lane states no upper limit.
    QVLane width = styleLane("Stroke Width", kStroke, stroke, {20, 20});
    width.componentLabels = {"Start", "End"};
    width.componentUnits = {"px", "px"};
    width.componentMin = {0, 0};
    width.integerValued = true;
    width.autoSizesComponentLabels = true;
    width.aspectLinkable = true;
    width.aspectLinked = true;
    visibleWhen(width, "Enabled", {1});
    // An end width of 0 or less stands for a uniform stroke: with strokeWidth 8 and endWidth 0 the
    // seed is {8, 8}, not a stroke that tapers to nothing.
    setSeed(width, [](const QVBezierPath& p) {
        return std::vector<double>{p.strokeWidth, p.endWidth > 0.0f ? p.endWidth : p.strokeWidth};
    });
    lanes.push_back(std::move(width));

    for (QVLane& lane : colorLanes(
             "Stroke", kStroke, stroke, "Enabled",
             [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.strokeColorMode)}; },
             [](const QVBezierPath& p) { return std::vector<double>{p.strokeR, p.strokeG, p.strokeB, 1.0}; })) {
        lanes.push_back(std::move(lane));
    }

    QVLane cap = choiceLane("Line Cap", kStroke, openStroke, {"Butt", "Round", "Square"}, 0);
    // One icon per label, in the same order. The seed casts the layer's own value to the index, so
    // reordering the labels would show the wrong choice for existing layers.
    cap.choiceIcons = SkorraLineCapGlyphNames();
    visibleWhen(cap, "Enabled", {1});
    setSeed(cap, [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.lineCap)}; });
    lanes.push_back(std::move(cap));

    QVLane join = choiceLane("Line Join", kStroke, stroke, {"Miter", "Round", "Bevel"}, 0);
    join.choiceIcons = SkorraLineJoinGlyphNames();
    visibleWhen(join, "Enabled", {1});
    setSeed(join, [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.lineJoin)}; });
    lanes.push_back(std::move(join));

    const std::vector<std::string> markers{"None", "Arrow", "Circle", "Square", "Arrowhead", "Line"};
    // Makes four lanes in the order start marker, start width, end marker, end width. The lambdas
    // copy `start` because they run long after this loop variable is gone.
    for (const bool start : {true, false}) {
        QVLane marker = choiceLane(start ? "Start Marker" : "End Marker", kStroke, openStroke, markers, 0);
        marker.choiceIcons = SkorraMarkerGlyphNames(start);
        marker.wrapsChoicePills = true;
        visibleWhen(marker, "Enabled", {1});
        setSeed(marker, [start](const QVBezierPath& p) {
            return std::vector<double>{static_cast<double>(start ? p.startMarker : p.endMarker)};
        });
        lanes.push_back(std::move(marker));

        QVLane size = numberLane(start ? "Start Marker Width" : "End Marker Width", kStroke, openStroke, "%", 0, 2000, 300);
        // The slider stops at 500 although the lane allows up to 2000, which keeps the common
        // range easy to set.
        size.sliderMax = {500};
        // Hidden for value 0, "None", and shown for the five real markers. A marker added to the
        // list needs its index added here too.
        visibleWhen(size, start ? "Start Marker" : "End Marker", {1, 2, 3, 4, 5});
        setSeed(size, [start](const QVBezierPath& p) { return percent(start ? p.startMarkerSize : p.endMarkerSize); });
        lanes.push_back(std::move(size));
    }

    QVLane drawOnStart = numberLane("Draw On Start", kStroke, stroke, "%", 0, 100, 0);
    visibleWhen(drawOnStart, "Enabled", {1});
    setSeed(drawOnStart, [](const QVBezierPath& p) { return percent(p.drawOnStart); });
    lanes.push_back(std::move(drawOnStart));

    QVLane drawOnEnd = numberLane("Draw On End", kStroke, stroke, "%", 0, 100, 100);
    visibleWhen(drawOnEnd, "Enabled", {1});
    setSeed(drawOnEnd, [](const QVBezierPath& p) { return percent(p.drawOnEnd); });
    lanes.push_back(std::move(drawOnEnd));

    // The offset may run far below 0 and above 100, so the slider gets its own range of 0 to 100.
    // The seed reads drawOnOrigin: 0.25 there becomes 25 here.
    QVLane drawOnOffset = numberLane("Draw On Offset", kStroke, stroke, "%", -1000000, 1000000, 0);
    drawOnOffset.sliderMin = {0};
    drawOnOffset.sliderMax = {100};
    visibleWhen(drawOnOffset, "Enabled", {1});
    setSeed(drawOnOffset, [](const QVBezierPath& p) { return percent(p.drawOnOrigin); });
    lanes.push_back(std::move(drawOnOffset));

    QVLane style = choiceLane("Stroke Style", kStroke, stroke, {"Solid", "Dashed", "Dotted"}, 0);
    visibleWhen(style, "Enabled", {1});
    setSeed(style, [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.strokeStyle)}; });
    lanes.push_back(std::move(style));

    struct Spacing {
        const char* key;
        double defaultValue;
        double styleValue;
        float QVBezierPath::*member;
    };
    // styleValue is the index in the "Stroke Style" labels: 1 is Dashed, which shows length and
    // gap, and 2 is Dotted, which shows only the dot gap.
    for (const Spacing& spacing : {Spacing{"Dash Length", 20, 1, &QVBezierPath::dashLength},
                                   Spacing{"Dash Gap", 10, 1, &QVBezierPath::dashGap},
                                   Spacing{"Dot Gap", 10, 2, &QVBezierPath::dotGap}}) {
        QVLane lane = numberLane(spacing.key, kStroke, stroke, "px", 0, 200, spacing.defaultValue);
        visibleWhen(lane, "Stroke Style", {spacing.styleValue});
        // The member pointer is copied into the lambda, because the list that `spacing` refers to
        // ends with the loop.
        setSeed(lane, [member = spacing.member](const QVBezierPath& p) { return std::vector<double>{p.*member}; });
        lanes.push_back(std::move(lane));
    }

    QVLane ants = numberLane("Marching Ants Speed", kStroke, stroke, "", 0, 10, 0);
    // Shown for dashed and dotted strokes; a solid one has no pattern to move.
    visibleWhen(ants, "Stroke Style", {1, 2});
    setSeed(ants, [](const QVBezierPath& p) { return std::vector<double>{p.marchingAntsSpeed}; });
    lanes.push_back(std::move(ants));

    // Fill and Sketch.
    QVLane fillEnabled = toggleLane("Fill Enabled", kFill, fill, 0);
    setSeed(fillEnabled, [](const QVBezierPath& p) { return std::vector<double>{flag(p.fillEnabled)}; });
    lanes.push_back(std::move(fillEnabled));

    for (QVLane& lane : colorLanes(
             "Fill", kFill, fill, "Fill Enabled",
             [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.fillColorMode)}; },
             [](const QVBezierPath& p) { return std::vector<double>{p.fillR, p.fillG, p.fillB, 1.0}; })) {
        lanes.push_back(std::move(lane));
    }

    // For image layers only, and only with the solid style. The governing "Fill Style" lane is
    // added after this one, so conditions can be resolved only once the whole list exists.
    QVLane amount = numberLane("Fill Amount", kFill, kSkorraScopeImageOnly, "%", 0, 100, 100);
    visibleWhen(amount, "Fill Style", {0});
    setSeed(amount, [](const QVBezierPath& p) { return percent(p.fillTint); });
    lanes.push_back(std::move(amount));

    QVLane fillStyle = choiceLane("Fill Style", kFill, fill, {"Solid", "Hachure", "Cross", "Zigzag", "Dots"}, 0);
    fillStyle.choiceIcons = SkorraFillStyleGlyphNames();
    fillStyle.wrapsChoicePills = true;
    visibleWhen(fillStyle, "Fill Enabled", {1});
    setSeed(fillStyle, [](const QVBezierPath& p) { return std::vector<double>{static_cast<double>(p.sketchFillStyle)}; });
    lanes.push_back(std::move(fillStyle));

    QVLane gap = numberLane("Fill Gap", kFill, fill, "px", 1, 200, 25);
    // The four values are the patterned styles, everything but Solid. The same condition governs
    // the angle and weight lanes below.
    visibleWhen(gap, "Fill Style", {1, 2, 3, 4});
    setSeed(gap, [](const QVBezierPath& p) { return std::vector<double>{p.sketchFillGap}; });
    lanes.push_back(std::move(gap));

    // Made with styleLane rather than numberLane, so the angle has no minimum or maximum.
    QVLane angle = styleLane("Fill Angle", kFill, fill, {-41});
    angle.valueType = kQVValueTypeAngle;
    angle.componentUnits = {"°"};
    angle.integerValued = true;
    visibleWhen(angle, "Fill Style", {1, 2, 3, 4});
    setSeed(angle, [](const QVBezierPath& p) { return std::vector<double>{p.sketchFillAngle}; });
    lanes.push_back(std::move(angle));

    QVLane weight = numberLane("Fill Weight", kFill, fill, "px", 1, 50, 3);
    visibleWhen(weight, "Fill Style", {1, 2, 3, 4});
    setSeed(weight, [](const QVBezierPath& p) { return std::vector<double>{p.sketchFillWeight}; });
    lanes.push_back(std::move(weight));

    QVLane sketch = toggleLane("Sketch Enabled", kSketch, fill, 0);
    // Two conditions joined by "or": the toggle is shown while the fill or the stroke is on, so a
    // layer with only a stroke can be sketched as well.
    visibleWhen(sketch, "Fill Enabled", {1});
    sketch.visibleWhenOrKey = "Enabled";
    sketch.visibleWhenOrValues = {1};
    setSeed(sketch, [](const QVBezierPath& p) { return std::vector<double>{flag(p.sketchEnabled)}; });
    lanes.push_back(std::move(sketch));

    for (const bool roughness : {true, false}) {
        QVLane lane = numberLane(roughness ? "Sketch Roughness" : "Sketch Bowing", kSketch, fill, "", 0, 3, 1);
        // Must follow numberLane, which marks its lanes as whole numbers. Between 0 and 3 that
        // would leave just four steps; here a value such as 1.5 is possible.
        lane.integerValued = false;
        lane.animatable = true;
        visibleWhen(lane, "Sketch Enabled", {1});
        setSeed(lane, [roughness](const QVBezierPath& p) {
            return std::vector<double>{roughness ? p.sketchRoughness : p.sketchBowing};
        });
        lanes.push_back(std::move(lane));
    }

    QVLane strokes = choiceLane("Sketch Strokes", kSketch, fill, {"Single", "Double"}, 1);
    visibleWhen(strokes, "Sketch Enabled", {1});
    // Turns a stroke count into an index: 1 gives 0, "Single", and any other count gives 1,
    // "Double".
    setSeed(strokes, [](const QVBezierPath& p) { return std::vector<double>{p.sketchStrokes == 1 ? 0.0 : 1.0}; });
    lanes.push_back(std::move(strokes));

    QVLane seed = numberLane("Sketch Seed", kSketch, fill, "", 0, 999999, 1);
    seed.animatable = false;
    seed.seedField = true;
    visibleWhen(seed, "Sketch Enabled", {1});
    // A stored seed of 0 is shown as 1, the lane's default; other seeds are shown unchanged.
    setSeed(seed, [](const QVBezierPath& p) {
        return std::vector<double>{p.sketchSeed == 0 ? 1.0 : static_cast<double>(p.sketchSeed)};
    });
    lanes.push_back(std::move(seed));

    // Transform: every layer, no seed.
    QVLane scale = QVLane::laneWithKey("Scale", "Scale");
    scale.componentLabels = {"X", "Y"};
    scale.componentUnits = {"%", "%"};
    scale.componentMin = {0, 0};
    scale.integerValued = true;
    scale.aspectLinkable = true;
    scale.aspectLinked = true;
    scale.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {100, 100}));
    lanes.push_back(transformLane(std::move(scale)));

    QVLane position = QVLane::laneWithKey("Position", "Position");
    position.valueType = kQVValueTypePosition;
    position.componentLabels = {"X", "Y"};
    position.componentUnits = {"px", "px"};
    position.componentsScaleWithMedia = true;
    position.spatialCurvable = true;
    // The default is a fraction, not pixels, despite the unit: 0.5 on both axes is the centre.
    // componentsScaleWithMedia marks the values as relative to the media size. The anchor lane
    // below does the same.
    position.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0.5, 0.5}));
    lanes.push_back(transformLane(std::move(position)));

    QVLane rotation = QVLane::laneWithKey("Rotation", "Rotation");
    rotation.valueType = kQVValueTypeAngle;
    rotation.componentLabels = {"X", "Y", "Z"};
    rotation.componentUnits = {"°", "°", "°"};
    // One colour per component, in the order of the labels X, Y, Z.
    rotation.componentLabelColors = {{0.95, 0.35, 0.35, 1}, {0.4, 0.85, 0.45, 1}, {0.4, 0.6, 0.95, 1}};
    rotation.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0, 0, 0}));
    lanes.push_back(transformLane(std::move(rotation)));

    QVLane anchor = QVLane::laneWithKey("Anchor", "Anchor");
    anchor.valueType = kQVValueTypePosition;
    anchor.componentLabels = {"X", "Y"};
    anchor.componentUnits = {"px", "px"};
    anchor.componentsScaleWithMedia = true;
    anchor.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0.5, 0.5}));
    lanes.push_back(transformLane(std::move(anchor)));

    // The ready-made opacity lane keeps its own range and default; only the enabled flag and the
    // category are set here.
    lanes.push_back(transformLane(QVLane::opacityLane()));
    return lanes;
}

// Each inner list groups the handle keys that belong together, such as Rotation with its three
// axes. The list is built once, so the returned reference stays valid for callers.
const std::vector<std::vector<std::string>>& SkorraOSCCompounds() {
    static const std::vector<std::vector<std::string>> compounds{
        {"Points"}, {"Corners"}, {"Position", "Path"}, {"Scale"}, {"Rotation", "Rotation.X", "Rotation.Y", "Rotation.Z"},
        {"Anchor"}};
    return compounds;
}

// Gives all six groups for a vector layer. Otherwise the groups holding "Points" or "Corners" are
// left out, and Position, Scale, Rotation and Anchor remain, in the same order.
std::vector<std::vector<std::string>> SkorraOSCChecklistCompounds(bool vector) {
    std::vector<std::vector<std::string>> listed;
    for (const auto& compound : SkorraOSCCompounds()) {
        const bool shapeHandles = std::any_of(compound.begin(), compound.end(),
                                              [](const std::string& key) { return key == "Points" || key == "Corners"; });
        if (vector || !shapeHandles) listed.push_back(compound);
    }
    return listed;
}

// The two tables have the same keys and opposite values: vector layers start with the shape
// handles shown, raster layers with the transform handles. "Rotation" itself has no entry and is
// worked out from its axes by the function below.
const std::map<std::string, bool>& SkorraDefaultOSCElementsForVector(bool vector) {
    static const std::map<std::string, bool> vectorElements{
        {"Anchor", false},     {"Corners", true},     {"Path", false},       {"Points", true}, {"Position", false},
        {"Rotation.X", false}, {"Rotation.Y", false}, {"Rotation.Z", false}, {"Scale", false}};
    static const std::map<std::string, bool> rasterElements{
        {"Anchor", true},     {"Corners", false},   {"Path", true},       {"Points", false}, {"Position", true},
        {"Rotation.X", true}, {"Rotation.Y", true}, {"Rotation.Z", true}, {"Scale", true}};
    return vector ? vectorElements : rasterElements;
}

// Looks the key up first, then treats "Rotation" as visible if at least one axis is: false for
// vector layers, true for raster ones. The recursion goes one level deep, since the axis keys are
// in both tables. A key unknown to them counts as visible.
bool SkorraDefaultOSCElementVisible(bool vector, const std::string& key) {
    const auto& defaults = SkorraDefaultOSCElementsForVector(vector);
    if (const auto found = defaults.find(key); found != defaults.end())
        return found->second;
    if (key == "Rotation") {
        return SkorraDefaultOSCElementVisible(vector, "Rotation.X") ||
               SkorraDefaultOSCElementVisible(vector, "Rotation.Y") ||
               SkorraDefaultOSCElementVisible(vector, "Rotation.Z");
    }
    return true;
}

std::vector<std::string> SkorraLineCapGlyphNames() {
    return {"skorra.glyph.cap.butt", "skorra.glyph.cap.round", "skorra.glyph.cap.square"};
}

std::vector<std::string> SkorraLineJoinGlyphNames() {
    return {"skorra.glyph.join.miter", "skorra.glyph.join.round", "skorra.glyph.join.bevel"};
}

// The suffix tells the two ends apart: index 1 at the start gives
// "skorra.glyph.marker.arrow.start". The order follows the marker labels of the lanes.
std::vector<std::string> SkorraMarkerGlyphNames(bool isStart) {
    const std::string end = isStart ? ".start" : ".end";
    std::vector<std::string> names;
    for (const char* marker : {"none", "arrow", "circle", "square", "arrowhead", "line"}) {
        names.push_back(std::string("skorra.glyph.marker.") + marker + end);
    }
    return names;
}

std::vector<std::string> SkorraFillStyleGlyphNames() {
    return {"skorra.glyph.fill.solid", "skorra.glyph.fill.hachure", "skorra.glyph.fill.cross",
            "skorra.glyph.fill.zigzag", "skorra.glyph.fill.dots"};
}

// Tries the cap, join, start marker, end marker and fill style names in turn.
// "skorra.glyph.join.bevel" misses the cap list and is found at index 2 of the joins, so the third
// join picture is returned. A name in none of the lists gives nothing.
std::optional<SkorraGlyphImage> SkorraChoiceIconNamed(const std::string& name, double pixelsPerPoint) {
    // Each name list and its pictures run in the same (value) order.
    const auto pick = [&](const std::vector<std::string>& names,
                          const std::function<std::vector<SkorraGlyphImage>()>& draw) -> std::optional<SkorraGlyphImage> {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            return std::nullopt;
        // Pictures are drawn only once the name has matched, so a miss costs just the name list.
        // The whole set is drawn and one picture is moved out of it.
        std::vector<SkorraGlyphImage> images = draw();
        const auto index = static_cast<std::size_t>(found - names.begin());
        // Guards against a picture list shorter than its name list.
        if (index >= images.size())
            return std::nullopt;
        return std::move(images[index]);
    };
    if (auto cap = pick(SkorraLineCapGlyphNames(), [&] { return SkorraLineCapGlyphs(pixelsPerPoint); }))
        return cap;
    if (auto join = pick(SkorraLineJoinGlyphNames(), [&] { return SkorraLineJoinGlyphs(pixelsPerPoint); }))
        return join;
    for (const bool start : {true, false}) {
        if (auto marker = pick(SkorraMarkerGlyphNames(start), [&] { return SkorraMarkerGlyphs(start, pixelsPerPoint); }))
            return marker;
    }
    return pick(SkorraFillStyleGlyphNames(), [&] { return SkorraFillStyleGlyphs(pixelsPerPoint); });
}

}  // namespace vantrel
