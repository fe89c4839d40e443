#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class AIKeyState;
class AIUpdateState;

// The two pages of the AI popover, in the tab bar's order.
enum class AIPanelTab { action, config };

namespace AIPanelTabs {
const std::vector<AIPanelTab>& allCases();
std::string_view rawValue(AIPanelTab tab);
// Only "action" and "config" name a tab.
std::optional<AIPanelTab> fromRawValue(std::string_view raw);
// The localised tab label and the symbol beside it.
std::string label(AIPanelTab tab);
std::string_view systemImage(AIPanelTab tab);
}  // namespace AIPanelTabs

// The address the update banner's notes button opens when the host gave none.
inline constexpr std::string_view kAIInformationPageURL = "https://vantrel.app/vesk";

// The frame of the AI popover: which tab shows, the provider picker and its menu, the update
// banner, and what a run does to the popover. The tab starts on the action page when the active
// provider can be used, else on the config page, and falls back to the config page whenever the
// last usable provider goes or an unusable one is picked. Nothing switches to the action page by
// itself. Main thread; one model per popover opening.
class AISettingsPopoverModel {
public:
    struct MenuRow {
        AIProvider provider = AIProvider::local;
        std::string name;
        std::optional<std::string> badge;  // "No key" or "No model" while the provider can't be used
        bool isActive = false;
    };

    AISettingsPopoverModel(AIKeyState& keyState, AIUpdateState& updateState, bool isPluginMode,
                           std::function<void(const std::string&)> onRun, std::function<void()> onDismiss,
                           std::vector<AIProvider> offeredProviders = AIProviders::availableCases());

    Observable<AIPanelTab> tab;

    // The popover was shown: asks the host for an update check (every opening).
    void appeared();

    // The tab bar: the action page can be chosen only while the active provider can be used.
    bool isTabEnabled(AIPanelTab candidate) const;
    void selectTab(AIPanelTab candidate);

    // The provider menu, one row per offered provider, and a pick from it: the pick becomes the
    // active provider (stored) and leads to the config page when it can't be used yet.
    std::vector<MenuRow> menuRows() const;
    void pick(AIProvider provider);

    // The update banner shows a known version until the user closes it (for the process's life).
    bool showsUpdateBanner() const;
    std::string updateBannerVersion() const;
    // The release notes when they have an https address, else the product's AI information page.
    std::string updateBannerURL() const;
    void dismissUpdateBanner();

    // A text the action tab hands on: the host runs it, then the popover closes unless the host
    // is a plug-in, whose agent reports back into the open popover.
    void run(const std::string& text);

private:
    AIKeyState& keyState_;
    AIUpdateState& updateState_;
    bool isPluginMode_;
    std::function<void(const std::string&)> onRun_;
    std::function<void()> onDismiss_;
    std::vector<AIProvider> offeredProviders_;
    bool hadAnyKey_;
    Observable<std::vector<AIProvider>>::Subscription keyWatch_;
};

}  // namespace vantrel
