/*
 * Loads a translation table from JSON and fills printf-style placeholders with ready-made strings.
 * Neither function reports bad input: a malformed file gives an empty table, and unmatched format
 * text is kept.
 */
#include "Platform/Foundation/LocalizedStrings.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vantrel {

std::map<std::string, std::string> readStringsTable(const std::filesystem::path& file) {
    std::map<std::string, std::string> table;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return table;
    std::stringstream buffer;
    buffer << stream.rdbuf();
    // With exceptions turned off, malformed JSON gives a discarded value, which then fails the
    // is_object() test.
    const nlohmann::json object = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!object.is_object()) return table;
    for (const auto& [key, value] : object.items()) {
        if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
            table.emplace(key, value.get<std::string>());
        }
    }
    return table;
}

std::string fillLocalizedFormat(std::string_view format, const std::vector<std::string>& arguments) {
    static constexpr std::string_view placeholders[] = {"%ld", "%lu", "%.3f", "%.2f", "%@", "%d"};
    std::string result;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        // Tested before the placeholders, so "%%d" gives "%d" and uses up no argument.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            result += '%';
            i += 2;
            continue;
        }
        bool replaced = false;
        if (format[i] == '%' && next < arguments.size()) {
            for (const auto placeholder : placeholders) {
                if (format.substr(i, placeholder.size()) == placeholder) {
                    // The argument is not scanned again, so a '%' inside it stays literal. With
                    // the one argument "3", "%d of %d" becomes "3 of %d".
                    result += arguments[next++];
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            result += format[i++];
        }
    }
    return result;
}

}  // namespace vantrel
