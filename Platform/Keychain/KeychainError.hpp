#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantrel {

// The one error of the keychain layer. `status()` is a 32-bit status code in the numbering the
// callers already branch on (the Security framework's OSStatus values), so a caller can report it
// the same way on every platform. `what()` is a sentence for the user; `detail()` holds the
// service's own words for the log and never holds item data.
class KeychainError : public std::runtime_error {
public:
    // The status codes this layer produces.
    static constexpr std::int32_t kItemNotFound = -25300;
    static constexpr std::int32_t kNotAvailable = -25291;         // no Secret Service on the session bus
    static constexpr std::int32_t kInteractionNotAllowed = -25308;  // the keyring is locked and was not unlocked
    static constexpr std::int32_t kInternalComponent = -2070;     // any other failure of the service

    KeychainError(std::int32_t status, const std::string& userMessage, std::string detail = {});

    std::int32_t status() const { return status_; }
    const std::string& detail() const { return detail_; }

private:
    std::int32_t status_;
    std::string detail_;
};

}  // namespace vantrel
