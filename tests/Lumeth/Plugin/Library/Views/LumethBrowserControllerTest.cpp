/*
 * Drives the browser controller through the notifications that the inspector posts about its
 * popovers, and checks when its panel is shown, where it sits and whom it is attached to. The
 * fixture posts each one with the address the controller was built with, and the tests look at the
 * panel straight after, so the controller has to react within the post itself. The browser is
 * built at the first popover that needs it and is kept while the panel is hidden. Its callbacks
 * pass through the controller to whatever blocks are set there, until the controller is
 * invalidated.
 */
#include "Lumeth/Plugin/Library/Views/LumethBrowserController.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/UI/QVCompanionPanelController.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Members are built in the order declared and destroyed in reverse. The controller comes last
// because it takes the lanes view's address and the catalog, so it is gone before either of them.
class LumethBrowserControllerTest : public ::testing::Test {
protected:
    LumethBrowserControllerTest() {
        // Set before a popover is opened, because the browser is built on first need and must get
        // its client factory then. The client is pointed at the fake repository's own addresses.
        controller.configureBrowser = [this](LumethBrowserView& browser) {
            browser.setClientFactory([this] {
                return QVCommunityClient::make({fake.owner(), fake.repo(), "main", "ControllerShaders", fake.apiBase(),
                                                fake.rawBase()},
                                               [] { return std::optional<std::string>(); });
            });
        };
        popover.resize(240, 300);
        popover.show();
        other.resize(240, 300);
    }

    void post(const char* name, NotificationUserInfo info) {
        NotificationCenter::defaultCenter().post({name, &lanesView, std::move(info)});
    }
    // The content widget must not be null, since its window is read here.
    void open(const std::string& kind, QWidget* content, std::optional<bool> sidebarVisible = std::nullopt) {
        NotificationUserInfo info{{"kind", kind}, {"contentView", content}, {"window", content->window()},
                                  {"contentRect", QVRect{100, 100, 240, 300}}};
        // Without a value the key is left out altogether, which the controller takes as a visible
        // sidebar.
        if (sidebarVisible) info["sidebarVisible"] = *sidebarVisible;
        post(kQVStaticValuesPopoverDidOpenNotification, std::move(info));
    }
    // The panel controller is null until a popover has needed it, so the pointer is tested first.
    bool panelVisible() const { return controller.panelController() && controller.panelController()->visible(); }

    QApplication& application = testing::qtTestApplication();  // before any widget
    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};
    testing::FakeCommunityRepository fake;
    int lanesView = 0;  // stands for the inspector's lanes view: only its address matters
    QWidget popover;
    QWidget other;
    LumethBrowserController controller{&lanesView, catalog};
};

TEST_F(LumethBrowserControllerTest, OpensBesideConstantsAndKeyposePopoversOnly) {
    EXPECT_EQ(controller.browser(), nullptr);  // built on the panel's first need, not before
    open("graph", &popover);
    EXPECT_EQ(controller.panelController(), nullptr);

    open("constants", &popover);
    ASSERT_TRUE(panelVisible());
    ASSERT_NE(controller.browser(), nullptr);
    EXPECT_EQ(controller.attachedContentView(), &popover);
    const QRect panel = controller.panelController()->panel()->geometry();
    // The popover is 240 wide, so the width is the panel's own, while the top follows the
    // popover's content rectangle.
    EXPECT_EQ(panel.width(), 300);
    EXPECT_EQ(panel.top(), 100);
    // Beside a short popover the panel keeps room for rows of cards; beside a tall one it is as tall.
    EXPECT_EQ(panel.height(), int(LumethBrowserController::kMinimumPanelHeight));

    // Another kind leaves it as it is; a hidden sidebar hides it; the sidebar shown opens it again.
    open("graph", &other);
    EXPECT_TRUE(panelVisible());
    open("keypose", &popover, false);
    EXPECT_FALSE(panelVisible());
    // This carries the kind and the content again, enough to open the panel with no new popover
    // notification. Hiding, further down, needs only the flag.
    post(kQVStaticValuesSidebarVisibilityDidChangeNotification,
         {{"visible", true}, {"kind", std::string("keypose")}, {"contentView", static_cast<QWidget*>(&popover)}});
    EXPECT_TRUE(panelVisible());
    // Kept to compare addresses after the panel has been hidden and opened again.
    auto* browser = controller.browser();
    post(kQVStaticValuesSidebarVisibilityDidChangeNotification, {{"visible", false}});
    EXPECT_FALSE(panelVisible());
    open("keypose", &popover);
    EXPECT_EQ(controller.browser(), browser);  // the browser and its state survive hiding
}

TEST_F(LumethBrowserControllerTest, ThePanelIsTallEnoughForItsCardsAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int least = int(LumethBrowserController::kMinimumPanelHeight);
    // The last case expects the smallest panel to fit on the screen in full.
    ASSERT_GT(screen.height(), least);
    const auto openBeside = [&](QVRect card) {
        post(kQVStaticValuesPopoverDidOpenNotification, {{"kind", std::string("constants")},
                                                          {"contentView", static_cast<QWidget*>(&popover)},
                                                          {"window", popover.window()},
                                                          {"contentRect", card}});
        return controller.panelController()->panel()->geometry();
    };
    const struct {
        const char* name;
        QVRect card;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 in the last case. On
        // a screen with rows 0 to 799, a panel 400 high would be moved up to top 400 and end
        // exactly on row 799.
        int height, top;
    } cases[] = {
        {"short popover", {100, 100, 240, 150}, least, 100},
        {"tall popover", {100, 50, 240, double(least + 100)}, least + 100, 50},
        {"short popover near the bottom", {100, double(screen.bottom() - 200), 240, 150}, least,
         screen.bottom() + 1 - least},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same controller serves all the cases, so the later ones also check that a panel
        // already open is sized and placed anew.
        const QRect panel = openBeside(c.card);
        EXPECT_EQ(panel.height(), c.height);
        EXPECT_EQ(panel.top(), c.top);
        // The browser inside gets all of it.
        QCoreApplication::processEvents();
        // Qt can pass a new size on to child widgets through posted events, so the height is read
        // after these have run.
        EXPECT_EQ(controller.browser()->height(), c.height);
    }
}

TEST_F(LumethBrowserControllerTest, HidesOnlyWhenItsOwnPopoverCloses) {
    open("constants", &popover);
    ASSERT_TRUE(panelVisible());
    // The content view decides whose closing this is, and another popover's leaves the panel
    // alone.
    post(kQVStaticValuesPopoverDidCloseNotification, {{"contentView", &other}});
    EXPECT_TRUE(panelVisible());
    post(kQVStaticValuesPopoverDidCloseNotification, {{"contentView", &popover}});
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(controller.attachedContentView(), nullptr);
    open("constants", &popover);
    // A closing that names no content view counts for the attached popover too.
    post(kQVStaticValuesPopoverDidCloseNotification, {});
    EXPECT_FALSE(panelVisible());
}

TEST_F(LumethBrowserControllerTest, ForwardsTheBrowsersRequestsUntilInvalidated) {
    catalog.saveShaderNamed("Mine", "", {{"Image", "// #template filter\n"}}, std::nullopt);
    open("constants", &popover);
    auto* browser = controller.browser();
    ASSERT_NE(browser, nullptr);
    // Made by hand and not taken from the catalog, so its id must come through the controller
    // unchanged.
    LumethCatalogEntry entry;
    entry.entryID = "x";

    // Choosing an entry with no block set still gives the focus back to the popover.
    other.show();
    other.activateWindow();
    other.setFocus();
    // The focus was moved to the other window first, so finding it in the popover afterwards is
    // the work of this call.
    browser->onSelectEntry(entry);
    QCoreApplication::processEvents();
    EXPECT_TRUE(popover.hasFocus() || QApplication::focusWidget() == &popover);

    std::vector<std::string> calls;
    // These are set after the browser was built, so the controller has to look them up at each
    // request and not copy them when it wires the browser.
    controller.onSelectEntry = [&](const LumethCatalogEntry& e) { calls.push_back("select " + e.entryID); };
    controller.onPublishEntry = [&](const LumethCatalogEntry& e) { calls.push_back("publish " + e.entryID); };
    controller.onDeleteEntry = [&](const LumethCatalogEntry& e) { calls.push_back("delete " + e.entryID); };
    controller.onRenameEntry = [&](const LumethCatalogEntry& e, const std::string& name) {
        calls.push_back("rename " + e.entryID + " " + name);
    };
    browser->onSelectEntry(entry);
    browser->onPublishEntry(entry);
    browser->onDeleteEntry(entry);
    browser->onRenameEntry(entry, "y");
    EXPECT_EQ(calls, (std::vector<std::string>{"select x", "publish x", "delete x", "rename x y"}));

    controller.invalidate();
    EXPECT_FALSE(panelVisible());
    // The browser is still there after invalidation and its callbacks can still be called, but
    // they no longer reach the blocks, so the count stays at 4.
    browser->onSelectEntry(entry);
    browser->onPublishEntry(entry);
    browser->onDeleteEntry(entry);
    browser->onRenameEntry(entry, "z");
    EXPECT_EQ(calls.size(), 4u);
    open("constants", &popover);  // no longer observed
    EXPECT_FALSE(panelVisible());
}

}  // namespace
}  // namespace vantrel
