/*
 * Keeps one keyring item per provider and tells subscribers when the set of stored keys may have
 * changed. Text is checked before a save reaches the keyring and again after a load, and keyring
 * failures leave here as AIKeychainError. The listener table is shared by all threads, so its
 * mutex guards every access, while the listeners themselves run outside the lock.
 */
#include "VantrelAI/Keychain/AIKeychain.hpp"

#include "Platform/Keychain/Keychain.hpp"

#include <map>
#include <mutex>

namespace vantrel::AIKeychain {

namespace {

const Keychain& keychain() {
    static const Keychain store{std::string(kService)};
    return store;
}

std::string account(AIProvider provider) { return std::string(rawValue(provider)); }

// Decodes each sequence, because the byte pattern alone can't reveal overlong forms or surrogates.
// For E2 82 AC the lead leaves 2, the next byte makes it 0x82 and the last 0x20AC, which three
// bytes may hold. E0 80 80 decodes to 0, below 0x800, and fails.
bool isValidUTF8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        std::size_t length;
        char32_t codePoint;
        if (lead < 0x80) {
            ++index;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and
            // leads above F4 end here.
            return false;
        }
        // A sequence cut off by the end of the text fails before its missing bytes are read.
        if (index + length > text.size()) {
            return false;
        }
        for (std::size_t offset = 1; offset < length; ++offset) {
            const auto next = static_cast<unsigned char>(text[index + offset]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        index += length;
    }
    return true;
}

AIKeychainError unexpected(const KeychainError& error) {
    return AIKeychainError(AIKeychainError::Kind::unexpectedStatus, error.what(), error.status());
}

struct Listeners {
    std::mutex mutex;
    std::map<int, std::function<void()>> byID;
    // Starts at 1 because 0 marks a KeyChangeSubscription that holds nothing.
    int nextID = 1;
};

// Allocated once and never freed, so a subscription destroyed while the process exits still finds
// a live mutex and map.
Listeners& listeners() {
    static Listeners* all = new Listeners;
    return *all;
}

// Copies the listeners under the lock and calls them after releasing it. A listener that
// subscribes or cancels takes the same non-recursive mutex and would otherwise deadlock. Calls go
// in order of subscription, since the map is sorted by id.
void notifyKeysChanged() {
    std::vector<std::function<void()>> toCall;
    {
        std::lock_guard lock(listeners().mutex);
        for (const auto& [id, listener] : listeners().byID) {
            toCall.push_back(listener);
        }
    }
    for (const auto& listener : toCall) {
        listener();
    }
}

}  // namespace

bool containsControlCharacter(std::string_view text) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // U+0080 to U+009F are encoded as C2 80 to C2 9F.
        if (byte == 0xC2 && index + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[index + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

void save(const std::string& key, AIProvider provider) {
    if (!isValidUTF8(key)) {
        throw AIKeychainError(AIKeychainError::Kind::dataEncodingFailed,
                              "The key couldn't be saved because it isn't valid text. Copy the key again and paste it.");
    }
    if (containsControlCharacter(key)) {
        throw AIKeychainError(AIKeychainError::Kind::invalidKey, std::string(kControlCharacterMessage));
    }
    try {
        // A replaced key returns here, past the notification, since the set of providers with keys
        // is unchanged. Only when there was nothing to update does the add below run.
        if (keychain().update(account(provider), key)) {
            return;
        }
        keychain().add(account(provider), key);
    } catch (const KeychainError& error) {
        throw unexpected(error);
    }
    notifyKeysChanged();
}

std::optional<std::string> load(AIProvider provider) {
    std::optional<std::string> data;
    try {
        data = keychain().find(account(provider));
    } catch (const KeychainError& error) {
        throw unexpected(error);
    }
    if (!data || !isValidUTF8(*data)) {
        return std::nullopt;
    }
    return data;
}

void deleteKey(AIProvider provider) {
    try {
        keychain().remove(account(provider));
    } catch (const KeychainError& error) {
        throw unexpected(error);
    }
    // Reached whenever the removal doesn't throw, even if no key was stored.
    notifyKeysChanged();
}

std::vector<AIProvider> providersWithKeys() {
    std::vector<AIProvider> found;
    for (AIProvider provider : AIProviders::allCases()) {
        try {
            if (load(provider)) {
                found.push_back(provider);
            }
        } catch (const AIKeychainError&) {
            // An unreadable item counts as no key.
        }
    }
    return found;
}

KeyChangeSubscription subscribeToKeyChanges(std::function<void()> listener) {
    std::lock_guard lock(listeners().mutex);
    const int id = listeners().nextID++;
    listeners().byID.emplace(id, std::move(listener));
    return KeyChangeSubscription(id);
}

// Cancels the listener held so far before taking over the other id; overwriting the id alone would
// leave that listener registered for good. The source is set to 0 so that its destructor doesn't
// remove the listener just moved.
KeyChangeSubscription& KeyChangeSubscription::operator=(KeyChangeSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

// Clearing the id makes a second call, or the destructor after an explicit cancel, do nothing.
void KeyChangeSubscription::cancel() {
    if (id_ != 0) {
        std::lock_guard lock(listeners().mutex);
        listeners().byID.erase(id_);
        id_ = 0;
    }
}

}  // namespace vantrel::AIKeychain
