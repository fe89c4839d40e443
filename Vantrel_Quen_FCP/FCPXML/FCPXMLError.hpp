#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A failure of the FCPXML area: a clip whose media cannot be located, or a stored clip-model
// record that cannot be read or written. The document reader itself never fails. what() is a
// sentence for the user; detail() is for the log.
class FCPXMLError : public std::runtime_error {
public:
    enum class Kind {
        fileNotFound,  // a clip has neither a resolvable bookmark nor a URL
        invalidJSON,   // a stored record lacks a required member, has a wrong type or a bad URL
        unencodable,   // a record holds a number JSON cannot carry (infinity, NaN)
    };

    FCPXMLError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

}  // namespace vantrel
