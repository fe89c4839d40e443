#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/UserDefaults.hpp"

namespace vantrel {

// The kit's scoped defaults: settings such as the user's default curves, kept per scope so that a
// plug-in (and each saved shader of one) has its own. A scope is a name ("com.vantrel.lumeth",
// "com.vantrel.lumeth/<entry ID>"); its values are one JSON object in the user defaults under
// "QVScopedDefaults/<scope>". One scope is active per process; reads and writes without a scope go
// to it. Any thread.

// The active scope; "" until one is set.
std::string QVDefaultsActiveScope();
void QVDefaultsSetActiveScope(std::string scope);

std::optional<nlohmann::json> QVScopedDefaultsValue(const std::string& scope, const std::string& key,
                                                    UserDefaults& defaults = UserDefaults::standard());
// False (logged) when the defaults could not be written.
bool QVScopedDefaultsSetValue(const std::string& scope, const std::string& key, nlohmann::json value,
                              UserDefaults& defaults = UserDefaults::standard());
// Copies every value of `from` into `to`: a key both hold takes `from`'s value, `to`'s other keys
// stay. Copying a scope into itself, or a scope without values, changes nothing. False (logged)
// when the defaults could not be written.
bool QVScopedDefaultsCopyScope(const std::string& from, const std::string& to,
                               UserDefaults& defaults = UserDefaults::standard());

}  // namespace vantrel
