/*
 * Follows a font choice through the picker's widgets: the picker row opens a list of families, a
 * family row either chooses its one style or opens a list of styles beside it, and the chosen face
 * name travels back up by signals. What is passed along is the face name, such as
 * "DejaVuSans-Bold", while families and styles are what the user reads. Favourites are shared with
 * the list and change its order. The tests use a fixed set of families, so they do not depend on
 * the fonts installed.
 */
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFamilyRow.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontListPopover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontPickerRow.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontVariantPopover.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

namespace {

// The number of styles decides what a click on a family does, so the set holds families with two,
// one and no styles. They are in alphabetical order, which the expected row lists rely on.
const std::vector<FontFamily> kFonts{
    {"DejaVu Sans", {{"DejaVuSans", "Book"}, {"DejaVuSans-Bold", "Bold"}}},
    {"DejaVu Serif", {{"DejaVuSerif", "Book"}}},
    {"Empty Family", {}},
    {"Liberation Mono", {{"LiberationMono", "Regular"}}},
};

// Reads the families in the order of the rows, so a comparison checks filtering and sorting
// together.
std::vector<std::string> names(const FontListPopover& list) {
    std::vector<std::string> result;
    for (FontFamilyRow* row : list.rows()) {
        result.push_back(row->family().name);
    }
    return result;
}

}  // namespace

TEST(FontListPopover, SearchesAndMovesStarredFamiliesFirst) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    // Set before the favourites are created, so that whatever they keep under the XDG data folder
    // lands in this test's temporary one and not among the user's own files.
    ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    FontFavorites favorites;
    FontListPopover list(kFonts, "DejaVuSerif", favorites);
    list.show();
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"DejaVu Sans", "DejaVu Serif", "Empty Family", "Liberation Mono"}));
    EXPECT_FALSE(list.showsDivider());
    // The list is given a face name, and the row whose family contains that face counts as
    // selected.
    EXPECT_TRUE(list.rows()[1]->isSelected());
    EXPECT_FALSE(list.rows()[0]->isSelected());

    // The search ignores case: "DEJAVU" finds both DejaVu families.
    QTest::keyClicks(list.searchField(), "DEJAVU");
    EXPECT_EQ(names(list), (std::vector<std::string>{"DejaVu Sans", "DejaVu Serif"}));

    // The star neither closes nor chooses: it moves the family into the favourites part.
    QSignalSpy chosen(&list, &FontListPopover::fontChosen);
    // The star changes the order at once, so an index used before this click may mean another
    // family after it; the rows are fetched anew each time.
    QTest::mouseClick(list.rows()[1]->starButton(), Qt::LeftButton);
    EXPECT_TRUE(favorites.contains("DejaVu Serif"));
    EXPECT_EQ(names(list), (std::vector<std::string>{"DejaVu Serif", "DejaVu Sans"}));
    EXPECT_TRUE(list.showsDivider());
    EXPECT_EQ(chosen.count(), 0);

    // Clearing the search brings the other families back below the starred one, which stays first.
    list.searchField()->clear();
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"DejaVu Serif", "DejaVu Sans", "Empty Family", "Liberation Mono"}));

    // One style: chosen at once. No style: nothing.
    QTest::mouseClick(list.rows()[3], Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toString(), "LiberationMono");
    QTest::mouseClick(list.rows()[2], Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 1);
}

// A family with two styles cannot be chosen by one click, so the row opens a second popover and
// reports a face only after a style is picked there.
TEST(FontFamilyRow, SeveralStylesOpenTheStyleListBesideTheRow) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    FontFavorites favorites;
    QWidget window;
    auto* row = new FontFamilyRow(kFonts[0], "DejaVuSans-Bold", favorites, &window);
    row->resize(220, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy chosen(row, &FontFamilyRow::faceChosen);

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, 10));
    ASSERT_NE(row->stylePopover(), nullptr);
    // Both sides are in screen coordinates: the popover must start at or beyond the row's right
    // edge, so it does not cover the row.
    EXPECT_GE(row->stylePopover()->x(), row->mapToGlobal(QPoint(row->width(), 0)).x());
    auto* styles = qobject_cast<FontVariantPopover*>(row->stylePopover()->content());
    ASSERT_NE(styles, nullptr);
    EXPECT_EQ(styles->height(), 64);
    const auto rows = styles->rows();
    ASSERT_EQ(rows.size(), 2);
    // The selected face is the bold one, so of the two style rows only the second is marked.
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    EXPECT_TRUE(rows[1]->property("selected").toBool());

    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toString(), "DejaVuSans");
    // The popover may go away only after events have been processed, so the test waits instead of
    // checking straight after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->stylePopover() == nullptr; }, 1000));
}

TEST(FontPickerRow, ShowsTheFacesNameAndWritesTheChoice) {
    vantrel::testing::qtTestApplication();
    TemporaryFolder folder;
    ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    FontFavorites favorites;
    // This cache is shared by the whole process. Filling it gives the picker the fixed families in
    // place of the installed ones, and the reset at the end stops later tests from seeing them.
    FontFamily::installedCache() = kFonts;
    QWidget window;
    auto* picker = new FontPickerRow("DejaVuSans-Bold", {1, 1, 1, 1}, favorites, &window);
    picker->resize(260, 23);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy fonts(picker, &FontPickerRow::selectedFontChanged);

    QTest::mouseClick(picker->fontBox(), Qt::LeftButton);
    ASSERT_NE(picker->fontList(), nullptr);
    auto* list = qobject_cast<FontListPopover*>(picker->fontList()->content());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->searchField()->text().isEmpty());
    // Row 1 is DejaVu Serif, whose single style is chosen without a style list, so one click both
    // writes the font and closes the list.
    QTest::mouseClick(list->rows()[1], Qt::LeftButton);
    ASSERT_EQ(fonts.count(), 1);
    EXPECT_EQ(fonts.last().at(0).toString(), "DejaVuSerif");
    EXPECT_EQ(picker->selectedFont(), "DejaVuSerif");
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker->fontList() == nullptr; }, 1000));

    // The box shows the face's full name; a name no face has is shown and kept as it is.
    EXPECT_EQ(FontFaceFonts::displayName("DejaVuSans-Bold"), "DejaVu Sans Bold");
    EXPECT_EQ(FontFaceFonts::displayName("NoSuchFont-Regular"), "NoSuchFont-Regular");
    // A font missing on this machine must survive being shown, or opening a project elsewhere
    // would lose the name it was saved with.
    picker->setSelectedFont("NoSuchFont-Regular");
    EXPECT_EQ(picker->selectedFont(), "NoSuchFont-Regular");
    FontFamily::installedCache().reset();
}
