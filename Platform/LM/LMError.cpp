/*
 * Builds the language-model error, handing the sentence to std::runtime_error and keeping kind and
 * detail.
 */
#include "Platform/LM/LMError.hpp"

#include <utility>

namespace vantrel {

LMError::LMError(Kind kind, const std::string& userMessage, std::string detail)
    : std::runtime_error(userMessage), kind_(kind), detail_(std::move(detail)) {}

}  // namespace vantrel
