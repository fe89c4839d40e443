/*
 * Builds the key store's error; the message goes to std::runtime_error for what().
 */
#include "VantrelAI/Keychain/AIKeychainError.hpp"

namespace vantrel {

AIKeychainError::AIKeychainError(Kind kind, const std::string& userMessage, std::int32_t status)
    : std::runtime_error(userMessage), kind_(kind), status_(status) {}

}  // namespace vantrel
