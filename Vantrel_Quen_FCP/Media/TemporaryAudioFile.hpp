#pragma once

#include "Platform/Foundation/FileURL.hpp"
#include "Platform/Foundation/UUID.hpp"  // newUUIDString(), which names the files

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A fresh name for a temporary audio file in the user's private temporary folder: the prefix, a
// new random UUID in its 36-character upper-case form, then ".wav". Nothing is created. Throws
// MediaError when the private folder cannot be used. Any thread.
std::filesystem::path newTemporaryAudioFile(std::string_view prefix);

}  // namespace vantrel
