/*
 * Builds the keychain error, passing the user's sentence to std::runtime_error and keeping status
 * and detail.
 */
#include "Platform/Keychain/KeychainError.hpp"

namespace vantrel {

KeychainError::KeychainError(std::int32_t status, const std::string& userMessage, std::string detail)
    : std::runtime_error(userMessage), status_(status), detail_(std::move(detail)) {}

}  // namespace vantrel
