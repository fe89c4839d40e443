#pragma once

#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

// Whether the editing host's own "Subtitle" title can be used: the host must be recent enough
// (12.3 on) and the title's file must be in the host's installed application.
//
// The application is found by the host's identity (its bundle identifier, through the installed
// application lookup); the version comes from the host object that carries the extension
// (Platform/ProApps). Both are asked afresh on every call; nothing is kept. Main thread.
namespace vantrel::FinalCutProLocator {

inline constexpr const char* kBundleIdentifier = TemplateFolders::kHostBundleIdentifier;
// The Subtitle title inside the host's application folder.
inline constexpr const char* kSubtitleTemplatePath =
    "Contents/PlugIns/MediaProviders/MotionEffect.fxp/Contents/Resources/METemplates.localized/Titles.localized/"
    "Subtitles.localized/Subtitle.localized/Subtitle.moti";

using Version = std::pair<std::int64_t, std::int64_t>;  // (major, minor)

// The Subtitle title's file, or nothing when the host is not installed or the file is missing.
std::optional<std::filesystem::path> subtitleTemplateURL();
// The version of the host carrying the extension, or nothing outside a host.
std::optional<Version> hostVersion();
// True when the host is 12.3 or later and subtitleTemplateURL finds the file.
bool isSubtitleTemplateAvailable();

// (major, minor) of a version text: the leading digits of its first two non-empty "."-separated
// pieces ("12.3b2" gives (12, 3), ".12..4" gives (12, 4), "13" gives (13, 0)); nothing without a
// number.
std::optional<Version> parseVersion(std::string_view versionText);

}  // namespace vantrel::FinalCutProLocator
