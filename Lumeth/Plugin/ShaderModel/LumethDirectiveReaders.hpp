#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Stateless readers that pull values out of "// #" directive lines of a shader section, and the
// string utilities that go with them (slot labels, slugs, label-prefix lookup, easing).
//
// An attribute text is what follows the kind word on one directive line. Keys are case-sensitive
// and the first match wins. Missing or unreadable values come back as nothing (or the caller's
// default); these readers never report mistakes, the code validator does. Positions are UTF-16
// code units. All functions are pure and may run on any thread.

// The text between the quotes of the first «key="..."» (possibly empty); nothing when the text is
// empty or holds no such attribute. A «key=» inside another attribute's quoted value (a label) is
// text and does not count.
std::optional<std::u16string> LumethAttributeQuoted(std::u16string_view attributes, std::u16string_view key);
// The first «key=word» value ([A-Za-z0-9_][\w-]*) outside quoted runs, case kept; a quoted value
// is not a word.
std::optional<std::u16string> LumethAttributeWord(std::u16string_view attributes, std::u16string_view key);
// The `default=` value: the quoted form first, else a bare token outside quoted runs.
std::optional<std::u16string> LumethAttributeDefault(std::u16string_view attributes);
// Whether "key =" occurs outside double-quoted runs; false for an empty text or key.
bool LumethAttributeKeyPresent(std::u16string_view attributes, std::u16string_view key);
// Whether the whole word occurs outside double-quoted runs; false for an empty text or word.
bool LumethAttributeHasWord(std::u16string_view attributes, std::u16string_view word);
// Group 1 of the first match of `pattern`, read as a leading integer (saturating) or double; the
// default when the pattern does not compile, does not match or has no group 1.
int LumethRegexIntValue(std::u16string_view text, std::string_view pattern, int defaultValue);
double LumethRegexDoubleValue(std::u16string_view text, std::string_view pattern, double defaultValue);

// The size of a puck name buffer; a name keeps at most 47 bytes and its terminating zero.
constexpr std::size_t kLumethPuckNameSize = 48;
// Fills up to two puck names from «puck="A"» or «puck={"A", "B"}». The caller zero-fills both
// buffers; an empty (after trimming) name leaves its buffer alone.
void LumethParsePuckNames(std::u16string_view attributes, char (&first)[kLumethPuckNameSize],
                          char (&second)[kLumethPuckNameSize]);

// The attribute texts of every `#color-surface` line, in source order (empty when none).
std::vector<std::u16string> LumethColorSurfaceDirectives(std::u16string_view source);
// Whether the source declares a colour surface the grading panel can offer: one `#color-surface`
// line, or two whose rings are "hue" and "light" (either order, any case), each with no `space=`
// or "linear-rec709" (any case). No line, more than two, or any other pair offers none; the code
// validator tells the user why.
bool LumethColorSurfaceAvailable(std::u16string_view source);
// The name diagnostics use for a control: its non-empty label, else the first uniform declared in
// source[rangeStart, rangeEnd), else "#" and the kind word.
std::u16string LumethControlDisplayName(std::u16string_view source, std::u16string_view kindWord,
                                        std::u16string_view attributes, std::size_t rangeStart, std::size_t rangeEnd);

// Which preview role a control asks for with `preview=`.
enum class LumethPreviewRole { selection = 1, activeKey = 2 };
// The uniform of the first directive of `kindWord` with that preview role whose declaration has
// the GLSL type `glslType`; nothing when none.
std::optional<std::u16string> LumethPreviewControlUniform(std::u16string_view source, LumethPreviewRole role,
                                                          std::u16string_view kindWord,
                                                          std::u16string_view glslType);

// The text with every "{n}" and "{N}" replaced by the instance number.
std::u16string LumethExpandSlotLabel(std::u16string_view text, int instance);
// Lower-case slug: ASCII letters and digits kept, each run of other characters between two kept
// characters becoming one "-". "Buffer A" gives "buffer-a".
std::u16string LumethSlug(std::u16string_view text);

// The value of the longest key that equals `label` or begins it followed by " " or "."; nothing
// for an empty label or when no key matches ("Glow 2.x" finds "Glow 2" before "Glow"). Looks up
// only the label's own prefixes at those boundaries, longest first, so its cost follows the label,
// not the table.
template <typename Map, typename Label>
const typename Map::mapped_type* LumethLookupByLabelPrefix(const Label& label, const Map& table) {
    const std::basic_string_view<typename Label::value_type> labelView(label);
    if (labelView.empty()) {
        return nullptr;
    }
    for (std::size_t end = labelView.size(); end > 0; --end) {
        if (end < labelView.size() && labelView[end] != ' ' && labelView[end] != '.') {
            continue;
        }
        const auto found = table.find(typename Map::key_type(labelView.substr(0, end)));
        if (found != table.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

// Why the Easing lane fell back to its first curve.
enum class LumethEasingError { none = 0, moreThanOne = 1, noDefault = 2, unknownCurve = 3 };
// The curve index (0 linear ... 5 bounce) a transition's Easing lane starts on.
int LumethEasingFromSource(std::u16string_view source, LumethEasingError* errorOut = nullptr);

}  // namespace vantrel
