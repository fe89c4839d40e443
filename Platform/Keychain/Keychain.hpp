#pragma once

#include "Platform/Keychain/KeychainError.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Generic-password items of one service, kept in the user's Secret Service (the desktop keyring),
// in place of the platform's keychain.
//
// An item is found by its service and account; its data is bytes, stored and returned exactly as
// given. Items are written to the default collection with no attribute beyond service and account.
// Every call blocks for one round trip to the service (which may ask the user to unlock the
// keyring) and may run on any thread. Failures throw KeychainError; an absent item is not a
// failure. Item data is never logged.
class Keychain {
public:
    explicit Keychain(std::string service);

    const std::string& service() const { return service_; }

    // Replaces the data of the account's item; false when the account has no item.
    bool update(const std::string& account, std::string_view data) const;
    // Stores an item for the account. An item that another process added meanwhile is replaced.
    void add(const std::string& account, std::string_view data) const;
    // The data of the account's item, or nothing when it has none.
    std::optional<std::string> find(const std::string& account) const;
    // Removes the account's item; false when there was none.
    bool remove(const std::string& account) const;

private:
    std::string service_;
};

}  // namespace vantrel
