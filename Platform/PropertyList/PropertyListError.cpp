/*
 * Turns an error kind into the fixed sentence that what() returns, while the constructor keeps the
 * kind and the technical detail beside it for callers that log.
 */
#include "Platform/PropertyList/PropertyListError.hpp"

namespace vantrel {

namespace {

const char* messageFor(PropertyListError::Kind kind) {
    switch (kind) {
        case PropertyListError::Kind::malformed:
            return "The property list is damaged or not a property list.";
        case PropertyListError::Kind::tooLarge:
            return "The property list is too large to open.";
        case PropertyListError::Kind::tooDeep:
            return "The property list is nested too deeply to open.";
        case PropertyListError::Kind::unwritable:
            return "The property list could not be written.";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new kind lacks its sentence.
    return "The property list could not be read.";
}

}  // namespace

PropertyListError::PropertyListError(Kind kind, std::string detail)
    : std::runtime_error(messageFor(kind)), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
