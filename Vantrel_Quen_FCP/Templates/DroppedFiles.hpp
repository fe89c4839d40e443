#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace vantrel {

// What the template forms' wells take from a drop: the files whose extension, compared in lower
// case, is the wanted one (given in lower case, without the dot). Any thread.

// True when at least one of the dropped files has the extension; a well refuses any other drag.
bool offersFileWithExtension(const std::vector<std::filesystem::path>& dropped, std::string_view fileExtension);

// Calls the handler with each dropped file of the extension, in order. Returns whether any was
// handed on: a drop of only other files is refused, not silently taken.
bool loadDroppedFile(const std::vector<std::filesystem::path>& dropped, std::string_view fileExtension,
                     const std::function<void(const std::filesystem::path&)>& handler);

}  // namespace vantrel
