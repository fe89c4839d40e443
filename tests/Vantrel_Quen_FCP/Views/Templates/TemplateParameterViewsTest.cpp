// The template parameter widgets offscreen: the kind and font-mode rows, the value controls with
// their store writes, the picker's parameter panel, the Subtitle style panel and the
// published-parameters form.
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontFaceFonts.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FontNameBox.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/FontFieldControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/OneLineLabel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishedParamsModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/SubtitleStylePanel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateParamsPanel.hpp"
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
using Value = TemplatePublishedParamsStore::ParamValue;

// Drives the parameter widgets through a shared store and checks what they show and what they
// write. A test describes parameters with param(), publishes them with storeParams() or hands them
// straight to a widget, then clicks or types and reads the store back. Values are addressed by a
// template ID and a key of object ID and channel, such as "s/1". Changes also run from store to
// widget, so several tests set a value and read the widget at once. The published-parameters form
// is given no store: it takes its parameters as arguments and reports through two callbacks that
// its fixture records.
constexpr const char* kTemplate = "custom:/t.moti";

// Options, default font and default position stay as PublishedParameter leaves them; a test that
// depends on one sets it on the returned copy.
PublishedParameter param(const std::string& objectID, const std::string& channel, Kind kind,
                         const std::string& name = "Param") {
    PublishedParameter made;
    made.name = name;
    made.objectID = objectID;
    made.channel = channel;
    made.kind = kind;
    return made;
}

// Needs a popover, so the dropdown has to be opened first. Rows are found by object name and come
// in child order, which lets a test pick a choice by its index.
std::vector<QWidget*> dropdownRows(const QVDropdown& dropdown) {
    const auto found = dropdown.popover()->findChildren<QWidget*>("QVDropdownRow");
    return {found.begin(), found.end()};
}

// Member order matters here. The folder exists before the environment variable that points into
// it, and the variable is set before the store is built. The window is declared last and so
// destroyed first, taking the widgets it owns with it while the store they refer to is still
// alive.
class TemplateParameterViews : public ::testing::Test {
protected:
    // Edits a copy of the whole settings map and assigns it back, so the entries of other
    // templates survive and observers see one change. The template's previous parameter list is
    // replaced, not extended.
    void storeParams(const std::string& templateID, std::vector<PublishedParameter> params) {
        auto map = store.settings.get();
        map[templateID].allParams = std::move(params);
        store.settings = map;  // announced, not saved
    }
    // Shows the widget in a window of its own, laid out at that width.
    template <typename W>
    W* shown(W* widget, int width = 300) {
        // The window takes ownership of the widget, so callers pass a bare new. Use it once per
        // test: a QWidget accepts a single layout, and a second one would not be installed.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(widget);
        window.resize(width, 400);
        window.show();
        // An EXPECT rather than an ASSERT, because ASSERT macros return void and this function
        // returns the widget.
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
    // With both flags false a row offers six kinds. The flags add dropdown and point at the end,
    // so the indexes of the first six stay the same in either case.
    EXPECT_EQ(ParamKindRow::offeredKinds(false, false),
              (std::vector<Kind>{Kind::off, Kind::color, Kind::slider, Kind::percent, Kind::toggle, Kind::rotation}));
    EXPECT_EQ(ParamKindRow::offeredKinds(true, true),
              (std::vector<Kind>{Kind::off, Kind::color, Kind::slider, Kind::percent, Kind::toggle, Kind::rotation,
                                 Kind::dropdown, Kind::point}));
    EXPECT_EQ(ParamKindRow::label(Kind::slider), "Value");

    std::vector<Kind> written;
    // Starts at point while both flags are false, which makes the current kind one that is missing
    // from the row's own list.
    auto* row = shown(new ParamKindRow("A rather long parameter name that has to wrap onto a second line", Kind::point,
                                       false, false, [&](Kind kind) { written.push_back(kind); }));
    auto* dropdown = row->dropdown();
    EXPECT_EQ(dropdown->width(), ParamKindRow::kDropdownWidth);
    EXPECT_EQ(dropdown->model().choices().count(), 6u);
    // A kind it does not offer: nothing shown, nothing marked, until a choice replaces it.
    EXPECT_FALSE(dropdown->model().shownOption());
    QTest::mouseClick(dropdown, Qt::LeftButton);
    // The popover has to exist before dropdownRows() looks through it, so a null stops the test
    // here.
    ASSERT_NE(dropdown->popover(), nullptr);
    // Index 2 is slider in the order off, color, slider, percent, toggle, rotation. The same index
    // is expected from shownOption() once the choice is made.
    QTest::mouseClick(dropdownRows(*dropdown)[2], Qt::LeftButton);
    EXPECT_EQ(written, std::vector<Kind>{Kind::slider});
    EXPECT_EQ(dropdown->model().shownOption(), 2u);

    std::vector<FontMode> modes;
    auto* fontRow = new FontModeRow(
        "Font", FontMode::base, [&](FontMode mode) { modes.push_back(mode); }, &window);
    // A child added to a window that is already visible stays hidden until it is shown itself.
    // This row is parented to the window but is not in its layout.
    fontRow->show();
    // Pill 1 is custom and pill 0 is base. The row starts at base, so both clicks are real changes
    // and each must report once, in click order.
    QTest::mouseClick(fontRow->toggle()->pills()[1], Qt::LeftButton);
    QTest::mouseClick(fontRow->toggle()->pills()[0], Qt::LeftButton);
    EXPECT_EQ(modes, (std::vector<FontMode>{FontMode::custom, FontMode::base}));
}

TEST_F(TemplateParameterViews, EachKindGetsItsControl) {
    // Options may be absent, empty or filled. Absent options give no widget, while an empty list
    // still gives a dropdown, though one with no choices.
    auto withOptions = param("menu", "1", Kind::dropdown);
    withOptions.options = std::vector<PublishedParameter::DropdownOption>{{"Left", 0}, {"Right", 7}};
    auto emptyOptions = param("menu", "2", Kind::dropdown);
    emptyOptions.options = std::vector<PublishedParameter::DropdownOption>{};
    const struct {
        PublishedParameter param;
        int widgets;  // direct child widgets of the control
    } cases[] = {
        {param("a", "1", Kind::off), 0},
        {param("a", "2", Kind::animation), 0},
        {param("a", "3", Kind::font), 0},
        {param("a", "4", Kind::dropdown), 0},
        {emptyOptions, 1},
        {withOptions, 1},
        {param("a", "5", Kind::color), 1},
        {param("a", "6", Kind::toggle), 1},
        {param("a", "7", Kind::slider), 1},
        {param("a", "8", Kind::percent), 1},
        {param("a", "9", Kind::point), 2},
        {param("a", "10", Kind::rotation), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawText(c.param.kind) + " " + c.param.channel);
        ParamControl control(c.param, kTemplate, store);
        // Counts direct children only, so the inner parts of a composite such as a swatch or a
        // dial do not change the number.
        EXPECT_EQ(control.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), std::size_t(c.widgets));
    }
    ParamControl menu(withOptions, kTemplate, store);
    auto* dropdown = menu.findChild<QVDropdown*>();
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->model().choices().count(), 2u);
    // The temporary control lives until the end of this statement, which keeps the dropdown
    // pointer valid for the whole chain.
    EXPECT_EQ(ParamControl(emptyOptions, kTemplate, store).findChild<QVDropdown*>()->model().choices().count(), 0u);

    // The name stays beside an empty control.
    ParamControlRow row(param("a", "1", Kind::off, "Unused"), kTemplate, store, false);
    // Kind off gives a control with no widgets, yet the row must still carry its label with the
    // full name.
    ASSERT_NE(row.findChild<OneLineLabel*>(), nullptr);
    EXPECT_EQ(row.findChild<OneLineLabel*>()->fullText(), "Unused");
}

TEST_F(TemplateParameterViews, NumberEntriesAreWrittenWhenCommittedAndOnlyAsNumbers) {
    // Checks the text conversion on its own first. Whole digits round to nearest, so 12.6 becomes
    // "13". German output uses a decimal comma and no grouping, so 1234567 stays unbroken.
    EXPECT_EQ(ParamNumberField::format(12.5, ParamNumberField::Digits::any, QLocale::c()), "12.5");
    EXPECT_EQ(ParamNumberField::format(12.6, ParamNumberField::Digits::whole, QLocale::c()), "13");
    EXPECT_EQ(ParamNumberField::format(1234567, ParamNumberField::Digits::any, QLocale(QLocale::German)), "1234567");
    EXPECT_EQ(ParamNumberField::format(0.25, ParamNumberField::Digits::any, QLocale(QLocale::German)), "0,25");
    EXPECT_EQ(ParamNumberField::parse("2,5", QLocale(QLocale::German)), 2.5);
    EXPECT_FALSE(ParamNumberField::parse("abc", QLocale::c()));
    // A grouped number is refused rather than read as 1 or 1000, so an ambiguous entry never
    // reaches the store.
    EXPECT_FALSE(ParamNumberField::parse("1,000", QLocale::c()));

    // The typed text below uses a decimal point, so the default locale is fixed first. The default
    // belongs to the process, and the last line of the test puts the system locale back for the
    // tests that follow.
    QLocale::setDefault(QLocale::c());
    const auto slider = param("s", "1", Kind::slider);
    auto* control = shown(new ParamControl(slider, kTemplate, store));
    ASSERT_EQ(control->numberFields().size(), 1u);
    auto* field = control->numberFields()[0];
    EXPECT_EQ(field->text(), "0");
    field->setFocus();
    // Selecting the old text makes the typed keys replace it; otherwise they would be added to the
    // "0" already there.
    field->selectAll();
    QTest::keyClicks(field, "letters");
    // Return commits the entry. Text that does not parse leaves no session value behind, and the
    // field goes back to the number it showed before.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(store.sessionValue("s/1", kTemplate));
    EXPECT_EQ(field->text(), "0");
    field->selectAll();
    QTest::keyClicks(field, "12.5");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.value("s/1", kTemplate).sliderValue, 12.5);

    // A point shows whole units and keeps the stored fraction.
    Value stored;
    // Building the control must not write its rounded text back: the field reads 13 while the
    // store still holds 12.6.
    stored.pointX = 12.6;
    stored.toggleValue = true;
    store.setValue(stored, "p/1", kTemplate);
    ParamControl point(param("p", "1", Kind::point), kTemplate, store);
    ASSERT_EQ(point.numberFields().size(), 2u);
    EXPECT_EQ(point.numberFields()[0]->text(), "13");
    EXPECT_EQ(store.value("p/1", kTemplate).pointX, 12.6);

    // The dial writes the angle; the field shows it in whole degrees.
    ParamControl rotation(param("r", "1", Kind::rotation), kTemplate, store);
    auto* dial = rotation.findChild<CircularSlider*>();
    ASSERT_NE(dial, nullptr);
    // Raises the dial's signal directly, which avoids depending on mouse geometry. 44.6 is stored
    // unrounded and the field beside the dial shows 45.
    emit dial->degreesChanged(44.6);
    EXPECT_EQ(store.value("r/1", kTemplate).sliderValue, 44.6);
    EXPECT_EQ(rotation.numberFields()[0]->text(), "45");
    QLocale::setDefault(QLocale::system());
}

TEST_F(TemplateParameterViews, AChangedFieldLeavesTheOthersAndTwinsShareOneValue) {
    // Fills fields that a colour control does not edit. A control that wrote a fresh value instead
    // of changing the stored one would reset them.
    Value stored;
    stored.sliderValue = 3;
    stored.toggleValue = true;
    stored.customFont = "Futura";
    store.setValue(stored, "c/1", kTemplate);
    ParamControl colour(param("c", "1", Kind::color), kTemplate, store);
    ParamControl twin(param("c", "1", Kind::color), kTemplate, store);
    colour.findChild<ColorSwatch*>()->applyPanelColour(QColor::fromRgbF(0.0f, 0.5f, 1.0f, 0.5f));
    const Value after = store.value("c/1", kTemplate);
    // QColor keeps its channels as integers, so 0.5 does not come back exactly; the tolerance of
    // 0.01 covers that rounding.
    EXPECT_NEAR(after.g, 0.5, 0.01);
    EXPECT_NEAR(after.a, 0.5, 0.01);
    EXPECT_EQ(after.sliderValue, 3);
    EXPECT_TRUE(after.toggleValue);
    EXPECT_EQ(after.customFont, "Futura");
    // The twin was never touched. It has the same object ID, channel and template, so the new
    // colour can reach it only by way of the store.
    EXPECT_NEAR(twin.findChild<ColorSwatch*>()->colour().green, 0.5, 0.01);

    // A toggle follows values set elsewhere.
    ParamControl toggle(param("t", "1", Kind::toggle), kTemplate, store);
    auto* checkbox = toggle.findChild<QCheckBox*>();
    EXPECT_FALSE(checkbox->isChecked());
    Value on;
    on.toggleValue = true;
    // The checkbox is read right after this call with no event processing, so the control has to
    // react to the store synchronously.
    store.setValue(on, "t/1", kTemplate);
    EXPECT_TRUE(checkbox->isChecked());
    // The click starts from the value that arrived from the store, so it must write false, not
    // true.
    checkbox->click();
    EXPECT_FALSE(store.value("t/1", kTemplate).toggleValue);
}

TEST_F(TemplateParameterViews, FontControlsShowTheChosenFaceAndWriteOnlyTheFont) {
    auto plain = param("f", "83", Kind::font, "Typeface");
    // With neither a stored font nor a default of its own, the control falls back to
    // HelveticaNeue.
    FontFieldControl fallback(plain, kTemplate, store, Popover::ArrowEdge::top);
    EXPECT_EQ(fallback.selectedFont(), "HelveticaNeue");
    EXPECT_EQ(fallback.box()->shownName(), FontFaceFonts::displayName("HelveticaNeue"));

    auto withDefault = plain;
    // A default that matches no known face is shown under its raw name, so the user still sees
    // what the template asks for.
    withDefault.defaultFont = "No Such Face";
    FontFieldControl unknown(withDefault, kTemplate, store, Popover::ArrowEdge::top);
    EXPECT_EQ(unknown.box()->shownName(), "No Such Face");

    Value stored;
    stored.sliderValue = 9;
    stored.customFont = "DejaVuSans-Bold";
    store.setValue(stored, "f/83", kTemplate);
    // A stored font wins over the parameter's default. This control was built before the value was
    // set, so it also proves that an open control follows the store.
    EXPECT_EQ(unknown.selectedFont(), "DejaVuSans-Bold");
    EXPECT_EQ(unknown.box()->shownName(), FontFaceFonts::displayName("DejaVuSans-Bold"));

    // The last argument selects the compact layout: a 96 pixel label with the list opening from
    // the leading edge, against 120 pixels and the top edge for the wide one.
    FontControlRow compact(withDefault, kTemplate, store, true);
    FontControlRow wide(withDefault, kTemplate, store, false);
    EXPECT_EQ(compact.control()->arrowEdge(), Popover::ArrowEdge::leading);
    EXPECT_EQ(wide.control()->arrowEdge(), Popover::ArrowEdge::top);
    EXPECT_EQ(compact.findChild<OneLineLabel*>()->width(), 96);
    EXPECT_EQ(wide.findChild<OneLineLabel*>()->width(), 120);

    // A click opens the list, a second closes it.
    auto* control = shown(new FontFieldControl(plain, kTemplate, store, Popover::ArrowEdge::leading));
    QTest::mouseClick(control->box(), Qt::LeftButton);
    ASSERT_NE(control->fontList(), nullptr);
    EXPECT_TRUE(control->fontList()->isVisible());
    control->fontList()->close();
    QApplication::processEvents();
    // The value stored before the list was opened still has its number, so opening and closing the
    // list does not reset the fields beside the font.
    EXPECT_EQ(store.value("f/83", kTemplate).sliderValue, 9);
}

TEST_F(TemplateParameterViews, TheTemplatePanelListsValueRowsThenFontsOrItsNote) {
    auto* panel = shown(new TemplateParamsPanel(kTemplate, store), 225);
    ASSERT_NE(panel->emptyNote(), nullptr);
    EXPECT_TRUE(panel->rows().empty());

    // Animation and off parameters have no value to edit, so a template that holds nothing else
    // still gets the note.
    storeParams(kTemplate, {param("a", "1", Kind::animation), param("o", "1", Kind::off)});
    EXPECT_NE(panel->emptyNote(), nullptr);

    auto size = param("size", "3", Kind::slider);
    // Marked as a stored text size, this slider gets no row. That is why four parameters give
    // three rows.
    size.isTextSizeStored = true;
    auto menu = param("menu", "1", Kind::dropdown);
    menu.options = std::vector<PublishedParameter::DropdownOption>{{"One", 1}};
    // The font is given first but must come out last: value rows keep their given order, here
    // colour then menu, and font rows follow them.
    storeParams(kTemplate, {param("font", "83", Kind::font), param("colour", "1", Kind::color), size, menu});
    EXPECT_EQ(panel->emptyNote(), nullptr);
    ASSERT_EQ(panel->rows().size(), 3u);
    auto* first = dynamic_cast<ParamControlRow*>(panel->rows()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->control()->param().objectID, "colour");
    EXPECT_EQ(dynamic_cast<ParamControlRow*>(panel->rows()[1])->control()->param().objectID, "menu");
    EXPECT_NE(dynamic_cast<FontControlRow*>(panel->rows()[2]), nullptr);
    // A label 96 pixels wide shows that the panel builds its rows in the compact form.
    EXPECT_EQ(first->findChild<OneLineLabel*>()->width(), 96);

    // Values set do not rebuild the rows; another template shows its own.
    auto* kept = panel->rows()[0];
    store.setValue(Value{}, "colour/1", kTemplate);
    EXPECT_EQ(panel->rows()[0], kept);
    panel->setTemplateID("other");
    EXPECT_NE(panel->emptyNote(), nullptr);
}

TEST_F(TemplateParameterViews, TheSubtitlePanelShowsTheKnownPathsItFinds) {
    const std::string tid = "builtin-subtitle";
    auto* panel = shown(new SubtitleStylePanel(store, tid, 190), 400);
    EXPECT_NE(panel->emptyNote(), nullptr);
    // A template known to the store with an empty parameter list is treated like one that has no
    // entry at all.
    storeParams(tid, {});
    EXPECT_NE(panel->emptyNote(), nullptr);

    // This path is not one the panel knows. The template does have parameters, so the note goes
    // and the scroll view appears, but it holds no rows.
    storeParams(tid, {param("1", "2", Kind::color)});
    EXPECT_EQ(panel->emptyNote(), nullptr);
    EXPECT_NE(panel->scrollView(), nullptr);
    EXPECT_TRUE(panel->rows().empty());

    auto fontParam = param("3336674848", "83", Kind::font, "Font Face");
    fontParam.defaultFont = "Futura";
    storeParams(tid, {param("3337241478", "./2/100", Kind::slider), param("3337241559", "./2/100", Kind::slider),
                      fontParam, param("3336674848", "./3", Kind::slider),
                      param("3337013104", "./2/100", Kind::toggle, "A very long parameter name that will not fit")});
    // Qt posts layout requests as events, so they are run before the row widths are read.
    QApplication::processEvents();
    // There are fewer rows than parameters because the two sliders on channel "./2/100" share the
    // row at index 1. Font comes first although it was given third.
    ASSERT_EQ(panel->rows().size(), 3u);
    EXPECT_EQ(static_cast<QLabel*>(panel->rows()[0].label)->text(), "Font");
    EXPECT_NE(panel->rows()[0].controls->findChild<FontFieldControl*>(), nullptr);
    EXPECT_EQ(panel->rows()[0].controls->findChild<FontFieldControl*>()->arrowEdge(), Popover::ArrowEdge::leading);
    for (const auto& row : panel->rows()) {
        EXPECT_EQ(row.controls->width(), 190);
    }
    // The full name is too long for its column, so the label must hold some other, fitting text.
    EXPECT_NE(static_cast<QLabel*>(panel->rows()[2].label)->text(), "A very long parameter name that will not fit");

    // Position Offset: typing 12 into X stores only its number; 12.6 shows as 13.
    Value stored;
    stored.r = 0.2;
    stored.toggleValue = true;
    stored.customFont = "Futura";
    store.setValue(stored, "3337241478/./2/100", tid);
    const auto fields = panel->rows()[1].controls->findChildren<ParamNumberField*>();
    ASSERT_EQ(fields.size(), 2);
    QLocale::setDefault(QLocale::c());
    fields[0]->setFocus();
    fields[0]->selectAll();
    QTest::keyClicks(fields[0], "12");
    QTest::keyClick(fields[0], Qt::Key_Return);
    // Compares whole values: only the number may differ from what was stored, so colour, toggle
    // and font are covered by one check.
    Value expected = stored;
    expected.sliderValue = 12;
    EXPECT_EQ(store.value("3337241478/./2/100", tid), expected);
    expected.sliderValue = 12.6;
    // Field 1 belongs to the second object ID of the pair. It shows the whole number while the
    // store keeps 12.6.
    store.setValue(expected, "3337241559/./2/100", tid);
    EXPECT_EQ(fields[1]->text(), "13");
    QLocale::setDefault(QLocale::system());
}

// Adds the form's callbacks to the shared fixture and keeps what they report, so a test can tell
// saving from dismissing and count both.
class PublishedParamsForm : public TemplateParameterViews {
protected:
    // The stored kinds are keyed by object ID and channel, as in "font/83". A parameter without an
    // entry keeps the kind it was detected with.
    PublishedParamsModal* modal(std::vector<PublishedParameter> params, bool perWord,
                                TemplateParameterRules::Kinds stored = {}) {
        return shown(new PublishedParamsModal(
                         "Pop", std::move(params), perWord, stored, false,
                         [this](const std::vector<PublishedParameter>& saved, bool startsAtZero) {
                             savedParams.push_back(saved);
                             savedTiming = startsAtZero;
                         },
                         [this] { ++dismissed; }),
                     360);
    }
    std::vector<std::vector<PublishedParameter>> savedParams;
    // Starts false, so a later true can only have come from the save callback.
    bool savedTiming = false;
    int dismissed = 0;
};

TEST_F(PublishedParamsForm, WithNothingDetectedItOnlySaysSo) {
    // No parameters and no per-word timing leave nothing to save, so the list, the timing pills
    // and the save button are not created, and cancel is the way out.
    auto* shownModal = modal({}, false);
    EXPECT_EQ(shownModal->description()->text(), "No published parameters detected in \"Pop\".");
    EXPECT_EQ(shownModal->kindList(), nullptr);
    EXPECT_EQ(shownModal->wordTiming(), nullptr);
    EXPECT_EQ(shownModal->saveButton(), nullptr);
    shownModal->cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(savedParams.empty());
}

TEST_F(PublishedParamsForm, APerWordTemplateChoosesItsWordTiming) {
    auto* shownModal = modal({}, true);
    EXPECT_EQ(shownModal->description()->text(), "Configure per-word animation for \"Pop\".");
    ASSERT_NE(shownModal->wordTiming(), nullptr);
    // Pill 0 reports startsAtZero as true.
    QTest::mouseClick(shownModal->wordTiming()->pills()[0], Qt::LeftButton);  // Straight Away
    shownModal->saveButton()->click();
    ASSERT_EQ(savedParams.size(), 1u);
    EXPECT_TRUE(savedParams[0].empty());
    EXPECT_TRUE(savedTiming);
    // Saving does not dismiss the form by itself; whoever supplies the save callback has to close
    // it.
    EXPECT_EQ(dismissed, 0);
}

TEST_F(PublishedParamsForm, RowsSeedFromStoredKindsAndSaveInDetectedOrder) {
    auto fontParam = param("font", "83", Kind::font, "Font");
    fontParam.defaultFont = "Futura";
    auto withPoint = param("pos", "1", Kind::point, "Position");
    // A default of zero still counts as a default position, so this row offers point as well: the
    // six basic kinds plus one make the seven choices expected below.
    withPoint.defaultX = 0;
    auto* shownModal = modal({param("colour", "1", Kind::color, "Colour"), fontParam, withPoint}, false,
                             {{"font/83", Kind::off}, {"colour/1", Kind::slider}});
    EXPECT_EQ(shownModal->description()->text(),
              "Detected the following published parameters in \"Pop\". Choose a type for each parameter.");
    ASSERT_EQ(shownModal->fontModeRows().size(), 1u);
    EXPECT_TRUE(shownModal->fontModeRows()[0]->toggle()->model().isSelected(0));  // Base
    ASSERT_EQ(shownModal->kindRows().size(), 2u);
    EXPECT_EQ(shownModal->kindRows()[0]->dropdown()->model().shownOption(), 2u);  // Value
    EXPECT_EQ(shownModal->kindRows()[1]->dropdown()->model().choices().count(), 7u);
    EXPECT_LT(shownModal->kindList()->height(), PublishedParamsModal::kMaxListHeight);

    QTest::mouseClick(shownModal->fontModeRows()[0]->toggle()->pills()[1], Qt::LeftButton);  // Custom
    shownModal->saveButton()->click();
    ASSERT_EQ(savedParams.size(), 1u);
    ASSERT_EQ(savedParams[0].size(), 3u);
    // Fonts have rows of their own, yet the result returns to the order of detection: colour,
    // font, position. Choosing Custom turned the font from off into kind font, and the untouched
    // position keeps point.
    EXPECT_EQ(savedParams[0][0].kind, Kind::slider);
    EXPECT_EQ(savedParams[0][1].kind, Kind::font);
    EXPECT_EQ(savedParams[0][2].kind, Kind::point);

    // Cancel after a change never saves.
    QTest::mouseClick(shownModal->fontModeRows()[0]->toggle()->pills()[0], Qt::LeftButton);
    shownModal->cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(savedParams.size(), 1u);
}

TEST_F(PublishedParamsForm, FontsAloneShowNoKindListAndManyParametersScroll) {
    auto fontParam = param("font", "83", Kind::font);
    fontParam.defaultFont = "Futura";
    // A font parameter gets a mode row, not a kind row, so on its own it leaves the kind list out.
    EXPECT_EQ(modal({fontParam}, false)->kindList(), nullptr);

    std::vector<PublishedParameter> many;
    for (int index = 0; index < 30; ++index) {
        many.push_back(param("p" + std::to_string(index), "1", Kind::color));
    }
    // Built directly because modal() has already used the window's layout. It is never shown, so
    // the height must be settled during construction; thirty rows reach the cap.
    PublishedParamsModal crowded("Pop", many, false, {}, false, {}, {});
    EXPECT_EQ(crowded.kindList()->height(), PublishedParamsModal::kMaxListHeight);
}

}  // namespace
}  // namespace vantrel
