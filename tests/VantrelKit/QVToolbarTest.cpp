/*
 * Checks a toolbar's layout, hit testing and drawing without a real canvas. The same items and
 * settings feed all three: they fix the button rectangles, which decide both what a point hits and
 * where things are drawn. Drawing goes to a recorder that keeps symbols and texts and counts
 * filled polygons, so lit and hovered buttons show up as numbers.
 */
#include "VantrelKit/QVToolbar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Only the first item has a shortcut, so it alone widens when labels are shown. The separator
// takes up an index too: the buttons are 0, 2 and 3.
QVToolbar threeTools() {
    return QVToolbar({QVToolbarItem::itemWithIcon("cursorarrow", 101, "^V"), QVToolbarItem::separator(),
                      QVToolbarItem::itemWithIcon("grid", 110), QVToolbarItem::itemWithIcon("circle.fill", 104)});
}

// Counts what a toolbar draws, and keeps the symbols and texts.
class RecordingDrawing final : public FxOSCDrawing {
public:
    std::vector<std::string> symbols, texts;
    // Counts polygons only; ellipses are ignored.
    int fills = 0;
    double width() const override { return 800; }
    double height() const override { return 600; }
    void strokePath(std::span<const FxOSCPoint>, bool, FxColor, double, std::span<const double>) override {}
    void fillPolygon(std::span<const FxOSCPoint>, FxColor) override { ++fills; }
    void strokeEllipse(FxOSCPoint, double, double, FxColor, double) override {}
    void fillEllipse(FxOSCPoint, double, double, FxColor) override {}
    void drawText(FxOSCPoint, std::string_view text, FxColor, double) override { texts.emplace_back(text); }
    void drawSymbol(std::string_view name, FxOSCPoint, double, FxColor) override { symbols.emplace_back(name); }
};

TEST(QVToolbar, LaysItsItemsOutInARowAroundTheAnchor) {
    QVToolbar toolbar = threeTools();
    toolbar.setCompactIconCapsuleStyle(true);
    toolbar.setUiScale(2);
    toolbar.setUsesAnchorCenter(true);
    toolbar.setAnchorCenter({400, 100});
    // Three buttons of 26 points, one separator of 9 and padding of 4 each side, all doubled.
    const auto frame = toolbar.toolbarFrame();
    // (78 + 9 + 8) * 2 = 190, which puts the left edge at 400 - 95 = 305.
    EXPECT_DOUBLE_EQ(frame.width, (3 * 26 + 9 + 8) * 2);
    EXPECT_DOUBLE_EQ(frame.height, (26 + 8) * 2);
    EXPECT_DOUBLE_EQ(frame.x + frame.width / 2, 400);
    EXPECT_DOUBLE_EQ(frame.y + frame.height / 2, 100);
    EXPECT_DOUBLE_EQ(toolbar.buttonRectAtIndex(0).x, frame.x + 8);
    // Past the padding (8), the first button (52) and the separator (18), all doubled: 305 + 78 =
    // 383.
    EXPECT_DOUBLE_EQ(toolbar.buttonRectAtIndex(2).x, frame.x + 8 + 52 + 18);
    // An index past the last item gives an empty rectangle.
    EXPECT_DOUBLE_EQ(toolbar.buttonRectAtIndex(9).width, 0);
    // Shortcut labels take room when the style is not compact.
    toolbar.setCompactIconCapsuleStyle(false);
    EXPECT_DOUBLE_EQ(toolbar.buttonRectAtIndex(0).width, (26 + 12) * 2);
}

// A button answers with its tag, the rest of the toolbar with -1 and anything outside with 0. The
// first button is 38 wide, 26 plus 12 for its label, so the separator begins at 4 + 38 = 42.
TEST(QVToolbar, HitTestsButtonsSeparatorsAndTheOutside) {
    QVToolbar toolbar = threeTools();
    toolbar.setAnchorCenter({0, 0});  // bottom-left at the origin, scale 1
    struct Case {
        const char* name;
        double x, y;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"first button (with its label)", 10, 15, 101},
        {"separator", 4 + 38 + 4, 15, -1},
        {"padding", 2, 2, -1},
        {"grid button", 4 + 38 + 9 + 10, 15, 110},
        {"last button", 4 + 38 + 9 + 26 + 10, 15, 104},
        {"right of the toolbar", 200, 15, 0},
        {"above", 10, 40, 0},
        {"not a number", NAN, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toolbar.hitTestAtX(c.x, c.y), c.expected);
    }
}

TEST(QVToolbar, DrawsSymbolsLabelsAndTheActiveItems) {
    QVToolbar toolbar = threeTools();
    toolbar.setActiveTags({101, 110});
    RecordingDrawing drawing;
    toolbar.draw(drawing);
    EXPECT_EQ(drawing.symbols, (std::vector<std::string>{"cursorarrow", "grid", "circle.fill"}));
    EXPECT_EQ(drawing.texts, std::vector<std::string>{"^V"});
    EXPECT_EQ(drawing.fills, 3);  // the capsule and two lit buttons
    // Replaces the earlier set of active tags. Had 101 and 110 stayed lit, there would be more
    // than three fills.
    toolbar.setActiveTag(104);
    toolbar.setHoveredTag(110);
    RecordingDrawing hovered;
    toolbar.draw(hovered);
    EXPECT_EQ(hovered.fills, 3);  // the capsule, the lit button and the hovered one
}

}  // namespace
}  // namespace vantrel
