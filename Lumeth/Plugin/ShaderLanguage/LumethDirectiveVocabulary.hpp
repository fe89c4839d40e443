#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// The vocabulary of the shader language and of the GLSL around it, as completion items for the
// code editor, plus the two word sets that tell a directive line from an ordinary comment.
//
// An item has exactly the keys "name", "signature", "desc" (already localized), "insert" and
// "color" (six lower-case hex digits). Every table and word set is built once, on first use, and
// shared read-only afterwards, so any thread may read them. Callers copy before changing an item.
using LumethCompletionItem = std::map<std::string, std::string>;
using LumethCompletionItems = std::vector<LumethCompletionItem>;

inline constexpr std::string_view kLumethColorKind = "7ee787";
inline constexpr std::string_view kLumethColorKey = "ffa657";
inline constexpr std::string_view kLumethColorWord = "ff7b72";
inline constexpr std::string_view kLumethColorFunction = "d2a8ff";
inline constexpr std::string_view kLumethColorOther = "e6edf3";

// An item without "color": signature and insert default to the name; an empty help key gives an
// empty "desc" without a lookup.
LumethCompletionItem LumethMakeCompletionItem(std::string_view name, std::optional<std::string_view> signature,
                                              std::string_view helpKey, std::optional<std::string_view> insert);
// An item whose insert is the name followed by "(".
LumethCompletionItem LumethMakeFunctionItem(std::string_view name, std::string_view signature, std::string_view helpKey);
// Copies of the items, each with "color" set.
LumethCompletionItems LumethTintItems(const LumethCompletionItems& items, std::string_view color);

const LumethCompletionItems& LumethDirectiveKinds();           // 25
const LumethCompletionItems& LumethDirectiveAttributeKeys();   // 41
const LumethCompletionItems& LumethMotionBlurModes();          // 3
const LumethCompletionItems& LumethTemplateTypes();            // 5
const LumethCompletionItems& LumethOSCFieldKeys();             // 16
const LumethCompletionItems& LumethOSCExprBuiltins();          // 29
const LumethCompletionItems& LumethGroupSymbols();             // 84
const LumethCompletionItems& LumethGLSLIdents();               // 87

// The names of the directive kinds ("#float" ... "@osc").
const std::set<std::string>& LumethDirectiveKindTokens();
// The words that may stand bare in a directive line.
const std::set<std::string>& LumethDirectiveValueKeywords();

// The values offered for an enumerated key (compared in lower case); a fresh list on every call,
// nothing for a key without one.
std::optional<LumethCompletionItems> LumethValueEnumForKey(std::string_view key);

// The item as the JSON object the framework's code editor takes.
nlohmann::json LumethCompletionItemJSON(const LumethCompletionItem& item);

}  // namespace vantrel
