/*
 * Pairs each failure kind with a fixed sentence for the user; the constructor passes that sentence
 * to std::runtime_error and keeps the detail apart, so what() does not contain it.
 */
#include "Vantrel_Quen_FCP/Captions/PasteboardArchiveError.hpp"

namespace vantrel {

namespace {

const char* messageFor(PasteboardArchiveError::Kind kind) {
    switch (kind) {
        case PasteboardArchiveError::Kind::templateMissing:
            return "The pasteboard template is missing from the extension. Reinstall the extension.";
        case PasteboardArchiveError::Kind::templateDamaged:
        case PasteboardArchiveError::Kind::indexOutOfRange:
            return "The pasteboard template is damaged or of another version. Reinstall the extension.";
        case PasteboardArchiveError::Kind::invalidTime:
            return "A caption has a start or length that is not a valid time.";
        case PasteboardArchiveError::Kind::unwritable:
            return "The captions could not be put on the pasteboard.";
    }
    // Reached when kind holds a value outside the enumeration. With no default label, compilers
    // can warn when a new kind has no case.
    return "The captions could not be put on the pasteboard.";
}

}  // namespace

PasteboardArchiveError::PasteboardArchiveError(Kind kind, std::string detail)
    : std::runtime_error(messageFor(kind)), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
