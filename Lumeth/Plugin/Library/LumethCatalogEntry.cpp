/*
 * Holds the preview decoding limits, the list of categories, and the parser that finds a category
 * in a shader's source by checking it against that list.
 */
#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"

#include <algorithm>
#include <cctype>

#include "Platform/Text/RegularExpression.hpp"
#include "Platform/Text/UnicodeText.hpp"

namespace vantrel {

ImageDecodeOptions LumethPreviewDecodeOptions() {
    ImageDecodeOptions options;
    options.maxPixels = 4096ull * 4096;
    options.maxSide = 1024;
    return options;
}

const std::vector<std::string>& LumethShaderCategories() {
    // The browser's category pills are addressed by position in this list, so reordering it
    // changes which category an index switches.
    static const std::vector<std::string> categories = {"generator", "filter", "transition", "layout",
                                                        "color-transform"};
    return categories;
}

std::optional<std::string> LumethTemplateCategoryForSource(std::string_view imageSource) {
    if (imageSource.find("#template") == std::string_view::npos) return std::nullopt;
    static const RegularExpression templateLine(R"((?m)^[ \t]*//[ \t]*#template(?![-\w:])(.*)$)");
    const std::u16string text = utf16FromUTF8(imageSource);
    const auto matches = templateLine.matches(text);
    // Two template lines give no category, even if they agree.
    if (matches.size() != 1) return std::nullopt;
    std::string value = trimWhitespaceAndNewlines(utf8FromUTF16(matches.front().group(1)));
    // "// #template Filter" captures " Filter", which is trimmed and lowered to "filter". The
    // unsigned char parameter matters because tolower is undefined for negative values.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& category : LumethShaderCategories()) {
        if (value == category) return category;
    }
    return std::nullopt;
}

}  // namespace vantrel
