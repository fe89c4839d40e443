#include "Vantrel_Quen_FCP/Captions/CEA608Checker.hpp"

#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

std::u32string codePoints(const std::string& text) {
    std::u32string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
        if (i + static_cast<std::size_t>(length) > text.size()) {
            length = 1;
        }
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        result.push_back(length == 1 && byte >= 0x80 ? 0xFFFD : c);
        i += static_cast<std::size_t>(length);
    }
    return result;
}

// Frames a pop-on caption needs to be sent: its characters two per frame, and the preamble and
// positioning codes of each row plus the display command.
double loadFrames(std::size_t characters, std::size_t rows) {
    return std::ceil(static_cast<double>(characters) / 2.0) + 2.0 * static_cast<double>(rows) + 2.0;
}

}  // namespace

bool CEA608Checker::isEncodable(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) {
        return true;
    }
    if (c >= 0xA0 && c <= 0xFF) {
        return true;
    }
    switch (c) {
    case 0x2018: case 0x2019: case 0x201C: case 0x201D:  // quotation marks
    case 0x2022: case 0x2026: case 0x2122: case 0x2120:  // bullet, ellipsis, trade marks
    case 0x266A:                                         // eighth note
    case 0x2500: case 0x2502: case 0x250C: case 0x2510: case 0x2514: case 0x2518:  // box corners
        return true;
    default:
        return false;
    }
}

std::vector<CEA608Checker::Warning> CEA608Checker::check(const std::vector<Item>& items) const {
    std::vector<Warning> warnings;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (graphemeCount(items[i].text) > kMaxRowCharacters) {
            warnings.push_back({i, 1, std::nullopt, std::nullopt, "row longer than 32 characters"});
        }
        const auto points = codePoints(items[i].text);
        if (std::any_of(points.begin(), points.end(), [](char32_t c) { return !isEncodable(c); })) {
            warnings.push_back({i, 1, std::nullopt, std::nullopt, "character outside the CEA-608 set"});
        }
    }
    // The captions, as runs of items of one group.
    struct Caption {
        std::size_t first;
        std::size_t count;
        double start;
        double end;
        std::size_t characters;
    };
    std::vector<Caption> captions;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!captions.empty() && items[captions.back().first].group == items[i].group) {
            captions.back().count += 1;
            captions.back().characters += graphemeCount(items[i].text);
            continue;
        }
        captions.push_back({i, 1, items[i].startSeconds, items[i].endSeconds, graphemeCount(items[i].text)});
    }
    for (const auto& caption : captions) {
        if (caption.count > kMaxRowsPerCaption) {
            warnings.push_back({caption.first, caption.count, std::nullopt, std::nullopt, "more than two rows"});
        }
    }
    // Captions follow one another on screen in time order, whatever the order of the list (the
    // captions of overlapping clips come clip after clip). Captions that start together are taken
    // shortest first; only captions with the same times keep their list order.
    // (A time that is not a number sorts last, so the order stays a strict one.)
    const auto sortable = [](double seconds) {
        return std::isnan(seconds) ? std::numeric_limits<double>::infinity() : seconds;
    };
    std::stable_sort(captions.begin(), captions.end(), [&](const Caption& a, const Caption& b) {
        const double aStart = sortable(a.start);
        const double bStart = sortable(b.start);
        return aStart != bStart ? aStart < bStart : sortable(a.end) < sortable(b.end);
    });
    const double tolerance = frameSeconds_ / 1000.0;
    for (std::size_t c = 0; c < captions.size(); ++c) {
        const auto& caption = captions[c];
        const double duration = caption.end - caption.start;
        if (duration < frameSeconds_ - tolerance) {
            warnings.push_back({caption.first, caption.count, 0.0, frameSeconds_ - duration, "shorter than one frame"});
        }
        if (c == 0) {
            continue;
        }
        const auto& previous = captions[c - 1];
        if (caption.start < previous.end - tolerance) {
            const double offset = previous.end - caption.start;
            warnings.push_back({caption.first, caption.count, offset, 0.0, "shown while the previous caption is"});
            continue;
        }
        const double earliest = previous.start + loadFrames(caption.characters, caption.count) * frameSeconds_;
        if (caption.start < earliest - tolerance) {
            const double offset = earliest - caption.start;
            warnings.push_back({caption.first, caption.count, offset, 0.0, "not enough time to load"});
        }
    }
    return warnings;
}

}  // namespace vantrel
