/*
 * Stores, finds, replaces and removes secrets in the desktop keyring through libsecret's blocking
 * calls. Items are addressed by the schema together with the service held by the object and the
 * account given to each call, so all methods must pass the same attributes to reach the same item.
 * Each libsecret call reports failure through a GError, which throwFor turns into a KeychainError
 * with a message for the user and a technical detail. An item that doesn't exist is an ordinary
 * result, not an error. The object caches nothing, so each call sees the keyring as it is then.
 */
#include "Platform/Keychain/Keychain.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace vantrel {

namespace {

// Items are matched on the schema name as well, so items of other programs that happen to use the
// attribute names "service" and "account" are never read or removed.
const SecretSchema* genericPasswordSchema() {
    // SECRET_SCHEMA_NONE leaves matching by schema name on, so changing the name would make items
    // stored earlier impossible to find. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {
        "com.vantrel.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, GErrorDeleter>;

// Secret values are reference counted, so the handle gives back its reference instead of freeing
// the memory.
struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValueHandle = std::unique_ptr<SecretValue, SecretValueDeleter>;

// Picks the error code and user message from the error's domain and code, narrowest case first. A
// null error is accepted and ends in the general case at the bottom.
[[noreturn]] void throwFor(const GError* error, const char* operation) {
    const std::string detail = std::string(operation) + ": " + (error != nullptr ? error->message : "unknown error");
    if (error != nullptr && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        throw KeychainError(KeychainError::kInteractionNotAllowed,
                            "The system keyring is locked. Unlock it and try again.", detail);
    }
    if (error != nullptr && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) {
        // Cancellation belongs to the G_IO_ERROR domain too, so it has to be tested before the
        // general answer below, which would report the keyring as unavailable.
        if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
            throw KeychainError(KeychainError::kInteractionNotAllowed,
                                "The system keyring was not unlocked. Unlock it and try again.", detail);
        }
        throw KeychainError(KeychainError::kNotAvailable,
                            "The system keyring isn't available. Start your desktop's keyring service and try again.",
                            detail);
    }
    throw KeychainError(KeychainError::kInternalComponent,
                        "The system keyring couldn't complete the request. Try again.", detail);
}

}  // namespace

Keychain::Keychain(std::string service) : service_(std::move(service)) {}

std::optional<std::string> Keychain::find(const std::string& account) const {
    GError* raw = nullptr;
    ValueHandle value(secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &raw, "service",
                                                         service_.c_str(), "account", account.c_str(), nullptr));
    // Takes ownership only after the call has filled in raw; wrapping it earlier would hold a null
    // pointer and leak the error.
    ErrorHandle error(raw);
    if (error) {
        throwFor(error.get(), "lookup");
    }
    // No value and no error means that no item matched.
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The explicit length keeps zero bytes inside the data, which building from the pointer alone
    // would cut off.
    return std::string(bytes != nullptr ? bytes : "", length);
}

void Keychain::add(const std::string& account, std::string_view data) const {
    // The service keeps its own copy; "application/octet-stream" keeps it from re-encoding text.
    ValueHandle value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream"));
    // The label is for people browsing their keyring, such as "mail (work)" for service "mail" and
    // account "work"; lookups here don't use it.
    const std::string label = service_ + " (" + account + ")";
    GError* raw = nullptr;
    secret_password_store_binary_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
                                      nullptr, &raw, "service", service_.c_str(), "account", account.c_str(), nullptr);
    ErrorHandle error(raw);
    if (error) {
        throwFor(error.get(), "store");
    }
}

bool Keychain::update(const std::string& account, std::string_view data) const {
    // The lookup comes first because storing would otherwise create a missing item. An item
    // removed between the two steps is created anew, and the result is still true.
    if (!find(account)) {
        return false;
    }
    // Storing under the same attributes replaces the item's secret in place.
    add(account, data);
    return true;
}

bool Keychain::remove(const std::string& account) const {
    GError* raw = nullptr;
    const gboolean removed = secret_password_clear_sync(genericPasswordSchema(), nullptr, &raw, "service",
                                                        service_.c_str(), "account", account.c_str(), nullptr);
    ErrorHandle error(raw);
    if (error) {
        throwFor(error.get(), "clear");
    }
    // False without an error means that there was nothing to remove.
    return removed != FALSE;
}

}  // namespace vantrel
