/*
 * Turns the styling an SVG element carries into the typed QVSVGStyle the kit draws with. The sheet
 * is filled first through addRules; each element is then resolved from its parent's finished
 * style, so callers walk from the root down. QVSVGStyleOf has QVSVGDeclarations merge attributes,
 * matching sheet rules and the "style" attribute into one name-to-text map, then reads each text
 * with the small parsers here. A parser answers nothing for text it cannot read, and in most cases
 * the field then keeps the value it already had.
 */
#include "VantrelKit/QVSVGStyle.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "VantrelKit/QVSVGGeometry.hpp"

namespace vantrel {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result points into the caller's text and lives no longer than it; text that is all spaces
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text) {
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 names pass through
    // untouched.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

// "a: b; c: d" as name and value pairs, names lower-cased, "!important" dropped.
std::vector<std::pair<std::string, std::string>> declarationList(std::string_view text) {
    // Repeated names stay in the list in document order; callers assign them to a map one after
    // another, so the last one wins.
    std::vector<std::pair<std::string, std::string>> declarations;
    while (!text.empty()) {
        // The min turns "not found" into the text's length, so the last declaration needs no
        // closing semicolon.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view declaration = text.substr(0, end);
        // The split is at the first colon, so a value may hold more of them; a piece without a
        // colon is dropped.
        if (const std::size_t colon = declaration.find(':'); colon != std::string_view::npos) {
            std::string_view value = trimmed(declaration.substr(colon + 1));
            if (const std::size_t bang = value.find('!'); bang != std::string_view::npos)
                value = trimmed(value.substr(0, bang));
            const std::string name = lowerCase(trimmed(declaration.substr(0, colon)));
            if (!name.empty())
                declarations.emplace_back(name, std::string(value));
        }
        text = end < text.size() ? text.substr(end + 1) : std::string_view();
    }
    return declarations;
}

// The text without /* comments */.
std::string withoutComments(std::string_view css) {
    std::string out;
    std::size_t pos = 0;
    while (pos < css.size()) {
        const std::size_t open = css.find("/*", pos);
        if (open == std::string_view::npos) {
            out.append(css.substr(pos));
            break;
        }
        out.append(css.substr(pos, open - pos));
        const std::size_t close = css.find("*/", open + 2);
        // An unclosed comment swallows the rest of the sheet.
        if (close == std::string_view::npos)
            break;
        pos = close + 2;
    }
    return out;
}

// Compares whole words with case kept: "big red" has the class "red" but not "re". The wanted name
// must not be empty, which addRules ensures by refusing a bare dot.
bool hasClass(const XMLNode& element, std::string_view wanted) {
    const std::optional<std::string_view> classes = element.attributeView("class");
    if (!classes)
        return false;
    std::string_view rest = *classes;
    while (!rest.empty()) {
        while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && !isSpace(rest[end])) ++end;
        if (rest.substr(0, end) == wanted)
            return true;
        rest.remove_prefix(end);
    }
    return false;
}

// The kit's number for a cap or a join, or nothing.
std::optional<int> capNumber(std::string_view value) {
    if (value == "butt") return 0;
    if (value == "round") return 1;
    if (value == "square") return 2;
    return std::nullopt;
}

// Sets approximated only for "arcs", which is drawn as round, and otherwise leaves it alone, so
// the caller must start it at false.
std::optional<int> joinNumber(std::string_view value, bool& approximated) {
    if (value == "miter" || value == "miter-clip") return 0;
    if (value == "round") return 1;
    if (value == "bevel") return 2;
    if (value == "arcs") {
        approximated = true;
        return 1;
    }
    return std::nullopt;
}

// The ID of a "url(#ID)" reference; nothing for anything else (and for "none").
std::optional<std::string> referenceID(std::string_view text) {
    text = trimmed(text);
    // A match guarantees that the first closing bracket is at index 4 or later, so the subtraction
    // below cannot wrap.
    if (!text.starts_with("url(")) return std::nullopt;
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    // Spaces and one matching pair of quotes are peeled off: url( "#g1" ) gives g1. Text after the
    // bracket is ignored here; QVSVGPaintFromText reads it as the fallback.
    std::string_view inside = trimmed(text.substr(4, close - 4));
    if (inside.size() >= 2 && (inside.front() == '"' || inside.front() == '\'') && inside.back() == inside.front())
        inside = inside.substr(1, inside.size() - 2);
    // Only references within the document count, so a URL with anything before the # gives
    // nothing.
    if (inside.empty() || inside.front() != '#') return std::nullopt;
    return std::string(inside.substr(1));
}

// Reads a number or a percentage as a fraction: "0.5" and "50%" both give 0.5, while "5px" gives
// nothing because of the text left over.
std::optional<double> plainNumber(std::string_view text) {
    text = trimmed(text);
    double value = 0.0;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    const char* begin = text.data() + (!text.empty() && text.front() == '+' ? 1 : 0);
    const auto [stop, error] = std::from_chars(begin, text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which must not reach the geometry.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    if (stop == text.data() + text.size()) return value;
    if (std::string_view(stop, text.data() + text.size() - stop) == "%") return value / 100.0;
    return std::nullopt;
}

}  // namespace

// Gives the length in user units, or nothing for empty text, an unknown unit or a result that is
// not finite. Negative lengths pass; callers that cannot use them check for themselves.
std::optional<double> QVSVGLength(std::string_view text, const QVSVGViewport& viewport, QVSVGLengthAxis axis) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    // The number stops before the unit even in "2em", as an "e" without digits after it is no
    // exponent; the unit is then "em" and the length 32.
    const std::string unit = lowerCase(trimmed(std::string_view(stop, static_cast<std::size_t>(end - stop))));
    double scale = 1.0;
    if (unit.empty() || unit == "px") {
        scale = 1.0;
    } else if (unit == "%") {
        // Lengths that are neither horizontal nor vertical take percentages of the diagonal
        // divided by the square root of two: in a 300 by 400 viewport that is about 353.6, so 10%
        // gives about 35.4.
        const double diagonal = std::sqrt((viewport.width * viewport.width + viewport.height * viewport.height) / 2);
        scale = (axis == QVSVGLengthAxis::horizontal ? viewport.width
                 : axis == QVSVGLengthAxis::vertical ? viewport.height
                                                     : diagonal) /
                100.0;
    } else if (unit == "pt") {
        // Absolute units rest on 96 pixels to the inch: 12pt is 12 * 96 / 72 = 16.
        scale = 96.0 / 72.0;
    } else if (unit == "pc") {
        scale = 16.0;
    } else if (unit == "mm") {
        scale = 96.0 / 25.4;
    } else if (unit == "cm") {
        scale = 96.0 / 2.54;
    } else if (unit == "in") {
        scale = 96.0;
    } else if (unit == "em") {
        // Font sizes are not followed, so em stands for a fixed 16 and ex for half of it.
        scale = 16.0;
    } else if (unit == "ex") {
        scale = 8.0;
    } else {
        return std::nullopt;
    }
    // A finite number can still overflow once scaled, hence the second check.
    const double length = value * scale;
    return std::isfinite(length) ? std::optional(length) : std::nullopt;
}

// Adds to the rules already held, so a document's sheets must be passed in document order for
// later ones to win ties. Each rule copies its strings, and css need not outlive the call.
void QVSVGStyleSheet::addRules(std::string_view css) {
    const std::string text = withoutComments(css);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t open = rest.find('{');
        if (open == std::string_view::npos) break;
        const std::size_t close = rest.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view selectors = trimmed(rest.substr(0, open));
        const std::string_view body = rest.substr(open + 1, close - open - 1);
        // Moving on before the checks below lets their "continue" advance to the next block.
        rest = rest.substr(close + 1);
        // At-rules (@media, @font-face) are not rules of shapes.
        if (selectors.empty() || selectors.front() == '@') {
            // Once raised the flag stays up; a block with no selector at all does not raise it.
            skippedSelectors_ = skippedSelectors_ || !selectors.empty();
            continue;
        }
        // Parsed once and copied to every selector of the list, since "a, b { }" becomes two rules
        // with their own specificity.
        const auto declarations = declarationList(body);
        std::string_view list = selectors;
        while (!list.empty()) {
            const std::size_t comma = std::min(list.find(','), list.size());
            const std::string_view selector = trimmed(list.substr(0, comma));
            list = comma < list.size() ? list.substr(comma + 1) : std::string_view();
            Rule rule;
            // Rules are only ever appended, and a refused selector adds none, so this number rises
            // with position in the sheet.
            rule.order = rules_.size();
            rule.declarations = declarations;
            bool simple = !selector.empty();
            std::size_t pos = 0;
            const auto name = [&] {
                const std::size_t start = pos;
                // The cast matters: isalnum is undefined for negative char values, which non-ASCII
                // bytes can be.
                while (pos < selector.size() && (std::isalnum(static_cast<unsigned char>(selector[pos])) ||
                                                 selector[pos] == '-' || selector[pos] == '_'))
                    ++pos;
                return std::string(selector.substr(start, pos - start));
            };
            if (pos < selector.size() && selector[pos] == '*') {
                // The type stays empty, which matches any element and adds nothing to the
                // specificity.
                ++pos;
            } else {
                rule.type = name();
            }
            // Reads the .class and #id parts: "rect.big#a" gives type rect, class big and id a.
            // Any other character, such as the space in "g rect" or the colon in ":hover", makes
            // the selector one that is not supported.
            while (simple && pos < selector.size()) {
                const char kind = selector[pos++];
                const std::string part = name();
                if (part.empty() || (kind != '.' && kind != '#')) {
                    simple = false;
                } else if (kind == '.') {
                    rule.classes.push_back(part);
                } else {
                    rule.id = part;
                }
            }
            if (!simple) {
                skippedSelectors_ = true;
                continue;
            }
            // For "rect.big#a" this is 100 + 10 + 1 = 111.
            rule.specificity = (rule.id.empty() ? 0 : 100) + 10 * static_cast<int>(rule.classes.size()) +
                               (rule.type.empty() ? 0 : 1);
            rules_.push_back(std::move(rule));
        }
    }
}

// Returns the declarations of the matching rules from weakest to strongest, so a caller that
// assigns them in turn ends with the right one.
std::vector<std::pair<std::string, std::string>> QVSVGStyleSheet::declarationsFor(const XMLNode& element) const {
    std::vector<const Rule*> matched;
    for (const Rule& rule : rules_) {
        if (!rule.type.empty() && element.localName() != rule.type) continue;
        // An element without an id compares as nothing and so never equals a wanted id.
        if (!rule.id.empty() && element.attributeView("id") != std::optional<std::string_view>(rule.id)) continue;
        if (!std::all_of(rule.classes.begin(), rule.classes.end(),
                         [&](const std::string& wanted) { return hasClass(element, wanted); }))
            continue;
        matched.push_back(&rule);
    }
    // Specificity decides first and sheet order breaks ties: ".big" (10) lands after "rect" (1)
    // wherever the two were written.
    std::stable_sort(matched.begin(), matched.end(), [](const Rule* a, const Rule* b) {
        return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
    });
    std::vector<std::pair<std::string, std::string>> declarations;
    for (const Rule* rule : matched)
        declarations.insert(declarations.end(), rule->declarations.begin(), rule->declarations.end());
    return declarations;
}

std::map<std::string, std::string> QVSVGDeclarations(const XMLNode& element, const QVSVGStyleSheet& sheet) {
    static constexpr const char* kPresentationAttributes[] = {
        "fill",           "fill-opacity",      "fill-rule",         "stroke",          "stroke-opacity",
        "stroke-width",   "stroke-linecap",    "stroke-linejoin",   "stroke-miterlimit", "stroke-dasharray",
        "stroke-dashoffset", "opacity",        "display",           "visibility",      "color",
        "clip-path",      "clip-rule",         "mask",              "filter",          "stop-color",
        "stop-opacity",   "marker-start",      "marker-mid",        "marker-end",      "marker"};
    // The three sources are written in rising priority, each over the last: with fill="red", a
    // sheet rule of blue and style="fill: green", the result is green. Reordering these steps
    // changes the cascade.
    std::map<std::string, std::string> properties;
    for (const char* name : kPresentationAttributes) {
        if (auto value = element.attributeView(name)) properties[name] = std::string(trimmed(*value));
    }
    if (!sheet.empty()) {
        for (auto& [name, value] : sheet.declarationsFor(element)) properties[name] = value;
    }
    if (const auto declarations = element.attributeView("style")) {
        for (auto& [name, value] : declarationList(*declarations)) properties[name] = std::move(value);
    }
    return properties;
}

// Nothing means the text is no paint, and QVSVGStyleOf then keeps the inherited one; "none" is a
// real answer and replaces it.
std::optional<QVSVGPaint> QVSVGPaintFromText(std::string_view text, const QVCSSColor& current) {
    text = trimmed(text);
    const std::string lower = lowerCase(text);
    if (lower == "none") return QVSVGPaint{};
    if (lower == "currentcolor") return QVSVGPaint{QVSVGPaint::Kind::color, current, false, {}};
    if (const auto id = referenceID(text)) {
        QVSVGPaint paint{QVSVGPaint::Kind::reference, {}, false, *id};
        // What follows the bracket is used when the reference cannot be: "url(#g) red" gives the
        // id g with red as fallback. hasFallback stays false if that text is not a colour.
        const std::string_view fallback = trimmed(text.substr(text.find(')') + 1));
        if (lowerCase(fallback) == "currentcolor") {
            paint.color = current;
            paint.hasFallback = true;
        } else if (const auto colour = QVCSSColorFromText(fallback)) {
            paint.color = *colour;
            paint.hasFallback = true;
        }
        return paint;
    }
    if (const auto colour = QVCSSColorFromText(text)) return QVSVGPaint{QVSVGPaint::Kind::color, *colour, false, {}};
    return std::nullopt;
}

QVSVGStyle QVSVGStyleOf(const XMLNode& element, const QVSVGStyle& parent, const QVSVGViewport& viewport,
                        const QVSVGStyleSheet& sheet) {
    // Copying the parent is how inheritance works here; the resets that follow cover the
    // properties that belong to one element alone. A new field that must not be inherited needs a
    // reset too.
    QVSVGStyle style = parent;
    style.opacity = 1.0;
    // A child of a hidden group starts as shown, so this flag speaks for its own element only and
    // the caller has to skip the subtree.
    style.displayNone = false;
    style.clipPath.clear();
    style.mask.clear();
    style.filter.clear();
    style.notes.clear();
    // The views handed out by the lambda below point into this map, so it must stay alive and
    // unchanged while they are used.
    const std::map<std::string, std::string> properties = QVSVGDeclarations(element, sheet);
    const auto value = [&](const char* name) -> std::optional<std::string_view> {
        const auto found = properties.find(name);
        // "inherit" is treated like a missing property, leaving the field as the copy and the
        // resets set it.
        if (found == properties.end() || found->second == "inherit") return std::nullopt;
        return std::string_view(found->second);
    };
    // The colour first: "currentColor" in this element's own paints means it.
    if (const auto text = value("color")) {
        if (const auto colour = QVCSSColorFromText(*text)) style.color = *colour;
    }
    const auto paint = [&](const char* name, QVSVGPaint& target) {
        if (const auto text = value(name)) {
            if (const auto read = QVSVGPaintFromText(*text, style.color)) target = *read;
        }
    };
    paint("fill", style.fill);
    paint("stroke", style.stroke);
    // Values outside the range are clamped, not refused: "150%" reads as 1.5 and becomes 1.
    const auto fraction = [&](const char* name, double& target) {
        if (const auto text = value(name)) {
            if (const auto number = plainNumber(*text)) target = std::clamp(*number, 0.0, 1.0);
        }
    };
    fraction("fill-opacity", style.fillOpacity);
    fraction("stroke-opacity", style.strokeOpacity);
    fraction("opacity", style.opacity);
    if (const auto text = value("fill-rule")) style.fillEvenOdd = trimmed(*text) == "evenodd";
    if (const auto text = value("clip-rule")) style.clipEvenOdd = trimmed(*text) == "evenodd";
    if (const auto text = value("stroke-width")) {
        // A negative width is ignored and the inherited one stays, while zero is accepted.
        if (const auto width = QVSVGLength(*text, viewport, QVSVGLengthAxis::other); width && *width >= 0)
            style.strokeWidth = *width;
    }
    if (const auto text = value("stroke-linecap")) {
        if (const auto cap = capNumber(trimmed(*text))) style.lineCap = *cap;
    }
    if (const auto text = value("stroke-linejoin")) {
        bool approximated = false;
        if (const auto join = joinNumber(trimmed(*text), approximated)) style.lineJoin = *join;
        if (approximated) style.notes.push_back("arc line joins");
    }
    if (const auto text = value("stroke-miterlimit")) {
        // Limits below 1 are not valid, so they leave the inherited limit in place.
        if (const auto limit = plainNumber(*text); limit && *limit >= 1) style.miterLimit = *limit;
    }
    // Unlike most properties, a list that is "none" or cannot be read clears the inherited dashes
    // instead of keeping them.
    if (const auto text = value("stroke-dasharray")) {
        std::vector<double> dashes;
        bool valid = trimmed(*text) != "none";
        std::string_view rest = *text;
        while (valid && !rest.empty()) {
            const std::size_t end = std::min(rest.find_first_of(", \t\n\r"), rest.size());
            const std::string_view item = rest.substr(0, end);
            rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
            // In "5, 3" the comma and the space each end an item, leaving an empty one between
            // them to skip.
            if (trimmed(item).empty()) continue;
            const auto length = QVSVGLength(item, viewport, QVSVGLengthAxis::other);
            valid = length && *length >= 0;
            if (valid) dashes.push_back(*length);
            // More than 64 entries makes the whole list invalid, which bounds the work a document
            // can ask for.
            valid = valid && dashes.size() <= 64;
        }
        // An odd list repeats; one that sums to nothing draws solid.
        if (valid && dashes.size() % 2 == 1) {
            // "5 3 2" becomes 5 3 2 5 3 2, so dashes and gaps pair up. The count is taken first
            // because the loop grows the list.
            const std::size_t n = dashes.size();
            for (std::size_t i = 0; i < n; ++i) dashes.push_back(dashes[i]);
        }
        double sum = 0;
        for (double dash : dashes) sum += dash;
        style.dashArray = valid && sum > 0 ? dashes : std::vector<double>{};
    }
    if (const auto text = value("stroke-dashoffset")) {
        if (const auto offset = QVSVGLength(*text, viewport, QVSVGLengthAxis::other)) style.dashOffset = *offset;
    }
    if (const auto text = value("visibility")) {
        const std::string_view v = trimmed(*text);
        // Visibility is inherited, so a child can show itself again inside a hidden parent;
        // unknown words change nothing.
        if (v == "visible") {
            style.visible = true;
        } else if (v == "hidden" || v == "collapse") {
            style.visible = false;
        }
    }
    if (const auto text = value("display")) style.displayNone = trimmed(*text) == "none";
    // "none" is no reference, so the field stays empty from the reset above.
    const auto reference = [&](const char* name, std::string& target) {
        if (const auto text = value(name)) {
            if (const auto id = referenceID(*text)) target = *id;
        }
    };
    reference("clip-path", style.clipPath);
    reference("mask", style.mask);
    reference("filter", style.filter);
    // One note per element is enough, however many marker properties it has.
    for (const char* marker : {"marker", "marker-start", "marker-mid", "marker-end"}) {
        if (const auto text = value(marker); text && trimmed(*text) != "none") {
            style.notes.push_back("markers");
            break;
        }
    }
    return style;
}

}  // namespace vantrel
