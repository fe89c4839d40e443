#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Splits an interchange text of code sections at its "// #tab <slug>" header lines. A header names
// the section whose slug (the name in lower case, each run of characters other than a-z and 0-9
// turned into one "-", none at either end) equals the header's word, compared without regard to
// case; headers for names outside `sectionNames` are kept as text of the section before them.
// Text before the first header belongs to "Image" when it holds more than white space. Each
// section's text is what lies between its header line and the next header, without the line break
// that ends it. A section named twice keeps its last text.
// Nothing when the text has no header for any of the names. Pure; any thread.
std::optional<std::map<std::string, std::string>> QVCodeSplitTabbedText(std::string_view text,
                                                                        const std::vector<std::string>& sectionNames);

// The slug of a section name, as the headers spell it ("Buffer A" -> "buffer-a").
std::string QVCodeTabSlug(std::string_view name);

}  // namespace vantrel
