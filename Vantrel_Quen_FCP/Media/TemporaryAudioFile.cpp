/*
 * Only builds the path; the random UUID, not a look at the folder, keeps names from colliding.
 */
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"

#include <cctype>

#include "Platform/Foundation/UUID.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"

namespace vantrel {


std::filesystem::path newTemporaryAudioFile(std::string_view prefix) {
    return temporaryDirectory() / (std::string(prefix) + newUUIDString() + ".wav");
}


}  // namespace vantrel
