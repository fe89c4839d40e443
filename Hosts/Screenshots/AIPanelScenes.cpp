// The AI panel's views, each in the states a reviewer should see, over AI objects of their own.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Popover.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIPromptRunner.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIRecentPrompts.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "VantrelAI/UI/AIActionTab.hpp"
#include "VantrelAI/UI/AIButton.hpp"
#include "VantrelAI/UI/AIConfigTab.hpp"
#include "VantrelAI/UI/AIPillBadge.hpp"
#include "VantrelAI/UI/AIProviderLogo.hpp"
#include "VantrelAI/UI/AISettingsPopover.hpp"
#include "VantrelAI/UI/LocalModelsView.hpp"

#include <QApplication>
#include <QDir>
#include <QVariant>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <filesystem>

namespace vantrel {

namespace {

// One world of AI objects per scene: settings in a folder of their own, keys as the scene says.
struct AIWorld {
    std::filesystem::path folder;
    UserDefaults settings;
    std::vector<AIProvider> keys;
    std::shared_ptr<AIKeyState> keyState;
    AIDraftState draft;
    AIRecentPrompts recents{settings};
    AIUpdateState update;
    std::shared_ptr<LocalModelStore> models;
    std::shared_ptr<AIPromptRunner> runner;

    AIWorld(std::vector<AIProvider> withKeys, AIProvider active)
        : folder(std::filesystem::path(QDir::tempPath().toStdString()) /
                 ("vantrel-ai-scene-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))),
          settings("com.vantrel", folder),
          keys(std::move(withKeys)) {
        settings.set(std::string(AIKeyState::kActiveProviderKey), std::string(rawValue(active)));
        models = LocalModelStore::create(settings, {[] { return std::shared_ptr<LocalLLMRunner>(); },
                                                    std::chrono::seconds(3600)});
        AIKeyState::Environment environment;
        environment.settings = &settings;
        environment.supportsLocal = true;
        environment.providersWithKeys = [this] { return keys; };
        keyState = AIKeyState::create(std::move(environment));
        runner = AIPromptRunner::create(draft, recents, {});
    }

    AIPanelContext context() {
        AIPanelContext made;
        made.keyState = keyState.get();
        made.draft = &draft;
        made.recents = &recents;
        made.update = &update;
        made.localModels = models.get();
        made.runner = runner.get();
        // Nothing in a scene reaches a keyring: keys are "stored" for the providers the scene names.
        made.keyServices.load = [this](AIProvider provider) -> std::optional<std::string> {
            return std::find(keys.begin(), keys.end(), provider) != keys.end() ? std::optional<std::string>("stored")
                                                                               : std::nullopt;
        };
        made.keyServices.remove = [](AIProvider) {};
        made.offeredProviders = AIProviders::availableCases(true);
        made.recommendedModelID = LocalModelCatalog::models().front().id;
        return made;
    }
};

// Worlds live as long as the program: windows made from them are rendered after the builder returns.
AIWorld& world(std::vector<AIProvider> keys, AIProvider active) {
    return *new AIWorld(std::move(keys), active);
}

std::unique_ptr<QWidget> padded(QWidget* content, int width) {
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(14, 14, 14, 14);
    content->setParent(window.get());
    column->addWidget(content);
    window->setFixedWidth(width);
    QLayout* layout = window->layout();
    window->setFixedHeight(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height());
    return window;
}

AISettingsPopover* popover(AIWorld& w, bool pluginMode, std::vector<AIPromptExample> examples) {
    return new AISettingsPopover({2, "Dictral, the caption tool", std::move(examples), std::nullopt, pluginMode, {}},
                                 w.context(), [] {});
}

}  // namespace

std::vector<ScreenshotScene> aiPanelScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"AIButton", [] {
                          std::vector<std::pair<QString, QWidget*>> states;
                          auto add = [&](const QString& caption, AIWorld& w) {
                              states.push_back({caption, new AIButton({0, "Dictral", {}, std::nullopt, false, {}},
                                                                      w.context())});
                          };
                          add("unconfigured", world({}, AIProvider::anthropic));
                          add("idle", world({AIProvider::anthropic}, AIProvider::anthropic));
                          AIWorld& running = world({AIProvider::anthropic}, AIProvider::anthropic);
                          running.draft.isRouting = true;
                          add("running", running);
                          AIWorld& done = world({AIProvider::anthropic}, AIProvider::anthropic);
                          done.draft.didCompleteMutation = true;
                          add("done", done);
                          return stateGallery(states, 200);
                      }});
    scenes.push_back({"AISettingsPopover", [] {
                          AIWorld& w = world({AIProvider::anthropic}, AIProvider::anthropic);
                          w.recents.record("Translate into German");
                          w.recents.record("Which export formats are there and how do I burn in captions for a "
                                           "vertical video?");
                          w.draft.pendingAnswer = "Dictral exports SRT files and FCPXML titles. Select the "
                                                  "captions, then choose Export.";
                          w.draft.prompt = "What can I export?";
                          QVAIUpdate::setAvailableVersion(w.update, std::string("2.4.0"),
                                                          std::string("https://vantrel.example/releases/2.4"));
                          return padded(popover(w, false, AIPromptExample::dictralDefaults()), 408);
                      }});
    scenes.push_back({"AISettingsPopoverRouting", [] {
                          // A plug-in's run on the local model, with the helper's progress line.
                          AIWorld& w = world({AIProvider::local}, AIProvider::local);
                          w.draft.prompt = "Summarise what this shader does";
                          w.draft.isRouting = true;
                          w.draft.routingStatus = "Loading model";
                          w.draft.localJobCount = 2;
                          w.draft.routingError = "Couldn't reach the on-device model service.";
                          return padded(popover(w, true, {{"Glow", "Add a soft glow"}, {"Pulse", "Pulse to the beat"}}),
                                        408);
                      }});
    scenes.push_back({"AISettingsPopoverProviderError", [] {
                          // A cloud run that a gateway failed with its HTML error page.
                          AIWorld& w = world({AIProvider::anthropic}, AIProvider::anthropic);
                          w.draft.prompt = "Make the captions shorter";
                          std::string page = "<html><head><title>502 Bad Gateway</title></head><body>";
                          while (page.size() < 100 * 1024) {
                              page += "<p>upstream failed</p>\n";
                          }
                          w.draft.routingError = "HTTP 502: " + page.substr(0, 2048) + "\u2026";
                          return padded(popover(w, false, AIPromptExample::dictralDefaults()), 408);
                      }});
    scenes.push_back({"AISettingsPopoverKeyForm", [] {
                          // A usable provider opens on the action tab: the scene turns to the key form.
                          AIWorld& w = world({AIProvider::openai}, AIProvider::openai);
                          auto* content = popover(w, false, {});
                          content->model().selectTab(AIPanelTab::config);
                          return padded(content, 408);
                      }});
    scenes.push_back({"AIConfigTabKeyFailure", [] {
                          AIWorld& w = world({}, AIProvider::anthropic);
                          auto* tab = new AIConfigTab(w.context());
                          tab->model().status = AIConfigTabModel::Status{AIConfigTabModel::Status::Kind::failure,
                                                                        "Key rejected by provider"};
                          tab->keyField()->setText("sk-ant-not-a-key");
                          tab->model().setKeyInput("sk-ant-not-a-key");
                          tab->model().status = tab->model().status.get();
                          return padded(tab, 380);
                      }});
    scenes.push_back({"AIProviderMenu",
                      [] {
                          AIWorld& w = world({AIProvider::anthropic}, AIProvider::anthropic);
                          return padded(popover(w, false, {}), 408);
                      },
                      [](QWidget& shown) -> QWidget* {
                          auto* content = shown.findChild<AISettingsPopover*>();
                          QTest::mouseClick(content->providerPicker(), Qt::LeftButton);
                          return content->providerPicker()->menu();
                      }});
    scenes.push_back({"LocalModelsView",
                      [] {
                          AIWorld& w = world({}, AIProvider::local);
                          auto window = padded(new LocalModelsView(w.context()), 380);
                          window->setProperty("world", QVariant::fromValue(static_cast<void*>(&w)));
                          return window;
                      },
                      [](QWidget& shown) -> QWidget* {
                          // Set once the list shows and its first mirror of the helper (there is none) is
                          // done: that rescans the empty model cache and clears any shown download.
                          auto& w = *static_cast<AIWorld*>(shown.property("world").value<void*>());
                          runMainQueueUntil([] { return false; }, std::chrono::milliseconds(300));
                          w.models->stopHelperSync();
                          const auto& catalogue = LocalModelCatalog::models();
                          w.models->downloadedModels = {catalogue[0].id};
                          w.models->selectedModelID = catalogue[0].id;
                          w.models->downloadingModel = catalogue[1].id;
                          w.models->downloadProgress = 0.42;
                          w.models->lastError = "Not connected to the local AI helper.";
                          QApplication::processEvents();
                          return &shown;
                      }});
    scenes.push_back({"AIPillBadge", [] {
                          auto* row = new QWidget;
                          auto* layout = new QHBoxLayout(row);
                          layout->addWidget(new AIPillBadge("No key"));
                          layout->addWidget(new AIPillBadge("Recommended", "desktopcomputer", QColor(0x30, 0xD1, 0x58)));
                          layout->addWidget(new AIPillBadge("9.0 GB", "internaldrive"));
                          layout->addWidget(new AIPillBadge("32 GB", "memorychip"));
                          for (AIProvider provider : AIProviders::allCases()) {
                              auto* logo = new AIProviderLogo(provider);
                              logo->setFixedSize(14, 14);
                              layout->addWidget(logo);
                          }
                          layout->addStretch(1);
                          return padded(row, 380);
                      }});
    return scenes;
}

}  // namespace vantrel
