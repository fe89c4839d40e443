#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Where an AI request goes: the local helper, or one of the two cloud APIs with the user's key.
//
// The raw value ("local", "anthropic", "openai") is the provider's identity wherever it is stored:
// the user default of the active provider and the keychain account of its key. It is also its id.
// Pure values; any thread (displayName reads the localised string table, which is thread-safe).
enum class AIProvider { local, anthropic, openai };

std::string_view rawValue(AIProvider provider);
// What the AI panel shows: the localised "Local", or the untranslated brand names.
std::string displayName(AIProvider provider);
bool requiresAPIKey(AIProvider provider);
// The page where the user creates a key; nothing for local.
std::optional<std::string> keyConsoleURL(AIProvider provider);
// The start every key of the provider has, shown as a hint in the key field (never checked);
// nothing for local.
std::optional<std::string> keyPrefixHint(AIProvider provider);

// For test failures and log lines: the raw value.
std::ostream& operator<<(std::ostream& stream, AIProvider provider);

namespace AIProviders {

// The provider whose raw value is exactly this text (case-sensitive), or nothing.
std::optional<AIProvider> fromRawValue(std::string_view rawValue);
// local, anthropic, openai, in this order.
const std::vector<AIProvider>& allCases();
// The providers offered on a machine: allCases, without local when the machine can't run it.
std::vector<AIProvider> availableCases(bool supportsLocal);
// The same for this machine (AIPlatform::supportsLocal()).
std::vector<AIProvider> availableCases();

}  // namespace AIProviders

}  // namespace vantrel
