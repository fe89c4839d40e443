/*
 * Works out the helper program's path, setting first and install prefix second, and checks the
 * disk for it on each call.
 */
#include "VantrelAI/Providers/QVAIEngine.hpp"

#ifndef VANTREL_INSTALL_PREFIX
#define VANTREL_INSTALL_PREFIX "/usr/local"
#endif

namespace vantrel::QVAIEngine {

std::filesystem::path defaultHelperPath() {
    return std::filesystem::path(VANTREL_INSTALL_PREFIX) / "libexec" / "vantrel" / "qv-ai-helper";
}

std::filesystem::path helperPath(const UserDefaults& settings) {
    if (auto configured = settings.string(std::string(kHelperPathKey)); configured && !configured->empty()) {
        return *configured;
    }
    return defaultHelperPath();
}

bool isInstalled(const UserDefaults& settings) {
    std::error_code ignored;
    // The error_code overload returns false instead of throwing, so a path that can't be examined
    // counts as not installed.
    return std::filesystem::exists(helperPath(settings), ignored);
}

bool showInstallNotice(const UserDefaults& settings) { return forceShowInstallNotice || !isInstalled(settings); }

}  // namespace vantrel::QVAIEngine
