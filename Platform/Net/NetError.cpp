/*
 * Builds the HTTP layer's exception: the user sentence becomes what(), the other values are stored
 * beside it.
 */
#include "Platform/Net/NetError.hpp"

#include <utility>

namespace vantrel {

NetError::NetError(Kind kind, const std::string& userMessage, std::string detail, int httpStatus)
    : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)), httpStatus_(httpStatus) {}

}  // namespace vantrel
