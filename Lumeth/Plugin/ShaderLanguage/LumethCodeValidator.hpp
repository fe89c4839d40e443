#pragma once

#include "VantrelKit/QVLane.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The code lane's diagnostics: the composer turns the tab being edited into the complete text
// that must compile, and the validator checks that text (shader-wide rules of the Image tab,
// control rules, then a real compile) and returns the first problem, or nothing.

// What the composer hands the validator for the same tab. One per code lane, made fresh with each
// lane schema; the editor runs composer and validator as a pair on the main thread, never
// concurrently on one lane.
struct LumethCodeValidationState {
    bool editingImage = true;
    std::string imageText;     // the Image tab's own text while it is composed, else empty
    bool hasFeedback = false;  // some buffer pass reads a channel at or after its own index
    int lineOffset = 0;        // lines in front of the tab's own text in the composed text
};

// The composed text of the tab (UTF-8). `lineOffset` (optional) receives the number of lines put
// in front of the tab's text.
std::string LumethCodeValidationComposer(LumethCodeValidationState& state, const std::string& tabName,
                                         const std::string& tabText, const std::vector<QVCodeTab>& tabs,
                                         int* lineOffset);

// The first diagnostic of the composed text, or nothing. `line` (optional) is written only for a
// compile error: the line in the composed text (0 when unknown). The message itself names the
// line within the tab being edited.
std::optional<std::string> LumethCodeValidator(const LumethCodeValidationState& state, const std::string& text,
                                               int* line);

// Whether a group symbol (`group={"Name", "symbol"}`) is written as symbol names are: lower-case
// words and numbers joined by dots. There is no symbol catalogue to look names up in here, so any
// such name passes; the validator names a malformed one only when nothing else is wrong.
bool LumethSymbolNameIsWellFormed(std::string_view name);

}  // namespace vantrel
