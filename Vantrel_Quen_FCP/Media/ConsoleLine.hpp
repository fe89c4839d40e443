#pragma once

#include <string_view>

namespace vantrel {

// Prints one line of the transcription engine's console output on standard output, such as
// "[AudioPreparer] BEGIN extractAudio - 2 segments". Lines from different threads never mix.
void printConsoleLine(std::string_view line);

}  // namespace vantrel
