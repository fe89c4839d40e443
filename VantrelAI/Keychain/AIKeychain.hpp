#pragma once

#include "VantrelAI/Keychain/AIKeychainError.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The user's API keys, one keyring item per provider: service "com.vantrel.ai-keys", account the
// provider's raw value, data the key as UTF-8, stored exactly as given.
//
// Every operation is synchronous, blocks for the keyring's round trip and may run on any thread.
// Keys are never logged. Adding a provider's first key and every successful delete tell the key
// listeners (AIKeyState) so that they refresh; replacing a key does not.
namespace AIKeychain {

inline constexpr std::string_view kService = "com.vantrel.ai-keys";
inline constexpr std::string_view kControlCharacterMessage =
    "The key contains a line break or another control character. Copy the key again and paste it without "
    "extra characters.";

// Stores or replaces the provider's key. Throws AIKeychainError: invalidKey for a key holding a
// control character (it would end up inside an HTTP header), dataEncodingFailed for text that is
// not UTF-8, unexpectedStatus when the keyring fails.
void save(const std::string& key, AIProvider provider);
// The stored key (an empty one too), or nothing when there is none or its data is not UTF-8.
// Throws AIKeychainError(unexpectedStatus) when the keyring fails.
std::optional<std::string> load(AIProvider provider);
// Removes the provider's key; a missing key is no error. Throws AIKeychainError(unexpectedStatus).
void deleteKey(AIProvider provider);
// The providers with a readable key, in case order; a failing keyring counts as no key.
std::vector<AIProvider> providersWithKeys();

// True when the text holds a C0 control character, DEL or a C1 control character.
bool containsControlCharacter(std::string_view text);

// Runs `listener` (on the thread of the keychain call) after a first key was added or a key
// deleted, for as long as the returned subscription lives.
class KeyChangeSubscription {
public:
    KeyChangeSubscription() = default;
    explicit KeyChangeSubscription(int id) : id_(id) {}
    KeyChangeSubscription(KeyChangeSubscription&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    KeyChangeSubscription& operator=(KeyChangeSubscription&& other) noexcept;
    ~KeyChangeSubscription() { cancel(); }
    void cancel();

private:
    int id_ = 0;
};
[[nodiscard]] KeyChangeSubscription subscribeToKeyChanges(std::function<void()> listener);

}  // namespace AIKeychain

}  // namespace vantrel
