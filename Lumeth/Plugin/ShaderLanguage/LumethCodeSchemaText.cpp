/*
 * Builds the text handed to a language model before it writes a shader. The one-argument form
 * finds the bundle and passes it on; the two-argument form reads the reference file, drops its
 * front matter, and joins the pieces in a fixed order: preamble, reference, then the current tabs
 * when there are some. Without a usable reference the result is empty, because the preamble tells
 * the model to follow the reference below it.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeSchemaText.hpp"

#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Platform/Text/RegularExpression.hpp"

#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

constexpr std::string_view kPreamble =
    "You are writing a Lumeth template for Final Cut Pro.\n"
    "\n"
    "Lumeth runs a GLSL fragment shader live on a clip. Write "
    "`void mainImage(out vec4 fragColor, in vec2 fragCoord)` with the usual inputs `iResolution`, `iTime`, "
    "`iChannel0` (the clip itself, gamma-encoded), `iMouse` and `iFrame`. Inspector controls and on-screen "
    "controls are declared with \"// #\" comments above the uniforms they annotate.\n"
    "\n"
    "Output ONE complete Image shader (the Image tab): no marker line and no commentary around it, only the GLSL.\n"
    "\n"
    "Only when an effect genuinely needs several passes, output every tab in ONE block, each opened by a "
    "\"// #tab <name>\" line of its own; the editor splits the block back into tabs when the user pastes it. The "
    "names are `image`, `common` and `buffer-a` through `buffer-d`; anything before the first marker is the Image "
    "tab. For example:\n"
    "\n"
    "    // #tab common\n"
    "    float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }\n"
    "    // #tab buffer-a\n"
    "    void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "        fragColor = vec4(hash(fragCoord), 0.0, 0.0, 1.0);\n"
    "    }\n"
    "    // #tab image\n"
    "    void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "        fragColor = texture(iChannel0, fragCoord / iResolution.xy);\n"
    "    }\n"
    "\n"
    "When you output several tabs, use a marker for EVERY tab, Image included, and give each pass its own "
    "`mainImage`. \"// #tab\" is an interchange marker only: it is removed on paste and is not one of the "
    "directives.\n"
    "\n"
    "Follow the reference below EXACTLY: only the directives it lists exist, only with the attributes it lists, and "
    "every Image shader must declare exactly one \"// #template ...\".\n"
    "\n\n---\n\n";

// Opens with its own blank lines and rule because the reference before it may end without a
// newline.
constexpr std::string_view kCurrentTemplate =
    "\n\n---\n\n"
    "## Current template\n"
    "\n"
    "This is the template the user is working on right now, in the same \"// #tab\" format your answer must use. "
    "Every \"// #\" directive it already declares must keep working unless the user asks otherwise. Return whole "
    "tabs, not fragments.\n"
    "\n";

// The first candidate that opens decides the result: a read error or bad encoding there ends the
// search with nothing instead of moving on to the second path.
std::optional<std::string> readReference(const std::filesystem::path& bundle) {
    for (const auto& candidate : {bundle / "AIKnowledge" / "directives.md", bundle / "directives.md"}) {
        std::ifstream file(candidate, std::ios::binary);
        if (!file) {
            continue;
        }
        std::stringstream buffer;
        buffer << file.rdbuf();
        if (file.bad()) {
            return std::nullopt;
        }
        std::string text = buffer.str();
        // The check is a round trip through UTF-16: the text is accepted if the same bytes come
        // back.
        if (utf8FromUTF16(utf16FromUTF8(text)) != text) {
            return std::nullopt;  // not UTF-8
        }
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LumethCodeSchemaText(const std::vector<QVCodeTab>& tabs, const std::filesystem::path& bundle) {
    auto reference = readReference(bundle);
    if (!reference || reference->empty()) {
        return std::nullopt;
    }
    if (reference->rfind("---\n", 0) == 0) {
        // The search starts at 3, the newline that ends the opening rule, so an empty block is
        // found too: in "---\n---\n" the match is at 3 and the body starts at 3 + 5 = 8. An opener
        // with no closing rule leaves the text whole.
        const std::size_t close = reference->find("\n---\n", 3);
        if (close != std::string::npos) {
            reference = reference->substr(close + 5);
        }
    }
    // A file holding nothing but front matter passes the first empty test and is caught here.
    if (reference->empty()) {
        return std::nullopt;
    }
    std::string result(kPreamble);
    result += *reference;
    if (!tabs.empty()) {
        result += kCurrentTemplate;
        for (const auto& tab : tabs) {
            const std::string name = tab.name.empty() ? std::string("Image") : tab.name;
            // The newline after the code keeps the next marker on a line of its own, even when a
            // tab's text doesn't end in one.
            result += LumethFormat("// #tab %@\n%@\n", {utf8FromUTF16(LumethSlug(utf16FromUTF8(name))), tab.code});
        }
    }
    return result;
}

std::optional<std::string> LumethCodeSchemaText(const std::vector<QVCodeTab>& tabs) {
    const auto bundle = LumethLocalizationBundle();
    if (!bundle) {
        return std::nullopt;
    }
    return LumethCodeSchemaText(tabs, *bundle);
}

}  // namespace vantrel
