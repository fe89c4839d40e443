/*
 * Holds the list of expression functions and builds the reference text from it. The Markdown opens
 * with fixed sections on lane links, variables and operators, then adds one line per entry of the
 * list, so a function added there appears in the reference without a second edit. This code only
 * describes the functions; it evaluates nothing.
 */
#include "VantrelKit/QVExprCatalog.hpp"

namespace vantrel {

// Built at the first call, which C++ makes safe across threads, and kept until the program ends,
// so callers may hold on to the reference. The order of the entries is also their order in the
// reference.
const std::vector<QVExprCatalogFunction>& QVExprCatalogFunctions() {
    static const std::vector<QVExprCatalogFunction> functions = {
        {"vec2", "vec2(x, y)", "A point from an x and a y; vec2(s) repeats one value."},
        {"rect", "rect(min, max)", "A rectangle from its two corner points."},
        {"ringExtent", "ringExtent(norm)", "The ring size for a 0 to 1 value, on the shared ring curve."},
        {"ringNorm", "ringNorm(r)", "A ring size back to its 0 to 1 value."},
        {"min", "min(a, b)", "The smaller of two values, per component."},
        {"max", "max(a, b)", "The larger of two values, per component."},
        {"abs", "abs(x)", "The value without its sign, per component."},
        {"clamp", "clamp(x, lo, hi)", "The value kept within a low and a high bound."},
        {"length", "length(v)", "The length of a vector."},
        {"normalize", "normalize(v)", "The vector scaled to length 1."},
        {"distance", "distance(a, b)", "The distance between two points."},
        {"dot", "dot(a, b)", "The dot product of two vectors."},
        {"mix", "mix(a, b, t)", "A blend from a to b as t runs from 0 to 1."},
        {"pow", "pow(a, b)", "a to the power b."},
        {"sqrt", "sqrt(x)", "The square root."},
        {"sin", "sin(x)", "The sine of an angle in radians."},
        {"cos", "cos(x)", "The cosine of an angle in radians."},
    };
    return functions;
}

// Builds a new string at each call and keeps no copy. The fixed part is a single literal made of
// adjacent pieces, so line breaks appear only where a piece ends in one; a sentence split over two
// pieces needs its space at the end of the first.
std::string QVExprCatalogMarkdown() {
    std::string text =
        "# Expression reference\n"
        "\n"
        "## Lane links\n"
        "\n"
        "A lane's expression can make it follow a lane of another effect instance in the same project. "
        "The follower takes the source lane's value at the same moment of the project, so clips that "
        "start at different times stay in step.\n"
        "\n"
        "- `${Effect Name.Lane}`: the lane `Lane` of the instance shown as `Effect Name` in the link "
        "sources. It is stored by the instance's identity, so renaming the effect keeps the link.\n"
        "- An expression is exactly one such reference. When the source is gone or gives no value, the "
        "lane shows its own keyposes.\n"
        "\n"
        "## On-screen control expressions\n"
        "\n"
        "Control expressions map a control's value to a place in the frame and back. They work on "
        "scalars, points (x, y) and rectangles (min x, min y, max x, max y); operators act per "
        "component, and a scalar pairs with every component.\n"
        "\n"
        "### Variables\n"
        "\n"
        "- `pi`: 3.14159, half a turn in radians.\n"
        "- The names the plug-in offers for its control (the drag position, the frame corners, the "
        "aspect); a name it does not offer is refused.\n"
        "\n"
        "### Operators and members\n"
        "\n"
        "- `+ - * /`, unary `-` and `+`, parentheses.\n"
        "- `.x .y .z .w` and swizzles such as `.yx`; on a rectangle `.min` and `.max` (its corners), "
        "`.width` and `.height`.\n"
        "\n"
        "### Functions\n"
        "\n";
    // The fixed text ends with the Functions heading and a blank line, so the entries start a list
    // of their own. The sqrt entry becomes a bullet with sqrt(x) as code, then a colon and "The
    // square root."
    for (const auto& function : QVExprCatalogFunctions()) {
        text += "- `";
        // The signature stands between backticks, so one inside it would end the code span early.
        // The summary is added as it is, and Markdown signs in it would take effect.
        text += function.signature;
        text += "`: ";
        text += function.summary;
        text += "\n";
    }
    return text;
}

}  // namespace vantrel
