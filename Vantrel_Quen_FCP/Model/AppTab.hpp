#pragma once

#include <array>
#include <optional>
#include <string>

namespace vantrel {

// The extension's two tools, in the order the tab bar shows them: the caption tool and the
// analysis tool. Saved by its raw value.
enum class AppTab { audio, pallix };

constexpr std::array<AppTab, 2> kAllAppTabs{AppTab::audio, AppTab::pallix};

// The tool's display name as a text key; views look it up in their translations and show the key
// itself when none exists.
constexpr const char* appTabTitleKey(AppTab tab) {
    return tab == AppTab::pallix ? "Pallix" : "Dictral";
}

// "audio" or "pallix".
std::string rawValue(AppTab tab);
// The exact, case-sensitive raw value's tab; nothing for any other text.
std::optional<AppTab> appTab(const std::string& rawValue);

}  // namespace vantrel
