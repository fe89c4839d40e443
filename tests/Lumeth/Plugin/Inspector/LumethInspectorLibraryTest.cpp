/*
 * Covers LumethInspectorLibrary, which sits between an inspector view, a shader catalog on disk
 * and the community repository. Browser actions are triggered through the controller's callbacks;
 * choosing an entry changes the view's timeline, while renaming, deleting and publishing act on
 * the entry's folder or on a fake repository. Publishing finishes later on the main queue, so
 * tests wait for the alert that closes it. Questions and alerts are replaceable functions, which
 * lets most tests run without dialogs. Copied folders get special care, since a copy carries the
 * ID of its original.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBrowserController.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/QVCommunityToken.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/ModalDialogs.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Supplies two values the loading test looks for: motion blur requested by directive, and a
// uAmount default of 0.25 that differs from both values in rackTimeline.
const char* kShader = "// #template filter\n// #motionblur on\n// #float default=0.25\nuniform float uAmount;\n";

// The starting point that a loaded shader must replace: old code, and uAmount animated from 0.9 to
// 0.1. Two keyposes make it visible whether loading resets the lane or merely edits its first
// value.
QVTimeline rackTimeline() {
    QVTimeline timeline;
    QVLane code;
    code.key = std::string(kLumethCodeLaneKey);
    code.valueType = kQVValueTypeCode;
    code.codeString = "// old";
    timeline.lanes.push_back(code);
    QVLane amount;
    amount.key = "uAmount";
    amount.keyposes = {QVKeyPose::keyposeAtTime(0, {0.9}), QVKeyPose::keyposeAtTime(1, {0.1})};
    timeline.lanes.push_back(amount);
    return timeline;
}

// The members depend on their order: the folder comes first because the settings and the catalog
// live inside it, and it is destroyed after them. The view is built directly on the host, with
// rackTimeline as its content.
class LumethInspectorLibraryTest : public testing::LumethPluginOnHost {
protected:
    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};
    LumethInspectorView view{&host, false, false, 0, {}, rackTimeline()};
};

TEST_F(LumethInspectorLibraryTest, ChoosingAnEntryLoadsItIntoTheTimeline) {
    LumethInspectorLibrary library(view, catalog);
    std::vector<QVTimeline> committed;
    view.onTimelineMutated = [&](const QVTimeline& timeline) { committed.push_back(timeline); };
    std::vector<std::pair<bool, double>> blur;
    view.onMotionBlurChanged = [&](bool enabled, int, int, double angle) { blur.emplace_back(enabled, angle); };
    int renders = 0;
    view.onBoundaryPreviewNeedsRender = [&] { ++renders; };

    const auto saved = catalog.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(saved);
    // Calls what the browser calls when the user picks an entry. It must produce one committed
    // timeline, not one for the code and another for the control values.
    library.browserController().onSelectEntry(*saved);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(view.timeline().lanes[0].codeString, kShader);
    EXPECT_EQ(view.timeline().lanes[0].codeSaveID, saved->entryID);
    // The two old keyposes collapse into one holding the shader's default: 0.9 and 0.1 are gone
    // and 0.25 remains.
    ASSERT_EQ(view.timeline().lanes[1].keyposes.size(), 1u);
    EXPECT_EQ(view.timeline().lanes[1].keyposes[0].values, (std::vector<double>{0.25}));
    // The shader asks for motion blur: the preview turns it on at 180°.
    EXPECT_TRUE(view.motionBlurEnabled());
    EXPECT_EQ(blur, (std::vector<std::pair<bool, double>>{{true, 180.0}}));
    EXPECT_EQ(renders, 1);

    // A rack entry without a code lane loads nothing.
    view.setSelectedRackEntryID("elsewhere");
    library.loadEntry(*saved);
    EXPECT_EQ(committed.size(), 1u);
}

TEST_F(LumethInspectorLibraryTest, DeletesRenamesAndPublishes) {
    testing::FakeCommunityRepository fake;
    LumethInspectorLibrary library(view, catalog);
    // Directs the library to the fake repository. The token is copied into the function, which is
    // asked for it when the client needs one.
    library.clientFactory = [&] {
        return QVCommunityClient::make({fake.owner(), fake.repo(), "main", "Shaders", fake.apiBase(), fake.rawBase()},
                                       [token = fake.token()]() -> std::optional<std::string> { return token; });
    };
    std::vector<std::string> asked;
    // An empty optional stands for a cancelled question and a string for the author's name, so an
    // empty string is still a valid answer.
    std::optional<std::string> answer;
    library.askPublishAuthor = [&](const LumethCatalogEntry& entry) {
        asked.push_back(entry.name);
        return answer;
    };
    std::vector<std::string> alerts;
    library.showAlert = [&](const std::string& message, const std::string&) { alerts.push_back(message); };

    const auto saved = catalog.saveShaderNamed("Glow", "Ann", {{"Image", kShader}}, std::string("JPEG")).entry;
    ASSERT_TRUE(saved);
    // Cancelled: nothing is sent.
    library.browserController().onPublishEntry(*saved);
    EXPECT_EQ(asked, (std::vector<std::string>{"Glow"}));
    EXPECT_TRUE(fake.pullRequests().empty());
    answer = "  Bo ";
    library.browserController().onPublishEntry(*saved);
    // Publishing runs in the background and reports on the main queue. The thirty seconds are an
    // upper limit; the wait ends with the first alert.
    ASSERT_TRUE(runMainQueueUntil([&] { return !alerts.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Submitted"}));
    ASSERT_EQ(fake.pullRequests().size(), 1u);

    library.browserController().onRenameEntry(*saved, "Glow Two");
    EXPECT_EQ(catalog.entries().at(0).name, "Glow Two");
    // The entry value was taken before the rename and still says "Glow". Deleting with it must
    // work, so the name it carries cannot be what the catalog looks it up by.
    library.browserController().onDeleteEntry(*saved);
    EXPECT_TRUE(catalog.entries().empty());
}

TEST_F(LumethInspectorLibraryTest, PublishingAgainWhileUnderReviewReportsTheOpenReview) {
    testing::FakeCommunityRepository fake;
    LumethInspectorLibrary library(view, catalog);
    library.clientFactory = [&] {
        return QVCommunityClient::make({fake.owner(), fake.repo(), "main", "Shaders", fake.apiBase(), fake.rawBase()},
                                       [token = fake.token()]() -> std::optional<std::string> { return token; });
    };
    library.askPublishAuthor = [](const LumethCatalogEntry&) { return std::optional<std::string>("Bo"); };
    std::vector<std::pair<std::string, std::string>> alerts;
    library.showAlert = [&](const std::string& message, const std::string& informative) {
        alerts.emplace_back(message, informative);
    };
    const auto saved = catalog.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(saved);
    // Waits for the alert of one publication before starting the next, so the second finds the
    // review of the first already open.
    for (int publication = 1; publication <= 2; ++publication) {
        library.browserController().onPublishEntry(*saved);
        ASSERT_TRUE(runMainQueueUntil([&] { return int(alerts.size()) == publication; }, std::chrono::seconds(30)));
    }
    EXPECT_EQ(alerts[0].first, "Submitted");
    // Both outcomes carry the same title; the difference is in the informative text, which names
    // the open review. The repository still holds a single request.
    EXPECT_EQ(alerts[1].first, "Submitted");
    EXPECT_NE(alerts[1].second.find("already open (#1)"), std::string::npos) << alerts[1].second;
    EXPECT_EQ(fake.pullRequests().size(), 1u);
}

// The shader publish road on a machine without a token, through the inspector's own dialogs and
// the settings' community: publishing says where to give the token; the user gives it there
// ("Publishing Token…" in the publish dialog, into the session's keyring), publishes again, and the
// repository gets the review, sent with that token.
TEST_F(LumethInspectorLibraryTest, ATokenGivenWhereTheMessageSaysLetsThePublicationThrough) {
    testing::FakeCommunityRepository fake;
    // These are the process-wide settings, not the fixture's own. No clientFactory is set in this
    // test, so the library builds its client from the four values written here.
    auto& settings = UserDefaults::standard();
    const std::vector<std::pair<const char*, std::string>> community{{"LumethCommunityAPIBase", fake.apiBase()},
                                                                     {"LumethCommunityRawBase", fake.rawBase()},
                                                                     {"LumethCommunityOwner", fake.owner()},
                                                                     {"LumethCommunityRepository", fake.repo()}};
    for (const auto& [key, value] : community) settings.set(key, value);
    LumethInspectorLibrary library(view, catalog);
    std::vector<std::pair<std::string, std::string>> alerts;
    library.showAlert = [&](const std::string& message, const std::string& informative) {
        alerts.emplace_back(message, informative);
    };
    const auto saved = catalog.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(saved);
    // Modal dialogs are told apart by window title, because the token form can open on top of the
    // publish dialog.
    const auto isPublishDialog = [](QDialog& dialog) { return dialog.windowTitle() == "Publish shader?"; };
    const auto button = [](QDialog& dialog, const QString& title) {
        for (auto* candidate : dialog.findChildren<QPushButton*>()) {
            if (candidate->text() == title) return candidate;
        }
        return static_cast<QPushButton*>(nullptr);
    };

    // The handler must be in place before the publish call: the dialog runs its own event loop,
    // and the call does not return until something closes it.
    testing::whenModalShows<QDialog>([&](QDialog& dialog) { button(dialog, "Publish")->click(); }, isPublishDialog);
    library.browserController().onPublishEntry(*saved);
    ASSERT_TRUE(runMainQueueUntil([&] { return !alerts.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(alerts[0], (std::pair<std::string, std::string>{"Publish failed", std::string(QVCommunityToken::kMissingTokenMessage)}));
    EXPECT_TRUE(fake.pullRequests().empty());

    const QString tokenTitle =
        QString::fromUtf8(QVCommunityToken::kFormButtonTitle.data(), qsizetype(QVCommunityToken::kFormButtonTitle.size()));
    testing::whenModalShows<QDialog>(
        [&](QDialog& dialog) {
            // Registered before the token button is clicked, for the same reason one level deeper:
            // that click opens the form and returns after the form has closed. The inner handler
            // types the token, saves, closes the form and then presses Publish in the dialog
            // underneath.
            testing::whenModalShows<QVCommunityTokenDialog>([&](QVCommunityTokenDialog& form) {
                QTest::keyClicks(form.tokenField(), QString::fromStdString(fake.token()));
                form.saveButton()->click();
                form.closeButton()->click();
                button(dialog, "Publish")->click();
            });
            ASSERT_NE(button(dialog, tokenTitle), nullptr);
            button(dialog, tokenTitle)->click();
        },
        isPublishDialog);
    library.browserController().onPublishEntry(*saved);
    // The first alert, the failure, is still in the list, so the successful publication is the
    // second.
    ASSERT_TRUE(runMainQueueUntil([&] { return alerts.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(alerts[1].first, "Submitted") << alerts[1].second;
    ASSERT_EQ(fake.pullRequests().size(), 1u);
    EXPECT_EQ(fake.pullRequests()[0].title, "Add Glow");
    for (const auto& request : fake.requests()) {
        // Reading requests are left out of the check; everything that changes the repository must
        // carry the token typed into the form.
        if (request.method != "GET") {
            EXPECT_EQ(request.authorization, "Bearer " + fake.token()) << request.target;
        }
    }
    // The token sits in the session's keyring and the addresses in the shared settings. Both
    // outlive this test, so they are taken out again for the tests that follow.
    QVCommunityToken::remove(fake.apiBase());
    for (const auto& [key, value] : community) settings.remove(key);
}

// A copy of an entry's folder is published as an entry of its own: the original's open review keeps
// its files.
TEST_F(LumethInspectorLibraryTest, PublishingACopiedEntryLeavesTheOriginalsReviewAlone) {
    testing::FakeCommunityRepository fake;
    LumethInspectorLibrary library(view, catalog);
    library.clientFactory = [&] {
        return QVCommunityClient::make({fake.owner(), fake.repo(), "main", "Shaders", fake.apiBase(), fake.rawBase()},
                                       [token = fake.token()]() -> std::optional<std::string> { return token; });
    };
    library.askPublishAuthor = [](const LumethCatalogEntry&) { return std::optional<std::string>(""); };
    int alerts = 0;
    library.showAlert = [&](const std::string&, const std::string&) { ++alerts; };
    const auto original = catalog.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(original);
    library.browserController().onPublishEntry(*original);
    ASSERT_TRUE(runMainQueueUntil([&] { return alerts == 1; }, std::chrono::seconds(30)));
    // A review lives on a branch named after the entry's ID. Two entries with the same ID would
    // share a branch, and the second publication would overwrite the files of the first.
    const std::string originalBranch = "community/" + original->entryID;
    const auto reviewed = fake.filesOf(originalBranch);

    std::filesystem::copy(original->folderPath, std::filesystem::path(original->folderPath).parent_path() / "Glow copy",
                          std::filesystem::copy_options::recursive);
    // The browser publishes what the listing gives it.
    std::optional<LumethCatalogEntry> copy;
    // The listing gives the copy an ID of its own, unlike entryAtDirectory, which returns the one
    // written in the folder. The copy is picked by folder name because its shader name is still
    // "Glow".
    for (const auto& entry : catalog.entries()) {
        if (std::filesystem::path(entry.folderPath).filename() == "Glow copy") copy = entry;
    }
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->entryID, original->entryID);
    library.browserController().onPublishEntry(*copy);
    ASSERT_TRUE(runMainQueueUntil([&] { return alerts == 2; }, std::chrono::seconds(30)));
    // Compares with the files noted before the copy was published, so additions and removals on
    // the original's branch would both be noticed.
    EXPECT_EQ(fake.filesOf(originalBranch), reviewed);
    EXPECT_TRUE(fake.filesOf(originalBranch).contains("Shaders/" + original->entryID + "/Glow/image.glsl"));
    EXPECT_TRUE(fake.filesOf("community/" + copy->entryID).contains("Shaders/" + copy->entryID + "/Glow/image.glsl"));
    EXPECT_EQ(fake.pullRequests().size(), 2u);
}

// What cannot be written is said where the user acted: a save in the inspector's alert, a delete
// in the browser's notice.
TEST_F(LumethInspectorLibraryTest, ChangesTheLibraryCannotTakeSayWhy) {
    // The library folder is a file: nothing can be saved in it.
    testing::TemporaryFolder other;
    // Creates a regular file where the catalog expects its folder. The temporary stream is closed
    // at the end of the statement, so the file is complete before the catalog is used.
    std::ofstream(other / "Shaders") << "not a folder";
    LumethLocalCatalog unwritable{other / "Shaders", defaults};
    std::vector<std::pair<std::string, std::string>> alerts;
    {
        // The scope ends this library before another one is attached to the same view below.
        LumethInspectorLibrary saving(view, unwritable);
        saving.showAlert = [&](const std::string& message, const std::string& informative) {
            alerts.emplace_back(message, informative);
        };
        saving.saveRequested("Glow", {{"Image", kShader}});
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Save failed");
    EXPECT_EQ(alerts[0].second,
              "The shader library folder \u201c" + (other / "Shaders").string() + "\u201d cannot be written (Not a directory).");

    // The library folder may not be written: the entry's folder cannot be taken out of it.
    LumethFolderMoves moves = LumethFolderMoves::standard();
    // Replaces the rename step alone and makes it fail as a write-protected folder would. Saving
    // still succeeds afterwards, so the entry to delete can be made with the same catalog.
    moves.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        throw std::filesystem::filesystem_error("rename", from, to, std::make_error_code(std::errc::permission_denied));
    };
    LumethLocalCatalog guarded{folder / "Shaders", defaults, moves};
    const auto glow = guarded.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(glow);
    LumethInspectorLibrary deleting(view, guarded);
    QWidget popover;
    popover.show();
    // The browser does not exist until the view's lanes announce an open popover. Posting this
    // with the lanes view as sender makes the controller create it, which gives the delete error a
    // notice to appear in.
    NotificationCenter::defaultCenter().post({kQVStaticValuesPopoverDidOpenNotification, view.basicLanesView(),
                                              {{"kind", std::string("constants")},
                                               {"contentView", static_cast<QWidget*>(&popover)},
                                               {"window", popover.window()},
                                               {"contentRect", QVRect{100, 100, 240, 300}}}});
    auto* browser = deleting.browserController().browser();
    ASSERT_NE(browser, nullptr);
    deleting.browserController().onDeleteEntry(*glow);
    // Checks that the label is not explicitly hidden, which holds whether or not its window is
    // really on screen.
    EXPECT_FALSE(browser->notice().isHidden());
    EXPECT_EQ(browser->notice().text().toStdString(),
              "Couldn't delete \u201cGlow\u201d: The shader library folder \u201c" + (folder / "Shaders").string() +
                  "\u201d cannot be written (Permission denied).");
    // A failed delete must leave the entry whole and still readable in its folder.
    EXPECT_TRUE(guarded.entryAtDirectory(glow->folderPath));
}

TEST_F(LumethInspectorLibraryTest, RenamingOrDeletingACopiedEntryTouchesOnlyTheCopy) {
    LumethInspectorLibrary library(view, catalog);
    const auto original = catalog.saveShaderNamed("Glow", "", {{"Image", kShader}}, std::nullopt).entry;
    ASSERT_TRUE(original);
    // The user copies the entry's folder: the copy carries the same ID.
    const auto copyFolder = std::filesystem::path(original->folderPath).parent_path() / "Glow copy";
    std::filesystem::copy(original->folderPath, copyFolder, std::filesystem::copy_options::recursive);
    // Reading the folder directly gives the ID stored in it, so both entries now carry the same
    // one. Renaming and deleting must therefore go by the folder path; going by ID could hit the
    // original.
    const auto copy = catalog.entryAtDirectory(copyFolder);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->entryID, original->entryID);

    library.browserController().onRenameEntry(*copy, "Glow Two");
    EXPECT_EQ(catalog.entryAtDirectory(original->folderPath)->name, "Glow");
    EXPECT_EQ(catalog.entryAtDirectory(copyFolder)->name, "Glow Two");
    library.browserController().onDeleteEntry(*copy);
    // The copy's folder is gone from its place, while the original is still readable under its old
    // name.
    EXPECT_FALSE(std::filesystem::exists(copyFolder));
    ASSERT_TRUE(catalog.entryAtDirectory(original->folderPath));
    EXPECT_EQ(catalog.entryAtDirectory(original->folderPath)->name, "Glow");
}

}  // namespace
}  // namespace vantrel
