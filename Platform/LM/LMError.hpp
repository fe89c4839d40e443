#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The one error of the language-model layer (runtime and model hub). `what()` is a sentence a user
// can read; `detail()` is for the log. Network failures of the hub client are NetError, not this.
class LMError : public std::runtime_error {
public:
    enum class Kind {
        modelNotFound,        // no GGUF file where the model should be
        loadFailed,           // the runtime refused the file (corrupt, unsupported architecture...)
        missingChatTemplate,  // the model carries no chat template
        unsupportedChatTemplate,  // its template is none of the runtime's built-in templates
        promptTooLong,        // the rendered prompt does not fit the model's context
        generationFailed,     // the runtime failed while decoding
        invalidRepositoryID,  // a hub repository id that is not ORG/NAME
        hubResponse,          // the hub answered with a listing the client cannot use
        fileSystem,           // the hub cache could not be written
    };

    LMError(Kind kind, const std::string& userMessage, std::string detail = {});

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
