#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// The community module's one error: what() is the text the plug-in shows, detail() goes to the log.
class CommunityError : public std::runtime_error {
public:
    enum class Kind {
        network,      // the request could not be made or answered (no connection, time-out)
        httpStatus,   // the server answered with a status outside 200..299
        document,     // an answer that is not the JSON it should be
        tooLarge,     // an answer larger than the module accepts
        invalidName,  // an id, folder or file name that is not a single plain name
        noToken,      // publishing without the user's token; nothing was sent
        gitHub,       // the repository refused a publishing step ("GitHub: " and its message)
    };
    CommunityError(Kind kind, const std::string& userMessage, std::string detail = {})
        : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
