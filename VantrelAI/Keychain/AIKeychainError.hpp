#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantrel {

// A failure of the API-key store (AIKeychain). what() is a sentence for the user: the keyring's
// own explanation for unexpectedStatus, otherwise what was wrong with the key.
class AIKeychainError : public std::runtime_error {
public:
    enum class Kind {
        unexpectedStatus,    // the keyring call failed; status() holds its status code
        dataEncodingFailed,  // the key text is not valid UTF-8
        invalidKey,          // the key holds a line break or another control character
    };

    AIKeychainError(Kind kind, const std::string& userMessage, std::int32_t status = 0);

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }

private:
    Kind kind_;
    std::int32_t status_;
};

}  // namespace vantrel
