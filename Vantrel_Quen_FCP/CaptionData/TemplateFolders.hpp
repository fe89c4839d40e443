#pragma once

#include <filesystem>
#include <optional>

namespace vantrel {

class UserDefaults;

// Where title templates lie on this machine.
//
// `motionTemplates` is the user's Motion Templates folder ("Motion Templates.localized" in the
// user's videos folder unless the setting "com.vantrel.templates.motionTemplatesFolder" names
// another). The maker's templates, and community templates installed from the catalogue, lie in
// its "Titles.localized/Vantrel"; imported ones in "Titles.localized/Vantrel Custom".
//
// `hostApplication` is the editing host's application folder, which holds its built-in titles;
// the setting "com.vantrel.templates.hostApplicationFolder" names it; without the setting it is the
// installed application of the host's identity (see applicationFolder), and without either (or
// when the named folder does not exist) built-in titles have no file. A plain value; any thread.
struct TemplateFolders {
    // The editing host's identity, by which its installed application is found.
    static constexpr const char* kHostBundleIdentifier = "com.apple.FinalCut";

    std::filesystem::path motionTemplates;
    std::optional<std::filesystem::path> hostApplication;

    std::filesystem::path makerFolder() const;
    std::filesystem::path customFolder() const;
    // The host's title-template folder inside its application, or nothing without one.
    std::optional<std::filesystem::path> hostTitleTemplates() const;

    // The folders the settings name, with the defaults above.
    static TemplateFolders fromSettings(const UserDefaults& settings);
    // The folders of the standard settings, read once per process at first use.
    static const TemplateFolders& shared();
};

}  // namespace vantrel
