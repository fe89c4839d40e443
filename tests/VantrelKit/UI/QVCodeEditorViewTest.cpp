#include "VantrelKit/UI/QVCodeEditorView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <thread>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"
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

TEST(QVCodeEditorView, AReloadReplacesTheSectionsEvenFromAnotherThread) {
    testing::qtTestApplication();
    QVCodeEditorView editor(codeLane());
    const auto reload = [](std::vector<QVCodeTab> sections) {
        NotificationCenter::defaultCenter().post(
            {kQVCodeEditorReloadNotification, nullptr, {{kQVCodeEditorSaveSectionsKey, std::move(sections)}}});
    };
    reload({{"Image", "new"}, {"Buffer B", "b"}});
    EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", "new"}, {"Buffer B", "b"}}));
    EXPECT_EQ(editor.textEdit()->toPlainText(), "new");

    std::thread([&] { reload({{"Buffer A", "a"}}); }).join();
    drainMainQueue();
    // The editor always leads with an Image section.
    EXPECT_EQ(editor.sections(), (std::vector<QVCodeTab>{{"Image", ""}, {"Buffer A", "a"}}));
}

}  // namespace
}  // namespace vantrel
