#include "VantrelKit/UI/QVCodeEditorView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QAbstractItemView>
#include <QCompleter>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <thread>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"
#include "VantrelKit/UI/QVCodeTextEdit.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

QVLane codeLane() {
    QVLane lane = QVLane::laneWithKey("Code", "Code");
    lane.valueType = kQVValueTypeCode;
    lane.codeString = "image";
    lane.codeTabs = std::vector<QVCodeTab>{{"Common", "common"}};
    lane.codeSavable = true;
    lane.codeSaveName = "Glow";
    lane.codeHooks.validator = [](const std::string& text, int*) -> std::optional<std::string> {
        if (text.find("bad") == std::string::npos) return std::nullopt;
        return "line 1: bad";
    };
    return lane;
}

TEST(QVCodeEditorView, EditsSectionsAppliesThemAndAsksForSaves) {
    testing::qtTestApplication();
    QVCodeEditorView editor(codeLane());
    ASSERT_EQ(editor.tabBar()->count(), 2);
    EXPECT_EQ(editor.textEdit()->toPlainText(), "image");
    EXPECT_EQ(editor.nameField()->text(), "Glow");

    editor.tabBar()->setCurrentIndex(1);
    EXPECT_EQ(editor.textEdit()->toPlainText(), "common");
    editor.textEdit()->setPlainText("common 2");
    editor.tabBar()->setCurrentIndex(0);
    editor.textEdit()->setPlainText("bad image");

    std::vector<std::pair<std::string, std::vector<QVCodeTab>>> commits;
    editor.onCommit = [&](const std::string& image, const std::vector<QVCodeTab>& tabs) { commits.emplace_back(image, tabs); };
    QTest::mouseClick(editor.applyButton(), Qt::LeftButton);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].first, "bad image");
    EXPECT_EQ(commits[0].second, (std::vector<QVCodeTab>{{"Common", "common 2"}}));
    EXPECT_EQ(editor.diagnosticLabel()->text(), "line 1: bad");  // the lane's validator had its say

    std::vector<Notification> requests;
    auto& center = NotificationCenter::defaultCenter();
    NotificationObservation observing(center, center.addObserver(kQVCodeEditorSaveRequestedNotification, nullptr,
                                                                 [&](const Notification& note) { requests.push_back(note); }));
    editor.nameField()->setText("  Glow 2 ");
    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(notificationValueOr<std::string>(requests[0], kQVCodeEditorSaveNameKey, ""), "Glow 2");
    EXPECT_EQ(notificationValueOr<std::vector<QVCodeTab>>(requests[0], kQVCodeEditorSaveSectionsKey, {}),
              (std::vector<QVCodeTab>{{"Image", "bad image"}, {"Common", "common 2"}}));
}

TEST(QVCodeEditorView, AReloadForItReplacesTheSectionsEvenFromAnotherThread) {
    testing::qtTestApplication();
    QVCodeEditorView editor(codeLane());
    QVCodeEditorView other(codeLane());
    const auto reload = [](const QVCodeEditorView* to, std::vector<QVCodeTab> sections) {
        NotificationCenter::defaultCenter().post(
            {kQVCodeEditorReloadNotification, to, {{kQVCodeEditorSaveSectionsKey, std::move(sections)}}});
    };
    reload(&editor, {{"Image", "new"}, {"Buffer B", "b"}});
    EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "new"}, {"Buffer B", "b"}}));
    EXPECT_EQ(editor.textEdit()->toPlainText(), "new");
    // Another editor (another effect's, being typed in) is left alone, as is every editor by a
    // reload from no editor.
    EXPECT_EQ(other.textEdit()->toPlainText(), "image");
    reload(nullptr, {{"Image", "nobody's"}});
    EXPECT_EQ(editor.textEdit()->toPlainText(), "new");

    std::thread([&] { reload(&editor, {{"Buffer A", "a"}}); }).join();
    drainMainQueue();
    // The editor always leads with an Image section.
    EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", ""}, {"Buffer A", "a"}}));
}

// What is typed and not applied is a draft: the owner keeps it while the editor is closed, and a
// change of the lane's code under it waits for the user's choice instead of replacing it.
TEST(QVCodeEditorView, KeepsUnappliedEditsAcrossOpeningsAndAsksBeforeAStoredChangeReplacesThem) {
    testing::qtTestApplication();
    QVLane lane = codeLane();
    std::optional<QVCodeDraft> kept;
    {
        QVCodeEditorView editor(lane);
        EXPECT_FALSE(editor.revertButton()->isEnabled());
        editor.tabBar()->setCurrentIndex(1);
        editor.textEdit()->setPlainText("common typed");
        EXPECT_TRUE(editor.revertButton()->isEnabled());
        kept = editor.draft();
    }

    // Opened again on the same lane: the edit is there, on its tab, and nothing is asked.
    {
        QVCodeEditorView editor(lane, kept);
        EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "image"}, {"Common", "common typed"}}));
        EXPECT_TRUE(editor.storedChangeBar()->isHidden());
        // Revert goes back to the lane's code.
        QTest::mouseClick(editor.revertButton(), Qt::LeftButton);
        EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "image"}, {"Common", "common"}}));
        EXPECT_FALSE(editor.draft().hasEdits());
    }

    // The lane changed meanwhile (an undo): the edits stay and the bar asks. Keeping them answers it.
    lane.codeString = "undone image";
    {
        QVCodeEditorView editor(lane, kept);
        EXPECT_EQ(editor.sections()[1].code, "common typed");
        EXPECT_EQ(editor.sections()[0].code, "image");
        EXPECT_TRUE(editor.storedChangeWaiting());
        EXPECT_FALSE(editor.storedChangeBar()->isHidden());
        QTest::mouseClick(editor.keepEditsButton(), Qt::LeftButton);
        EXPECT_FALSE(editor.storedChangeWaiting());
        EXPECT_TRUE(editor.storedChangeBar()->isHidden());
        EXPECT_EQ(editor.sections()[1].code, "common typed");
        // Kept edits now stand against the new code: Revert gives that.
        QTest::mouseClick(editor.revertButton(), Qt::LeftButton);
        EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "undone image"}, {"Common", "common"}}));
    }

    // Or the new code is shown, and the edits are dropped because the user chose so.
    {
        QVCodeEditorView editor(lane, kept);
        editor.setStoredSections({{"Image", "loaded"}});
        EXPECT_TRUE(editor.storedChangeWaiting());
        QTest::mouseClick(editor.showStoredButton(), Qt::LeftButton);
        EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "loaded"}}));
        EXPECT_FALSE(editor.storedChangeWaiting());
    }

    // Applied edits are the lane's code: nothing is left to keep, and a later undo shows at once.
    {
        QVCodeEditorView editor(lane, kept);
        QTest::mouseClick(editor.keepEditsButton(), Qt::LeftButton);
        QTest::mouseClick(editor.applyButton(), Qt::LeftButton);
        EXPECT_FALSE(editor.draft().hasEdits());
        EXPECT_FALSE(editor.revertButton()->isEnabled());
        editor.setStoredSections({{"Image", "undone image"}, {"Common", "common"}});
        EXPECT_FALSE(editor.storedChangeWaiting());
        EXPECT_EQ(editor.textEdit()->toPlainText(), "undone image");
    }
}

// The lane's tab catalogue, formatter, schema provider and completion provider all reach the user,
// and Apply checks the tab being edited, in the text the composer makes for it.
TEST(QVCodeEditorView, OffersTheLanesTabsFormattingSchemaAndCompletionAndChecksTheTabEdited) {
    testing::qtTestApplication();
    QVLane lane = codeLane();
    lane.codeTabCatalog = {"Common", "Buffer A", "Buffer B"};
    std::vector<std::string> composedFor;
    lane.codeHooks.composer = [&](const std::string& name, const std::string& text, const std::vector<QVCodeTab>&,
                                  int* offset) {
        composedFor.push_back(name);
        *offset = 2;  // two lines of the composed text come before the tab's own
        return "header\nheader\n" + text;
    };
    lane.codeHooks.validator = [](const std::string& text, int* line) -> std::optional<std::string> {
        if (text.find("bad") == std::string::npos) return std::nullopt;
        if (line != nullptr) *line = 4;
        return "line 2: bad";
    };
    lane.codeHooks.formatter = [](const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); };
    lane.codeHooks.schemaProvider = [](const std::string& image, const std::vector<QVCodeTab>& tabs) {
        return image + "|" + std::to_string(tabs.size());
    };
    lane.codeHooks.completionProvider = [](const std::string& text, std::int64_t caret, QVTextRange* range) {
        if (!text.ends_with("#fl")) return std::vector<nlohmann::json>{};
        *range = {caret - 3, 3};
        return std::vector<nlohmann::json>{{{"name", "#float"}, {"signature", "#float"}, {"insert", "#float "}}};
    };
    QVCodeEditorView editor(lane);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));

    // Tabs: the catalogue's others can be added, in its order; Image cannot be removed.
    EXPECT_TRUE(editor.addTabButton()->isVisible());
    editor.addTab("Buffer B");
    editor.addTab("Buffer A");
    editor.addTab("Unknown");
    ASSERT_EQ(editor.tabBar()->count(), 4);
    EXPECT_EQ(editor.tabBar()->tabText(2), "Buffer A");
    EXPECT_EQ(editor.tabBar()->currentIndex(), 2);
    EXPECT_FALSE(editor.addTabButton()->isEnabled()) << "every catalogue tab is there";
    editor.removeTab(0);
    editor.removeTab(3);
    EXPECT_EQ(editor.tabBar()->count(), 3);
    EXPECT_TRUE(editor.addTabButton()->isEnabled());

    // Apply checks the tab shown (Buffer A) and marks its own line of the problem.
    editor.textEdit()->setPlainText("ok\nbad");
    QTest::mouseClick(editor.applyButton(), Qt::LeftButton);
    EXPECT_EQ(composedFor, std::vector<std::string>{"Buffer A"});
    EXPECT_EQ(editor.diagnosticLabel()->text(), "line 2: bad");
    EXPECT_EQ(editor.textEdit()->markedLine(), 2);

    // Format lays out the tab shown, as one edit of the text.
    editor.formatShownTab();
    EXPECT_EQ(editor.textEdit()->toPlainText(), "OK\nBAD");
    editor.textEdit()->undo();
    EXPECT_EQ(editor.textEdit()->toPlainText(), "ok\nbad");
    EXPECT_EQ(editor.schemaText(), "image|2");

    // Completion: Control-Space lists what the provider offers; Return puts it in its span.
    editor.textEdit()->setPlainText("// #fl");
    editor.textEdit()->moveCursor(QTextCursor::End);
    editor.textEdit()->setFocus();
    QTest::keyClick(editor.textEdit(), Qt::Key_Space, Qt::ControlModifier);
    QAbstractItemView* list = editor.textEdit()->completer()->popup();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(editor.textEdit()->toPlainText(), "// #float ");
}

}  // namespace
}  // namespace vantrel
