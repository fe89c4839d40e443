/*
 * Turns a JSON document into a list of layers, checking the shape of what it reads and throwing
 * std::invalid_argument at the first mistake. Each layer starts with its defaults and gets a
 * Reader that carries its number for the messages. The geometry is read first, from a picture or
 * from points, then the optional stroke, fill, sketch and lanes are laid over it in that order.
 * The readers share no state beyond the Reader and the layer being filled, and one bad layer ends
 * the whole call without a partial list.
 */
#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// Holds the label that starts each error message, so the read functions can report a fault without
// knowing which layer they work on.
class Reader {
public:
    explicit Reader(std::string where) : where_(std::move(where)) {}

    // Being [[noreturn]] lets choice() end in a call to it without a return value, and lets
    // callers use a value straight after the check that guards it.
    [[noreturn]] void fail(const std::string& what) const { throw std::invalid_argument(where_ + ": " + what); }

    // Takes JSON numbers only: true or "3" is refused, not converted.
    double number(const nlohmann::json& value, const std::string& name) const {
        if (!value.is_number() || !std::isfinite(value.get<double>()))
            fail(name + " must be a finite number.");
        return value.get<double>();
    }
    // A number the layer keeps as a float: one beyond the float range would not survive the cast.
    float single(const nlohmann::json& value, const std::string& name) const {
        const double v = number(value, name);
        if (std::fabs(v) > std::numeric_limits<float>::max())
            fail(name + " is too large.");
        return static_cast<float>(v);
    }
    // A missing member leaves the target as it was, which is how defaults survive. The type of the
    // target picks the overload, so a float field takes a number and a bool field takes only true
    // or false.
    void read(const nlohmann::json& object, const char* name, float& target) const {
        if (const auto it = object.find(name); it != object.end())
            target = single(*it, name);
    }
    void read(const nlohmann::json& object, const char* name, bool& target) const {
        if (const auto it = object.find(name); it != object.end()) {
            if (!it->is_boolean())
                fail(std::string(name) + " must be true or false.");
            target = it->get<bool>();
        }
    }
    // Gives the position of the text in `names`, so with kCaps "round" becomes 1. A missing member
    // gives back `current`. A value that is not a string falls through to the same failure as an
    // unknown word, and the message lists the accepted words.
    std::uint8_t choice(const nlohmann::json& object, const char* name, std::uint8_t current,
                        const std::vector<std::string>& names) const {
        const auto it = object.find(name);
        if (it == object.end())
            return current;
        if (it->is_string()) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == it->get<std::string>())
                    return static_cast<std::uint8_t>(i);
            }
        }
        std::string list;
        for (const std::string& n : names)
            list += (list.empty() ? "" : ", ") + n;
        fail(std::string(name) + " must be one of " + list + ".");
    }

private:
    std::string where_;
};

// In these lists, and in kFillStyles below, the position of a word is the number stored in the
// layer. Reordering one or inserting in the middle changes what existing descriptions produce.
const std::vector<std::string> kCaps{"butt", "round", "square"};
const std::vector<std::string> kJoins{"miter", "round", "bevel"};
const std::vector<std::string> kStyles{"solid", "dashed", "dotted"};
const std::vector<std::string> kMarkers{"none", "arrow", "circle", "square", "arrowhead", "line"};

// `name` serves only the messages; the member read is "color" for stroke and fill alike. The three
// parts must come together, since a shorter or longer list is refused.
void readColour(const Reader& r, const nlohmann::json& object, const std::string& name, float& red, float& green,
                float& blue) {
    const auto it = object.find("color");
    if (it == object.end())
        return;
    if (!it->is_array() || it->size() != 3)
        r.fail(name + " must be [r, g, b].");
    red = r.single((*it)[0], name);
    green = r.single((*it)[1], name);
    blue = r.single((*it)[2], name);
}

void readStroke(const Reader& r, const nlohmann::json& stroke, QVBezierPath& layer) {
    // Unlike a fill or sketch, a stroke object does not switch its feature on by being there:
    // without "enabled" the layer keeps the setting it had.
    if (!stroke.is_object())
        r.fail("stroke must be an object.");
    r.read(stroke, "enabled", layer.strokeEnabled);
    r.read(stroke, "width", layer.strokeWidth);
    r.read(stroke, "endWidth", layer.endWidth);
    readColour(r, stroke, "stroke color", layer.strokeR, layer.strokeG, layer.strokeB);
    layer.lineCap = r.choice(stroke, "cap", layer.lineCap, kCaps);
    layer.lineJoin = r.choice(stroke, "join", layer.lineJoin, kJoins);
    layer.strokeStyle = r.choice(stroke, "style", layer.strokeStyle, kStyles);
    r.read(stroke, "dashLength", layer.dashLength);
    r.read(stroke, "dashGap", layer.dashGap);
    r.read(stroke, "dotGap", layer.dotGap);
    r.read(stroke, "marchingAntsSpeed", layer.marchingAntsSpeed);
    layer.startMarker = r.choice(stroke, "startMarker", layer.startMarker, kMarkers);
    layer.endMarker = r.choice(stroke, "endMarker", layer.endMarker, kMarkers);
    r.read(stroke, "startMarkerSize", layer.startMarkerSize);
    r.read(stroke, "endMarkerSize", layer.endMarkerSize);
    r.read(stroke, "drawOnStart", layer.drawOnStart);
    r.read(stroke, "drawOnEnd", layer.drawOnEnd);
    r.read(stroke, "drawOnOrigin", layer.drawOnOrigin);
}

const std::vector<std::string> kFillStyles{"solid", "hachure", "cross", "zigzag", "dots"};

void readFill(const Reader& r, const nlohmann::json& fill, QVBezierPath& layer) {
    if (!fill.is_object())
        r.fail("fill must be an object.");
    // Giving a fill object turns the fill on. This must come before "enabled" is read, so that an
    // explicit false still wins.
    layer.fillEnabled = true;
    r.read(fill, "enabled", layer.fillEnabled);
    readColour(r, fill, "fill color", layer.fillR, layer.fillG, layer.fillB);
    layer.sketchFillStyle = r.choice(fill, "style", layer.sketchFillStyle, kFillStyles);
    r.read(fill, "gap", layer.sketchFillGap);
    r.read(fill, "angle", layer.sketchFillAngle);
    r.read(fill, "weight", layer.sketchFillWeight);
    r.read(fill, "amount", layer.fillTint);
}

// A picture layer: its file and the rectangle it fills. Pictures have no stroke of their own.
void readImage(const Reader& r, const nlohmann::json& item, const std::filesystem::path& baseFolder,
               QVBezierPath& layer) {
    // Used without a check for end(), because the caller comes here only when the item contains
    // "image".
    const auto image = item.find("image");
    if (!image->is_string() || image->get<std::string>().empty())
        r.fail("image must be a file path.");
    const auto rect = item.find("rect");
    if (rect == item.end() || !rect->is_array() || rect->size() != 2)
        r.fail("an image needs rect: [[x0, y0], [x1, y1]].");
    QVFloat2 corners[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& corner = (*rect)[i];
        if (!corner.is_array() || corner.size() != 2)
            r.fail("each rect corner must be [x, y].");
        corners[i] = {r.single(corner[0], "a rect corner"), r.single(corner[1], "a rect corner")};
    }
    const std::filesystem::path path(image->get<std::string>());
    layer.isImage = true;
    // Only a relative path is joined to the base folder, and only when there is one. With base
    // "/demo", "art/../a.png" becomes "/demo/a.png"; an absolute path is just normalised.
    layer.imagePath = (path.is_relative() && !baseFolder.empty() ? baseFolder / path : path).lexically_normal().string();
    // The corners may come in either order: [[0.8, 0.2], [0.1, 0.6]] gives the minimum (0.1, 0.2)
    // and the maximum (0.8, 0.6).
    layer.shape = QVShape{QVShape::Kind::rect,
                          {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y)},
                          {std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)}};
    layer.strokeEnabled = false;
}

void readSketch(const Reader& r, const nlohmann::json& sketch, QVBezierPath& layer) {
    if (!sketch.is_object())
        r.fail("sketch must be an object.");
    // As with the fill, the object's presence is the switch; there is no "enabled" member here.
    layer.sketchEnabled = true;
    r.read(sketch, "roughness", layer.sketchRoughness);
    r.read(sketch, "bowing", layer.sketchBowing);
    if (const auto it = sketch.find("strokes"); it != sketch.end()) {
        // The count is held to 1 or 2: 0 and 1.5 give 1, while 2 and 7 give 2.
        layer.sketchStrokes = r.number(*it, "sketch strokes") >= 2 ? 2 : 1;
    }
    if (const auto it = sketch.find("seed"); it != sketch.end()) {
        const double seed = r.number(*it, "sketch seed");
        // The range is checked before the cast, because converting a double outside the target's
        // range to an integer is undefined. A fraction is dropped, so 7.9 becomes 7.
        if (seed < 0 || seed > 4294967295.0)
            r.fail("sketch seed must be 0 to 4294967295.");
        layer.sketchSeed = static_cast<std::uint32_t>(seed);
    }
}

// Builds a timeline from the lane object and stores it in the layer as JSON text. A keypose is one
// flat list: [0.5, 10, 20] means time 0.5 with the values 10 and 20.
void readLanes(const Reader& r, const nlohmann::json& lanes, QVBezierPath& layer) {
    if (!lanes.is_object())
        r.fail("lanes must be an object of lane keys.");
    QVTimeline timeline;
    for (const auto& [key, keyposes] : lanes.items()) {
        if (!keyposes.is_array() || keyposes.empty())
            r.fail("lane " + key + " must be a list of [fraction, value...].");
        QVLane lane = QVLane::laneWithKey(key, key);
        for (const nlohmann::json& keypose : keyposes) {
            if (!keypose.is_array() || keypose.size() < 2)
                r.fail("lane " + key + " needs [fraction, value...] keyposes.");
            std::vector<double> values;
            for (std::size_t i = 1; i < keypose.size(); ++i)
                values.push_back(r.number(keypose[i], "lane " + key));
            lane.keyposes.push_back(QVKeyPose::keyposeAtTime(r.number(keypose[0], "lane " + key), std::move(values)));
        }
        // Keyposes may be written in any order. The loop below treats neighbours in the list as
        // neighbours in time, so the sort has to come first.
        std::sort(lane.keyposes.begin(), lane.keyposes.end(),
                  [](const QVKeyPose& a, const QVKeyPose& b) { return a.time < b.time; });
        // Values run linearly from one keypose to the next.
        for (std::size_t k = 0; k + 1 < lane.keyposes.size(); ++k)
            lane.keyposes[k].outgoing = QVInterval{0};
        timeline.lanes.push_back(std::move(lane));
    }
    // Replaces the layer's whole animation text, even when the lanes object is empty.
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
}

// A vector layer's outline: points, contours and corner radii.
void readPath(const Reader& r, const nlohmann::json& item, QVBezierPath& layer) {
    // An empty list of points is accepted; only a missing member or one that is not a list fails.
    const auto points = item.find("points");
    if (points == item.end() || !points->is_array())
        r.fail("points must be a list of [x, y].");
    std::vector<QVFloat2> positions;
    for (const nlohmann::json& point : *points) {
        if (!point.is_array() || point.size() != 2)
            r.fail("each point must be [x, y].");
        positions.push_back({r.single(point[0], "a point"), r.single(point[1], "a point")});
    }
    bool closed = false;
    r.read(item, "closed", closed);
    // Positions go in before the contour starts and corner radii, because both of those refer to
    // points by index.
    layer.setLinearPositions(positions, closed);
    if (const auto starts = item.find("contourStarts"); starts != item.end()) {
        if (!starts->is_array())
            r.fail("contourStarts must be a list of point indices.");
        // The first contour always starts at point 0; each start lists where a further one begins,
        // and every contour needs two points to draw anything.
        std::vector<std::uint32_t> values;
        // Start of the contour being measured, 0 for the first one. With 6 points, [2, 4] gives
        // contours of 2, 2 and 2 points; with 5 points the same list fails after the loop, as 5 -
        // 4 leaves one.
        std::uint32_t previous = 0;
        for (const nlohmann::json& start : *starts) {
            const double value = r.number(start, "a contour start");
            if (value != std::floor(value))
                r.fail("a contour start must be a whole point number.");
            if (value == 0)
                r.fail("a contour start cannot be 0: the first contour starts there already.");
            if (value < 0 || value >= static_cast<double>(positions.size()))
                r.fail("a contour start lies outside the points.");
            const auto index = static_cast<std::uint32_t>(value);
            // Checked before the subtraction below, which is unsigned and would wrap to a huge
            // number if the starts went down.
            if (index <= previous && !values.empty())
                r.fail("contour starts must rise, each one after the one before.");
            if (index - previous < 2)
                r.fail("contour start " + std::to_string(index) + " leaves a contour of one point; each needs two.");
            values.push_back(index);
            previous = index;
        }
        // The loop measures a contour when the next one starts, so the last contour has to be
        // measured here against the end of the points.
        if (!values.empty() && positions.size() - previous < 2)
            r.fail("the last contour start leaves a contour of one point; each needs two.");
        layer.setContourStarts(values);
    }
    if (const auto radius = item.find("cornerRadius"); radius != item.end()) {
        const float value = r.single(*radius, "cornerRadius");
        // One radius is given for the layer and written to each of its points.
        for (std::size_t i = 0; i < positions.size(); ++i)
            layer.setCornerRadius(value, i);
    }
}

}  // namespace

// Keeps the order of the "layers" list. Unknown members are ignored, so a misspelt name leaves the
// default in place without an error.
std::vector<QVBezierPath> SkorraLayersFromDescription(const nlohmann::json& document,
                                                      const std::filesystem::path& baseFolder) {
    const auto list = document.find("layers");
    // find() on a JSON value that is not an object gives end(), so looking up the list before the
    // type check does no harm.
    if (!document.is_object() || list == document.end() || !list->is_array()) {
        throw std::invalid_argument("The description must be an object with a \"layers\" list.");
    }
    std::vector<QVBezierPath> layers;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const nlohmann::json& item = (*list)[index];
        // Messages count from 1: the entry at index 0 is "layer 1".
        const Reader r("layer " + std::to_string(index + 1));
        if (!item.is_object())
            r.fail("a layer must be an object.");
        QVBezierPath layer;
        if (const auto name = item.find("name"); name != item.end()) {
            if (!name->is_string())
                r.fail("name must be text.");
            layer.name = name->get<std::string>();
        }
        // "image" decides the kind of layer. When it is present, "points", "closed",
        // "contourStarts" and "cornerRadius" are not read.
        if (item.contains("image")) {
            readImage(r, item, baseFolder, layer);
        } else {
            readPath(r, item, layer);
        }
        r.read(item, "hidden", layer.hidden);
        r.read(item, "opacity", layer.opacity);
        if (const auto stroke = item.find("stroke"); stroke != item.end())
            readStroke(r, *stroke, layer);
        if (const auto fill = item.find("fill"); fill != item.end())
            readFill(r, *fill, layer);
        if (const auto sketch = item.find("sketch"); sketch != item.end())
            readSketch(r, *sketch, layer);
        if (const auto lanes = item.find("lanes"); lanes != item.end())
            readLanes(r, *lanes, layer);
        layers.push_back(std::move(layer));
    }
    return layers;
}

}  // namespace vantrel
