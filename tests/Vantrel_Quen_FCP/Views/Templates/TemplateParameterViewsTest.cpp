// The template parameter widgets offscreen: the kind and font-mode rows.
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace vantrel {
namespace {

using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;

std::vector<QWidget*> dropdownRows(const QVDropdown& dropdown) {
    const auto found = dropdown.popover()->findChildren<QWidget*>("QVDropdownRow");
    return {found.begin(), found.end()};
}

class TemplateParameterViews : public ::testing::Test {
protected:
    // Shows the widget in a window of its own, laid out at that width.
    template <typename W>
    W* shown(W* widget, int width = 300) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(widget);
        window.resize(width, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return widget;
    }

    QApplication& application = testing::qtTestApplication();
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TemplatePublishedParamsStore store;
    QWidget window;
};

TEST_F(TemplateParameterViews, KindRowsOfferTheirKindsAndWriteTheChoice) {
    EXPECT_EQ(ParamKindRow::offeredKinds(false, false),
              (std::vector<Kind>{Kind::off, Kind::color, Kind::slider, Kind::percent, Kind::toggle, Kind::rotation}));
    EXPECT_EQ(ParamKindRow::offeredKinds(true, true),
              (std::vector<Kind>{Kind::off, Kind::color, Kind::slider, Kind::percent, Kind::toggle, Kind::rotation,
                                 Kind::dropdown, Kind::point}));
    EXPECT_EQ(ParamKindRow::label(Kind::slider), "Value");

    std::vector<Kind> written;
    auto* row = shown(new ParamKindRow("A rather long parameter name that has to wrap onto a second line", Kind::point,
                                       false, false, [&](Kind kind) { written.push_back(kind); }));
    auto* dropdown = row->dropdown();
    EXPECT_EQ(dropdown->width(), ParamKindRow::kDropdownWidth);
    EXPECT_EQ(dropdown->model().choices().count(), 6u);
    // A kind it does not offer: nothing shown, nothing marked, until a choice replaces it.
    EXPECT_FALSE(dropdown->model().shownOption());
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->popover(), nullptr);
    QTest::mouseClick(dropdownRows(*dropdown)[2], Qt::LeftButton);
    EXPECT_EQ(written, std::vector<Kind>{Kind::slider});
    EXPECT_EQ(dropdown->model().shownOption(), 2u);

    std::vector<FontMode> modes;
    auto* fontRow = new FontModeRow(
        "Font", FontMode::base, [&](FontMode mode) { modes.push_back(mode); }, &window);
    fontRow->show();
    QTest::mouseClick(fontRow->toggle()->pills()[1], Qt::LeftButton);
    QTest::mouseClick(fontRow->toggle()->pills()[0], Qt::LeftButton);
    EXPECT_EQ(modes, (std::vector<FontMode>{FontMode::custom, FontMode::base}));
}

}  // namespace
}  // namespace vantrel
