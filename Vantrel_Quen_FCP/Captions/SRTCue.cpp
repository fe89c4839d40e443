#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"

#include "Platform/Text/TextReplace.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantrel {

namespace {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the markup that starts at `open` ends (one past its last character), or npos when none
// starts there. Markup is a tag ("<i>", "</font>", "<font color=red>", a WebVTT cue timestamp such
// as "<00:01.500>") or a brace override code ("{\an8}", "{\i1}"); other angle brackets and braces
// are text ("5 < 6", a JSON object) and stay.
std::size_t markupEnd(std::string_view text, std::size_t open) {
    const auto closing = [&](char opener, char closer, std::size_t from) {
        for (std::size_t i = from; i < text.size(); ++i) {
            if (text[i] == closer) {
                return i + 1;
            }
            if (text[i] == opener) {
                break;
            }
        }
        return std::string_view::npos;
    };
    if (text[open] == '{') {
        return open + 1 < text.size() && text[open + 1] == '\\' ? closing('{', '}', open + 2) : std::string_view::npos;
    }
    if (text[open] != '<') {
        return std::string_view::npos;
    }
    std::size_t name = open + 1;
    if (name < text.size() && text[name] == '/') {
        ++name;
    }
    if (name < text.size() && isASCIILetter(text[name])) {
        return closing('<', '>', name);
    }
    // A cue timestamp: digits, colons and a full stop only.
    std::size_t i = open + 1;
    bool colon = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ':' || text[i] == '.')) {
        colon = colon || text[i] == ':';
        ++i;
    }
    return colon && i < text.size() && text[i] == '>' && i > open + 1 ? i + 1 : std::string_view::npos;
}

// The text without its markup.
std::string removeMarkup(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto end = markupEnd(text, i);
        if (end != std::string_view::npos) {
            i = end;
            continue;
        }
        result += text[i++];
    }
    return result;
}

// A timestamp piece: a finite number that is not negative ("-0" included), so no cue time lies
// before zero.
std::optional<double> parseDecimal(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value) ||
        std::signbit(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> SRTCue::parseTimestamp(std::string_view text) {
    const std::string normalised = replacedAll(trimSpacesAndTabs(text), ",", ".");
    std::vector<std::string> pieces;
    for (auto& piece : split(normalised, ":")) {
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    const auto hours = parseDecimal(pieces[0]);
    const auto minutes = parseDecimal(pieces[1]);
    const auto seconds = parseDecimal(pieces[2]);
    if (!hours || !minutes || !seconds) {
        return std::nullopt;
    }
    // Each piece may be finite while their sum is not (hours near the largest double).
    const double total = *hours * 3600 + *minutes * 60 + *seconds;
    return std::isfinite(total) ? std::optional(total) : std::nullopt;
}

std::vector<SRTCue> SRTCue::parse(std::string_view input) {
    const std::string text = replacedAll(replacedAll(std::string(input), "\r\n", "\n"), "\r", "\n");
    std::vector<SRTCue> cues;
    for (const auto& block : split(text, "\n\n")) {
        const auto lines = split(block, "\n");
        std::size_t timeLine;
        if (lines[0].find("-->") != std::string::npos) {
            timeLine = 0;
        } else if (lines.size() > 1) {
            timeLine = 1;
        } else {
            continue;
        }
        const auto times = split(lines[timeLine], "-->");
        if (times.size() != 2) {
            continue;
        }
        const auto start = parseTimestamp(times[0]);
        const auto end = parseTimestamp(times[1]);
        if (!start || !end) {
            continue;
        }
        std::vector<std::string> kept;
        for (std::size_t i = timeLine + 1; i < lines.size(); ++i) {
            std::string line = removeMarkup(lines[i]);
            if (!trimSpacesAndTabs(line).empty()) {
                kept.push_back(std::move(line));
            }
        }
        if (kept.empty()) {
            continue;
        }
        std::string joined;
        for (const auto& line : kept) {
            joined += (joined.empty() ? "" : " ") + line;
        }
        // A tag may open on one line and close on the next ("<font color=red" then "size=2>");
        // joined, it is markup too, and left in it would vanish only when the exported cue is read
        // again. Only markup goes, so a cue left without text held nothing else.
        joined = removeMarkup(joined);
        if (trimSpacesAndTabs(joined).empty()) {
            continue;
        }
        cues.push_back({*start, *end, std::move(joined)});
    }
    std::stable_sort(cues.begin(), cues.end(), [](const SRTCue& a, const SRTCue& b) { return a.startTime < b.startTime; });
    return cues;
}

nlohmann::json SRTCue::toJSON() const { return {{"startTime", startTime}, {"endTime", endTime}, {"text", text}}; }

std::optional<SRTCue> SRTCue::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto start = json.find("startTime");
    const auto end = json.find("endTime");
    const auto text = json.find("text");
    if (start == json.end() || end == json.end() || text == json.end() || !start->is_number() || !end->is_number() ||
        !text->is_string()) {
        return std::nullopt;
    }
    return SRTCue{start->get<double>(), end->get<double>(), text->get<std::string>()};
}

}  // namespace vantrel
