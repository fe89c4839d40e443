#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A native pasteboard payload that cannot be built: its template is missing, damaged or of
// another shape than the builders edit, or a caption time is not a number. what() is a sentence
// for the user; detail() names the template, object index or key, for the log only.
class PasteboardArchiveError : public std::runtime_error {
public:
    enum class Kind {
        templateMissing,  // the template resource is not in the extension's bundle
        templateDamaged,  // not a payload of property lists, or its archive lacks what is edited
        indexOutOfRange,  // an object index beyond the archive's object list
        invalidTime,      // a time or length that is infinite or not a number
        unwritable,       // the edited archive or payload could not be serialised
    };

    PasteboardArchiveError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
