/*
 * Resolves a linear or radial SVG gradient by its id and refits it to a layer whose own gradient
 * spans a given box. The first step follows references to other gradients, takes unset values from
 * them or from defaults, and reads the stops. The second maps the gradient to the canvas and
 * restates the stops' positions along the layer's angle or outwards from its centre, with one
 * opacity and one average colour for the whole. It gives nothing when no gradient can be placed,
 * and sets a flag when the layer's form only comes near the document's.
 */
#include "VantrelKit/QVSVGGradient.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace vantrel {
namespace {

constexpr std::size_t kMaxStops = 256;
constexpr int kMaxReferences = 16;

bool isGradient(const XMLNode& element) {
    const std::string_view name = element.localName();
    return name == "linearGradient" || name == "radialGradient";
}

// Gives the id of an element in the same document, without the "#". xlink:href is tried only when
// href is absent, not when href has another form.
std::optional<std::string> referenceOf(const XMLNode& element) {
    std::optional<std::string> href = element.attribute("href");
    if (!href) href = element.attribute("xlink:href");
    if (!href || href->size() < 2 || href->front() != '#') return std::nullopt;
    return href->substr(1);
}

// A coordinate of the gradient: a fraction (or percentage) of the bounding box, or a user length.
std::optional<double> coordinate(const XMLNode& element, const char* name, bool userSpace,
                                 const QVSVGViewport& viewport, QVSVGLengthAxis axis) {
    const std::optional<std::string_view> text = element.attributeView(name);
    if (!text) return std::nullopt;
    if (userSpace) return QVSVGLength(*text, viewport, axis);
    const std::optional<double> length = QVSVGLength(*text, QVSVGViewport{1.0, 1.0}, axis);
    return length;
}

std::vector<QVSVGGradientStop> stopsOf(const XMLNode& element, const QVSVGStyleSheet& sheet) {
    std::vector<QVSVGGradientStop> stops;
    double previous = 0.0;
    for (const XMLNode& stop : element.elements()) {
        if (stop.localName() != "stop") continue;
        if (stops.size() >= kMaxStops) break;
        const auto properties = QVSVGDeclarations(stop, sheet);
        double offset = 0.0;
        if (const auto text = stop.attributeView("offset")) {
            offset = QVSVGLength(*text, QVSVGViewport{1.0, 1.0}, QVSVGLengthAxis::horizontal).value_or(0.0);
        }
        // Offsets run 0..1 and never back.
        offset = std::max(previous, std::clamp(offset, 0.0, 1.0));
        // The raised offset is the one remembered: 0.5, 0.3, 0.8 become 0.5, 0.5, 0.8.
        previous = offset;
        QVCSSColor color;
        if (const auto found = properties.find("stop-color"); found != properties.end()) {
            color = QVCSSColorFromText(found->second).value_or(QVCSSColor{});
        }
        if (const auto found = properties.find("stop-opacity"); found != properties.end()) {
            const auto opacity = QVSVGLength(found->second, QVSVGViewport{1.0, 1.0}, QVSVGLengthAxis::horizontal);
            // Multiplies the colour's own alpha: 0.5 in the colour and 0.5 in stop-opacity leave
            // 0.25. An unreadable opacity counts as 1.
            color.a *= static_cast<float>(std::clamp(opacity.value_or(1.0), 0.0, 1.0));
        }
        stops.push_back({offset, color});
    }
    return stops;
}

}  // namespace

std::optional<QVSVGGradient> QVSVGGradientNamed(const std::string& id, const std::map<std::string, XMLNode>& elements,
                                                const QVSVGStyleSheet& sheet, const QVSVGViewport& viewport) {
    const auto first = elements.find(id);
    if (first == elements.end() || !isGradient(first->second)) return std::nullopt;
    // The chain of gradients this one takes its unset attributes and its stops from.
    std::vector<XMLNode> chain{first->second};
    std::set<std::string> seen{id};
    while (chain.size() < kMaxReferences) {
        const std::optional<std::string> next = referenceOf(chain.back());
        // insert reports an id already met, which ends a chain that loops, such as a to b and back
        // to a.
        if (!next || !seen.insert(*next).second) break;
        const auto found = elements.find(*next);
        if (found == elements.end() || !isGradient(found->second)) break;
        chain.push_back(found->second);
    }
    QVSVGGradient gradient;
    gradient.radial = first->second.localName() == "radialGradient";
    const auto attribute = [&](const char* name) -> std::optional<std::string_view> {
        for (const XMLNode& element : chain) {
            if (const auto value = element.attributeView(name)) return value;
        }
        return std::nullopt;
    };
    // Must be set before number() is first called, which reads it to interpret lengths. A missing
    // attribute compares unequal and so means box units.
    gradient.userSpaceUnits = attribute("gradientUnits") == std::optional<std::string_view>("userSpaceOnUse");
    if (const auto text = attribute("gradientTransform")) gradient.transform = QVSVGParseTransform(*text);
    if (const auto text = attribute("spreadMethod")) gradient.padded = *text != "reflect" && *text != "repeat";
    // Geometry comes only from gradients of the same kind.
    const auto number = [&](const char* name, QVSVGLengthAxis axis, double fallback) {
        for (const XMLNode& element : chain) {
            if (element.localName() != first->second.localName()) continue;
            // A value that cannot be read is treated like a missing one, and the search goes on
            // along the chain.
            if (const auto value = coordinate(element, name, gradient.userSpaceUnits, viewport, axis)) return *value;
        }
        return fallback;
    };
    const double fullWidth = gradient.userSpaceUnits ? viewport.width : 1.0;
    const double fullHeight = gradient.userSpaceUnits ? viewport.height : 1.0;
    // Half of the viewport's diagonal divided by the root of 2: for 300 by 400 it is sqrt(125000)
    // / 2, about 176.8.
    const double halfDiagonal =
        gradient.userSpaceUnits
            ? std::sqrt((viewport.width * viewport.width + viewport.height * viewport.height) / 2) / 2
            : 0.5;
    using Axis = QVSVGLengthAxis;
    if (gradient.radial) {
        gradient.cx = number("cx", Axis::horizontal, fullWidth / 2);
        gradient.cy = number("cy", Axis::vertical, fullHeight / 2);
        gradient.r = number("r", Axis::other, halfDiagonal);
        // Read after cx and cy, since a missing focus falls on the centre, however that was found.
        gradient.fx = number("fx", Axis::horizontal, gradient.cx);
        gradient.fy = number("fy", Axis::vertical, gradient.cy);
    } else {
        gradient.x1 = number("x1", Axis::horizontal, 0.0);
        gradient.y1 = number("y1", Axis::vertical, 0.0);
        gradient.x2 = number("x2", Axis::horizontal, fullWidth);
        gradient.y2 = number("y2", Axis::vertical, 0.0);
    }
    // Stops are not merged: the first gradient in the chain that has some supplies them all, and
    // it may be of the other kind.
    for (const XMLNode& element : chain) {
        gradient.stops = stopsOf(element, sheet);
        if (!gradient.stops.empty()) break;
    }
    return gradient;
}

QVCSSColor QVSVGGradientSolidColour(const QVSVGGradient& gradient) {
    return gradient.stops.empty() ? QVCSSColor{0, 0, 0, 0} : gradient.stops.back().color;
}

std::optional<QVSVGLayerGradient> QVSVGPlaceGradient(const QVSVGGradient& gradient, const QVSVGBox& objectBox,
                                                     const QVSVGAffine& toCanvas, const QVSVGBox& layerBox) {
    if (gradient.stops.size() < 2 || layerBox.empty()) return std::nullopt;
    const QVCSSColor& front = gradient.stops.front().color;
    if (std::all_of(gradient.stops.begin(), gradient.stops.end(),
                    [&](const QVSVGGradientStop& stop) { return stop.color == front; }))
        return std::nullopt;

    // Gradient space to the canvas.
    QVSVGAffine toSpace = gradient.transform;
    if (!gradient.userSpaceUnits) {
        const double width = objectBox.max.x - objectBox.min.x, height = objectBox.max.y - objectBox.min.y;
        if (objectBox.empty() || !(width > 0) || !(height > 0)) return std::nullopt;
        // gradient.transform acts first, in fractions of the box, and the box mapping after it.
        // For a box 200 by 50 at (10, 20), the point (0.5, 0.5) lands on (110, 45).
        toSpace = QVSVGAffine{width, 0, 0, height, objectBox.min.x, objectBox.min.y} * toSpace;
    }
    const QVSVGAffine toLayer = toCanvas * toSpace;
    const std::optional<QVSVGAffine> fromLayer = toLayer.inverse();
    if (!fromLayer) return std::nullopt;

    // The layer's gradient: t runs 0..1 across `layerBox` along the angle, or from its centre out.
    const QVSVGPoint centre{(layerBox.min.x + layerBox.max.x) / 2, (layerBox.min.y + layerBox.max.y) / 2};
    // A box without width or height is not empty(), so the sizes are raised to 1 to keep the
    // divisors below away from 0.
    const double sizeX = std::max(layerBox.max.x - layerBox.min.x, 1.0);
    const double sizeY = std::max(layerBox.max.y - layerBox.min.y, 1.0);
    const double span = std::max(sizeX, sizeY);

    QVSVGLayerGradient placed;
    std::vector<double> positions;
    double angleDegrees = 0.0;
    if (gradient.radial) {
        if (!(gradient.r > 0)) return std::nullopt;
        const QVSVGPoint circleCentre = toLayer.apply({gradient.cx, gradient.cy});
        const double radius = gradient.r * toLayer.meanScale();
        if (!(radius > 0) || !std::isfinite(radius)) return std::nullopt;
        const auto [longest, shortest] = toLayer.scaleRange();
        // The layer's circle is even and sits at its box's centre. A centre more than 2% of span
        // away, a stretch of more than 2% or a shifted focus is therefore recorded as an
        // approximation.
        placed.approximated = std::hypot(circleCentre.x - centre.x, circleCentre.y - centre.y) > 0.02 * span ||
                              shortest < 0.98 * longest ||
                              std::hypot(gradient.fx - gradient.cx, gradient.fy - gradient.cy) > 1e-3 * gradient.r;
        // The layer reaches t = 1 at half of span from its centre, so with a radius of 50 and a
        // span of 200 the offset 1 is placed at 0.5.
        for (const QVSVGGradientStop& stop : gradient.stops) positions.push_back(2.0 * stop.offset * radius / span);
    } else {
        const double vx = gradient.x2 - gradient.x1, vy = gradient.y2 - gradient.y1;
        const double lengthSquared = vx * vx + vy * vy;
        if (!(lengthSquared > 1e-24)) return std::nullopt;
        // The document's coordinate along its vector, as a function of the canvas point:
        // s(P) = n . P + c0.
        const QVSVGAffine& g = *fromLayer;
        // The direction comes from the inverse transform and not from mapping the vector's ends:
        // under skew or uneven scaling the bands of equal colour would otherwise lie at the wrong
        // angle.
        const QVSVGPoint n{(g.a * vx + g.b * vy) / lengthSquared, (g.c * vx + g.d * vy) / lengthSquared};
        const double c0 = (vx * (g.e - gradient.x1) + vy * (g.f - gradient.y1)) / lengthSquared;
        const double rate = std::hypot(n.x, n.y);
        if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
        // The layer's direction (sin a, cos a), a = 0 running down the canvas.
        const QVSVGPoint direction{n.x / rate, n.y / rate};
        angleDegrees = std::atan2(direction.x, direction.y) * 180.0 / std::numbers::pi;
        // Half of the box's extent along the direction, so t = 0 and t = 1 fall where its
        // outermost corners project.
        const double halfLength =
            std::max(0.001, std::fabs(direction.x) * sizeX / 2 + std::fabs(direction.y) * sizeY / 2);
        // s = alpha t + beta over the layer's coordinate t.
        const double alpha = 2.0 * halfLength * rate;
        const double beta = n.x * centre.x + n.y * centre.y + c0 - halfLength * rate;
        for (const QVSVGGradientStop& stop : gradient.stops) positions.push_back((stop.offset - beta) / alpha);
    }
    if (!gradient.padded) placed.approximated = true;

    double opacity = 0.0;
    QVCSSColor solid{0, 0, 0, 1};
    for (const QVSVGGradientStop& stop : gradient.stops) {
        opacity += stop.color.a;
        solid.r += stop.color.r;
        solid.g += stop.color.g;
        solid.b += stop.color.b;
    }
    const auto count = static_cast<double>(gradient.stops.size());
    // The stop values below carry no alpha, so the mean stands for all of them; a stop more than
    // 0.02 away from it marks the result as approximated.
    placed.opacity = opacity / count;
    solid.r = static_cast<float>(solid.r / count);
    solid.g = static_cast<float>(solid.g / count);
    solid.b = static_cast<float>(solid.b / count);
    placed.solid = solid;
    for (const QVSVGGradientStop& stop : gradient.stops) {
        if (std::fabs(stop.color.a - placed.opacity) > 0.02) placed.approximated = true;
    }
    // Two leading values, the kind and the angle, then five for each stop in order: two stops make
    // 12 values.
    placed.laneValues = {gradient.radial ? 2.0 : 1.0, angleDegrees};
    for (std::size_t i = 0; i < gradient.stops.size(); ++i) {
        const QVCSSColor& c = gradient.stops[i].color;
        if (!std::isfinite(positions[i])) return std::nullopt;
        placed.laneValues.insert(placed.laneValues.end(), {positions[i], c.r, c.g, c.b, 0.5});
    }
    return placed;
}

}  // namespace vantrel
