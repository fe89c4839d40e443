#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Puts the comment lines of the directive language into their canonical layout: a directive line
// becomes "// " and the directive with its spacing collapsed; an `@osc` block becomes its header
// and one line per field with the "=" signs in one column. Every other line is copied byte for
// byte. Runs after the GLSL formatter, which keeps comment text as it was. Pure; any thread.

// The tidied text (UTF-8); an empty text comes back as it was.
std::string LumethTidyDirectives(std::string_view source);

// Whether `rest` (the text after a comment's "//", trimmed) is a directive line: its first word
// is a directive kind, and every other bare word (outside quotes, without "=") is a kind or a
// value word.
bool LumethIsDirectiveLine(std::u16string_view rest);

// The text with spaces and tabs outside double quotes collapsed to single spaces and removed at
// both ends; quoted text stays as written.
std::u16string LumethCollapseSpaces(std::u16string_view text);

// The formatter hook of the code lane: the GLSL formatter, then the directive tidy.
std::string LumethFormatShaderCode(std::string_view source);

}  // namespace vantrel
