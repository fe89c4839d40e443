#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Interface texts of the drawing plug-in. Every text is an English phrase that doubles as its key
// in the plug-in's "SkorraUI" strings table (Platform/Foundation/LocalizedStrings.hpp); a key the
// table lacks shows as itself.

// The name of the plug-in's resource folder under "share/vantrel", in the build tree and when installed.
inline constexpr const char* kSkorraBundleName = "Skorra.bundle";

// The folder that holds the plug-in's own resources: "share/vantrel/Skorra.bundle" beside the
// loaded plug-in module (or the program the code is linked into). Nothing, logged once, when it is
// missing. Any thread.
std::optional<std::filesystem::path> SkorraLocalizationBundle();

// The text of `key` in the table "SkorraUI", read once on first use. Any thread.
std::string SkorraLocalized(std::string_view key);

// The localised `format` with its "%@" (and numeric) placeholders filled in order by `arguments`.
std::string SkorraLocalizedFormat(std::string_view format, const std::vector<std::string>& arguments);

}  // namespace vantrel
