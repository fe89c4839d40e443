#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Source-code layout by the Artistic Style library.
//
// `onError` receives each problem the library reports (its error number and message, or an empty
// message when it gives none); reporting does not stop the run. Returns the laid-out text, or
// nothing when the library produced none, and nothing for a text that holds a zero byte, which the
// library's C interface would read as the end of the text: what follows it would be lost. Any
// thread; each call owns its buffers.
using ArtisticStyleErrorHandler = std::function<void(int errorNumber, std::optional<std::string_view> message)>;

std::optional<std::string> formatWithArtisticStyle(std::string_view sourceUTF8, std::string_view optionsText,
                                                   const ArtisticStyleErrorHandler& onError);

}  // namespace vantrel
