/*
 * Builds the template paths by appending fixed subfolders to two roots, which fromSettings
 * resolves from the settings or from defaults and shared keeps for the process. The path methods
 * join names without looking at the disk.
 */
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include "Platform/Foundation/ApplicationLookup.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace vantrel {

namespace {

constexpr const char* kMotionTemplatesKey = "com.vantrel.templates.motionTemplatesFolder";
constexpr const char* kHostApplicationKey = "com.vantrel.templates.hostApplicationFolder";

}  // namespace

std::filesystem::path TemplateFolders::makerFolder() const { return motionTemplates / "Titles.localized" / "Vantrel"; }

std::filesystem::path TemplateFolders::customFolder() const {
    return motionTemplates / "Titles.localized" / "Vantrel Custom";
}

std::optional<std::filesystem::path> TemplateFolders::hostTitleTemplates() const {
    if (!hostApplication) {
        return std::nullopt;
    }
    return *hostApplication / "Contents/PlugIns/MediaProviders/MotionEffect.fxp/Contents/Resources/METemplates.localized";
}

TemplateFolders TemplateFolders::fromSettings(const UserDefaults& settings) {
    TemplateFolders folders;
    // An empty string counts as unset. A named folder is taken as given, whether or not it exists.
    const auto motion = settings.string(kMotionTemplatesKey);
    folders.motionTemplates =
        motion && !motion->empty() ? std::filesystem::path(*motion) : userVideosDirectory() / "Motion Templates.localized";
    if (const auto host = settings.string(kHostApplicationKey); host && !host->empty()) {
        std::error_code error;
        // With the error_code overload a failed lookup gives false instead of throwing. The
        // installed application is not tried in that case.
        if (std::filesystem::is_directory(*host, error)) {
            folders.hostApplication = std::filesystem::path(*host);
        }
    } else {
        folders.hostApplication = applicationFolder(kHostBundleIdentifier);
    }
    return folders;
}

const TemplateFolders& TemplateFolders::shared() {
    // Concurrent first calls share one initialisation. Settings changed later take effect at the
    // next launch.
    static const TemplateFolders folders = fromSettings(UserDefaults::standard());
    return folders;
}

}  // namespace vantrel
