#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// Property-list data that cannot be read or a value that cannot be written. what() is a sentence
// for the user; detail() says what the reader or writer met, for the log only.
class PropertyListError : public std::runtime_error {
public:
    enum class Kind {
        malformed,   // neither a binary nor an XML property list, or a damaged one (empty data too)
        tooLarge,    // more bytes than a property list can hold here
        tooDeep,     // containers nested deeper than PropertyListSerialization::kMaxDepth
        unwritable,  // a value the format cannot carry (a string holding a NUL character)
    };

    PropertyListError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
