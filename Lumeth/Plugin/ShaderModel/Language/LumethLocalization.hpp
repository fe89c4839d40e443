#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Interface texts of the shader plug-in. Every text is an English sentence that doubles as its
// key in the plug-in's "LumethUI" strings table; a key without a translation shows as itself.

// The folder that holds the plug-in's own resources (the strings table, "AIKnowledge/..."). The
// environment variable VANTREL_LUMETH_BUNDLE overrides it; otherwise it is the resource folder
// shipped beside these sources. Any thread.
std::filesystem::path LumethLocalizationBundle();

// The translation of `key` in the table "LumethUI", or the key itself when the table has none.
// The table is read once, on first use. Any thread.
std::string LumethLocalized(std::string_view key);

// Fills the placeholders of `format` ("%@", "%d", "%ld", "%.3f", "%.2f") in order with the
// already written `arguments`; "%%" gives "%", and a placeholder without an argument stays as written.
std::string LumethFormat(std::string_view format, const std::vector<std::string>& arguments);
// A double written with `decimals` digits after the point ("%.3f" style).
std::string LumethFixed(double value, int decimals);

}  // namespace vantrel
