#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A community catalogue request or install that did not succeed. what() is for the user; detail()
// names the request or file, for the log.
class CommunityError : public std::runtime_error {
public:
    enum class Kind {
        badAnswer,     // an error status, or an answer that is not what the catalogue serves
        unsafeName,    // a name or id from the repository that is not a plain file name
        folderTaken,   // a template of that name that this store did not install is in the way
        tooLarge,      // a download beyond a size limit, or a template with too many files
        noTemplateFile,  // a catalogue template without a ".moti"
        writeFailed,   // a file could not be written
        writeNotPermitted,  // the titles folder may not be written by this user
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
