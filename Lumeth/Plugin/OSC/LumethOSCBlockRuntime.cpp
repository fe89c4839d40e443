/*
 * Turns the `@osc` blocks of a shader model into runtimes that convert between three forms of one
 * bound uniform: lane values as the timeline stores them, expression values (percentages divided
 * by 100), and points or shapes in object space, where (0,0) is bottom left and (1,1) top right.
 * Building compiles each block's expressions once and drops a block that can't work, so later
 * calls test only for the optional parts. Each conversion through an expression goes through
 * evaluate, which resolves names against the bound value, the mouse, the block's locals and,
 * through the provider callbacks, media size and other lanes. Drawing needs the forward direction;
 * drags go back through the inverse expression or a numeric search, and laneValuesFromBound then
 * makes the result storable.
 */
#include "Lumeth/Plugin/OSC/LumethOSCBlockRuntime.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "VantrelKit/QVBoxOSC.hpp"

namespace vantrel {

namespace {

// The length is capped at the array size, so a field filled to its last byte without a terminator
// is still read within bounds.
std::string text(const char* field, std::size_t capacity) { return std::string(field, strnlen(field, capacity)); }

template <std::size_t N>
std::string text(const char (&field)[N]) {
    return text(field, N);
}

// Callers also use a bound with n = 0 as "no result", so check n before writing such a value back.
LumethOSCBound zeroBound(std::int32_t n) {
    LumethOSCBound bound;
    bound.n = n;
    return bound;
}

// Components past n read as 0, which lets code ask for x and y, or four rect edges, whatever size
// an expression returned.
double component(const LumethOSCBound& bound, int i) { return i < bound.n ? bound.v[i] : 0.0; }

bool knownPrimitive(const std::string& primitive) {
    return primitive == "point" || primitive == "position" || primitive == "ring" || primitive == "box" ||
           primitive == "rotate";
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(value +
// 0.5) alone would give -2.
double roundHalfAway(double value) { return value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5); }

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

}  // namespace

// These names are accepted by the compile step of each block; a name missing here, and not added
// by runtimeForBlock, isn't in the allowed set passed to the compiler.
const std::set<std::string, std::less<>>& LumethOSCBaseVars() {
    static const std::set<std::string, std::less<>> names = {"mouse", "pos", "size", "aspect", "tl",
                                                             "tr",    "bl",  "br",   "center", "part"};
    return names;
}

// --- building ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<LumethOSCBlockRuntime>> LumethOSCBlockRuntime::runtimesForSource(
    std::string_view source, const std::vector<QVLane>& lanes, std::string_view rackEntryID) {
    std::vector<std::shared_ptr<LumethOSCBlockRuntime>> runtimes;
    if (source.empty()) return runtimes;
    const auto model = LumethShaderModel::modelForSource(source);
    if (!model) return runtimes;
    // Copied once so all blocks of the source are built against the same property list.
    std::vector<LumethScalarProp> props(model->scalarProps(), model->scalarProps() + model->scalarCount());
    for (std::int32_t i = 0; i < model->oscBlockCount(); ++i) {
        // A block that can't be built is skipped on its own; the others still get their elements,
        // so positions in the result need not match block indices in the model.
        auto runtime = runtimeForBlock(model->oscBlocks()[i], props, lanes);
        if (!runtime) continue;
        // Both keys carry the rack entry, but laneKey comes from the uniform and elementKey from
        // the block name: two blocks driving one uniform share a lane key while keeping separate
        // element keys.
        runtime->laneKey = LumethRackLaneKey(rackEntryID, runtime->binds);
        runtime->elementKey = LumethRackLaneKey(rackEntryID, runtime->name);
        runtimes.push_back(std::move(runtime));
    }
    return runtimes;
}

// Returns null as soon as a required part is missing or doesn't compile. The order matters: names
// must enter the allowed set before the expressions that use them are compiled.
std::shared_ptr<LumethOSCBlockRuntime> LumethOSCBlockRuntime::runtimeForBlock(const LumethOSCBlock& block,
                                                                              const std::vector<LumethScalarProp>& props,
                                                                              const std::vector<QVLane>& lanes) {
    auto runtime = std::make_shared<LumethOSCBlockRuntime>();
    LumethOSCBlockRuntime& r = *runtime;
    r.name = text(block.name);
    r.binds = text(block.binds);
    if (r.name.empty() || r.binds.empty()) return nullptr;
    r.primitive = text(block.primitive);
    if (!knownPrimitive(r.primitive)) return nullptr;
    r.styleName = text(block.style);
    r.cursorName = text(block.cursor);
    r.axes = text(block.axes);
    r.centerSource = text(block.center);
    r.angleOffsetSource = text(block.angleOffset);
    r.linked = block.linked != 0;
    r.bodyMove = block.bodyNone == 0;
    r.snaps = block.skipSnapping == 0;

    // A copy, since the uniforms, locals and shape names added below belong to this block alone.
    std::set<std::string, std::less<>> allowed = LumethOSCBaseVars();
    const LumethScalarProp* bound = nullptr;
    for (const auto& prop : props) {
        const std::string uniform = text(prop.name);
        if (uniform.empty()) continue;
        allowed.insert(uniform);
        // The first property of a given name decides its divisor; a duplicate adds no second
        // entry.
        if (std::none_of(r.uniformDivisors_.begin(), r.uniformDivisors_.end(),
                         [&](const auto& entry) { return entry.first == uniform; })) {
            r.uniformDivisors_.emplace_back(uniform, prop.isPercent || prop.isProgress ? 100.0 : 1.0);
        }
        if (!bound && uniform == r.binds) bound = &prop;
    }
    // If no property matches the bound name, the fields set here keep their defaults from the
    // class.
    if (bound) {
        r.divisor = bound->isPercent || bound->isProgress ? 100 : 1;
        // Points have two components, multi-value properties their own count but at least one,
        // everything else one.
        r.fieldCount = bound->isPoint ? 2 : bound->isMulti ? std::max(bound->fieldCount, 1) : 1;
        // Percent and progress values count as integers too, so a drag stores whole percents.
        r.isInt = bound->isInt || bound->isPercent || bound->isProgress;
        if (bound->hasMin) r.laneMin = bound->min;
        if (bound->hasMax) r.laneMax = bound->max;
    }
    // Lanes are matched by the plain uniform name, not by the laneKey with the rack entry, which
    // is set only after this method returns.
    for (const auto& lane : lanes) {
        if (lane.key != r.binds) continue;
        r.templateLane = lane;
        r.boundScalesWithMedia = lane.componentsScaleWithMedia;
        r.boundComponentUnits = lane.componentUnits;
        break;
    }
    // The limits in expression units, used as the search range of invertBoundForObjectPoint. A
    // percent lane running 0 to 100 gives 0 to 1.
    r.exprMin = r.laneMin / r.effectiveDivisor();
    r.exprMax = r.laneMax / r.effectiveDivisor();

    allowed.insert(r.binds);
    // `r` and `rect` get their values only from ringInverseWithR and boxBoundForRect. In any other
    // evaluation of the same block the name has no shape behind it and falls through the resolver
    // like an ordinary one.
    if (r.primitive == "ring") allowed.insert("r");
    if (r.primitive == "box") allowed.insert("rect");
    // A local's name is allowed only after its own expression has compiled, so a local can use
    // those before it but neither itself nor later ones. evaluate relies on this order.
    for (std::int32_t i = 0; i < block.localCount && i < 32; ++i) {
        const std::string localName = text(block.localNames[i]);
        auto compiled = QVLinkExpr::compile(text(block.localExprs[i]), allowed);
        if (!compiled) return nullptr;
        r.localNames_.push_back(localName);
        r.localExprs_.push_back(std::move(*compiled));
        allowed.insert(localName);
    }
    const std::string forward = text(block.toExpr);
    // A rotate block has no forward expression, and a position block may leave it out, in which
    // case its value serves directly as the point. Point, ring and box can't be placed without
    // one.
    if (r.primitive != "rotate" && (r.primitive != "position" || !forward.empty())) {
        r.forward_ = QVLinkExpr::compile(forward, allowed);
        if (!r.forward_) return nullptr;
    }
    // A position handle moves in x and y, so it needs a point property to hold both.
    if (r.primitive == "position" && !(bound && bound->isPoint)) return nullptr;
    if (const std::string inverse = text(block.fromExpr); !inverse.empty()) r.inverse_ = QVLinkExpr::compile(inverse, allowed);
    // Rings and boxes turn a dragged shape back into a value through the inverse alone. Points and
    // positions may go without, and a point can fall back on the numeric search.
    if (!r.inverse_ && (r.primitive == "ring" || r.primitive == "box")) return nullptr;
    if (!r.centerSource.empty()) {
        r.center_ = QVLinkExpr::compile(r.centerSource, allowed);
        if (!r.center_) return nullptr;
    }
    if (r.primitive == "rotate" && !r.angleOffsetSource.empty()) {
        r.angleOffset_ = QVLinkExpr::compile(r.angleOffsetSource, allowed);
        if (!r.angleOffset_) return nullptr;
    }
    return runtime;
}

// --- evaluation -------------------------------------------------------------------------------

LumethOSCBound LumethOSCBlockRuntime::evaluate(const QVLinkExpr& expression, const LumethOSCBound& bound,
                                               double aspect, LumethOSCPoint mouse, bool haveMouse, const Extra& extra,
                                               double fraction) const {
    // The locals are recomputed on every call, because they may depend on the bound value, the
    // mouse or the time.
    std::vector<LumethOSCBound> locals;
    locals.reserve(localExprs_.size());
    std::size_t localsReady = 0;
    const LumethOSCBound mousePoint =
        haveMouse ? LumethOSCBound::point(mouse.x, mouse.y) : LumethOSCBound::point(0, 0);
    // The order of the tests is the precedence: the bound value first, then the extras, the
    // built-in names, the locals and last the other uniforms. A local or uniform named like a
    // built-in, such as `size`, is therefore hidden by it. A name that nothing supplies is 0.
    const QVLinkExpr::Resolver resolve = [&](std::string_view variable) -> LumethOSCBound {
        if (variable == binds) return bound;
        for (const auto& [key, value] : extra) {
            if (variable == key) return value;
        }
        if (variable == "tr") return LumethOSCBound::point(1, 1);
        if (variable == "tl") return LumethOSCBound::point(0, 1);
        if (variable == "bl") return LumethOSCBound::point(0, 0);
        if (variable == "br") return LumethOSCBound::point(1, 0);
        if (variable == "center") return LumethOSCBound::point(0.5, 0.5);
        if (variable == "aspect") return LumethOSCBound::scalar(aspect);
        if (variable == "size") {
            // Without a provider the size is a default QVSize, so expressions that divide by
            // `size` depend on the provider being set.
            const QVSize size = mediaSizeProvider ? mediaSizeProvider() : QVSize{};
            return LumethOSCBound::point(size.width, size.height);
        }
        if (variable == "pos" || variable == "mouse") return mousePoint;
        // Only the locals already computed are visible; the bound keeps the resolver from reading
        // past the end of `locals` while it is being filled.
        for (std::size_t i = 0; i < localsReady; ++i) {
            if (variable == localNames_[i]) return locals[i];
        }
        for (const auto& [uniform, uniformDivisor] : uniformDivisors_) {
            if (variable != uniform) continue;
            std::vector<double> values;
            // A negative fraction means "no particular time" and reads through laneValueProvider.
            // The centre, ring, box and angle conversions pass -1, so other uniforms they use are
            // not sampled at a chosen fraction.
            if (laneValuesAtFractionProvider && fraction >= 0) {
                values = laneValuesAtFractionProvider(uniform, fraction);
            } else if (laneValueProvider) {
                values = laneValueProvider(uniform);
            }
            if (values.empty()) return LumethOSCBound::scalar(0);
            LumethOSCBound value;
            value.n = static_cast<std::int32_t>(std::min<std::size_t>(values.size(), 4));
            // Other uniforms get the same scaling as the bound one: a percent lane holding 50 is
            // seen as 0.5. Values after the fourth are dropped.
            for (int i = 0; i < value.n; ++i) value.v[i] = values[i] / uniformDivisor;
            return value;
        }
        return LumethOSCBound::scalar(0);
    };
    // Has to run before the main expression, and one local at a time: each may read those counted
    // in localsReady.
    for (const auto& local : localExprs_) {
        locals.push_back(local.evaluate(resolve));
        ++localsReady;
    }
    return expression.evaluate(resolve);
}

// The first step from timeline to expression: at most four components, each divided by the
// divisor. If the lane has fewer values than the field count, the rest stay as zeroBound made
// them.
LumethOSCBound LumethOSCBlockRuntime::boundValueFromLaneValues(const std::vector<double>& laneValues) const {
    LumethOSCBound bound = zeroBound(std::clamp(fieldCount, 1, 4));
    for (int i = 0; i < bound.n && i < static_cast<int>(laneValues.size()); ++i) {
        bound.v[i] = laneValues[i] / effectiveDivisor();
    }
    return bound;
}

std::vector<double> LumethOSCBlockRuntime::laneValuesFromBound(const LumethOSCBound& bound) const {
    std::vector<double> values(static_cast<std::size_t>(std::clamp(fieldCount, 1, 4)));
    for (std::size_t i = 0; i < values.size(); ++i) {
        double value = component(bound, static_cast<int>(i)) * effectiveDivisor();
        value = std::min(value, laneMax);
        value = std::max(value, laneMin);
        values[i] = isInt ? roundHalfAway(value) : value;
    }
    return values;
}

// Without a forward expression the result is the bottom left corner, so callers with a position
// block go through handleObjectPointForRuntime, which handles that case.
LumethOSCPoint LumethOSCBlockRuntime::objectPointForBound(const LumethOSCBound& bound, double aspect,
                                                          LumethOSCPoint mouse, bool haveMouse, double fraction) const {
    if (!forward_) return {0, 0};
    const auto point = evaluate(*forward_, bound, aspect, mouse, haveMouse, {}, fraction);
    return {static_cast<float>(component(point, 0)), static_cast<float>(component(point, 1))};
}

// A block without a centre expression is centred in the frame.
LumethOSCPoint LumethOSCBlockRuntime::centerObjectForBound(const LumethOSCBound& bound, double aspect) const {
    if (!center_) return {0.5f, 0.5f};
    const auto point = evaluate(*center_, bound, aspect, {}, false, {}, -1);
    return {static_cast<float>(component(point, 0)), static_cast<float>(component(point, 1))};
}

LumethOSCBound LumethOSCBlockRuntime::ringRadiiForBound(const LumethOSCBound& bound, double aspect) const {
    if (!forward_) return zeroBound(0);
    LumethOSCBound radii = evaluate(*forward_, bound, aspect, {}, false, {}, -1);
    // An expression may give a negative radius, for instance from a negative uniform; only its
    // size matters for the ring.
    for (int i = 0; i < radii.n; ++i) radii.v[i] = std::fabs(radii.v[i]);
    return radii;
}

LumethOSCBound LumethOSCBlockRuntime::boxRectForBound(const LumethOSCBound& bound, double aspect) const {
    if (!forward_) return zeroBound(4);
    const auto v = evaluate(*forward_, bound, aspect, {}, false, {}, -1);
    const double x0 = component(v, 0), y0 = component(v, 1), x1 = component(v, 2), y1 = component(v, 3);
    // Sorts the edges, so callers can take max minus min as a size. A result of (0.8, 0.2, 0.3,
    // 0.6) becomes (0.3, 0.2, 0.8, 0.6).
    return LumethOSCBound::rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

// Offset components follow the order of the letters in `axes`, while `out` is fixed as x, y, z.
// With axes "zx" and an offset of (10, 20), out becomes (20, 0, 10).
void LumethOSCBlockRuntime::angleOffsetDegreesForBound(const LumethOSCBound& bound, double aspect, double out[3]) const {
    out[0] = out[1] = out[2] = 0;
    if (!angleOffset_) return;
    const auto offset = evaluate(*angleOffset_, bound, aspect, {}, false, {}, -1);
    std::string letters;
    for (char c : axes) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == 'x' || lower == 'y' || lower == 'z') letters.push_back(lower);
        if (letters.size() == 3) break;
    }
    // With no usable axis letter, the first component turns about z, the axis facing the viewer.
    if (letters.empty()) letters = "z";
    for (std::size_t i = 0; i < letters.size(); ++i) out[letters[i] - 'x'] = component(offset, static_cast<int>(i));
}

// `boundNow` is what the expression sees under the bound name, so an inverse can keep components
// that the mouse doesn't control.
LumethOSCBound LumethOSCBlockRuntime::inverseBoundForObjectMouse(LumethOSCPoint mouse, const LumethOSCBound& boundNow,
                                                                 double aspect, double fraction) const {
    if (!inverse_) return zeroBound(0);
    return evaluate(*inverse_, boundNow, aspect, mouse, true, {}, fraction);
}

// Finds the single value whose forward point lies closest to the given one, for blocks where no
// inverse is at hand. It only evaluates the forward expression, over exprMin to exprMax, and
// yields one component.
LumethOSCBound LumethOSCBlockRuntime::invertBoundForObjectPoint(LumethOSCPoint point, double aspect) const {
    double lo = exprMin, hi = exprMax;
    // An empty or reversed range leaves nothing to search.
    if (hi <= lo) return LumethOSCBound::scalar(lo);
    // Object x and y both run 0 to 1 over sides of different length; weighting x by the aspect
    // makes the distance match what is seen on screen.
    const double weight = aspect > 0 ? aspect : 1;
    auto cost = [&](double t) {
        const auto p = objectPointForBound(LumethOSCBound::scalar(t), aspect);
        const double dx = weight * (p.x - point.x), dy = p.y - point.y;
        return dx * dx + dy * dy;
    };
    // A coarse scan finds the basin first, so a wide range (a uniform without limits spans
    // -1e9..1e9) or a curve with more than one dip still ends at the nearest value; the scan
    // widens from the centre of the range while the best sample sits on its edge.
    constexpr int kScanSamples = 64;
    // The search starts around 0, or at the limit nearest to it, and reaches at most 1 to each
    // side at first. A 0 to 1 range is covered by the first pass in steps of 1/64.
    const double centre = std::clamp(0.0, lo, hi);
    double half = std::min(1.0, std::max(hi - centre, centre - lo));
    double best = centre, bestCost = cost(centre), step = 0;
    for (;;) {
        const double from = std::max(lo, centre - half), to = std::min(hi, centre + half);
        step = (to - from) / kScanSamples;
        for (int i = 0; i <= kScanSamples; ++i) {
            const double t = from + step * i;
            const double c = cost(t);
            // Strictly less, so on a flat curve the earlier sample is kept and the value doesn't
            // wander off through a huge range.
            if (c < bestCost) {
                bestCost = c;
                best = t;
            }
        }
        // An end of the window counts as an edge only if it isn't the real limit; a best value at
        // lo or hi itself is a valid answer and must not cause another pass.
        const bool onEdge = (best <= from + step && from > lo) || (best >= to - step && to < hi);
        if (!onEdge || (from <= lo && to >= hi)) break;
        // Over -1e9 to 1e9 the half width goes 1, 16, 256 and so on, reaching the whole range
        // after eight widenings at worst, when the test above ends the loop.
        half *= 16;
    }
    // Golden-section refinement inside the best sample's neighbourhood, to well below 1e-4 of a
    // 0..1 value.
    constexpr double g = 0.6180339887498949;
    // One step of the last scan to each side, cut off at the limits, so the refined value can't
    // leave the range.
    double a = std::max(lo, best - step), b = std::min(hi, best + step);
    // The tolerance grows with the value, since a fixed 1e-9 can't be resolved by a double near
    // 1e9.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(best));
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double c1 = cost(x1), c2 = cost(x2);
    // Each round keeps the side with the lower cost and reuses one of the two probes, so it needs
    // only one new evaluation. From a bracket of 2/64 it takes about 36 rounds to reach 1e-9; the
    // cap of 200 guards against a bracket that stops shrinking.
    for (int i = 0; i < 200 && b - a > tolerance; ++i) {
        if (c1 < c2) {
            b = x2;
            x2 = x1;
            c2 = c1;
            x1 = b - g * (b - a);
            c1 = cost(x1);
        } else {
            a = x1;
            x1 = x2;
            c1 = c2;
            x2 = a + g * (b - a);
            c2 = cost(x2);
        }
    }
    return LumethOSCBound::scalar((a + b) / 2);
}

// Feeds the wanted radii to the inverse as `r`. With no inverse the result has n = 0, unlike
// boxBoundForRect, which returns the current value.
LumethOSCBound LumethOSCBlockRuntime::ringInverseWithR(const LumethOSCBound& radii, const LumethOSCBound& boundNow,
                                                       double aspect) const {
    if (!inverse_) return zeroBound(0);
    return evaluate(*inverse_, boundNow, aspect, {}, false, {{"r", radii}}, -1);
}

LumethOSCBound LumethOSCBlockRuntime::boxBoundForRect(const LumethOSCBound& rect, const LumethOSCBound& boundNow,
                                                      double aspect) const {
    if (!inverse_) return boundNow;
    return evaluate(*inverse_, boundNow, aspect, {}, false, {{"rect", rect}}, -1);
}

// Resizes a box evenly about its centre: the mouse's distance from the centre becomes the half
// size, and the inverse turns that rectangle into a value. Everything is measured from the value
// at press time, so rounding doesn't build up during a drag.
LumethOSCBound LumethOSCBlockRuntime::boxCenteredBoundForObjectMouse(LumethOSCPoint mouse, bool corner, bool controlsX,
                                                                     const LumethOSCBound& pressBound,
                                                                     bool linkedEffective, double aspect) const {
    if (!inverse_) return pressBound;
    const LumethOSCPoint c = centerObjectForBound(pressBound, aspect);
    const LumethOSCBound rect = boxRectForBound(pressBound, aspect);
    const double dx = std::fabs(static_cast<double>(mouse.x) - c.x), dy = std::fabs(static_cast<double>(mouse.y) - c.y);
    double hx, hy;
    // With a single value, a corner passes both distances and leaves it to the inverse to combine
    // them, while a side uses its own distance for both directions.
    if (fieldCount <= 1 && corner) {
        hx = dx;
        hy = dy;
    } else if (fieldCount <= 1) {
        hx = hy = controlsX ? dx : dy;
    } else {
        // With several values, dragging a side changes only its own direction; the other keeps the
        // half size it had at the press.
        hx = corner || controlsX ? dx : (rect.v[2] - rect.v[0]) / 2;
        hy = !corner && controlsX ? (rect.v[3] - rect.v[1]) / 2 : dy;
    }
    const LumethOSCBound b = boxBoundForRect(LumethOSCBound::rect(c.x - hx, c.y - hy, c.x + hx, c.y + hy), pressBound, aspect);
    if (fieldCount <= 1) return b;
    const double p0 = component(pressBound, 0), p1 = component(pressBound, 1);
    const double b0 = component(b, 0), b1 = b.n >= 2 ? b.v[1] : b0;
    // Proportions can be kept only if both press values are clearly non-zero, since both are used
    // as divisors below.
    const bool keepProportions = linkedEffective && std::fabs(p0) > 1e-6 && std::fabs(p1) > 1e-6;
    if (corner) {
        if (keepProportions) {
            // The geometric mean of the two growth ratios scales both values. From (0.4, 0.2) to a
            // raw (0.8, 0.2) the ratios are 2 and 1, so s is about 1.414 and the result about
            // (0.566, 0.283).
            const double s = std::sqrt(std::fabs((b0 / p0) * (b1 / p1)));
            return LumethOSCBound::point(p0 * s, p1 * s);
        }
        return LumethOSCBound::point(b0, b1);
    }
    // A linked side drag takes the other value along: from (0.4, 0.2), a new first value of 0.6
    // makes the second 0.3. If a press value is near zero, both get the same value instead;
    // unlinked, the other stays as pressed.
    if (controlsX) return LumethOSCBound::point(b0, keepProportions ? p1 * b0 / p0 : linkedEffective ? b0 : p1);
    return LumethOSCBound::point(keepProportions ? p0 * b1 / p1 : linkedEffective ? b1 : p0, b1);
}

// Both offsets are measured from the ring's centre. A single value follows the plain distance,
// linked values scale together, and unlinked ones follow x and y separately.
LumethOSCBound LumethOSCBlockRuntime::ringBoundForDragOffset(LumethOSCPoint dragOffset, LumethOSCPoint pressOffset,
                                                             const LumethOSCBound& pressBound, bool linkedEffective,
                                                             double aspect) const {
    if (!inverse_) return pressBound;
    if (fieldCount <= 1) {
        return ringInverseWithR(LumethOSCBound::scalar(std::hypot(dragOffset.x, dragOffset.y)), pressBound, aspect);
    }
    const std::int32_t n = std::min(fieldCount, 4);
    if (linkedEffective) {
        const LumethOSCBound radii = ringRadiiForBound(pressBound, aspect);
        const double rx = component(radii, 0), ry = radii.n > 1 ? radii.v[1] : rx;
        // An axis with almost no radius is left out rather than divided by.
        const double u = rx <= 1e-6 ? 0 : dragOffset.x / rx;
        const double v = ry <= 1e-6 ? 0 : dragOffset.y / ry;
        // k is 1 anywhere on the pressed ellipse, so grabbing the outline causes no jump. With
        // radii 0.4 and 0.2, a drag to (0.6, 0) gives 1.5, and every component of the press value
        // grows by half without using the inverse.
        const double k = std::sqrt(u * u + v * v);
        LumethOSCBound result = zeroBound(n);
        for (int i = 0; i < n; ++i) result.v[i] = k * component(pressBound, i);
        return result;
    }
    LumethOSCBound result = ringInverseWithR(
        LumethOSCBound::point(std::fabs(dragOffset.x), std::fabs(dragOffset.y)), pressBound, aspect);
    result.n = n;
    for (int i = 0; i < 4; ++i) {
        if (i >= n) result.v[i] = 0;
    }
    // An axis that was hardly involved in the press keeps its value; otherwise grabbing a ring at
    // its right end would flatten its height to nearly nothing. A press at (0.4, 0.05) gives a
    // threshold of about 0.101, so y is held and x follows the drag. A press exactly at the centre
    // holds both.
    const double t = std::hypot(pressOffset.x, pressOffset.y) / 4;
    if (t >= std::fabs(pressOffset.x)) result.v[0] = component(pressBound, 0);
    if (n >= 2 && t >= std::fabs(pressOffset.y)) result.v[1] = component(pressBound, 1);
    return result;
}

// --- class helpers ----------------------------------------------------------------------------

LumethOSCPoint LumethOSCBlockRuntime::handleObjectPointForRuntime(const LumethOSCBlockRuntime* runtime,
                                                                  const std::vector<double>& laneValues, double aspect) {
    const LumethOSCBound bound = runtime ? runtime->boundValueFromLaneValues(laneValues) : zeroBound(0);
    // A position block uses its expressions only as a pair; with just one of them, its lane value
    // is the point itself. A null runtime ends up at (0, 0).
    if (!runtime || (runtime->primitive == "position" && !(runtime->hasForward() && runtime->hasInverse()))) {
        const double x = component(bound, 0), y = bound.n < 2 ? x : bound.v[1];
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    return runtime->objectPointForBound(bound, aspect);
}

std::vector<LumethOSCPoint> LumethOSCBlockRuntime::snapTargetsForRuntimes(
    const std::vector<std::shared_ptr<LumethOSCBlockRuntime>>& runtimes, std::optional<std::string_view> excludingBinds,
    double aspect, const std::function<std::vector<double>(const std::string& binds)>& laneValues) {
    std::vector<LumethOSCPoint> targets;
    for (const auto& runtime : runtimes) {
        if (!runtime || (runtime->primitive != "point" && runtime->primitive != "position")) continue;
        // Exclusion goes by uniform, not by element: a second handle on the dragged uniform would
        // move along and can't be a fixed target.
        if (excludingBinds && runtime->binds == *excludingBinds) continue;
        targets.push_back(handleObjectPointForRuntime(runtime.get(), laneValues ? laneValues(runtime->binds)
                                                                                : std::vector<double>{},
                                                      aspect));
    }
    return targets;
}

std::string LumethOSCBlockRuntime::boxReadoutForValues(const std::vector<double>& values,
                                                       const std::vector<std::string>& units, bool scalesWithMedia,
                                                       QVSize mediaSize) {
    if (values.size() < 2) return "";
    // Scaling to pixels needs a known media size; otherwise the plain number is shown.
    const bool scaling = scalesWithMedia && mediaSize.width > 0 && mediaSize.height > 0;
    auto part = [&](std::size_t i, double dimension) {
        const std::optional<std::string> unit = i < units.size() ? std::optional(units[i]) : std::nullopt;
        // The unit decides first: "%" is shown as a whole percent and an empty unit as the plain
        // number, whether or not the media scales. Only other or absent units are multiplied by
        // the dimension, so 0.25 of a width of 1920 reads 480.
        if (unit && *unit == "%") return format("%.0f%%", values[i]);
        const std::string rounded = format("%g", roundHalfAway(values[i] * 100) / 100);
        if (unit && unit->empty()) return rounded;
        return scaling ? format("%.0f", values[i] * dimension) : rounded;
    };
    return part(0, mediaSize.width) + " x " + part(1, mediaSize.height);
}

std::array<double, 4> LumethOSCBlockRuntime::cropModelFromRect(const LumethOSCBound& rect) {
    // Edges go in as left, bottom, right, top; a rect with fewer components is filled up with
    // zeros.
    return QVCropModelFromRect({component(rect, 0), component(rect, 1), component(rect, 2), component(rect, 3)});
}

LumethOSCBound LumethOSCBlockRuntime::rectFromCropModel(const std::vector<double>& model) {
    const QVObjectRect rect = QVRectFromCropModel(model);
    return LumethOSCBound::rect(rect.minX, rect.minY, rect.maxX, rect.maxY);
}

}  // namespace vantrel
