/*
 * Maps each failure kind to a fixed sentence for the user, which becomes what(), and keeps the
 * caller's detail text apart from it.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLError.hpp"

namespace vantrel {

namespace {

const char* messageFor(FCPXMLError::Kind kind) {
    switch (kind) {
    case FCPXMLError::Kind::fileNotFound: return "The clip's media file could not be found.";
    case FCPXMLError::Kind::invalidJSON: return "The saved project could not be read.";
    case FCPXMLError::Kind::unencodable: return "The project could not be saved.";
    }
    // Reached only by a value outside the enumerators, since the switch covers all three.
    return "The project could not be read.";
}

}  // namespace

FCPXMLError::FCPXMLError(Kind kind, std::string detail)
    : std::runtime_error(messageFor(kind)), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
