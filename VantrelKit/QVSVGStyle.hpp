#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/XML/XMLDocument.hpp"
#include "VantrelKit/QVCSSColor.hpp"

namespace vantrel {

// The painting properties of SVG elements as the SVG parser reads them: lengths with their units,
// paints, and the cascade of presentation attributes, the document's style sheet and "style"
// declarations, inherited down the tree. Pure; any thread.

// The size of the viewport lengths in per cent refer to, in user units.
struct QVSVGViewport {
    double width = 0.0;
    double height = 0.0;
};

enum class QVSVGLengthAxis { horizontal, vertical, other };

// A length in user units: a number with no unit or px, pt, pc, mm, cm, in, em (16 px) or ex (8 px),
// or a percentage of the viewport's width, height or normalised diagonal. Nothing when the text
// is no length.
std::optional<double> QVSVGLength(std::string_view text, const QVSVGViewport& viewport, QVSVGLengthAxis axis);

struct QVSVGPaint {
    enum class Kind { none, color, reference };
    Kind kind = Kind::none;
    QVCSSColor color;       // a colour, and for a reference its fallback when `hasFallback`
    bool hasFallback = false;
    std::string reference;  // the ID "url(#ID)" names
};

// The rules of a document's <style> elements whose selectors are a type, "*", a class, an ID or a
// type with classes or an ID ("rect.a", "#b", ".a.b"), each with its specificity and order;
// selectors with combinators, attributes or pseudo-classes are passed over.
class QVSVGStyleSheet {
public:
    // Adds the rules of one style sheet's text.
    void addRules(std::string_view css);
    // The declarations of the rules the element matches, weakest first.
    std::vector<std::pair<std::string, std::string>> declarationsFor(const XMLNode& element) const;
    bool empty() const { return rules_.empty(); }
    // Whether some selector was passed over.
    bool skippedSelectors() const { return skippedSelectors_; }

private:
    struct Rule {
        std::string type;  // empty for any
        std::vector<std::string> classes;
        std::string id;
        int specificity = 0;
        std::size_t order = 0;
        std::vector<std::pair<std::string, std::string>> declarations;
    };
    std::vector<Rule> rules_;
    bool skippedSelectors_ = false;
};

// The properties an element's own attributes, the style sheet and its "style" attribute give, in
// that order of strength (a later one wins); names and values trimmed, "!important" dropped.
std::map<std::string, std::string> QVSVGDeclarations(const XMLNode& element, const QVSVGStyleSheet& sheet);

struct QVSVGStyle {
    // Inherited.
    QVSVGPaint fill{QVSVGPaint::Kind::color, QVCSSColor{}, false, {}};
    double fillOpacity = 1.0;
    bool fillEvenOdd = false;
    bool clipEvenOdd = false;
    QVSVGPaint stroke;
    double strokeOpacity = 1.0;
    double strokeWidth = 1.0;
    int lineCap = 0;   // 0 butt, 1 round, 2 square
    int lineJoin = 0;  // 0 miter, 1 round, 2 bevel
    double miterLimit = 4.0;
    std::vector<double> dashArray;  // user units; empty for a solid line
    double dashOffset = 0.0;
    bool visible = true;
    QVCSSColor color;  // what "currentColor" names
    // Not inherited.
    double opacity = 1.0;
    bool displayNone = false;
    std::string clipPath;  // the IDs the element's url(#ID) references name
    std::string mask;
    std::string filter;
    // Properties the element asked for that the parser reads approximately or not at all, for the
    // parser's one log line (such as "markers").
    std::vector<std::string> notes;
};

// The style of an element whose parent has `parent`. Values that do not read keep what the parent
// gives (or the initial value for properties that are not inherited).
QVSVGStyle QVSVGStyleOf(const XMLNode& element, const QVSVGStyle& parent, const QVSVGViewport& viewport,
                        const QVSVGStyleSheet& sheet);

// A paint as written: "none", a colour, "currentColor" (as `current`), or "url(#ID)" with an
// optional fallback colour. Nothing for anything else.
std::optional<QVSVGPaint> QVSVGPaintFromText(std::string_view text, const QVCSSColor& current);

}  // namespace vantrel
