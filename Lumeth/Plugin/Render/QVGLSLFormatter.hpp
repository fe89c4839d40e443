#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Re-indents and tidies GLSL: Allman braces, tab indentation of width 4, blanks after keywords
// and around operators, none inside parentheses, at most one empty line in a row; then removes
// the blanks the layout leaves around punctuation GLSL does not want (before ";" and ",",
// around member dots, inside brackets, runs of blanks, runs of empty lines). Comments are copied
// unchanged.
//
// Never fails: an empty text, or any step that cannot be done, gives the input back. Any thread.
std::string QVFormatGLSL(std::string_view text);

// The tidy pass alone, over already laid-out text (what QVFormatGLSL applies after the layout).
std::string QVTidyGLSLSpacing(std::string_view text);

}  // namespace vantrel
