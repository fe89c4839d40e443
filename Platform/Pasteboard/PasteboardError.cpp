/*
 * Gives pasteboard errors one fixed user sentence; the specific cause goes into detail.
 */
#include "Platform/Pasteboard/PasteboardError.hpp"

namespace vantrel {

PasteboardError::PasteboardError(Kind kind, std::string detail)
    : std::runtime_error("The pasteboard is not available."), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
