#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The effect host's one error type: what() for the user, detail() for the log.
class FxHostError : public std::runtime_error {
public:
    enum class Kind {
        pluginLoad,     // the library cannot be opened or has no entry point
        noSuchPlugIn,   // no registered principal class of that name
        parameter,      // an unknown parameter or a value it cannot take
        input,          // a source image or video that cannot be read
        output,         // a frame that cannot be written
        render,         // the plug-in failed a hook
        project,        // an unreadable project file or command line
    };
    FxHostError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
