/*
 * Cuts a text into named sections in one pass over its lines. Known section names are first
 * indexed by slug; a line that parses as a header with an indexed slug closes the section being
 * gathered and opens the next, and other lines are added to the current body.
 */
#include "VantrelKit/QVCodeSplitTabbedText.hpp"

#include <algorithm>
#include <cctype>

namespace vantrel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The slug a header line names, or nothing when the line is no "// #tab" header.
std::optional<std::string> headerSlug(std::string_view line) {
    // Lines are cut at '\n', so a CRLF text leaves a '\r' that would otherwise cling to the
    // header.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    if (line.substr(i, 2) != "//") {
        return std::nullopt;
    }
    i += 2;
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    if (line.substr(i, 4) != "#tab") {
        return std::nullopt;
    }
    i += 4;
    if (i < line.size() && !isBlank(line[i])) {
        return std::nullopt;  // "#tabs" and the like are other words
    }
    std::string_view rest = line.substr(i);
    while (!rest.empty() && isBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && isBlank(rest.back())) {
        rest.remove_suffix(1);
    }
    // A bare "// #tab" yields an empty slug, not nothing; the lookup decides whether it counts.
    return QVCodeTabSlug(rest);
}

bool isWhiteSpace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::string QVCodeTabSlug(std::string_view name) {
    std::string slug;
    bool pendingDash = false;
    for (char c : lower(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // The dash is written only when a kept character follows, which rules out one at
            // either end: " Buffer  A!" gives "buffer-a".
            if (pendingDash && !slug.empty()) {
                slug.push_back('-');
            }
            pendingDash = false;
            slug.push_back(c);
        } else {
            pendingDash = true;
        }
    }
    return slug;
}

std::optional<std::map<std::string, std::string>> QVCodeSplitTabbedText(std::string_view text,
                                                                        const std::vector<std::string>& sectionNames) {
    std::map<std::string, std::string> slugToName;
    for (const std::string& name : sectionNames) {
        // When two names share a slug, the first one keeps it.
        slugToName.try_emplace(QVCodeTabSlug(name), name);
    }
    std::map<std::string, std::string> sections;
    std::optional<std::string> current;  // the section being read; nothing before the first header
    std::string body;
    bool sawHeader = false;
    // Files the gathered body under the current section, so it must run before `current` changes.
    // One line break is dropped; further blank lines stay.
    auto finish = [&]() {
        if (!body.empty() && body.back() == '\n') {
            body.pop_back();
        }
        if (current) {
            sections[*current] = body;
        } else if (!isWhiteSpace(body)) {
            sections["Image"] = body;
        }
        body.clear();
    };
    std::size_t start = 0;
    // The start may equal the size: after a final '\n' one empty last line is read, and find and
    // substr both allow that position.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        const auto slug = headerSlug(line);
        auto known = slug ? slugToName.find(*slug) : slugToName.end();
        if (known != slugToName.end()) {
            finish();
            current = known->second;
            sawHeader = true;
        } else {
            body.append(line);
            if (end != std::string_view::npos) {
                body.push_back('\n');
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    finish();
    // Without a header the text may already be filed under "Image"; that result is dropped.
    if (!sawHeader) {
        return std::nullopt;
    }
    return sections;
}

}  // namespace vantrel
