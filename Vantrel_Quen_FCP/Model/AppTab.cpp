/*
 * Reads a tab by comparing the text with rawValue() of each listed tab, so both directions share
 * one spelling.
 */
#include "Vantrel_Quen_FCP/Model/AppTab.hpp"

namespace vantrel {

std::string rawValue(AppTab tab) { return tab == AppTab::pallix ? "pallix" : "audio"; }

std::optional<AppTab> appTab(const std::string& rawValue) {
    for (const AppTab tab : kAllAppTabs) {
        if (vantrel::rawValue(tab) == rawValue) {
            return tab;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
