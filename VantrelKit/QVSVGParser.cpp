/*
 * Turns SVG text into vector layers in painting order, their points stored as fractions of the
 * canvas. A Reader first indexes the elements by ID and gathers the style rules, then walks the
 * tree, giving each element a Frame with the transform, style, viewport, opacity and clip it
 * inherits. A shape becomes subpaths in user units, its paints are resolved, and it ends as one
 * layer, or as a fill layer with a stroke layer over it. Clips, and fills that the layer's
 * even-odd rule would draw differently, are first cut into polygons in canvas pixels. Losses
 * collect in a Notes object during the walk and are logged after it, before the layers are handed
 * over.
 */
#include "VantrelKit/QVSVGParser.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Platform/Geometry/PolygonClipping.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Platform/XML/XMLError.hpp"
#include "VantrelKit/QVColorLanes.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVSVGGeometry.hpp"
#include "VantrelKit/QVSVGGradient.hpp"
#include "VantrelKit/QVSVGStyle.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// What a hostile document may ask for: layers made, elements visited (<use> visits its target
// again each time), <use> inside <use>, and points of outlines cut into straight pieces.
constexpr std::size_t kMaxLayers = 20'000;
// The depth limit alone would not bound the work: sixteen levels that each hold ten <use> elements
// would come to 10^16 visits, few of which need make a layer.
constexpr std::size_t kMaxVisits = 200'000;
// Sixteen nested <use> elements are followed; the seventeenth is left out.
constexpr int kMaxUseDepth = 16;
// Holds for each call that flattens a shape, not for the document as a whole.
constexpr std::size_t kMaxFlattenedPoints = 1'000'000;
// How far (canvas pixels) straight pieces stray from the curves they stand for.
constexpr double kFlattenTolerance = 0.2;

// Whether a number survives the cast to the float a layer stores.
bool fitsFloat(double value) {
    // Converting a double beyond float's range to float is undefined in C++, so this must be asked
    // before the cast. NaN and infinity fail the first test.
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

using Rings = std::vector<Polygon>;

// A ring of fewer than three points encloses no area and is dropped.
Rings ringsOf(const std::vector<std::vector<QVSVGPoint>>& polygons) {
    Rings rings;
    for (const auto& polygon : polygons) {
        Polygon ring;
        ring.reserve(polygon.size());
        for (const QVSVGPoint& p : polygon) ring.push_back({p.x, p.y});
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
}

// Signed areas are summed before the sign is removed, so a hole wound against its outline
// subtracts: +10000 and -400 give 9600. The rings must therefore be simplified ones, not raw
// contours that cross.
double netArea(const Rings& rings) {
    double area = 0;
    for (const Polygon& ring : rings) area += polygonSignedArea(ring);
    return std::fabs(area);
}

// Straight closed subpaths through rings (canvas pixels).
std::vector<QVSVGSubpath> subpathsOf(const Rings& rings) {
    // The result is in canvas pixels already, so it goes to makeLayer with an identity transform
    // instead of the shape's own.
    std::vector<QVSVGSubpath> subpaths;
    for (const Polygon& ring : rings) {
        std::vector<QVSVGPoint> points;
        points.reserve(ring.size());
        for (const PolygonPoint& p : ring) points.push_back({p.x, p.y});
        subpaths.push_back(QVSVGPolyline(points, true));
    }
    return subpaths;
}

// What the parse found that a layer holds only approximately or not at all, said in one log line.
struct Notes {
    // Sets, so a note raised by a thousand shapes is said once, and the log's order does not
    // depend on the document's.
    std::set<std::string> approximated;
    std::set<std::string> leftOut;
};

// The layers' geometry: subpaths under `toCanvas` (user units to canvas pixels), normalised to the
// canvas, one contour per subpath. Nothing when a coordinate does not fit a float, since one
// infinite number would make the whole stored drawing unreadable.
std::optional<QVBezierPath> geometryLayer(const std::vector<QVSVGSubpath>& subpaths, const QVSVGAffine& toCanvas,
                                          QVSVGPoint canvas) {
    // Once a coordinate fails, this stays false: later points are stored as 0 without a cast, and
    // the whole layer is given up at the end. On a canvas 1920 wide, x = 960 is stored as 0.5.
    bool fits = true;
    const auto toLayer = [&](QVSVGPoint p) {
        const QVSVGPoint at = toCanvas.apply(p);
        const double x = at.x / canvas.x, y = at.y / canvas.y;
        fits = fits && fitsFloat(x) && fitsFloat(y);
        return QVFloat2{fits ? static_cast<float>(x) : 0.0f, fits ? static_cast<float>(y) : 0.0f};
    };
    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> starts;
    bool allClosed = true;
    for (const QVSVGSubpath& subpath : subpaths) {
        const std::size_t first = points.size();
        // The first contour's start at 0 is implied and not listed: contours of 4 and 3 points
        // give the single start 4.
        if (first > 0)
            starts.push_back(static_cast<std::uint32_t>(first));
        points.push_back({toLayer(subpath.start), {}, {}, kQVPointTypeCorner});
        for (const auto& [c1, c2, end] : subpath.cubics) {
            // This reference must not be used after the push_back below, which may move the
            // vector's storage.
            QVBezierPoint& from = points.back();
            const QVFloat2 at = toLayer(end);
            const QVFloat2 h1 = toLayer(c1), h2 = toLayer(c2);
            // A cubic whose control points rest on its ends is a straight line. The comparison is
            // made on the stored floats, so handles too short to survive rounding count as
            // straight too.
            const bool straight = h1 == from.position && h2 == at;
            if (!straight) {
                // Handles are offsets from their point, not positions: a point at 0.5 with its
                // control point at 0.6 stores 0.1.
                from.outHandle = {h1.x - from.position.x, h1.y - from.position.y};
                from.type = kQVPointTypeSmooth;
            }
            points.push_back({at,
                              straight ? QVFloat2{} : QVFloat2{h2.x - at.x, h2.y - at.y},
                              {},
                              straight ? kQVPointTypeCorner : kQVPointTypeSmooth});
        }
        // A closed subpath ends on its start: that point is the start again, with the in-handle.
        if (subpath.closed && points.size() - first > 2 && points.back().position == points[first].position) {
            // The first point keeps its out-handle and takes only the in-handle of the duplicate.
            // A closed outline of four cubics gathers five points here and ends with four; one
            // with a single cubic has just two points and keeps both.
            points[first].inHandle = points.back().inHandle;
            if (points.back().type == kQVPointTypeSmooth)
                points[first].type = kQVPointTypeSmooth;
            points.pop_back();
        }
        // One flag serves all contours, so a single open subpath makes the whole layer open.
        allClosed = allClosed && subpath.closed;
    }
    if (!fits)
        return std::nullopt;
    QVBezierPath layer;
    layer.setBezierPoints(points, allClosed);
    layer.setContourStarts(starts);
    // Both paints start switched off; emitShape turns on those the shape has.
    layer.fillEnabled = false;
    layer.strokeEnabled = false;
    return layer;
}

// The box the drawing plug-in lays a layer's gradient across: its points', in canvas pixels.
QVSVGBox layerPointBox(const QVBezierPath& layer, QVSVGPoint canvas) {
    // Only the points count, not their handles, so a curve that bulges past its points reaches
    // outside this box. Taking the true bounds instead would shift the gradient's stops against
    // what is drawn.
    QVSVGBox box;
    for (const QVBezierPoint& point : layer.points())
        box.add({point.position.x * canvas.x, point.position.y * canvas.y});
    return box;
}

// A colour or a gradient for the fill or the stroke of one layer.
struct ResolvedPaint {
    // While this is false the other fields are not read. With a gradient, `color` goes unused and
    // `alpha` leaves out the stops' own opacity, which applyPaint multiplies in.
    bool painted = false;
    QVCSSColor color;    // the solid colour
    double alpha = 1.0;  // the paint's opacity, colour alpha included
    std::optional<QVSVGGradient> gradient;
};

// The timeline lanes of a layer's gradient, as the plug-in's colour lanes hold it.
void addGradientLanes(QVTimeline& timeline, const std::string& group, const QVSVGLayerGradient& gradient) {
    std::vector<QVLane> lanes = QVColorLanesMake(group, 1, true);
    // The order must match the lanes QVColorLanesMake returns: the colour mode (1, as applyPaint
    // sets on the layer), the solid colour, the gradient. The solid's alpha is written as 1
    // because opacity is kept on the layer.
    const std::vector<double> values[] = {{1.0}, {gradient.solid.r, gradient.solid.g, gradient.solid.b, 1.0},
                                          gradient.laneValues};
    for (std::size_t i = 0; i < lanes.size() && i < 3; ++i) {
        // A single key pose at time 0 holds the value for the whole timeline.
        lanes[i].keyposes = {QVKeyPose::keyposeAtTime(0.0, values[i])};
        timeline.lanes.push_back(std::move(lanes[i]));
    }
}

// Keep these names in step with shapeOf: one listed here but not handled there yields no subpaths
// and draws nothing. Clip paths accept the same names.
bool isShape(std::string_view name) {
    return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
           name == "polyline" || name == "polygon";
}

// Walks an SVG document into layers, in document order.
class Reader {
public:
    // The whole tree is indexed before anything is drawn, so a gradient, clip path, <use> target
    // or style rule may stand after the element that needs it.
    Reader(const XMLNode& root, QVSVGPoint canvas) : canvas_(canvas) { index(root); }

    // The document's root <svg>, fitted into the canvas.
    void readRoot(const XMLNode& root) {
        // Without a usable viewBox the width and height attributes stand in for it. A 200 x 100
        // drawing on a 1000 x 1000 canvas is then scaled by min(5, 10) = 5 and, centred, starts
        // 250 pixels down.
        std::vector<double> box = QVSVGNumbers(root.attribute("viewBox").value_or(""));
        const QVSVGViewport canvasViewport{canvas_.x, canvas_.y};
        if (box.size() < 4 || !(box[2] > 0) || !(box[3] > 0)) {
            box = {0, 0, length(root, "width", canvasViewport, QVSVGLengthAxis::horizontal).value_or(canvas_.x),
                   length(root, "height", canvasViewport, QVSVGLengthAxis::vertical).value_or(canvas_.y)};
        }
        // viewBoxTransform divides by these sizes. The negated comparison turns away NaN as well
        // as zero and negative values.
        if (!(box[2] > 0) || !(box[3] > 0))
            return;
        Frame frame;
        frame.ctm = viewBoxTransform(root, box, canvas_.x, canvas_.y);
        // From here on lengths are resolved in viewBox units, not canvas pixels.
        frame.viewport = {box[2], box[3]};
        frame.style = QVSVGStyleOf(root, QVSVGStyle{}, frame.viewport, sheet_);
        frame.opacity = frame.style.opacity;
        frame.hidden = frame.style.displayNone;
        note(frame.style);
        for (const XMLNode& child : root.elements())
            walk(child, frame);
        if (sheet_.skippedSelectors())
            notes_.leftOut.insert("style rules with selectors other than types, classes and IDs");
    }

    // Moves the layers out and leaves the reader without them, so it is called once, after
    // readRoot.
    std::vector<QVBezierPath> takeLayers() { return std::move(layers_); }

    // Silent when nothing was lost. Otherwise the line reads, for example, "SVG: approximated:
    // dash offsets; left out: text", with "nothing" for an empty set.
    void logNotes() const {
        if (notes_.approximated.empty() && notes_.leftOut.empty())
            return;
        const auto join = [](const std::set<std::string>& items) {
            std::string text;
            for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
            return text.empty() ? std::string("nothing") : text;
        };
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                     "SVG: approximated: " + join(notes_.approximated) +
                                         "; left out: " + join(notes_.leftOut));
    }

private:
    // What encloses an element: the transform to the canvas, the style and viewport it inherits,
    // the opacity and clip of its groups, and whether an enclosing element hides it.
    struct Frame {
        // Maps the element's user units to canvas pixels. Inner transforms are multiplied on the
        // right, so the innermost acts on a point first.
        QVSVGAffine ctm;
        QVSVGStyle style;
        QVSVGViewport viewport;
        // The product down the tree: a shape at 0.5 in a group at 0.5 gives 0.25, which finish
        // receives multiplied by the paint's own opacity.
        double opacity = 1.0;
        bool hidden = false;
        // No value means unclipped, whereas empty rings mean everything is clipped away; the two
        // must not be confused.
        std::optional<Rings> clip;  // canvas pixels, read by the non-zero rule
        int useDepth = 0;
        // Copied along with the frame, so it lists only the enclosing targets: two <use> elements
        // side by side may share a target.
        std::vector<std::string> usesOpen;  // targets of the <use> elements being walked
    };

    void index(const XMLNode& element) {
        // The first element with an ID keeps it, since try_emplace leaves an existing entry alone.
        if (const auto id = element.attribute("id"); id && !id->empty())
            byID_.try_emplace(*id, element);
        // Rules are taken from <style> elements at any depth, also inside <defs>, which the walk
        // itself skips.
        if (element.localName() == "style")
            sheet_.addRules(element.stringValue());
        for (const XMLNode& child : element.elements())
            index(child);
    }

    // Called as each walked element's style is resolved, before it is known whether the element
    // draws, so hidden elements add their notes too.
    void note(const QVSVGStyle& style) {
        for (const std::string& item : style.notes) notes_.approximated.insert(item);
        if (!style.mask.empty())
            notes_.approximated.insert("masks (drawn unmasked)");
        if (!style.filter.empty())
            notes_.approximated.insert("filters (drawn unfiltered)");
    }

    // Gives nothing when the attribute is missing or QVSVGLength cannot read it, and leaves the
    // default to the caller: 0 for positions, the surrounding viewport for sizes.
    std::optional<double> length(const XMLNode& element, const char* name, const QVSVGViewport& viewport,
                                 QVSVGLengthAxis axis) const {
        const auto text = element.attributeView(name);
        return text ? QVSVGLength(*text, viewport, axis) : std::nullopt;
    }

    // The transform that fits a viewBox into a viewport of `width` x `height` at the origin, by the
    // element's preserveAspectRatio (centred and whole by default).
    static QVSVGAffine viewBoxTransform(const XMLNode& element, const std::vector<double>& box, double width,
                                        double height) {
        const std::string aspect = element.attribute("preserveAspectRatio").value_or("xMidYMid meet");
        // The box must have at least four numbers and positive sides, which both callers check
        // first.
        const double sx = width / box[2], sy = height / box[3];
        // Each axis is stretched on its own: a 100 x 50 box in a 200 x 200 viewport gets scales of
        // 2 and 4.
        if (aspect.find("none") != std::string::npos)
            return QVSVGAffine{sx, 0, 0, sy, -box[0] * sx, -box[1] * sy};
        // For the same box, "slice" takes 4 and overflows the viewport, while "meet" takes 2 and
        // leaves room.
        const double scale = aspect.find("slice") != std::string::npos ? std::max(sx, sy) : std::min(sx, sy);
        // Finding neither the low nor the high keyword means the middle. With "slice" the room is
        // negative: the 100 x 50 box at scale 4 is 400 wide in 200, so its offset is -100 and both
        // sides overflow alike.
        const auto place = [&](const char* low, const char* high, double room) {
            if (aspect.find(low) != std::string::npos) return 0.0;
            if (aspect.find(high) != std::string::npos) return room;
            return room / 2;
        };
        const double dx = place("xMin", "xMax", width - box[2] * scale);
        const double dy = place("YMin", "YMax", height - box[3] * scale);
        // The subtracted terms bring the viewBox's own corner to the offset: with scale 2 and a
        // left edge of 10, x = 10 becomes 20 - 20 + dx.
        return QVSVGAffine{scale, 0, 0, scale, dx - box[0] * scale, dy - box[1] * scale};
    }

    void walk(const XMLNode& element, const Frame& parent) {
        // Each call counts, whether or not the element draws. Past either limit every further call
        // returns here at once, so the layers made so far are kept and only the rest is missing.
        if (++visits_ > kMaxVisits || layers_.size() >= kMaxLayers) {
            notes_.leftOut.insert("shapes beyond the document's size limit");
            return;
        }
        // These are reached through references instead, by way of the ID index. That is why use
        // handles a <symbol> itself: sent through walk, it would be dropped here.
        static constexpr std::string_view kNotDrawn[] = {
            "defs",   "clipPath", "mask",   "symbol", "style",          "title",          "desc",
            "metadata", "pattern", "marker", "filter", "linearGradient", "radialGradient", "script",
            "font",   "font-face", "cursor", "view"};
        const std::string_view name = element.localName();
        if (std::find(std::begin(kNotDrawn), std::end(kNotDrawn), name) != std::end(kNotDrawn))
            return;
        if (name == "text" || name == "image" || name == "foreignObject") {
            notes_.leftOut.insert(name == "text" ? "text" : name == "image" ? "pictures" : "foreign objects");
            return;
        }
        // A copy, so what this element changes reaches its descendants but not its siblings.
        Frame frame = parent;
        frame.style = QVSVGStyleOf(element, parent.style, parent.viewport, sheet_);
        note(frame.style);
        // An element with display none is still walked, and its shapes become layers marked hidden
        // instead of vanishing.
        frame.hidden = parent.hidden || frame.style.displayNone;
        frame.opacity = parent.opacity * frame.style.opacity;
        // This must come before applyClip, which places the clip path by the frame's transform.
        if (const auto transform = element.attributeView("transform"))
            frame.ctm = parent.ctm * QVSVGParseTransform(*transform);

        if (name == "g" || name == "a" || name == "switch") {
            applyClip(frame, std::nullopt);
            // In a <switch>, a foreignObject child is walked only to be noted, and the next child
            // gets its turn; after a child of another kind the loop ends.
            for (const XMLNode& child : element.elements()) {
                walk(child, frame);
                // A switch draws its first child that can draw.
                if (name == "switch" && child.localName() != "foreignObject")
                    break;
            }
            return;
        }
        if (name == "svg") {
            // The element's own x, y, width and height are measured against the viewport around
            // it; its inner viewport begins only in viewportContent.
            const QVSVGViewport outer = frame.viewport;
            frame.ctm = frame.ctm *
                        QVSVGAffine::translation(length(element, "x", outer, QVSVGLengthAxis::horizontal).value_or(0),
                                                 length(element, "y", outer, QVSVGLengthAxis::vertical).value_or(0));
            applyClip(frame, std::nullopt);
            viewportContent(element, frame,
                            length(element, "width", outer, QVSVGLengthAxis::horizontal).value_or(outer.width),
                            length(element, "height", outer, QVSVGLengthAxis::vertical).value_or(outer.height));
            return;
        }
        if (name == "use") {
            use(element, frame);
            return;
        }
        if (!isShape(name))
            return;
        const std::vector<QVSVGSubpath> subpaths = shapeOf(element, frame.viewport);
        if (subpaths.empty())
            return;
        // Taken in user units before the transform, because bounding-box clip paths and gradients
        // are defined in the element's own space.
        const QVSVGBox objectBox = QVSVGBoundsOf(subpaths);
        // emitShape reads the frame's clip, so the shape's own clip path has to be merged in
        // first.
        applyClip(frame, objectBox);
        emitShape(element, subpaths, objectBox, frame);
    }

    // The children of an <svg> or <symbol> in a viewport of `width` x `height` at the frame's
    // origin, its viewBox fitted into it.
    void viewportContent(const XMLNode& element, Frame frame, double width, double height) {
        // The frame comes by value, so the new transform and viewport end with these children. A
        // size of zero, below zero or NaN draws nothing.
        if (!(width > 0) || !(height > 0))
            return;
        const std::vector<double> box = QVSVGNumbers(element.attribute("viewBox").value_or(""));
        if (box.size() >= 4 && box[2] > 0 && box[3] > 0) {
            frame.ctm = frame.ctm * viewBoxTransform(element, box, width, height);
            frame.viewport = {box[2], box[3]};
        } else {
            // Without a viewBox the scale stays as it was; only the size that relative lengths
            // refer to changes.
            frame.viewport = {width, height};
        }
        for (const XMLNode& child : element.elements())
            walk(child, frame);
    }

    std::optional<XMLNode> referenced(const XMLNode& element) const {
        std::optional<std::string> href = element.attribute("href");
        if (!href)
            href = element.attribute("xlink:href");
        // Only references within the document count: "#star" looks up "star", while
        // "shapes.svg#star" and a bare "#" give nothing.
        if (!href || href->size() < 2 || href->front() != '#')
            return std::nullopt;
        const auto found = byID_.find(href->substr(1));
        return found == byID_.end() ? std::nullopt : std::optional(found->second);
    }

    // A <use>: its target drawn at its x and y with the <use>'s style inherited; a <symbol> or
    // <svg> fills the <use>'s width and height.
    void use(const XMLNode& element, Frame frame) {
        const std::optional<XMLNode> target = referenced(element);
        if (!target)
            return;
        const std::string id = target->attribute("id").value_or("");
        // A <use> of its own ancestor, or nested past the limit, would never end.
        if (frame.useDepth >= kMaxUseDepth ||
            std::find(frame.usesOpen.begin(), frame.usesOpen.end(), id) != frame.usesOpen.end()) {
            notes_.leftOut.insert("<use> elements that repeat themselves");
            return;
        }
        const QVSVGViewport viewport = frame.viewport;
        // walk has applied the <use>'s own transform already, so x and y move the target inside
        // that transformed space.
        frame.ctm = frame.ctm *
                    QVSVGAffine::translation(length(element, "x", viewport, QVSVGLengthAxis::horizontal).value_or(0),
                                             length(element, "y", viewport, QVSVGLengthAxis::vertical).value_or(0));
        frame.useDepth += 1;
        // Added only after the check above: a group that holds a <use> of itself is drawn once
        // directly and once through the <use>, and stops there.
        frame.usesOpen.push_back(id);
        applyClip(frame, std::nullopt);
        const std::string_view kind = target->localName();
        // Any other target goes through walk, which resolves its style, transform and clip as if
        // it stood here.
        if (kind != "symbol" && kind != "svg") {
            walk(*target, frame);
            return;
        }
        // Since walk is bypassed for a <symbol> or <svg>, the target's style, hiding and opacity
        // are merged in by hand.
        Frame inside = frame;
        inside.style = QVSVGStyleOf(*target, frame.style, viewport, sheet_);
        note(inside.style);
        inside.hidden = frame.hidden || inside.style.displayNone;
        inside.opacity = frame.opacity * inside.style.opacity;
        if (kind == "svg") {
            inside.ctm = inside.ctm * QVSVGAffine::translation(
                                          length(*target, "x", viewport, QVSVGLengthAxis::horizontal).value_or(0),
                                          length(*target, "y", viewport, QVSVGLengthAxis::vertical).value_or(0));
        }
        // The <use>'s own size wins, then the target's, then the whole viewport: width 50 on the
        // <use> and 20 on the <symbol> gives 50.
        const auto side = [&](const char* name, QVSVGLengthAxis axis, double whole) {
            return length(element, name, viewport, axis).value_or(length(*target, name, viewport, axis).value_or(whole));
        };
        viewportContent(*target, inside, side("width", QVSVGLengthAxis::horizontal, viewport.width),
                        side("height", QVSVGLengthAxis::vertical, viewport.height));
    }

    // The subpaths a shape element draws.
    std::vector<QVSVGSubpath> shapeOf(const XMLNode& element, const QVSVGViewport& viewport) const {
        using Axis = QVSVGLengthAxis;
        // Works in user units and applies no transform, so drawing and clipping can both use it.
        // Attributes that are missing or unreadable count as 0, which leaves a circle without a
        // radius with no subpaths.
        const std::string_view name = element.localName();
        const auto value = [&](const char* attribute, Axis axis) {
            return length(element, attribute, viewport, axis).value_or(0.0);
        };
        if (name == "path")
            return QVSVGParsePathData(element.attribute("d").value_or(""));
        if (name == "rect") {
            const double x = value("x", Axis::horizontal), y = value("y", Axis::vertical);
            const double w = value("width", Axis::horizontal), h = value("height", Axis::vertical);
            if (!(w > 0) || !(h > 0))
                return {};
            // A radius given alone serves for both; each is at most half its side.
            std::optional<double> rx = length(element, "rx", viewport, Axis::horizontal);
            std::optional<double> ry = length(element, "ry", viewport, Axis::vertical);
            // A negative radius is treated as not given, so the other one serves for both.
            if (rx && !(*rx >= 0))
                rx.reset();
            if (ry && !(*ry >= 0))
                ry.reset();
            // Each radius falls back on the other's value before it was limited: a 100 x 20
            // rectangle with only rx = 15 gets min(15, 50) = 15 across and min(15, 10) = 10 down.
            const double radiusX = std::min(rx.value_or(ry.value_or(0.0)), w / 2);
            const double radiusY = std::min(ry.value_or(rx.value_or(0.0)), h / 2);
            return {QVSVGRectangle(x, y, w, h, radiusX, radiusY)};
        }
        if (name == "circle" || name == "ellipse") {
            const double rx = name == "circle" ? value("r", Axis::other) : value("rx", Axis::horizontal);
            const double ry = name == "circle" ? rx : value("ry", Axis::vertical);
            if (!(rx > 0) || !(ry > 0))
                return {};
            return {QVSVGEllipse(value("cx", Axis::horizontal), value("cy", Axis::vertical), rx, ry)};
        }
        if (name == "line") {
            return {QVSVGPolyline({{value("x1", Axis::horizontal), value("y1", Axis::vertical)},
                                   {value("x2", Axis::horizontal), value("y2", Axis::vertical)}},
                                  false)};
        }
        if (name == "polyline" || name == "polygon") {
            const std::vector<double> v = QVSVGNumbers(element.attribute("points").value_or(""));
            std::vector<QVSVGPoint> points;
            // Numbers are taken in pairs and a last odd one is ignored: "0,0 10,0 10" gives two
            // points.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2)
                points.push_back({v[i], v[i + 1]});
            if (points.size() < 2)
                return {};
            return {QVSVGPolyline(points, name == "polygon")};
        }
        return {};
    }

    // Narrows the frame's clip by the style's clip-path. `objectBox` is the element's box in its user
    // space, which a clip path in bounding-box units needs (groups have none here).
    void applyClip(Frame& frame, const std::optional<QVSVGBox>& objectBox) {
        if (frame.style.clipPath.empty())
            return;
        const auto found = byID_.find(frame.style.clipPath);
        // A reference that names no clipPath narrows nothing; a clip inherited from a group stays
        // in force.
        if (found == byID_.end() || found->second.localName() != "clipPath")
            return;
        const XMLNode& clipPath = found->second;
        // Clips are kept in canvas pixels so that those set under different transforms can be
        // intersected directly.
        QVSVGAffine toCanvas = frame.ctm;
        if (clipPath.attributeView("clipPathUnits") == std::optional<std::string_view>("objectBoundingBox")) {
            if (!objectBox || objectBox->empty()) {
                notes_.approximated.insert("clip paths (drawn unclipped)");
                return;
            }
            // Maps the unit square onto the element's box: for a box from (10, 5) to (30, 15) the
            // point (0.5, 0.5) becomes (20, 10).
            toCanvas = toCanvas * QVSVGAffine{objectBox->max.x - objectBox->min.x, 0, 0,
                                              objectBox->max.y - objectBox->min.y, objectBox->min.x,
                                              objectBox->min.y};
        }
        if (const auto transform = clipPath.attributeView("transform"))
            toCanvas = toCanvas * QVSVGParseTransform(*transform);
        Rings rings;
        for (const XMLNode& child : clipPath.elements()) {
            XMLNode shape = child;
            QVSVGAffine childToCanvas = toCanvas;
            // Followed one step only: the target must itself be a shape, since a second <use>
            // fails the isShape test below.
            if (child.localName() == "use") {
                const std::optional<XMLNode> target = referenced(child);
                if (!target)
                    continue;
                childToCanvas =
                    childToCanvas *
                    QVSVGAffine::translation(length(child, "x", frame.viewport, QVSVGLengthAxis::horizontal).value_or(0),
                                             length(child, "y", frame.viewport, QVSVGLengthAxis::vertical).value_or(0));
                if (const auto transform = child.attributeView("transform"))
                    childToCanvas = childToCanvas * QVSVGParseTransform(*transform);
                shape = *target;
            }
            if (!isShape(shape.localName())) {
                if (shape.localName() != "title" && shape.localName() != "desc")
                    notes_.approximated.insert("clip paths of text or groups (those parts left out)");
                continue;
            }
            if (const auto transform = shape.attributeView("transform"))
                childToCanvas = childToCanvas * QVSVGParseTransform(*transform);
            const QVSVGStyle style = QVSVGStyleOf(shape, frame.style, frame.viewport, sheet_);
            if (style.displayNone)
                continue;
            const auto polygons =
                QVSVGFlatten(shapeOf(shape, frame.viewport), childToCanvas, kFlattenTolerance, kMaxFlattenedPoints);
            // Too many points: this clip path is given up as a whole, shapes gathered so far
            // included, and the frame keeps the clip it came with.
            if (!polygons) {
                notes_.approximated.insert("clip paths (drawn unclipped)");
                return;
            }
            // Each shape is reduced by its own clip rule before it joins the others. The union
            // below reads by the non-zero rule and would otherwise fill the hole of an even-odd
            // shape whose two contours run the same way.
            const Rings own = polygonSimplified(ringsOf(*polygons),
                                                style.clipEvenOdd ? PolygonFillRule::evenOdd : PolygonFillRule::nonZero);
            rings.insert(rings.end(), own.begin(), own.end());
        }
        // A clip path without any usable shape ends as empty rings and so hides all it applies to.
        Rings clip = polygonSimplified(rings, PolygonFillRule::nonZero);
        // Nested clips can only shrink the visible area: the result is what both the outer and the
        // new one cover.
        if (frame.clip)
            clip = polygonBoolean(*frame.clip, clip, PolygonBooleanOperation::intersect, PolygonFillRule::nonZero);
        frame.clip = std::move(clip);
    }

    ResolvedPaint resolvePaint(const QVSVGPaint& paint, double opacity, const QVSVGViewport& viewport) {
        ResolvedPaint resolved;
        if (paint.kind == QVSVGPaint::Kind::none || !(opacity > 0))
            return resolved;
        // A colour's alpha joins the paint's opacity, 0.5 and 0.5 giving 0.25. A fully transparent
        // colour counts as unpainted, so it makes no layer.
        const auto solid = [&](const QVCSSColor& colour) {
            resolved.color = colour;
            resolved.alpha = opacity * colour.a;
            resolved.painted = resolved.alpha > 0;
            return resolved;
        };
        if (paint.kind == QVSVGPaint::Kind::color)
            return solid(paint.color);
        const auto found = byID_.find(paint.reference);
        const bool isPattern = found != byID_.end() && found->second.localName() == "pattern";
        // A pattern is kept from the gradient lookup so that it can be noted by name; an ID that
        // names nothing falls through to the same fallback without a note.
        std::optional<QVSVGGradient> gradient =
            isPattern ? std::nullopt : QVSVGGradientNamed(paint.reference, byID_, sheet_, viewport);
        // A gradient without stops has no colour to give, so it is treated like one that was not
        // found.
        if (!gradient || gradient->stops.empty()) {
            if (isPattern)
                notes_.leftOut.insert(paint.hasFallback ? "pattern paints (their fallback colour drawn)"
                                                        : "pattern paints");
            return paint.hasFallback ? solid(paint.color) : resolved;
        }
        resolved.gradient = std::move(gradient);
        resolved.alpha = opacity;
        resolved.painted = true;
        return resolved;
    }

    // Sets a layer's fill or stroke paint: a solid colour, or the gradient placed on the layer (the
    // box of its points, grown by `grow` for a stroke). Gives the opacity the paint draws with.
    double applyPaint(QVBezierPath& layer, QVTimeline& timeline, bool fill, const ResolvedPaint& paint,
                      const QVSVGBox& objectBox, const QVSVGAffine& ctm, double grow) {
        QVCSSColor colour = paint.color;
        double alpha = paint.alpha;
        std::optional<QVSVGLayerGradient> placed;
        if (paint.gradient) {
            QVSVGBox box = layerPointBox(layer, canvas_);
            // Adding two opposite corners grows the box on all sides: 0..100 under a stroke 10
            // wide (grow 5) becomes -5..105. An empty box is left alone, as it has no corners to
            // move.
            if (!box.empty() && grow > 0) {
                box.add({box.min.x - grow, box.min.y - grow});
                box.add({box.max.x + grow, box.max.y + grow});
            }
            placed = QVSVGPlaceGradient(*paint.gradient, objectBox, ctm, box);
            if (placed) {
                // The standing-in colour goes into the layer's plain colour fields as well as into
                // the lanes, and the opacity the stops share moves to the paint.
                colour = placed->solid;
                alpha *= placed->opacity;
                if (placed->approximated)
                    notes_.approximated.insert("gradients the layer cannot place exactly");
            } else {
                // The gradient comes down to one colour: no lanes are written and the layer's
                // colour mode is left as it was.
                colour = QVSVGGradientSolidColour(*paint.gradient);
                alpha *= colour.a;
            }
        }
        (fill ? layer.fillR : layer.strokeR) = colour.r;
        (fill ? layer.fillG : layer.strokeG) = colour.g;
        (fill ? layer.fillB : layer.strokeB) = colour.b;
        if (placed) {
            (fill ? layer.fillColorMode : layer.strokeColorMode) = 1;
            // The group name begins the lanes' keys; emitShape relies on the "Fill " prefix to
            // remove them again.
            addGradientLanes(timeline, fill ? "Fill" : "Stroke", *placed);
        }
        // Returned, not stored, because a layer has one opacity for both paints and emitShape must
        // compare the two first.
        return alpha;
    }

    // The stroke's width, caps, joins and dashes, in canvas pixels.
    void applyStrokeShape(QVBezierPath& layer, const QVSVGStyle& style, const QVSVGAffine& ctm) {
        const double scale = ctm.meanScale();
        // A layer has one stroke width, so unequal scales are averaged. A difference under 5%
        // passes without a note; scale(2, 1), with a ratio of 0.5, is noted.
        const auto [longest, shortest] = ctm.scaleRange();
        if (shortest < 0.95 * longest)
            notes_.approximated.insert("stroke widths under a stretching transform");
        // The cast relies on emitShape having passed this same product through fitsFloat.
        const auto width = static_cast<float>(style.strokeWidth * scale);
        layer.strokeWidth = width;
        layer.endWidth = width;
        layer.lineCap = static_cast<std::uint8_t>(style.lineCap);
        layer.lineJoin = static_cast<std::uint8_t>(style.lineJoin);
        if (style.lineJoin == 0 && style.miterLimit <= 1.0001) {
            layer.lineJoin = 2;  // every miter is longer than the limit: all joins are bevelled
        } else if (style.lineJoin == 0 && std::fabs(style.miterLimit - 4.0) > 1e-6) {
            notes_.approximated.insert("miter limits other than 4");
        }
        if (style.dashArray.empty())
            return;
        const std::vector<double>& dashes = style.dashArray;
        bool regular = true;
        // Compares every later entry with the first or second of the pair: 4 2 4 2 is regular, 4 2
        // 1 2 is not and is drawn as 4 2.
        for (std::size_t i = 2; i < dashes.size(); ++i) regular = regular && dashes[i] == dashes[i % 2];
        if (!regular)
            notes_.approximated.insert("dash patterns of more than one dash length");
        if (style.dashOffset != 0)
            notes_.approximated.insert("dash offsets");
        // A dash array that is not empty must hold at least two entries, as both are read here
        // unchecked.
        const double dash = dashes[0] * scale, gap = dashes[1] * scale;
        if (dash < 1e-6) {
            // Zero-length dashes are dots where the line has caps, and nothing where it has none.
            layer.strokeStyle = 2;
            // The pattern's gap runs between dot centres, the layer's between their edges: with a
            // width of 4 and a gap of 10, 6 remain. Dots wider than the gap touch, at 0.
            layer.dotGap = static_cast<float>(std::max(0.0, gap - width));
            if (style.lineCap == 0)
                layer.strokeEnabled = false;
            return;
        }
        layer.strokeStyle = 1;
        // The plug-in's dashes end flat: a cap's length joins the dash.
        const double capLength = style.lineCap == 0 ? 0.0 : width;
        if (capLength > 0)
            notes_.approximated.insert("dash caps (drawn flat)");
        // With a width of 4, round or square caps turn a dash of 10 and gap of 6 into 14 and 2.
        // The period stays 16 unless the cap is longer than the gap, which then stops at 0.
        layer.dashLength = static_cast<float>(dash + capLength);
        layer.dashGap = static_cast<float>(std::max(0.0, gap - capLength));
    }

    std::optional<QVBezierPath> makeLayer(const XMLNode& element, const std::vector<QVSVGSubpath>& geometry,
                                          const QVSVGAffine& toCanvas, bool hidden) {
        std::optional<QVBezierPath> layer = geometryLayer(geometry, toCanvas, canvas_);
        if (!layer) {
            leaveOutTooLarge();
            return std::nullopt;
        }
        // A shape drawn through several <use> elements gives each of its layers the same name, its
        // own ID.
        layer->name = element.attribute("id").value_or("");
        layer->hidden = hidden;
        return layer;
    }

    void leaveOutTooLarge() { notes_.leftOut.insert("shapes too large to draw"); }

    void finish(QVBezierPath& layer, const QVTimeline& timeline, double opacity) {
        layer.opacity = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
        if (!timeline.lanes.empty())
            layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
        // Checked again although walk has checked, because one shape may add two layers: from
        // 19,999 a fill and a stroke would make 20,001.
        if (layers_.size() < kMaxLayers)
            layers_.push_back(std::move(layer));
    }

    // The outline a fill covers where the plug-in's even-odd fill of the subpaths would not draw
    // it: a non-zero fill whose contours overlap or cross themselves, or a clipped fill. Nothing
    // when the subpaths themselves serve; empty rings when nothing is left to fill.
    std::optional<Rings> fillOutline(const XMLNode& element, const std::vector<QVSVGSubpath>& subpaths,
                                     const Frame& frame) {
        // Rectangles, circles and ellipses never cross themselves: both rules fill them alike.
        const std::string_view name = element.localName();
        const bool convex = name == "rect" || name == "circle" || name == "ellipse";
        // Leaving early here also keeps the true curves; an outline built below consists of
        // straight pieces only.
        if ((frame.style.fillEvenOdd || convex) && !frame.clip)
            return std::nullopt;
        const auto polygons = QVSVGFlatten(subpaths, frame.ctm, kFlattenTolerance, kMaxFlattenedPoints);
        if (!polygons) {
            // Falling back on the subpaths draws the fill whole, by the even-odd rule and without
            // its clip.
            notes_.approximated.insert(frame.clip ? "clip paths (drawn unclipped)" : "non-zero fills of huge paths");
            return std::nullopt;
        }
        const Rings rings = ringsOf(*polygons);
        Rings area =
            polygonSimplified(rings, frame.style.fillEvenOdd ? PolygonFillRule::evenOdd : PolygonFillRule::nonZero);
        if (frame.clip)
            return polygonBoolean(area, *frame.clip, PolygonBooleanOperation::intersect, PolygonFillRule::nonZero);
        // Only an unclipped non-zero fill gets this far. If both rules cover the same area, the
        // curves are kept. Two 10 x 10 squares wound alike that overlap by 5 x 5 cover 175 by
        // non-zero but 150 by even-odd, so they need the outline.
        const double covered = netArea(area);
        if (std::fabs(covered - netArea(polygonSimplified(rings, PolygonFillRule::evenOdd))) <=
            std::max(0.01, 1e-6 * covered))
            return std::nullopt;
        return area;
    }

    void emitShape(const XMLNode& element, const std::vector<QVSVGSubpath>& subpaths, const QVSVGBox& objectBox,
                   const Frame& frame) {
        const QVSVGStyle& style = frame.style;
        // A line has no inside to fill.
        ResolvedPaint fill = element.localName() != "line"
                                 ? resolvePaint(style.fill, style.fillOpacity, frame.viewport)
                                 : ResolvedPaint{};
        ResolvedPaint stroke = resolvePaint(style.stroke, style.strokeOpacity, frame.viewport);
        // Paint without width draws nothing, so the stroke is dropped before it can cause a layer.
        if (!(style.strokeWidth > 0))
            stroke.painted = false;
        if (!fill.painted && !stroke.painted)
            return;  // nothing to see, such as the invisible box around an icon
        const double strokeWidth = style.strokeWidth * frame.ctm.meanScale();
        // Asked before any layer is made, so a shape with a stroke this wide is left out whole,
        // its fill included.
        if (stroke.painted && !fitsFloat(strokeWidth)) {
            leaveOutTooLarge();
            return;
        }
        std::optional<Rings> outline = fill.painted ? fillOutline(element, subpaths, frame) : std::nullopt;
        if (outline && outline->empty())
            fill.painted = false;  // clipped away
        if (frame.clip && stroke.painted)
            notes_.approximated.insert("clip paths of strokes (drawn unclipped)");
        // Asked a second time because the clip may just have removed the only paint.
        if (!fill.painted && !stroke.painted)
            return;
        // Visibility is read from the shape's own resolved style and is not carried in the frame's
        // hidden flag, which no descendant can clear.
        const bool hidden = frame.hidden || !style.visible;

        std::optional<QVBezierPath> fillLayer;
        QVTimeline fillTimeline;
        double fillAlpha = 1.0;
        if (fill.painted) {
            // The outline is already in canvas pixels and gets the identity transform; untouched
            // subpaths still need the frame's.
            fillLayer = outline ? makeLayer(element, subpathsOf(*outline), QVSVGAffine{}, hidden)
                                : makeLayer(element, subpaths, frame.ctm, hidden);
            if (!fillLayer)
                return;
            fillLayer->fillEnabled = true;
            // The frame's transform is passed even for an outline in pixels, because the
            // gradient's vector is still in the shape's user space.
            fillAlpha = applyPaint(*fillLayer, fillTimeline, true, fill, objectBox, frame.ctm, 0.0);
        }
        if (!stroke.painted) {
            finish(*fillLayer, fillTimeline, frame.opacity * fillAlpha);
            return;
        }
        // One layer draws both when they share an outline and an opacity; otherwise the fill is a
        // layer of its own under the stroke's.
        const bool shared = fillLayer && !outline;
        // When shared, this is a copy of the fill layer with its paint already set, so adding the
        // stroke yields one layer with both.
        std::optional<QVBezierPath> strokeLayer = shared ? fillLayer : makeLayer(element, subpaths, frame.ctm, hidden);
        if (!strokeLayer)
            return;
        QVTimeline strokeTimeline = shared ? fillTimeline : QVTimeline{};
        // Must come before applyStrokeShape, which switches the stroke off again for dots without
        // caps.
        strokeLayer->strokeEnabled = true;
        applyStrokeShape(*strokeLayer, style, frame.ctm);
        const double strokeAlpha =
            applyPaint(*strokeLayer, strokeTimeline, false, stroke, objectBox, frame.ctm, strokeWidth / 2);
        // A fill at 0.5 and a stroke at 0.5 fit in one layer; a fill at 0.5 and a stroke at 1 need
        // two.
        if (shared && std::fabs(fillAlpha - strokeAlpha) < 1e-3) {
            finish(*strokeLayer, strokeTimeline, frame.opacity * strokeAlpha);
            return;
        }
        if (fillLayer) {
            // Pushed before the stroke, since later layers lie on top.
            finish(*fillLayer, fillTimeline, frame.opacity * fillAlpha);
            // The stroke layer may be a copy of the fill's, so its fill, colour mode and fill
            // lanes are undone, or the fill would be drawn twice. It also takes its layer ID from
            // a newly made path instead of keeping the copied one.
            strokeLayer->fillEnabled = false;
            strokeLayer->fillColorMode = 0;
            std::erase_if(strokeTimeline.lanes, [](const QVLane& lane) { return lane.key.starts_with("Fill "); });
            strokeLayer->layerID = QVBezierPath().layerID;
        }
        finish(*strokeLayer, strokeTimeline, frame.opacity * strokeAlpha);
    }

    // Both sides are above zero, as the entry point checks; geometryLayer divides by them.
    QVSVGPoint canvas_;
    std::map<std::string, XMLNode> byID_;
    QVSVGStyleSheet sheet_;
    std::vector<QVBezierPath> layers_;
    Notes notes_;
    // Counts across the whole document and is never reset, so repeated targets add up.
    std::size_t visits_ = 0;
};

}  // namespace

std::vector<QVBezierPath> QVSVGParser::pathsFromSVGString(std::string_view svg, double canvasWidth,
                                                          double canvasHeight) {
    // The negated comparisons also refuse a NaN canvas size.
    if (svg.empty() || svg.size() > kMaxSizeBytes || !(canvasWidth > 0) || !(canvasHeight > 0))
        return {};
    try {
        // Declared before the reader, so it is destroyed after it and outlives the nodes the
        // reader holds.
        const XMLDocument document = XMLDocument::parse(svg, kMaxSizeBytes);
        const std::optional<XMLNode> root = document.rootElement();
        // The local name is compared, so a root written with a namespace prefix, such as svg:svg,
        // is accepted.
        if (!root || root->localName() != "svg")
            return {};
        Reader reader(*root, {canvasWidth, canvasHeight});
        reader.readRoot(*root);
        reader.logNotes();
        return reader.takeLayers();
    } catch (const XMLError&) {
        // Malformed XML gives an empty list, just like a document with nothing to draw, so a
        // caller cannot tell the two apart. Other exceptions pass through.
        return {};
    }
}

}  // namespace vantrel
