#include "Platform/UI/ExternalLinkOpener.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "VantrelAI/UI/AIActionTab.hpp"
#include "VantrelAI/UI/AIBannerHost.hpp"
#include "VantrelAI/UI/AIButton.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/UI/AIConfigTab.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"
#include "VantrelAI/UI/AISettingsPopover.hpp"
#include "VantrelAI/UI/AIUpdateBanner.hpp"
#include "VantrelAI/UI/LocalModelsView.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"
#include "tests/VantrelAI/UI/AIPanelFixture.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <future>

namespace vantrel {
namespace {

using AIButtonRules::SparkleState;

class AIPanelWidgets : public testing::AIPanelFixture {};

TEST_F(AIPanelWidgets, ButtonFollowsTheSharedStateAndOpensThePopover) {
    useKeys({}, AIProvider::anthropic);
    AIButton button({0, "Caption Editor", AIPromptExample::dictralDefaults(), std::nullopt, false, {}}, context());
    button.show();
    EXPECT_EQ(button.size(), QSize(18, 18));
    EXPECT_EQ(button.toolTip(), "Configure Vesk");
    draft.isRouting = true;
    EXPECT_EQ(button.iconState(), SparkleState::unconfigured) << "the key check comes first";

    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    AIButton configured({0, "Caption Editor", {}, std::nullopt, false, {}}, context());
    configured.show();
    EXPECT_EQ(configured.iconState(), SparkleState::running);
    EXPECT_EQ(configured.toolTip(), "Working");
    EXPECT_NE(configured.graphicsEffect(), nullptr) << "the running sparkle glows";
    draft.isRouting = false;
    draft.didAnswerQuestion = true;
    EXPECT_EQ(configured.toolTip(), "Done - click to review");
    EXPECT_EQ(configured.graphicsEffect(), nullptr);

    QTest::mouseClick(&configured, Qt::LeftButton);
    EXPECT_FALSE(draft.didAnswerQuestion.get());
    EXPECT_EQ(configured.toolTip(), "Ask Vesk");
    ASSERT_NE(configured.popoverContent(), nullptr);
    EXPECT_TRUE(configured.popover()->isVisible());
    EXPECT_EQ(configured.popoverContent()->width(), 380);
    EXPECT_EQ(configured.popoverContent()->model().tab.get(), AIPanelTab::action);
    auto* tab = qobject_cast<AIActionTab*>(configured.popoverContent()->currentTab());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->promptEditor()->placeholderText(), "Describe what to do to the selected transcriptions\u2026");

    draft.didCompleteMutation = true;
    configured.popover()->close();  // what a click outside does
    QApplication::processEvents();
    EXPECT_EQ(configured.popoverContent(), nullptr);
    QTest::mouseClick(&configured, Qt::LeftButton);
    EXPECT_FALSE(draft.didCompleteMutation.get());
    ASSERT_NE(configured.popoverContent(), nullptr) << "a popover closed by code opens again at the next click";
    QTest::mouseClick(&configured, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(configured.popoverContent(), nullptr) << "a second click closes it";
}

// A click on the button while its popover is open, arriving as a user's does (through the window,
// where the open popover sees it first), closes the popover and still clears the done flags.
TEST_F(AIPanelWidgets, AClickOnTheButtonThroughTheWindowClosesThePopoverAndClearsTheDoneFlags) {
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    QWidget window;
    window.resize(300, 500);
    auto* button = new AIButton({0, "Caption Editor", {}, std::nullopt, false, {}}, context(), &window);
    button->move(140, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint onButton = button->mapTo(&window, button->rect().center());

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    ASSERT_NE(button->popoverContent(), nullptr);
    draft.didAnswerQuestion = true;
    draft.didCompleteMutation = true;
    EXPECT_EQ(button->iconState(), SparkleState::done);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QApplication::processEvents();
    EXPECT_EQ(button->popoverContent(), nullptr) << "the click closes the popover";
    EXPECT_FALSE(draft.didAnswerQuestion.get());
    EXPECT_FALSE(draft.didCompleteMutation.get());
    EXPECT_EQ(button->iconState(), SparkleState::idle);

    // A click elsewhere closes the popover and leaves the flags alone; the next click opens it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    ASSERT_NE(button->popoverContent(), nullptr);
    draft.didAnswerQuestion = true;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(10, 480));
    QApplication::processEvents();
    EXPECT_EQ(button->popoverContent(), nullptr);
    EXPECT_TRUE(draft.didAnswerQuestion.get());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_NE(button->popoverContent(), nullptr);
    EXPECT_FALSE(draft.didAnswerQuestion.get());
}

// The popover closed while its run is still thinking is deleted; the answer that comes later still
// reaches the host, and nothing touches the deleted views.
TEST_F(AIPanelWidgets, AnAnswerAfterThePopoverClosedStillReachesTheHost) {
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    runner = AIPromptRunner::create(
        draft, recents,
        {[released](const std::string&, int, const std::string&, const std::function<void(const std::string&)>&) {
             released.wait();
             return AIIntent::transform("translate to german");
         },
         [] {}});
    std::vector<std::string> ran;
    AIButton button({2, "Caption Editor", {}, std::nullopt, false, [&](const std::string& text) { ran.push_back(text); }},
                    context());
    button.show();
    for (const char* closing : {"Escape", "the button"}) {
        SCOPED_TRACE(closing);
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_NE(button.popoverContent(), nullptr);
        auto* tab = qobject_cast<AIActionTab*>(button.popoverContent()->currentTab());
        ASSERT_NE(tab, nullptr);
        draft.prompt = "Translate everything into German";
        QTest::mouseClick(tab->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(draft.isRouting.get());
        QPointer<QWidget> content = button.popoverContent();
        if (std::string(closing) == "Escape") {
            QTest::keyClick(button.popover(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(&button, Qt::LeftButton);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(content.isNull()) << "a closed popover is deleted";
        if (ran.empty()) {
            release.set_value();
        }
        ASSERT_TRUE(runMainQueueUntil([&] { return !draft.isRouting.get(); }, std::chrono::seconds(20)));
        EXPECT_EQ(ran.back(), "translate to german");
        EXPECT_EQ(draft.prompt.get(), "");
    }
    EXPECT_EQ(ran.size(), 2u);
}

// A provider behind a gateway answers a failure with the gateway's error page, which runs to
// hundreds of KB. The popover shows its start on one bounded line and keeps its size.
TEST_F(AIPanelWidgets, AProviderErrorPageShowsAsOneBoundedLineAndThePopoverKeepsItsSize) {
    testing::FakeProviderServer server;
    testing::ScopedProviderKeys keys;
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    const AIProvider savedActive = AIKeyState::shared().activeProvider.get();
    AIKeyState::shared().activeProvider = AIProvider::anthropic;  // what the request reads
    AIButton button({0, "Caption Editor", {}, std::nullopt, false, {}}, context());
    button.show();

    struct Shown {
        QString line;
        int lineHeight = 0;
        int popoverHeight = 0;
    };
    const auto runAgainst = [&](const std::string& body) {
        server.reply(500, body);
        if (button.popoverContent() == nullptr) {
            QTest::mouseClick(&button, Qt::LeftButton);
        }
        auto* tab = qobject_cast<AIActionTab*>(button.popoverContent()->currentTab());
        EXPECT_NE(tab, nullptr);
        tab->promptEditor()->clear();
        QTest::keyClicks(tab->promptEditor(), "why is it quiet?");
        QTest::mouseClick(tab->primaryButton(), Qt::LeftButton);
        EXPECT_TRUE(runMainQueueUntil([&] { return !runner->isRunning(); }, std::chrono::seconds(20)));
        // The label's new height asks for a layout, and the popover fits itself on the next turn.
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::processEvents();
        }
        return Shown{tab->errorLine()->text(), tab->errorLine()->height(), button.popover()->height()};
    };
    const auto page = [](std::size_t bytes) {
        std::string html = "<html><body>";
        while (html.size() < bytes) {
            html += "<p>upstream failed</p>\n";
        }
        return html + "</body></html>";
    };

    const Shown oneLine = runAgainst("upstream failed");
    EXPECT_EQ(oneLine.line, "HTTP 500: upstream failed");
    for (const std::size_t bytes : {std::size_t{100} << 10, std::size_t{1} << 20}) {
        SCOPED_TRACE(bytes);
        const Shown shown = runAgainst(page(bytes));
        EXPECT_TRUE(shown.line.startsWith("HTTP 500: <html><body><p>upstream failed</p> <p>"))
            << shown.line.toStdString();
        EXPECT_TRUE(shown.line.endsWith(QString::fromUtf8("…")));
        EXPECT_LE(shown.line.size(), static_cast<qsizetype>(AIActionTabModel::kErrorLineLength + 1));
        EXPECT_FALSE(shown.line.contains('\n'));
        // At the popover's width the excerpt wraps to a few lines at most.
        EXPECT_LE(shown.lineHeight, 4 * QFontMetrics(button.popoverContent()->font()).lineSpacing() + 4);
        EXPECT_LE(shown.popoverHeight, oneLine.popoverHeight + shown.lineHeight);
    }
    EXPECT_NE(draft.routingError.get().value_or("").find("<p>upstream failed</p>"), std::string::npos)
        << "the draft keeps the error text itself";
    AIKeyState::shared().activeProvider = savedActive;
}

TEST_F(AIPanelWidgets, PopoverTabsPickerAndUpdateBanner) {
    useKeys({AIProvider::openai}, AIProvider::local);
    int checks = 0;
    update.onCheckRequested = [&] { ++checks; };
    std::vector<std::string> ran;
    int dismissals = 0;
    AISettingsPopover popover({0, "Caption Editor", {}, std::nullopt, false,
                               [&](const std::string& text) { ran.push_back(text); }},
                              context(), [&] { ++dismissals; });
    popover.show();
    EXPECT_EQ(checks, 1) << "each appearance asks for an update check";
    EXPECT_EQ(popover.model().tab.get(), AIPanelTab::config);
    EXPECT_NE(qobject_cast<AIConfigTab*>(popover.currentTab()), nullptr);
    EXPECT_FALSE(popover.tabButton(AIPanelTab::action)->isEnabled());
    QTest::mouseClick(popover.tabButton(AIPanelTab::action), Qt::LeftButton);
    EXPECT_EQ(popover.model().tab.get(), AIPanelTab::config);
    EXPECT_EQ(popover.updateBanner(), nullptr);

    QTest::mouseClick(popover.providerPicker(), Qt::LeftButton);
    ASSERT_NE(popover.providerPicker()->menu(), nullptr);
    auto rows = popover.providerPicker()->menuRows();
    ASSERT_EQ(rows.size(), 3u);
    QTest::mouseClick(rows[2], Qt::LeftButton);  // ChatGPT, which has a key
    QApplication::processEvents();
    EXPECT_EQ(keyState->activeProvider.get(), AIProvider::openai);
    EXPECT_EQ(popover.providerPicker()->menu(), nullptr) << "a pick closes the menu";
    EXPECT_EQ(popover.model().tab.get(), AIPanelTab::config) << "nothing moves to the action tab by itself";
    EXPECT_TRUE(popover.tabButton(AIPanelTab::action)->isEnabled());
    QTest::mouseClick(popover.tabButton(AIPanelTab::action), Qt::LeftButton);
    ASSERT_NE(qobject_cast<AIActionTab*>(popover.currentTab()), nullptr);

    std::vector<QString> opened;
    setExternalLinkHandler([&](const QString& url) { opened.push_back(url); });
    QVAIUpdate::setAvailableVersion(update, std::string("2.1"), std::string("https://vantrel.example/notes"));
    ASSERT_NE(popover.updateBanner(), nullptr);
    ASSERT_NE(popover.updateBanner()->whatsNewButton(), nullptr);
    QTest::mouseClick(popover.updateBanner()->whatsNewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QString>{"https://vantrel.example/notes"});
    QTest::mouseClick(popover.updateBanner()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(popover.updateBanner(), nullptr);
    EXPECT_TRUE(update.dismissed.get());
    setExternalLinkHandler({});

    withKeys = {};
    keyState->refresh();
    EXPECT_EQ(popover.model().tab.get(), AIPanelTab::config) << "the last usable provider went";
}

TEST_F(AIPanelWidgets, ActionTabChipsAndAPluginRun) {
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    recents.record("a recent prompt that is long enough to be cut with an ellipsis at the end of its chip");
    std::vector<std::string> ran;
    AIActionTab tab({0, "Shader", {{"Glow", "Add a soft glow"}, {"Blur", "Blur it"}}, "Ask Vesk…", true,
                     [&](const std::string& text) { ran.push_back(text); }},
                    context());
    tab.resize(352, 400);
    tab.show();
    EXPECT_EQ(tab.selectionLine(), nullptr) << "plug-ins have no selection line";
    ASSERT_EQ(tab.exampleChips().size(), 2u);
    ASSERT_EQ(tab.recentChips().size(), 1u);
    QApplication::processEvents();
    for (QAbstractButton* chip : tab.exampleChips()) {
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << "a chip shows its whole label";
    }
    EXPECT_LE(tab.recentChips()[0]->sizeHint().width(), 216);
    EXPECT_FALSE(tab.answerCard()->isVisible());
    EXPECT_FALSE(tab.primaryButton()->isEnabled());

    QTest::mouseClick(tab.exampleChips()[0], Qt::LeftButton);
    EXPECT_EQ(tab.promptEditor()->toPlainText(), "Add a soft glow");
    EXPECT_EQ(draft.prompt.get(), "Add a soft glow");
    EXPECT_TRUE(ran.empty()) << "a chip runs nothing";
    EXPECT_TRUE(tab.primaryButton()->isEnabled());

    tab.promptEditor()->clear();
    QTest::keyClicks(tab.promptEditor(), "  make it pulse ");
    EXPECT_EQ(draft.prompt.get(), "  make it pulse ");
    QTest::keyClick(tab.promptEditor(), Qt::Key_Return);
    EXPECT_EQ(ran, std::vector<std::string>{"make it pulse"});
    EXPECT_EQ(recents.prompts.get().front(), "make it pulse");
    EXPECT_EQ(tab.recentChips().size(), 2u);

    draft.pendingAnswer = "It pulses with the audio.";
    EXPECT_TRUE(tab.answerCard()->isVisible());
    EXPECT_EQ(tab.answerText()->text(), "It pulses with the audio.");
    QTest::mouseClick(tab.dismissAnswerButton(), Qt::LeftButton);
    EXPECT_FALSE(tab.answerCard()->isVisible());
    draft.routingError = "Missing API key";
    EXPECT_TRUE(tab.errorLine()->isVisible());
    EXPECT_EQ(tab.errorLine()->text(), "Missing API key");

    keyState->activeProvider = AIProvider::local;
    draft.isRouting = true;
    EXPECT_TRUE(tab.stopButton()->isVisible());
    EXPECT_TRUE(tab.providerWarning()->isVisible());
    EXPECT_EQ(tab.providerWarning()->content().text, "No model selected");
    QTest::mouseClick(tab.stopButton(), Qt::LeftButton);
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_FALSE(tab.stopButton()->isVisible());
}

// The selection line's symbol has a colour of its own: the accent tick with a selection, the
// secondary question mark without.
TEST_F(AIPanelWidgets, TheSelectionLineTintsItsSymbol) {
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    struct Case {
        const char* name;
        int selectedCount;
        QString symbol;
        QColor symbolColour;
    };
    const Case cases[] = {
        {"three selected", 3, "checkmark.circle.fill", Palette::accent()},
        {"none selected", 0, "questionmark.circle", Palette::secondary()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AIActionTab tab({c.selectedCount, "Caption Editor", {}, "", false, {}}, context());
        ASSERT_NE(tab.selectionLine(), nullptr);
        const SymbolText& line = tab.selectionLine()->content();
        EXPECT_EQ(line.symbol, c.symbol);
        EXPECT_EQ(line.symbolColour, c.symbolColour);
        EXPECT_EQ(line.colour, AIPanelColors::secondaryText()) << "the text keeps the panel's secondary colour";
    }
}

// A downloaded model's context menu holds one destructive item, Uninstall with its trash symbol,
// which uninstalls it; a model not downloaded has no menu.
TEST_F(AIPanelWidgets, ADownloadedModelsMenuUninstallsIt) {
    const auto& model = LocalModelCatalog::models().front();
    const auto marker = LocalAIHelperSocket::repoCompleteMarker(model.repoID);
    ASSERT_TRUE(marker);
    std::filesystem::create_directories(marker->parent_path());
    std::ofstream(*marker) << "";
    localModels->refreshDownloaded();
    ASSERT_EQ(localModels->downloadedModels.get(), std::set<std::string>{model.id});
    LocalModelsView view(context());
    view.show();
    ASSERT_GE(view.rows().size(), 2u);
    EXPECT_EQ(view.rows()[1]->makeContextMenu(), nullptr);
    auto menu = view.rows()[0]->makeContextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* uninstall = menu->actions().front();
    EXPECT_EQ(uninstall->text(), "Uninstall");
    EXPECT_FALSE(uninstall->icon().isNull()) << "the trash symbol";
    EXPECT_EQ(menu->palette().color(QPalette::Text), AIPanelColors::destructive());
    uninstall->trigger();
    EXPECT_TRUE(localModels->downloadedModels.get().empty());
}

// The key form against a provider on a local server and the session's real keyring.
TEST_F(AIPanelWidgets, KeyFormTestsAKeyThenStoresItUnseen) {
    testing::LocalHttpServer server;
    server.server().Get("/v1/models", [](const httplib::Request& request, httplib::Response& response) {
        response.status = request.get_header_value("x-api-key") == "sk-ant-good" ? 200 : 401;
        response.set_content("{}", "application/json");
    });
    server.start();
    UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), server.baseURL());
    AIKeychain::deleteKey(AIProvider::anthropic);
    useKeys({}, AIProvider::anthropic);

    AIConfigTab tab(context());
    tab.show();
    ASSERT_NE(tab.keyField(), nullptr);
    EXPECT_EQ(tab.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab.keyField()->placeholderText(), "Paste sk-ant-\u2026");
    EXPECT_FALSE(tab.saveButton()->isEnabled());
    EXPECT_FALSE(tab.deleteButton()->isVisible());
    ASSERT_NE(tab.getKeyLink(), nullptr);

    QTest::keyClicks(tab.keyField(), "sk-ant-wrong");
    QTest::mouseClick(tab.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(tab.keyField()->isEnabled()) << "the field waits for the test";
    ASSERT_TRUE(runMainQueueUntil([&] { return tab.keyField()->isEnabled(); }, std::chrono::seconds(20)));
    EXPECT_EQ(tab.statusLine()->content().text, "Key rejected by provider");
    EXPECT_EQ(tab.keyField()->text(), "sk-ant-wrong");

    tab.keyField()->clear();
    QTest::keyClicks(tab.keyField(), "sk-ant-good");
    QTest::keyClick(tab.keyField(), Qt::Key_Return);
    ASSERT_TRUE(runMainQueueUntil([&] { return tab.keyField()->isEnabled(); }, std::chrono::seconds(20)));
    EXPECT_EQ(tab.statusLine()->content().text, "Key works");
    EXPECT_EQ(tab.keyField()->text(), "");
    EXPECT_EQ(tab.keyField()->placeholderText(), "Saved - paste to replace");
    EXPECT_TRUE(tab.deleteButton()->isVisible());
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-good");
    for (QLabel* label : tab.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("sk-ant-good")) << "a stored key is never shown";
    }

    QTest::mouseClick(tab.deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(tab.deleteButton()->isVisible());
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), std::nullopt);

    keyState->activeProvider = AIProvider::local;
    EXPECT_EQ(tab.keyField(), nullptr);
    EXPECT_NE(tab.localModels(), nullptr) << "the local provider shows the models list";
}

TEST_F(AIPanelWidgets, BannerHostMakesA22PointButtonFromPlainValues) {
    useKeys({AIProvider::anthropic}, AIProvider::anthropic);
    std::vector<std::string> ran;
    std::unique_ptr<QWidget> host(AIBannerHost::makeButtonInternal(
        "Shader plug-in", {{"Glow", "Add a glow"}, {"broken"}, {"Blur", "Blur it"}}, "Ask Vesk a question", true,
        [&](const std::string& text) { ran.push_back(text); }, context()));
    host->show();
    EXPECT_EQ(host->size(), QSize(22, 22));
    auto* button = host->findChild<AIButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* tab = qobject_cast<AIActionTab*>(button->popoverContent()->currentTab());
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->exampleChips().size(), 2u) << "a malformed pair is skipped";
    EXPECT_EQ(tab->promptEditor()->placeholderText(), "Ask Vesk a question");
    draft.prompt = "glow";
    QTest::mouseClick(tab->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<std::string>{"glow"});
    EXPECT_TRUE(button->popover()->isVisible()) << "a plug-in's popover stays open after a run";
}

}  // namespace
}  // namespace vantrel
