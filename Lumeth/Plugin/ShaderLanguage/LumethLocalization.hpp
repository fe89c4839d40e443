#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Interface texts of the shader plug-in. Every text is an English sentence that doubles as its
// key in the plug-in's "LumethUI" strings table; a key without a translation shows as itself.

// The name of the plug-in's resource folder under "share/vantrel", in the build tree and when installed.
inline constexpr const char* kLumethBundleName = "Lumeth.bundle";

// The folder that holds the plug-in's own resources (the strings table, "AIKnowledge/..."): the
// environment variable VANTREL_LUMETH_BUNDLE when set, else "share/vantrel/Lumeth.bundle" beside the
// loaded plug-in module (or the program the code is linked into). Nothing, logged once, when the
// folder is missing. Any thread.
std::optional<std::filesystem::path> LumethLocalizationBundle();

// The translation of `key` in the table "LumethUI", or the key itself when the table has none.
// The table is read once, on first use. Any thread.
std::string LumethLocalized(std::string_view key);

// Fills the placeholders of `format` ("%@", "%d", "%ld", "%.3f", "%.2f") in order with the
// already written `arguments`; "%%" gives "%", and a placeholder without an argument stays as written.
std::string LumethFormat(std::string_view format, const std::vector<std::string>& arguments);
// A double written with `decimals` digits after the point ("%.3f" style).
std::string LumethFixed(double value, int decimals);

}  // namespace vantrel
