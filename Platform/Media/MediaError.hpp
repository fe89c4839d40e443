#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The one error type of the media layer: opening, decoding, converting and writing audio. The
// message is a sentence for the user; the detail names the file and the library's own words, for
// the log only.
class MediaError : public std::runtime_error {
public:
    enum class Kind {
        fileNotFound,       // nothing exists at the path
        unreadable,         // the file exists but is no media file the layer can open or decode
        readFailed,         // decoding stopped part-way
        writeFailed,        // the output file cannot be created or written
        unsupportedFormat,  // a sample rate or channel count the layer cannot work with
    };

    MediaError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
