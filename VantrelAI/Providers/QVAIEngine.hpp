#pragma once

#include "Platform/Foundation/UserDefaults.hpp"

#include <filesystem>
#include <string_view>

namespace vantrel {

// Whether the helper program is installed on this machine.
//
// The helper lives at "<install prefix>/libexec/vantrel/qv-ai-helper"; the user default
// "com.vantrel.ai.helperPath" names another place (a development build, a test). Every value is
// read afresh on each call. Any thread.
namespace QVAIEngine {

inline constexpr std::string_view kHelperPathKey = "com.vantrel.ai.helperPath";
inline constexpr bool forceShowInstallNotice = false;

std::filesystem::path defaultHelperPath();
// The setting when it holds a non-empty path, else the default.
std::filesystem::path helperPath(const UserDefaults& settings = UserDefaults::standard());
// A file exists at the helper's path.
bool isInstalled(const UserDefaults& settings = UserDefaults::standard());
// A notice asking the user to install the helper is due.
bool showInstallNotice(const UserDefaults& settings = UserDefaults::standard());

}  // namespace QVAIEngine

}  // namespace vantrel
