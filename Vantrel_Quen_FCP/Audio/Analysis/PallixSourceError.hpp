#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The failures of publishing an analysis source. Each carries the sentence shown to the user.
class PallixSourceError : public std::runtime_error {
public:
    enum class Kind {
        noContainer,       // "Couldn't reach the shared container that plugins read from."
        emptySpectrogram,  // "There's no analysis to publish."
        writeFailed,       // the analysis file could not be written: the writer's own reason
        manifestFailed,    // the manifest could not be encoded, locked or written: the reason
    };

    explicit PallixSourceError(Kind kind, const std::string& reason = {});

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace vantrel
