/*
 * Decides which page the AI popover shows and supplies its provider menu and update banner. Key
 * and update state are shared objects held by reference, so they must outlive the model; a pick or
 * a dismissed banner is written straight into them. The constructor chooses the first tab and
 * watches the list of configured providers, while selectTab and pick move the tab later. A run
 * passes its text to the host's callback and may then close the popover.
 */
#include "VantrelAI/Panel/AISettingsPopoverModel.hpp"

#include "Platform/Foundation/ExternalLinkPolicy.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"

#include <algorithm>

namespace vantrel {

namespace AIPanelTabs {

const std::vector<AIPanelTab>& allCases() {
    static const std::vector<AIPanelTab> cases = {AIPanelTab::action, AIPanelTab::config};
    return cases;
}

std::string_view rawValue(AIPanelTab tab) { return tab == AIPanelTab::action ? "action" : "config"; }

std::optional<AIPanelTab> fromRawValue(std::string_view raw) {
    // Goes through rawValue instead of naming the strings again, so both directions agree. The
    // match is exact: "config" is found, "Config" is not.
    for (AIPanelTab tab : allCases()) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

std::string label(AIPanelTab tab) { return AILoc(tab == AIPanelTab::action ? "Ask Vesk" : "Config"); }

std::string_view systemImage(AIPanelTab tab) { return tab == AIPanelTab::action ? "wand.and.stars" : "key.fill"; }

}  // namespace AIPanelTabs

AISettingsPopoverModel::AISettingsPopoverModel(AIKeyState& keyState, AIUpdateState& updateState, bool isPluginMode,
                                               std::function<void(const std::string&)> onRun,
                                               std::function<void()> onDismiss, std::vector<AIProvider> offeredProviders)
    : tab(keyState.activeIsConfigured() ? AIPanelTab::action : AIPanelTab::config),
      keyState_(keyState),
      updateState_(updateState),
      isPluginMode_(isPluginMode),
      onRun_(std::move(onRun)),
      onDismiss_(std::move(onDismiss)),
      offeredProviders_(std::move(offeredProviders)),
      hadAnyKey_(keyState.hasAnyKey()) {
    // Only a change to "nothing usable" moves the page, never the value found at opening.
    keyWatch_ = keyState_.configuredProviders.subscribe([this](const std::vector<AIProvider>& configured) {
        const bool hasAnyKey = !configured.empty();
        // Compares with the previous list: from one usable provider to none moves to the config
        // page, while from two to one, or from none to none, leaves the tab alone.
        if (hadAnyKey_ && !hasAnyKey) {
            tab = AIPanelTab::config;
        }
        // Updated after the comparison, so that a key added and later removed counts as a loss
        // again.
        hadAnyKey_ = hasAnyKey;
    });
}

void AISettingsPopoverModel::appeared() {
    if (updateState_.onCheckRequested) {
        updateState_.onCheckRequested();
    }
}

bool AISettingsPopoverModel::isTabEnabled(AIPanelTab candidate) const {
    return candidate == AIPanelTab::config || keyState_.activeIsConfigured();
}

void AISettingsPopoverModel::selectTab(AIPanelTab candidate) {
    // A choice of the action page is ignored while the active provider isn't configured; the
    // config page can be chosen at any time, so a key can still be entered.
    if (isTabEnabled(candidate)) {
        tab = candidate;
    }
}

std::vector<AISettingsPopoverModel::MenuRow> AISettingsPopoverModel::menuRows() const {
    const std::vector<AIProvider>& configured = keyState_.configuredProviders.get();
    std::vector<MenuRow> rows;
    for (AIProvider provider : offeredProviders_) {
        MenuRow row{provider, displayName(provider), std::nullopt, provider == keyState_.activeProvider.get()};
        // The badge depends on the configured list, not on which provider is active, so the active
        // row can have one too.
        if (std::find(configured.begin(), configured.end(), provider) == configured.end()) {
            // The reason follows from what the provider needs: one that takes an API key lacks the
            // key, any other lacks a model.
            row.badge = AILoc(requiresAPIKey(provider) ? "No key" : "No model");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void AISettingsPopoverModel::pick(AIProvider provider) {
    // Set before the check below, so the provider becomes active even when it isn't usable yet and
    // the config page then edits its key. A usable pick leaves the tab where it is.
    keyState_.activeProvider = provider;
    const std::vector<AIProvider>& configured = keyState_.configuredProviders.get();
    if (std::find(configured.begin(), configured.end(), provider) == configured.end()) {
        tab = AIPanelTab::config;
    }
}

bool AISettingsPopoverModel::showsUpdateBanner() const {
    // Dismissing sets a flag and leaves the version in place, so both are tested here.
    return updateState_.availableVersion.get().has_value() && !updateState_.dismissed.get();
}

std::string AISettingsPopoverModel::updateBannerVersion() const {
    // Empty while no version is known, a case in which showsUpdateBanner is false.
    return updateState_.availableVersion.get().value_or("");
}

std::string AISettingsPopoverModel::updateBannerURL() const {
    // Release notes come from outside: only an https address is opened, else the product's page.
    const auto& notes = updateState_.notesURL;
    return notes && ExternalLinkPolicy::isOpenable(*notes) ? *notes : std::string(kAIInformationPageURL);
}

void AISettingsPopoverModel::dismissUpdateBanner() { updateState_.dismissed = true; }

void AISettingsPopoverModel::run(const std::string& text) {
    // Either callback may be empty and is then skipped. The text is handed over before the popover
    // is dismissed.
    if (onRun_) {
        onRun_(text);
    }
    if (!isPluginMode_ && onDismiss_) {
        onDismiss_();
    }
}

}  // namespace vantrel
