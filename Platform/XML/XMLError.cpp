/*
 * Turns an error kind into the fixed sentence that what() returns, and keeps the caller's detail
 * apart, so parser text never reaches that sentence.
 */
#include "Platform/XML/XMLError.hpp"

namespace vantrel {

namespace {

const char* messageFor(XMLError::Kind kind) {
    switch (kind) {
    case XMLError::Kind::malformed: return "The document is not valid XML.";
    case XMLError::Kind::tooLarge: return "The document is too large to open.";
    case XMLError::Kind::tooDeep: return "The document is nested too deeply to open.";
    case XMLError::Kind::entityDeclared:
        return "The document declares XML entities, which are not accepted for safety.";
    case XMLError::Kind::badXPath: return "The XML query could not be run.";
    case XMLError::Kind::unreadable: return "The document could not be read.";
    }
    // Reached only when kind holds a value outside the enumerators, so the runtime_error base
    // still gets a valid string.
    return "The document could not be read.";
}

}  // namespace

XMLError::XMLError(Kind kind, std::string detail)
    : std::runtime_error(messageFor(kind)), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
