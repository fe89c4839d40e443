/*
 * Drives the shader rack strip through its public callbacks and child widgets, without a host
 * application around it. The fixture builds one strip, records what it reports in `selected` and
 * `moves`, and `apply` pushes rows into it, shows it and runs the event loop so that geometry and
 * visibility can be read. Clicks go through QTest or `click()`, while drags are made up of Qt
 * events sent straight to the document view. Boxes are looked up anew through `box`, because a
 * selection rebuilds them.
 */
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include "Platform/UI/Palette.hpp"
#include "VantrelKit/UI/QVListControls.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// The display name comes from the ID, so "A" shows as "Shader A", which is the text the name check
// expects.
LumethRackEntry row(std::string id, bool enabled = true) {
    return {id, "Shader " + id, "sparkles", enabled};
}

// Searches all descendants by object name and by type, and gives null when either does not match.
// Callers that dereference the result depend on the control being there.
template <typename T>
T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(name);
}

class LumethShaderRackViewTest : public ::testing::Test {
protected:
    // The application object has to exist before the first widget is built, since Qt aborts when a
    // QWidget is made without one.
    LumethShaderRackViewTest() {
        testing::qtTestApplication();
        strip = std::make_unique<LumethShaderRackView>();
        strip->resize(380, static_cast<int>(LumethShaderRackView::stripHeight()));
        // Samples the highlight inside the callback, not after the click, so a test can tell
        // whether the strip moved it before reporting. With no boxes it asks about index -1.
        strip->onSelectEntry = [this](const std::string& id) {
            selected.push_back(id);
            highlightedWhenReported = strip->isBoxSelected(strip->orderedBoxViews().empty() ? -1 : indexOf(id));
        };
        strip->onMoveEntry = [this](const std::string& id, long target) { moves.emplace_back(id, target); };
    }

    // The defaults describe the plain case: A selected, preview mode 0, nothing previewed and
    // nothing refused.
    void apply(std::vector<LumethRackEntry> rows, std::string selectedID = "A", long mode = 0,
               std::optional<std::string> previewEntry = std::nullopt,
               std::optional<std::set<std::string>> refused = std::nullopt) {
        std::optional<std::string> reason;
        // The reason travels only with a refused set; without one the strip gets no reason either.
        if (refused) reason = "No keypose at the current frame";
        strip->applyEntries(std::move(rows), selectedID, mode, previewEntry, refused, reason);
        // Showing the strip and running pending events lets the layout settle. Without that, box
        // geometry and `isVisible` would not yet reflect the new rows.
        strip->show();
        QApplication::processEvents();
    }
    // Gives -1 for an ID that is not in the strip's entries. Passing that on to `box` would throw,
    // because the cast makes it a huge index that `at` rejects.
    long indexOf(const std::string& id) const {
        const auto& rows = strip->entries();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].entryID == id) return static_cast<long>(i);
        }
        return -1;
    }
    LumethRackBox* box(long index) const { return strip->orderedBoxViews().at(static_cast<std::size_t>(index)); }
    // Takes a point level with the box's middle, in the coordinates of the box's parent. For a box
    // at left 100 and 80 wide, 0.25 gives x 120 in the left half and 0.75 gives x 160 in the right
    // half.
    QPointF docPoint(long index, double fractionAcross) const {
        const QRect frame = box(index)->geometry();
        return {frame.left() + frame.width() * fractionAcross, frame.center().y() + 0.0};
    }
    // Sends a drag of `data` over the document view at the point, then drops it there.
    bool dragAndDrop(QMimeData* data, QPointF at, bool drop = true) {
        // `sendEvent` delivers at once and skips the platform's own drag loop, so enter, move and
        // drop must be sent here in the order Qt would send them.
        LumethRackDocView* doc = strip->docView();
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(doc, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(doc, &move);
        // The answer is taken from the move event, so it is known even when `drop` is false. The
        // drop is sent whether or not the move was accepted, which lets a test prove that a
        // refused drag changes nothing.
        const bool accepted = move.isAccepted();
        if (drop) {
            QDropEvent dropEvent(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(doc, &dropEvent);
            QApplication::processEvents();
        }
        return accepted;
    }

    std::unique_ptr<LumethShaderRackView> strip;
    std::vector<std::string> selected;
    bool highlightedWhenReported = false;
    // Each pair holds the entry's ID and the target position, counted in the order before the
    // entry is taken out.
    std::vector<std::pair<std::string, long>> moves;
};

TEST_F(LumethShaderRackViewTest, OneEntryShowsOnlyGlyphAndName) {
    apply({row("A")});
    ASSERT_EQ(strip->orderedBoxViews().size(), 1u);
    EXPECT_TRUE(strip->connectorViews().empty());
    LumethRackBox* only = box(0);
    EXPECT_NE(child<QVListGlyphView>(only, "LumethRackGlyph"), nullptr);
    EXPECT_EQ(child<QVListNameLabel>(only, "LumethRackName")->text(), "Shader A");
    // Looked up as plain QWidget, so a control of any class under one of these names would fail
    // the test.
    for (const char* absent : {"LumethRackEnable", "LumethRackPreviewUpToHere", "LumethRackPreviewSolo", "LumethRackRemove"}) {
        EXPECT_EQ(child<QWidget>(only, absent), nullptr) << absent;
    }
    // The add button closes the chain.
    EXPECT_GT(strip->addButton()->geometry().left(), only->geometry().right());
    EXPECT_EQ(strip->addButton()->symbolName(), "plus");
}

// A chain longer than the strip scrolls; the "+" stays in view after it.
TEST_F(LumethShaderRackViewTest, TheAddButtonStaysInViewBesideALongChain) {
    apply({row("A"), row("B"), row("C"), row("D")});
    QVListIconButton* add = strip->addButton();
    EXPECT_TRUE(add->isVisible());
    EXPECT_LE(add->geometry().right(), strip->width() - 1);
    EXPECT_GE(add->geometry().left(), 0);
    // Box geometry is relative to the document view, which scrolls inside the strip. It is mapped
    // to strip coordinates before it is compared with the add button, which is placed in the
    // strip.
    const QRect last = box(3)->geometry().translated(strip->docView()->mapTo(strip.get(), QPoint(0, 0)));
    // Guards the premise of the test: if four boxes ever fitted, the checks above would pass
    // without proving anything about overflow.
    EXPECT_GT(last.right(), add->geometry().left()) << "the chain fits; four entries should overflow this strip";
}

// A full rack's "+" takes no click and says why; one entry fewer and it adds again.
TEST_F(LumethShaderRackViewTest, TheAddButtonStopsAtTheRacksLimit) {
    std::vector<LumethRackEntry> rows;
    for (std::size_t i = 0; i < kLumethMaxRackEntries; ++i) rows.push_back(row(std::to_string(i + 1)));
    apply(rows);
    EXPECT_FALSE(strip->addButton()->isEnabled());
    EXPECT_EQ(strip->addButton()->toolTip(), "A rack holds at most 32 shaders");
    // Removing one row and applying again must undo both the disabled state and the tooltip, so
    // neither may stick from the full rack.
    rows.pop_back();
    apply(rows);
    EXPECT_TRUE(strip->addButton()->isEnabled());
    EXPECT_EQ(strip->addButton()->toolTip(), "Add Shader");
}

TEST_F(LumethShaderRackViewTest, ADisabledEntryDimsItsBoxAndTheArrowAfterIt) {
    // B is disabled and not selected, while A is enabled and selected by default, so the two boxes
    // differ in both respects.
    apply({row("A"), row("B", false), row("C")});
    ASSERT_EQ(strip->orderedBoxViews().size(), 3u);
    EXPECT_DOUBLE_EQ(box(0)->alpha(), 1.0);
    EXPECT_DOUBLE_EQ(box(1)->alpha(), 0.8);
    EXPECT_EQ(child<QVListNameLabel>(box(1), "LumethRackName")->textColor(), Palette::secondary());
    EXPECT_EQ(child<QVListNameLabel>(box(0), "LumethRackName")->textColor(), Palette::primary());
    EXPECT_EQ(child<QVListIconButton>(box(1), "LumethRackEnable")->symbolName(), "square");
    EXPECT_EQ(child<QVListIconButton>(box(0), "LumethRackEnable")->symbolName(), "checkmark.square.fill");
    const auto connectors = strip->connectorViews();
    // Three boxes have two arrows between them. Arrow 0 follows A and stays bright; arrow 1
    // follows the disabled B and is dimmed.
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_FALSE(connectors[0]->dimmed());
    EXPECT_TRUE(connectors[1]->dimmed());
    // The selected box carries the accent.
    EXPECT_EQ(box(0)->background(), Palette::withOpacity(Palette::accent(), 0.28));
    EXPECT_EQ(box(1)->background(), Palette::withOpacity(Palette::primary(), 0.07));
}

TEST_F(LumethShaderRackViewTest, ARefusedEntryIgnoresClicksAndSaysWhy) {
    // C is both selected and refused, B is only refused, and A is neither, which covers the three
    // outcomes in one rack.
    apply({row("A"), row("B"), row("C")}, "C", 0, std::nullopt, std::set<std::string>{"B", "C"});
    EXPECT_EQ(box(1)->toolTip(), "No keypose at the current frame");
    // B is enabled here, so the dimming comes from the refusal alone; it has the same strength as
    // for a disabled entry.
    EXPECT_DOUBLE_EQ(box(1)->alpha(), 0.8);
    // The selected entry stays selectable even when the set names it.
    EXPECT_TRUE(strip->isBoxSelectable(2));
    EXPECT_TRUE(box(2)->toolTip().isEmpty());
    QTest::mouseClick(box(1), Qt::LeftButton, {}, QPoint(4, 4));
    // Checked before A is clicked, so that a report from the refused B could not hide behind A's.
    EXPECT_TRUE(selected.empty());
    QTest::mouseClick(box(0), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(selected, std::vector<std::string>{"A"});
    EXPECT_TRUE(highlightedWhenReported);  // the highlight moved before the strip reported it
}

TEST_F(LumethShaderRackViewTest, PreviewButtonsShowTheEntrysMode) {
    // Mode 2 on B is the solo preview; mode 1 would be the one that previews up to the entry.
    apply({row("A"), row("B")}, "A", 2, "B");
    EXPECT_EQ(child<QVListIconButton>(box(1), "LumethRackPreviewSolo")->tint(), Palette::accent());
    EXPECT_EQ(child<QVListIconButton>(box(1), "LumethRackPreviewUpToHere")->tint(), Palette::secondary());
    // The mode belongs to the previewed entry only, so the same button on A keeps the plain tint.
    EXPECT_EQ(child<QVListIconButton>(box(0), "LumethRackPreviewSolo")->tint(), Palette::secondary());
    EXPECT_EQ(child<QVListIconButton>(box(1), "LumethRackPreviewSolo")->symbolName(), "viewfinder");
    EXPECT_EQ(child<QVListIconButton>(box(1), "LumethRackPreviewUpToHere")->symbolName(), "arrow.right.to.line");
}

TEST_F(LumethShaderRackViewTest, ButtonsReportTheirEntry) {
    std::vector<std::string> calls;
    strip->onSetEntryEnabled = [&](const std::string& id, bool on) { calls.push_back("enable " + id + (on ? " 1" : " 0")); };
    strip->onRemoveEntry = [&](const std::string& id) { calls.push_back("remove " + id); };
    strip->onSetPreviewMode = [&](const std::string& id, long mode) { calls.push_back("preview " + id + " " + std::to_string(mode)); };
    // The strip passes the widget that was tapped. Any other widget would leave "add?" in the list
    // and fail the comparison.
    strip->onAddTapped = [&](QWidget* button) { calls.push_back(button == strip->addButton() ? "add" : "add?"); };
    apply({row("A"), row("B", false)});
    // The toggle reports the state being asked for, not the one shown: B is off and reports 1, A
    // is on and reports 0.
    child<QVListIconButton>(box(1), "LumethRackEnable")->click();
    child<QVListIconButton>(box(0), "LumethRackEnable")->click();
    // Removing only reports to the owner. The strip keeps its rows until new ones are applied, so
    // `box(1)` is still there for the solo click below.
    child<QVListIconButton>(box(1), "LumethRackRemove")->click();
    child<QVListIconButton>(box(0), "LumethRackPreviewUpToHere")->click();
    child<QVListIconButton>(box(1), "LumethRackPreviewSolo")->click();
    strip->addButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"enable B 1", "enable A 0", "remove B", "preview A 1", "preview B 2", "add"}));
    EXPECT_EQ(child<QVListIconButton>(box(0), "LumethRackRemove")->toolTip(), "Remove Shader");
    EXPECT_EQ(strip->addButton()->toolTip(), "Add Shader");
}

TEST_F(LumethShaderRackViewTest, EdgeShadowsShowHiddenContent) {
    // Wide enough for two boxes, so nothing is hidden on either side and both shadows stay clear.
    strip->resize(700, strip->height());
    apply({row("A"), row("B")});
    EXPECT_DOUBLE_EQ(strip->leadingShadow()->opacity(), 0);
    EXPECT_DOUBLE_EQ(strip->trailingShadow()->opacity(), 0);

    std::vector<LumethRackEntry> many;
    for (char c = 'A'; c <= 'H'; ++c) many.push_back(row(std::string(1, c)));
    strip->resize(380, strip->height());
    apply(many);
    QScrollBar* bar = strip->scrollArea()->horizontalScrollBar();
    // The scroll range must exceed 16 for the values below to hold: a shadow at half strength
    // after 8 pixels fits one that is full after 16, and at position 0 the whole range is still
    // hidden on the trailing side.
    ASSERT_GT(bar->maximum(), 16);
    EXPECT_DOUBLE_EQ(strip->leadingShadow()->opacity(), 0);
    EXPECT_DOUBLE_EQ(strip->trailingShadow()->opacity(), 1);
    // Setting the value signals the change at once, so the shadow can be read without running the
    // event loop.
    bar->setValue(8);
    EXPECT_DOUBLE_EQ(strip->leadingShadow()->opacity(), 0.5);
}

TEST_F(LumethShaderRackViewTest, DroppingABoxMovesItsEntry) {
    apply({row("A"), row("B"), row("C")});
    struct Case {
        long from;
        long onto;
        double across;
        std::vector<std::pair<std::string, long>> moves;
    };
    // A target is a gap between boxes in the old order. The right half of box 1 means gap 2, the
    // left half of box 0 means gap 0. For A itself, gaps 0 and 1 both leave it where it is, so no
    // move is reported.
    const std::vector<Case> cases{
        {0, 1, 0.75, {{"A", 2}}},  // right half of B: after B
        {2, 0, 0.25, {{"C", 0}}},  // left half of A: first
        {0, 0, 0.25, {}},          // its own halves leave the order as it was
        {0, 0, 0.75, {}},
    };
    for (const auto& c : cases) {
        moves.clear();
        // The test owns the data, since hand-made drag events only borrow the pointer; it must
        // outlive every event sent.
        std::unique_ptr<QMimeData> data(box(c.from)->makeDragData());
        // The drag is accepted even where the drop would change nothing, so acceptance alone does
        // not mean a move follows.
        EXPECT_TRUE(dragAndDrop(data.get(), docPoint(c.onto, c.across)));
        EXPECT_EQ(moves, c.moves) << c.from << " onto " << c.onto;
    }
}

TEST_F(LumethShaderRackViewTest, TheDropLineFollowsThePointer) {
    apply({row("A"), row("B"), row("C")});
    std::unique_ptr<QMimeData> data(box(0)->makeDragData());
    const QRect last = box(2)->geometry();
    // Hovers 30 pixels past the last box without dropping, which leaves the line on screen for the
    // checks.
    EXPECT_TRUE(dragAndDrop(data.get(), QPointF(last.right() + 30, last.center().y()), false));
    QWidget* line = strip->docView()->dropLineView();
    EXPECT_TRUE(line->isVisible());
    // Gap 3 is the one after the last of three boxes.
    EXPECT_EQ(strip->docView()->dropIndex(), 3);
    // `left + width` is the first pixel past the box, one more than QRect's `right()`. The line's
    // centre lies 11 pixels beyond it, and the tolerance covers the whole-pixel rounding of
    // `center()`.
    EXPECT_NEAR(line->geometry().center().x(), last.left() + last.width() + 11, 1.0);
    EXPECT_EQ(line->height(), 28);
    // Leaving the strip hides the line, and a drop without a hover moves nothing.
    QDragLeaveEvent leave;
    QApplication::sendEvent(strip->docView(), &leave);
    EXPECT_FALSE(line->isVisible());
    // Carries the same data that the hover accepted, so only the missing hover can explain why
    // nothing moves.
    QDropEvent drop(QPointF(4, 4), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip->docView(), &drop);
    QApplication::processEvents();
    EXPECT_TRUE(moves.empty());
}

TEST_F(LumethShaderRackViewTest, DragsOfOtherThingsAreRefused) {
    apply({row("A"), row("B"), row("C")});
    QMimeData text;
    // The text reads like a box index, yet plain text must not be taken for one.
    text.setText("1");
    EXPECT_FALSE(dragAndDrop(&text, docPoint(1, 0.75)));
    EXPECT_FALSE(strip->docView()->dropLineView()->isVisible());

    // A box of another inspector's strip names an index of that rack.
    LumethShaderRackView other;
    // This strip is never shown; applying entries is enough to create its boxes.
    other.applyEntries({row("X"), row("Y")}, "X", 0, std::nullopt, std::nullopt, std::nullopt);
    std::unique_ptr<QMimeData> foreign(other.orderedBoxViews().at(0)->makeDragData());
    // Index 0 also exists in the strip under test, so accepting the foreign data would move A
    // instead of X.
    EXPECT_FALSE(dragAndDrop(foreign.get(), docPoint(2, 0.75)));
    EXPECT_TRUE(moves.empty());
}

TEST_F(LumethShaderRackViewTest, APressSelectsAndASmallMoveStartsNoDrag) {
    apply({row("A"), row("B")});
    LumethRackBox* second = box(1);
    // Taken before the press, because the press rebuilds the boxes and the old one may no longer
    // have its place in the strip.
    const QPointF down = second->mapToGlobal(QPointF(10, 10));
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(10, 10));
    // Selection happens on the press itself; no release has been sent yet.
    EXPECT_EQ(selected, std::vector<std::string>{"B"});
    // The press rebuilt the boxes; the pressed one still gets the rest of the gesture.
    QMouseEvent move(QEvent::MouseMove, QPointF(13, 10), down + QPointF(3, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The event goes to the box that was pressed, so that object must outlive the rebuild. In a Qt
    // move event the held button is listed among the buttons, while the changed button is none.
    QApplication::sendEvent(second, &move);
    EXPECT_FALSE(second->dragging());
}

}  // namespace
}  // namespace vantrel
