#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/IntegerField.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TemplateSearchField.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

namespace {

QStringList texts(const QSignalSpy& spy) {
    QStringList result;
    for (const auto& arguments : spy) {
        result << arguments.at(0).toString();
    }
    return result;
}

}  // namespace

TEST(IntegerField, FiltersEachKeystrokeAndClampsWhenTheEditEnds) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new IntegerField("Size", {1, 100}, &window);
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changes(field, &IntegerField::textChanged);

    QTest::mouseClick(field->textField(), Qt::LeftButton);
    QTest::keyClicks(field->textField(), "12a3");
    EXPECT_EQ(field->text(), "123");
    // The owner hears every edit, also the one whose character was dropped.
    EXPECT_EQ(texts(changes), (QStringList{"1", "12", "12", "123"}));

    QTest::keyClick(field->textField(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "100");
    EXPECT_EQ(changes.last().at(0).toString(), "100");

    // A pasted sign and a digit of another script are dropped at once (a paste inserts the text).
    field->textField()->selectAll();
    field->textField()->insert(QString::fromUtf8("-1\u06635"));
    EXPECT_EQ(field->text(), "15");
    QTest::keyClick(field->textField(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "15");

    // Leading zeros stay when the value is inside the bounds.
    field->textField()->selectAll();
    QTest::keyClicks(field->textField(), "007");
    QTest::keyClick(field->textField(), Qt::Key_Return);
    EXPECT_EQ(field->text(), "007");

    // Text from the owner is shown as given until the user edits it.
    field->setText("-3");
    EXPECT_EQ(field->text(), "-3");
    EXPECT_EQ(field->textField()->placeholderText(), "Size");
}

TEST(AccentTextField, StaysOutOfTabNavigationAndEditsInTheAccentColour) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* accent = new AccentTextField(&window);
    auto* last = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(accent);
    layout->addWidget(last);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    first->setFocus();

    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_FALSE(accent->hasFocus());

    QTest::mouseClick(accent, Qt::LeftButton);
    EXPECT_TRUE(accent->hasFocus());
    EXPECT_TRUE(accent->isCaretShown());
    const QColor selection = accent->palette().color(QPalette::Highlight);
    EXPECT_EQ(selection.rgb(), Palette::accent().rgb());
    EXPECT_NEAR(selection.alphaF(), 0.3, 0.01);
    // Selected text keeps its own colour.
    EXPECT_EQ(accent->palette().color(QPalette::HighlightedText), accent->palette().color(QPalette::Text));

    last->setFocus();
    EXPECT_FALSE(accent->isCaretShown());
}

TEST(TemplateSearchField, MirrorsEveryKeystrokeUnfiltered) {
    vantrel::testing::qtTestApplication();
    TemplateSearchField field;
    QSignalSpy changes(&field, &TemplateSearchField::searchTextChanged);
    EXPECT_EQ(field.placeholderText(), "Search");

    QTest::keyClicks(&field, "a");
    QTest::keyClicks(&field, "b");
    QTest::keyClicks(&field, "-1 ");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(texts(changes), (QStringList{"a", "ab", "ab-", "ab-1", "ab-1 ", "ab-1"}));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(changes.last().at(0).toString(), "");

    // The owner's text replaces a different one; the same text leaves the caret where it is.
    field.setSearchText("caption");
    EXPECT_EQ(field.text(), "caption");
    field.setCursorPosition(3);
    field.setSearchText("caption");
    EXPECT_EQ(field.cursorPosition(), 3);
    // Only user edits report.
    EXPECT_EQ(changes.last().at(0).toString(), "");
}
