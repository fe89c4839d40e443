/*
 * Shows the layer list in a real widget and drives it with clicks, keys, menu actions and drops,
 * then checks the layers in the parameter store behind it. Edits made in the view go through its
 * model into that store, so the tests compare the stored order and names as well as the rows on
 * screen. Layout and the rename field need the Qt event loop, which is why events are processed
 * before geometry or a new field is read.
 */
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>

#include "VantrelKit/UI/QVInlineRenameField.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerListFixtures.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

QVBezierPath listLayer(const std::string& id, const std::string& parent = "") {
    QVBezierPath made;
    made.layerID = id;
    made.name = id;
    made.parentGroupID = parent;
    return made;
}

// A list over a parameter holding the layers; the store stays reachable through `store`.
struct ShownList {
    // Non-owning: the view receives the unique_ptr, so this pointer is good only while the view
    // lives.
    testing::ParameterStore* store = nullptr;
    std::unique_ptr<SkorraLayerListView> view;

    explicit ShownList(const std::vector<QVBezierPath>& layers) {
        // Has to come before the view, since Qt allows no widget without a QApplication.
        testing::qtTestApplication();
        auto owned = std::make_unique<testing::ParameterStore>();
        owned->setLayers(layers);
        // Taken before the move below, which leaves `owned` null.
        store = owned.get();
        view = std::make_unique<SkorraLayerListView>(std::move(owned));
        view->resize(200, 300);
        view->show();
        // Lets the show and layout events run, so rows have their final geometry before a test
        // clicks or measures them.
        QApplication::processEvents();
    }
    // Reads the store rather than the rows, so a check on the order proves the edit was written.
    std::vector<std::string> ids() const {
        std::vector<std::string> ids;
        for (const QVBezierPath& l : store->layers())
            ids.push_back(l.layerID);
        return ids;
    }
    SkorraLayerRow* row(std::size_t position) const { return view->orderedRowViews().at(position); }
    QPoint rowCentre(std::size_t position) const { return row(position)->rect().center(); }
    // Gives a drop height in the coordinates of the rows' parent: the row's top plus a share of
    // its height. A row at y 40 that is 20 high gives 58 for a share of 0.9, near its lower edge.
    double documentY(std::size_t position, double share) const {
        SkorraLayerRow* r = row(position);
        return r->mapTo(r->parentWidget(), QPoint(0, 0)).y() + r->height() * share;
    }
};

std::vector<QVBezierPath> threeLayers() {
    return {listLayer("A"), listLayer("B"), listLayer("C")};
}

TEST(SkorraLayerListView, RowsShowTheLayersAndAClickSelects) {
    ShownList list(threeLayers());
    ASSERT_EQ(list.view->orderedRowViews().size(), 3u);
    std::optional<std::string> primary;
    list.view->onPrimaryLayerSelected = [&](const std::optional<std::string>& id) { primary = id; };
    QTest::mouseClick(list.row(1), Qt::LeftButton, {}, list.rowCentre(1));
    EXPECT_EQ(primary, "B");
    // Shift keeps B from the first click and adds C, so both are selected in list order.
    QTest::mouseClick(list.row(2), Qt::LeftButton, Qt::ShiftModifier, list.rowCentre(2));
    EXPECT_EQ(list.view->selectedLayerIDs(), (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(list.row(1)->selectedLook());

    ShownList empty({});
    EXPECT_TRUE(empty.view->orderedRowViews().empty());
}

TEST(SkorraLayerListView, TheWellShowsItsEmptyStateCentredAndShadesWhereRowsLieBeyond) {
    ShownList empty({});
    QWidget* state = empty.view->emptyState();
    ASSERT_TRUE(state->isVisible());
    EXPECT_FALSE(state->findChild<QLabel*>("SkorraLayerListEmptySymbol")->pixmap().isNull());
    EXPECT_FALSE(empty.view->hintRow()->findChild<QLabel*>("SkorraLayerListHintSymbol")->pixmap().isNull());
    // One tall and one wide size, so centring is checked on both axes after a resize.
    for (const QSize size : {QSize(200, 300), QSize(320, 180)}) {
        empty.view->resize(size);
        QApplication::processEvents();
        // Both centres are in the parent's coordinates. QRect rounds centres to whole pixels (a
        // width of 200 starting at 0 gives 99), hence the tolerance of one pixel over both axes
        // together.
        const QPoint offset = state->geometry().center() - state->parentWidget()->rect().center();
        EXPECT_LE(offset.manhattanLength(), 1) << size.width() << " x " << size.height();
    }
    EXPECT_EQ(empty.view->topShade()->strength(), 0);
    EXPECT_EQ(empty.view->bottomShade()->strength(), 0);

    std::vector<QVBezierPath> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(listLayer("L" + std::to_string(i)));
    ShownList list(many);
    EXPECT_FALSE(list.view->emptyState()->isVisible());
    QScrollBar* bar = list.view->findChild<QScrollArea*>()->verticalScrollBar();
    // Without a scroll range the shade checks below would mean nothing, so the test stops here if
    // the rows fit.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(list.view->topShade()->strength(), 0);
    EXPECT_EQ(list.view->bottomShade()->strength(), 1);
    // No events are processed after this, so the shades must follow the scroll bar's change
    // directly.
    bar->setValue(bar->maximum());
    EXPECT_EQ(list.view->topShade()->strength(), 1);
    EXPECT_EQ(list.view->bottomShade()->strength(), 0);
    // Taller than all rows: no shade.
    list.view->resize(200, 1200);
    // Thirty rows fit into 1200 pixels only while each takes at most 40; taller rows would need a
    // larger size here.
    QApplication::processEvents();
    EXPECT_EQ(list.view->topShade()->strength(), 0);
    EXPECT_EQ(list.view->bottomShade()->strength(), 0);
}

TEST(SkorraLayerListView, DoubleClickRenamesInPlace) {
    ShownList list(threeLayers());
    QTest::mouseDClick(list.row(0), Qt::LeftButton, {}, list.rowCentre(0));
    QApplication::processEvents();
    QVInlineRenameField* field = list.view->renameField();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Typing then replaces the old name; otherwise the keys would be added to "A".
    field->selectAll();
    // The surrounding spaces are there to be trimmed: the stored name is "Title".
    QTest::keyClicks(field, "  Title ");
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(list.store->layers()[0].name, "Title");
    EXPECT_FALSE(list.view->model().editingIndex());

    // Starts the rename through the model, without the mouse, so the view has to open a field in
    // response to the model alone. The field is fetched anew because the earlier pointer belonged
    // to the finished rename.
    list.view->model().beginRename(1);
    QApplication::processEvents();
    ASSERT_NE(list.view->renameField(), nullptr);
    list.view->renameField()->setText("Lost");
    QTest::keyClick(list.view->renameField(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(list.store->layers()[1].name, "B") << "Escape keeps the old name";
}

TEST(SkorraLayerListView, ContextMenuOffersTheRowsEdits) {
    std::vector<QVBezierPath> layers = threeLayers();
    // A child points to its group by the group's groupID, not its layerID: B's parent is "g-A",
    // while the group layer itself is "A".
    layers[0].isGroup = true;
    layers[0].groupID = "g-A";
    layers[1].parentGroupID = "g-A";
    ShownList list(layers);
    const auto titles = [&](std::size_t index) {
        std::vector<std::string> texts;
        // The caller owns the menu and the actions go with it, so only their texts are copied out.
        const std::unique_ptr<QMenu> menu = list.view->contextMenuForIndex(index);
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return texts;
    };
    EXPECT_EQ(titles(0), (std::vector<std::string>{"Rename", "Duplicate", "-", "Group", "Ungroup", "-", "Delete"}));
    EXPECT_EQ(titles(1),
              (std::vector<std::string>{"Rename", "Duplicate", "-", "Group", "Remove from Group", "-", "Delete"}));
    const std::unique_ptr<QMenu> menu = list.view->contextMenuForIndex(2);
    // Delete is the last entry, as the titles above show. Row 2 is C, outside the group, so the
    // group and its child remain.
    menu->actions().back()->trigger();
    EXPECT_EQ(list.ids(), (std::vector<std::string>{"A", "B"}));
}

TEST(SkorraLayerListView, RowDragsMoveLayersAndForeignDragsAreRefused) {
    ShownList list(threeLayers());
    std::unique_ptr<QMimeData> drag(list.view->mimeDataForRowDrag(0));
    ASSERT_TRUE(drag);
    // A share of 0.9 of the last row lands after C, so taking A out and putting it there gives B,
    // C, A.
    EXPECT_TRUE(list.view->dropMimeData(*drag, list.documentY(2, 0.9)));
    EXPECT_EQ(list.ids(), (std::vector<std::string>{"B", "C", "A"}));

    ShownList other(threeLayers());
    // Both lists hold layers with the same ids, so a refusal cannot rest on the ids; the drag data
    // has to tell which list it came from.
    std::unique_ptr<QMimeData> foreign(other.view->mimeDataForRowDrag(0));
    EXPECT_FALSE(list.view->canAcceptDrop(*foreign)) << "rows of another list";
    // The drop itself must refuse as well, even when nobody asked canAcceptDrop first.
    EXPECT_FALSE(list.view->dropMimeData(*foreign, list.documentY(0, 0.2)));
    EXPECT_EQ(list.ids(), (std::vector<std::string>{"B", "C", "A"}));

    std::vector<QVBezierPath> locked = threeLayers();
    locked[0].locked = true;
    ShownList lockedList(locked);
    EXPECT_EQ(lockedList.view->mimeDataForRowDrag(0), nullptr) << "a locked row alone does not drag";
}

TEST(SkorraLayerListView, DroppedPicturesBecomeLayers) {
    testing::TemporaryFolder folder;
    // The upper-case extension checks that picture files are recognised whatever their case.
    const auto png = folder / "Photo.PNG";
    // 4 x 4 pixels of four bytes each make the 64 bytes.
    testing::writeTinyPng(png, 4, 4, std::vector<std::uint8_t>(64, 255));
    const auto text = folder / "notes.txt";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the drop.
    std::ofstream(text) << "x";
    ShownList list(threeLayers());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(text.string()))});
    EXPECT_FALSE(list.view->canAcceptDrop(files)) << "no importable file";
    // One importable file is enough for the drop to be taken. The text file is skipped, so three
    // layers become four, not five.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string())),
                   QUrl::fromLocalFile(QString::fromStdString(text.string()))});
    // A share of 0.2 of row 1 lands before B, which puts the picture at index 1: A, Photo, B, C.
    EXPECT_TRUE(list.view->dropMimeData(files, list.documentY(1, 0.2)));
    const std::vector<QVBezierPath> layers = list.store->layers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_TRUE(layers[1].isImage);
    EXPECT_EQ(layers[1].name, "Photo");
    // The new layer's id is made during the import, so the expected selection is read back from
    // the store.
    EXPECT_EQ(list.view->selectedLayerIDs(), std::vector<std::string>{layers[1].layerID});
}

}  // namespace
}  // namespace vantrel
