/*
 * Maps shader section names to file names and back, and joins the sections into one text. The two
 * mappings are inverse for the image, common and buffer sections; other names get a file name but
 * have no way back from it.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderSections.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Platform/Text/RegularExpression.hpp"

namespace vantrel {

namespace {

bool isUnsafeFileName(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
        return true;
    }
    // Decoding to UTF-16 first makes a control character such as U+0085, two bytes in UTF-8, show
    // up as one unit that the range test can catch.
    for (const char32_t c : utf16FromUTF8(name)) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> LumethSectionFileName(std::string_view sectionName) {
    if (isUnsafeFileName(sectionName)) {
        return std::nullopt;
    }
    if (sectionName == "Image") {
        return "image.glsl";
    }
    if (sectionName == "Common") {
        return "common.glsl";
    }
    const std::u16string name = utf16FromUTF8(sectionName);
    if (name.starts_with(u"Buffer ")) {
        // The prefix "Buffer " is 7 units long, so "Buffer A" leaves "A" and gives
        // "buffer-a.glsl".
        return "buffer-" + utf8FromUTF16(lowercasedText(std::u16string_view(name).substr(7))) + ".glsl";
    }
    std::u16string lowered = lowercasedText(name);
    for (char16_t& c : lowered) {
        if (c == u' ') {
            c = u'-';
        }
    }
    return utf8FromUTF16(lowered) + ".glsl";
}

std::optional<std::string> LumethSectionNameForFile(std::string_view fileName) {
    if (fileName == "image.glsl") {
        return "Image";
    }
    if (fileName == "common.glsl") {
        return "Common";
    }
    const std::u16string name = utf16FromUTF8(fileName);
    // Unit 7 is the one read below, so the size test guarantees that it exists.
    if (name.size() > 7 && name.starts_with(u"buffer-") && name.ends_with(u".glsl")) {
        const std::u16string letter = uppercasedText(std::u16string_view(name).substr(7, 1));
        return "Buffer " + utf8FromUTF16(letter);
    }
    return std::nullopt;
}

std::string LumethJoinSections(std::string_view imageText, const std::vector<QVCodeTab>& codeTabs) {
    std::string joined;
    auto append = [&](std::string_view name, std::string_view text) {
        joined += "// #tab ";
        joined += utf8FromUTF16(LumethSlug(utf16FromUTF8(name)));
        joined += '\n';
        joined += text;
        // The line feed is added even when the text ends with one, so the next header starts its
        // own line.
        joined += '\n';
    };
    append("Image", imageText);
    for (const QVCodeTab& tab : codeTabs) {
        if (!tab.name.empty()) {
            append(tab.name, tab.code);
        }
    }
    return joined;
}

}  // namespace vantrel
