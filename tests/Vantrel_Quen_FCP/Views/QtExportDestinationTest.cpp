/*
 * Drives the save and open panels as a user would, and checks how a document is handed to the host
 * application. The choosers block while their panel is modal, so each test queues its answer with
 * whenPanelOpens before it calls the chooser, and the answer runs inside the panel's own event
 * loop. An accepted panel yields a path, a rejected one yields nullopt. Opening a document goes
 * through an injected function, so no application is started.
 */
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"

#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <fstream>

using namespace vantrel;

namespace {

// Acts on the panel once it runs modally: `answer` sees it and accepts or rejects it.
void whenPanelOpens(const std::function<void(QFileDialog&)>& answer) {
    // The zero timer fires when the chooser enters its event loop, by which time the panel is the
    // active modal widget. The answer is copied into the timer's function because the caller's
    // temporary is gone by then. A failed assertion leaves this function alone, not the test.
    QTimer::singleShot(0, [answer] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(panel, nullptr);
        answer(*panel);
    });
}

}  // namespace

TEST(QtExportDestination, SavePanelOffersTheSuggestedSRTNameAndGivesTheChosenFile) {
    vantrel::testing::qtTestApplication();
    vantrel::testing::TemporaryFolder folder;
    QWidget window;
    QtExportDestination destination(&window);

    // Filled inside the callback and counted after the chooser returns, which proves that the
    // callback ran exactly once.
    std::vector<QString> offeredNames;
    whenPanelOpens([&](QFileDialog& panel) {
        EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(panel.nameFilters(), QStringList{"SubRip captions (*.srt)"});
        // "fileNameEdit" is the object name of the line edit in Qt's own file dialog; a native
        // panel has no such child.
        offeredNames.push_back(panel.findChild<QLineEdit*>("fileNameEdit")->text());
        panel.setDirectory(QString::fromStdString(folder.path().string()));
        panel.selectFile("Interview_2025-03-14T09-26-53Z");  // the suffix is added
        // QFileDialog declares accept() protected, while QDialog has it public, so the call goes
        // through the base class and still reaches the override.
        static_cast<QDialog&>(panel).accept();
    });
    const auto chosen = destination.chooseSaveFile("Interview_2025-03-14T09-26-53Z.srt");
    ASSERT_EQ(offeredNames.size(), 1u);
    EXPECT_EQ(offeredNames[0], "Interview_2025-03-14T09-26-53Z.srt");
    EXPECT_EQ(chosen, folder.path() / "Interview_2025-03-14T09-26-53Z.srt");

    whenPanelOpens([](QFileDialog& panel) { panel.reject(); });
    EXPECT_EQ(destination.chooseSaveFile("captions.srt"), std::nullopt);
}

TEST(QtExportDestination, OpenPanelTakesOneExistingSRTFile) {
    vantrel::testing::qtTestApplication();
    vantrel::testing::TemporaryFolder folder;
    const auto file = folder.path() / "talk.srt";
    // The file must exist before the panel is accepted, since ExistingFile mode refuses a name
    // that is not there.
    std::ofstream(file) << "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
    QtExportDestination destination(nullptr);

    whenPanelOpens([&](QFileDialog& panel) {
        EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFile);
        panel.setDirectory(QString::fromStdString(folder.path().string()));
        panel.selectFile("talk.srt");
        static_cast<QDialog&>(panel).accept();
    });
    EXPECT_EQ(destination.chooseSRTFile(), file);

    whenPanelOpens([](QFileDialog& panel) { panel.reject(); });
    EXPECT_EQ(destination.chooseSRTFile(), std::nullopt);
}

TEST(QtExportDestination, OpensTheDocumentAsAFileURLAndReportsARefusal) {
    std::vector<QUrl> opened;
    bool accepts = true;
    // Takes the place of the system's URL opener: it records the URL and returns the answer the
    // test has set, which openInHost passes on.
    QtExportDestination destination(nullptr, [&](const QUrl& url) {
        opened.push_back(url);
        return accepts;
    });
    EXPECT_TRUE(destination.openInHost("/tmp/private/vantrel captions.fcpxml"));
    accepts = false;
    EXPECT_FALSE(destination.openInHost("/tmp/private/second.fcpxml"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "file:///tmp/private/vantrel captions.fcpxml");
    EXPECT_TRUE(opened[0].isLocalFile());
}
