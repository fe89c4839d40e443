/*
 * Turns caption segments into complete FCPXML text. Both document writers work the same way: with
 * no segments they return the resources-only document, otherwise they sort a copy by start,
 * convert seconds to whole frames through frameCount, append indented lines to a Lines buffer and
 * let closeProject end the text. Frames, not seconds, are what lengths and neighbours are compared
 * in, so rounding happens before durations are settled. Caller-supplied strings pass through
 * escapeXML on their way into the markup. The only state that outlives a call is the font cache in
 * fontInfo.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"

#include "Platform/Text/TextJoin.hpp"
#include "Platform/Fonts/FontManager.hpp"
#include "Platform/Text/UnicodeScalars.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <map>
#include <set>

namespace vantrel::FCPXMLBuilder {

namespace {

// Writes one line: tabs, the text, a line feed.
class Lines {
public:
    // The reservation only saves reallocations; a longer document still grows as needed.
    explicit Lines(std::size_t reserveBytes) { text_.reserve(reserveBytes); }
    void add(int tabs, const std::string& line) {
        text_.append(static_cast<std::size_t>(tabs), '\t');
        text_ += line;
        text_ += '\n';
    }
    // The document's last line, "</fcpxml>", ends without a line feed.
    std::string finish() {
        // Moves the buffer out, so this has to be the last call on the object.
        text_ += "</fcpxml>";
        return std::move(text_);
    }

private:
    std::string text_;
};

// The library, event and project that hold the exported sequence.
void openProject(Lines& out) {
    // Fills indent levels 1 to 3. The caller then opens the sequence, spine and gap at levels 4 to
    // 6 itself, and closeProject relies on exactly that nesting.
    out.add(1, "<library>");
    out.add(2, R"(<event name="Captions">)");
    out.add(3, R"(<project name="Captions">)");
}

// Closes from the inside out, starting with the gap, spine and sequence that the caller opened
// after openProject. It also finishes the buffer, so nothing can be added afterwards.
std::string closeProject(Lines& out) {
    out.add(6, "</gap>");
    out.add(5, "</spine>");
    out.add(4, "</sequence>");
    out.add(3, "</project>");
    out.add(2, "</event>");
    out.add(1, "</library>");
    return out.finish();
}

// The id "r1" is what the sequences of both documents refer to, so the two must change together.
// The frame duration is written as the caller gave it, not in its parsed form, hence the escaping.
std::string formatLine(int width, int height, const std::string& frameDuration) {
    return "<format id=\"r1\" frameDuration=\"" + escapeXML(frameDuration) + "\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" colorSpace=\"1-1-1 (Rec. 709)\" />";
}

// A name that can stand as an attribute name as it is: ASCII letters, digits, "_", "-" and ".",
// beginning with a letter or "_".
bool isPlainAttributeName(const std::string& name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    const auto other = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    // The emptiness test comes first because front() and begin() + 1 need at least one character.
    return !name.empty() && letter(name.front()) && std::all_of(name.begin() + 1, name.end(), other);
}

// The fraction is left unreduced: 48 frames of 1001/24000 give "48048/24000s". Keeping the
// denominator fixed makes each time a visible multiple of the frame duration.
std::string timeText(std::int64_t frames, std::int64_t numerator, std::int64_t denominator) {
    return std::to_string(frames * numerator) + "/" + std::to_string(denominator) + "s";
}

// Spaces, tabs and other space separators; line feeds are not trimmed.
bool isHorizontalSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Works on whole UTF-8 characters from both ends, since several of the spaces take two or three
// bytes. A line of nothing but spaces comes out empty: the first loop then runs to the end and the
// second has nothing left to do.
std::string trimHorizontalSpace(const std::string& line) {
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t length = 1;
        if (!isHorizontalSpace(scalarAt(line, start, length))) {
            break;
        }
        start += length;
    }
    std::size_t end = line.size();
    while (end > start) {
        // Step back to the start of the last character.
        std::size_t begin = end - 1;
        // UTF-8 continuation bytes have the bit pattern 10xxxxxx. For U+3000, stored as E3 80 80,
        // this steps over both 80 bytes and stops at E3.
        while (begin > start && (static_cast<unsigned char>(line[begin]) & 0xC0) == 0x80) {
            --begin;
        }
        std::size_t length = 1;
        // The character decoded at begin must also reach exactly to end. If it does not, the bytes
        // are malformed, and trimming stops rather than cutting through them.
        if (!isHorizontalSpace(scalarAt(line, begin, length)) || begin + length != end) {
            break;
        }
        end = begin;
    }
    return line.substr(start, end - start);
}

// printf's "%.<precision>f" or "%.<precision>g" in the C locale, whatever locale a host has set.
std::string cLocaleText(double value, std::chars_format format, int precision) {
    // Large enough for the longest fixed text of a double at the precision used here: a sign, 309
    // digits, the point and one decimal.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format, precision);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

}  // namespace

std::pair<std::int64_t, std::int64_t> parseFrameDuration(const std::string& frameDuration) {
    std::string text = frameDuration;
    if (!text.empty() && text.back() == 's') {
        text.pop_back();
    }
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return {1, 1};
    }
    // Because a result is never below 1, neither part can be zero and frameCount can divide by the
    // numerator. The upper bound sits just under the 64-bit limit, which keeps the cast defined.
    // "1001/24000s" gives 1001 and 24000; "0/25s" gives 1 and 25.
    auto part = [](const std::string& digits) -> std::int64_t {
        const auto value = FCPXMLNumbers::parseDouble(digits);
        if (!value || !std::isfinite(*value) || *value < 2 || *value >= 9.2e18) {
            return 1;
        }
        return static_cast<std::int64_t>(*value);
    };
    return {part(text.substr(0, slash)), part(text.substr(slash + 1))};
}

std::int64_t frameCount(std::int64_t numerator, std::int64_t denominator, double seconds) {
    // At 1001/24000, 2.0 seconds is 47.95 frames and becomes 48, which fcpTime writes as
    // "48048/24000s", or 2.002 seconds.
    const double frames = std::round(seconds * static_cast<double>(denominator) / static_cast<double>(numerator));
    // Tested before the cast, because converting a NaN or an out-of-range double to an integer is
    // undefined.
    if (!std::isfinite(frames) || std::fabs(frames) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(frames);
}

std::string fcpTime(std::int64_t numerator, std::int64_t denominator, double seconds) {
    return timeText(frameCount(numerator, denominator, seconds), numerator, denominator);
}

void sortSegments(std::vector<CaptionSegment>& segments) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CaptionSegment& a, const CaptionSegment& b) { return a.startTime < b.startTime; });
}

std::string escapeXML(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // The loop header has no increment: each path through the body moves i itself, by a whole
    // character or by one byte.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // XML 1.0 forbids the non-characters U+FFFE and U+FFFF, and a byte sequence that is not
            // UTF-8 (a Latin-1 SRT file, say) makes readers refuse the whole document: the first
            // are left out, the second becomes U+FFFD.
            std::size_t length = 1;
            const char32_t scalar = scalarAt(text, i, length);
            // A U+FFFD already present in the text takes this branch too and comes out unchanged.
            if (scalar == 0xFFFD) {
                escaped += "\xEF\xBF\xBD";
            } else if (scalar != 0xFFFE && scalar != 0xFFFF) {
                escaped.append(text, i, length);
            }
            i += length;
            continue;
        }
        // Advances before the control-character test, so that its continue cannot loop on the same
        // byte.
        ++i;
        // Nor does it allow a C0 control but tab, line feed and carriage return.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            continue;
        }
        // The apostrophe needs no entity, since the attributes written here are delimited by
        // double quotes.
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Holds just the format resource, with no library or sequence.
std::string emptyDocument(int width, int height, const std::string& frameDuration) {
    Lines out(512);
    out.add(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    out.add(0, kFCPXMLDocumentType);
    out.add(0, R"(<fcpxml version="1.14">)");
    out.add(1, "<resources>");
    out.add(2, formatLine(width, height, frameDuration));
    out.add(1, "</resources>");
    return out.finish();
}

std::string captionsDocument(std::vector<CaptionSegment> segments, int width, int height,
                             const std::string& frameDuration, const std::string& role, CaptionFormat format) {
    // Besides choosing the document, this guards the front() call below.
    if (segments.empty()) {
        return emptyDocument(width, height, frameDuration);
    }
    sortSegments(segments);
    const auto [numerator, denominator] = parseFrameDuration(frameDuration);
    // Sorting is by start, so the last caption need not end last: one from 0 to 10 seconds
    // outlasts one from 2 to 3. Every end is therefore looked at.
    double maxEnd = segments.front().endTime;
    for (const auto& segment : segments) {
        maxEnd = std::max(maxEnd, segment.endTime);
    }
    // Four frames are added after the latest end. At 1/25 with a latest end of 10 seconds, the
    // total is 250 + 4 frames, "254/25s", used for both the sequence and the gap.
    const std::string total = timeText(frameCount(numerator, denominator, maxEnd) + 4, numerator, denominator);
    const std::string escapedRole = escapeXML(role);
    const bool cea608 = format == CaptionFormat::cea608;

    Lines out(512 + 256 * segments.size());
    out.add(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    out.add(0, kFCPXMLDocumentType);
    out.add(0, R"(<fcpxml version="1.11">)");
    out.add(1, "<resources>");
    out.add(2, formatLine(width, height, frameDuration));
    out.add(1, "</resources>");
    openProject(out);
    out.add(4, "<sequence format=\"r1\" duration=\"" + total +
                   R"(" tcStart="0s" tcFormat="NDF" audioLayout="stereo" audioRate="48k">)");
    out.add(5, "<spine>");
    out.add(6, "<gap name=\"placeholder\" duration=\"" + total + "\" start=\"0s\">");
    int k = 0;
    for (const auto& segment : segments) {
        ++k;
        std::vector<std::string> lines;
        // Trimming comes before measuring, so outer spaces neither shift the CEA-608 column nor
        // appear in the name or the text.
        for (const auto& line : segment.lines) {
            lines.push_back(trimHorizontalSpace(line));
        }
        const auto startFrames = frameCount(numerator, denominator, segment.startTime);
        // Subtracts two rounded positions instead of rounding the length, so the caption ends on
        // the frame nearest its end time and captions that meet in seconds also meet in frames.
        // Positions of 10.4 and 20.6 frames become 10 and 21, a duration of 11, where the length
        // of 10.2 would have given 10. The floor of one frame covers very short or reversed
        // segments.
        const auto durationFrames = std::max<std::int64_t>(frameCount(numerator, denominator, segment.endTime) - startFrames, 1);
        std::string placement;
        if (cea608) {
            // Measured in graphemes rather than bytes, so an accented letter counts once.
            std::size_t longest = 0;
            for (const auto& line : lines) {
                longest = std::max(longest, graphemeCount(line));
            }
            // The cast to a signed type precedes the subtraction, because an unsigned one would
            // wrap for lines over 30. A longest line of 20 gives column 10; 30 or more gives
            // column 0.
            const long column = std::max(30L - static_cast<long>(longest), 0L);
            // Places the block so that its last line falls on row 15: one line starts at row 15,
            // two at row 14. No lines also gives 15, where the formula would give 16.
            const long row = lines.empty() ? 15 : 16 - static_cast<long>(lines.size());
            placement = " display-style=\"pop-on\" position=\"" + std::to_string(column) + " " + std::to_string(row) +
                        "\" alignment=\"left\"";
        }
        // The name joins the lines with spaces to stay on one line, while the text below keeps the
        // line breaks.
        out.add(7, "<caption lane=\"1\" offset=\"" + timeText(startFrames, numerator, denominator) + "\" name=\"" +
                       escapeXML(joined(lines, " ")) + "\" duration=\"" + timeText(durationFrames, numerator, denominator) +
                       "\" role=\"" + escapedRole + "\">");
        out.add(8, "<text" + placement + ">");
        out.add(9, "<text-style ref=\"cts" + std::to_string(k) + "\">" + escapeXML(joined(lines, "\n")) + "</text-style>");
        out.add(8, "</text>");
        // This id must match the ref in the text above; the running number keeps it unique within
        // the document.
        out.add(8, "<text-style-def id=\"cts" + std::to_string(k) + "\">");
        // CEA-608 captions get an opaque black background, the others a fully transparent one.
        out.add(9, std::string("<text-style font=\"") + (cea608 ? ".AppleSystemUIFont" : "Helvetica") +
                       "\" fontSize=\"13\" fontFace=\"Regular\" fontColor=\"1 1 1 1\" backgroundColor=\"" +
                       (cea608 ? "0 0 0 1" : "0 0 0 0") + "\" />");
        out.add(8, "</text-style-def>");
        out.add(7, "</caption>");
    }
    return closeProject(out);
}

namespace {

// Each title's (start, duration) in frames of one lane, sorted by start. A title that touches,
// nearly touches or overlaps the next ends exactly where the next starts; every title lasts at
// least a frame, as a caption does, so a title that starts in the frame of the one before it moves
// to the frame after.
std::vector<std::pair<std::int64_t, std::int64_t>> titleFrames(const std::vector<CaptionSegment>& lane,
                                                              std::int64_t numerator, std::int64_t denominator) {
    // Starts are settled in a first pass because each duration depends on the following title's
    // final start. The lane must already be sorted.
    std::vector<std::int64_t> starts;
    starts.reserve(lane.size());
    for (const auto& segment : lane) {
        const auto start = frameCount(numerator, denominator, segment.startTime);
        // Comparing with the adjusted previous start lets a shift carry on: starts of 10, 10 and
        // 10 become 10, 11 and 12.
        starts.push_back(starts.empty() ? start : std::max(start, starts.back() + 1));
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> frames;
    frames.reserve(lane.size());
    for (std::size_t i = 0; i < lane.size(); ++i) {
        std::int64_t duration = frameCount(numerator, denominator, lane[i].endTime - lane[i].startTime);
        if (i + 1 < lane.size()) {
            const std::int64_t untilNext = starts[i + 1] - starts[i];
            // A gap below a millisecond, including the negative gap of an overlap, stretches or
            // cuts the title to the next start. At 25 frames a second, titles of 0 to 2 and 1 to 3
            // seconds leave the first with 25 frames. With a larger gap the title keeps its own
            // length, limited so that rounding cannot push it into the next.
            duration = lane[i + 1].startTime - lane[i].endTime < 0.001 ? untilNext : std::min(duration, untilNext);
        }
        // Starts strictly rise, so the distance to the next is at least 1; the floor matters where
        // the title's own length rounds to zero or is negative.
        frames.emplace_back(starts[i], std::max<std::int64_t>(duration, 1));
    }
    return frames;
}

}  // namespace

std::string titlesDocument(const std::vector<std::vector<CaptionSegment>>& lanes, const TextStyleSettings& style,
                           int width, int height, const std::string& frameDuration, const CaptionTemplate& captionTemplate,
                           const std::vector<PublishedParamEntry>& publishedParameters, bool perWordStartsAtZero,
                           const std::vector<TextStyleAttribute>& textStyleAttributes, const std::string& role) {
    std::size_t titleCount = 0;
    double maxEnd = 0;
    bool any = false;
    for (const auto& lane : lanes) {
        for (const auto& segment : lane) {
            // The first segment sets the value outright, so the initial 0 never competes with a
            // real end time.
            maxEnd = any ? std::max(maxEnd, segment.endTime) : segment.endTime;
            any = true;
            ++titleCount;
        }
    }
    // Also covers lanes that exist but are all empty.
    if (!any) {
        return emptyDocument(width, height, frameDuration);
    }
    const auto [numerator, denominator] = parseFrameDuration(frameDuration);
    std::vector<std::vector<CaptionSegment>> sortedLanes = lanes;
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> laneFrames;
    std::int64_t totalFrames = frameCount(numerator, denominator, maxEnd);
    for (auto& lane : sortedLanes) {
        // Sorting must come before titleFrames, and laneFrames is filled in the same order, so
        // both indexes below point at the same title.
        sortSegments(lane);
        laneFrames.push_back(titleFrames(lane, numerator, denominator));
        for (const auto& [start, duration] : laneFrames.back()) {
            totalFrames = std::max(totalFrames, start + duration);  // a title moved by a frame still fits
        }
    }
    const std::string total = timeText(totalFrames, numerator, denominator);
    const std::string escapedRole = escapeXML(role);

    // Sizes are cut to whole numbers with a minimum of 10: 11.7 gives 11, while 10.9, 5 and a size
    // that is not finite give 10. The upper cap keeps the cast within a 32-bit long.
    const double truncatedSize = std::isfinite(style.textSize) ? std::trunc(style.textSize) : 0;
    const long size = truncatedSize < 11 ? 10 : static_cast<long>(std::min(truncatedSize, 1e9));
    // A position of 50 maps to no offset: 50 gives "0.0" and 30 gives "-20.0".
    const std::string verticalOffset = cLocaleText(style.textYPosition - 50, std::chars_format::fixed, 1);
    const FontInfo font = fontInfo(style.textFont);
    const std::string colour = FCPXMLNumbers::shortestText(style.textColorR) + " " +
                               FCPXMLNumbers::shortestText(style.textColorG) + " " +
                               FCPXMLNumbers::shortestText(style.textColorB) + " " +
                               FCPXMLNumbers::shortestText(style.textColorA);
    // An attribute named twice would make the document unreadable: the first one stands.
    std::set<std::string> named{"font", "fontSize", "fontFace", "fontColor", "alignment"};
    std::string extraAttributes;
    for (const auto& attribute : textStyleAttributes) {
        // The name is checked before it is inserted, so a rejected name is not recorded. insert
        // reports false for a repeat or for one of the names seeded above, which textStyle writes
        // itself.
        if (isPlainAttributeName(attribute.name) && named.insert(attribute.name).second) {
            extraAttributes += " " + attribute.name + "=\"" + escapeXML(attribute.value) + "\"";
        }
    }
    const std::string textStyle = "<text-style font=\"" + escapeXML(font.familyName) + "\" fontSize=\"" +
                                  std::to_string(size) + "\" fontFace=\"" + escapeXML(font.faceName) + "\" fontColor=\"" +
                                  colour + "\"" + extraAttributes + " alignment=\"center\" />";
    // All three are required, and the loop below dereferences both names on the strength of this
    // test.
    const bool perWord = captionTemplate.supportsPerWordAnimation && captionTemplate.wordsInParamName &&
                         captionTemplate.wordsInKeyPath;
    // Each title's local time begins at 3600 seconds, and the keyframe times below add the same
    // 3600. At 1001/24000 this rounds to 86314 frames, "86400314/24000s".
    const std::string localStart = fcpTime(numerator, denominator, 3600);

    Lines out(512 + 512 * titleCount);
    out.add(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    out.add(0, kFCPXMLDocumentType);
    out.add(0, R"(<fcpxml version="1.14">)");
    out.add(1, "<resources>");
    out.add(2, formatLine(width, height, frameDuration));
    // The element spans two lines, closed by the next one. Each title refers to it by the id "r2".
    out.add(2, "<effect id=\"r2\" name=\"" + escapeXML(captionTemplate.name) + "\"");
    out.add(3, "uid=\"" + escapeXML(captionTemplate.uid) + "\" />");
    out.add(1, "</resources>");
    openProject(out);
    out.add(4, "<sequence format=\"r1\" duration=\"" + total + "\">");
    out.add(5, "<spine>");
    out.add(6, "<gap duration=\"" + total + "\">");
    // Counts across lanes without restarting, so the text style ids stay unique in the whole
    // document.
    int k = 0;
    for (std::size_t laneIndex = 0; laneIndex < sortedLanes.size(); ++laneIndex) {
        const auto& lane = sortedLanes[laneIndex];
        const auto& frames = laneFrames[laneIndex];
        for (std::size_t i = 0; i < lane.size(); ++i) {
            const auto& segment = lane[i];
            ++k;
            const auto startFrames = frames[i].first;
            const std::string duration = timeText(frames[i].second, numerator, denominator);
            // Only the first line becomes the name; the title's content comes from segment.text.
            const std::string name = segment.lines.empty() ? std::string() : escapeXML(segment.lines.front());
            out.add(7, "<title lane=\"" + std::to_string(laneIndex + 1) + "\" offset=\"" +
                           timeText(startFrames, numerator, denominator) + "\" ref=\"r2\" duration=\"" + duration +
                           "\" start=\"" + localStart + "\" name=\"" + name + "\" role=\"" + escapedRole + "\">");
            if (perWord && !segment.wordStarts.empty()) {
                out.add(8, "<param name=\"" + escapeXML(*captionTemplate.wordsInParamName) + "\" key=\"" +
                               escapeXML(*captionTemplate.wordsInKeyPath) + "\">");
                out.add(9, "<keyframeAnimation>");
                const double n = static_cast<double>(segment.wordStarts.size());
                for (std::size_t w = 0; w < segment.wordStarts.size(); ++w) {
                    // The value is the share of words reached. For four words the keyframes run 0,
                    // 0.25, 0.5, 0.75 when starting at zero, otherwise 0.25, 0.5, 0.75, 1.
                    const double value = (perWordStartsAtZero ? static_cast<double>(w) : static_cast<double>(w + 1)) / n;
                    // Word starts are on the same clock as the segment, so its start is subtracted
                    // first: a word at 12.5 in a segment from 12 lands at 3600.5 before rounding
                    // to a frame.
                    out.add(10, "<keyframe time=\"" +
                                    fcpTime(numerator, denominator, segment.wordStarts[w] - segment.startTime + 3600) +
                                    "\" value=\"" + cLocaleText(value, std::chars_format::general, 6) + "\"/>");
                }
                out.add(9, "</keyframeAnimation>");
                out.add(8, "</param>");
            }
            // The same parameters are repeated in every title, in the order given.
            for (const auto& entry : publishedParameters) {
                out.add(8, "<param name=\"" + escapeXML(entry.name) + "\" key=\"" + escapeXML(entry.key) +
                               "\" value=\"" + escapeXML(entry.value) + "\"/>");
            }
            out.add(8, "<text>");
            out.add(9, "<text-style ref=\"ts" + std::to_string(k) + "\">" + escapeXML(segment.text) + "</text-style>");
            out.add(8, "</text>");
            out.add(8, "<text-style-def id=\"ts" + std::to_string(k) + "\">");
            out.add(9, textStyle);
            out.add(8, "</text-style-def>");
            out.add(8, "<adjust-transform position=\"0 " + verticalOffset + "\" />");
            out.add(7, "</title>");
        }
    }
    return closeProject(out);
}

FontInfo fontInfo(const std::string& fontName) {
    // Shared by all calls and kept until the process ends. Names that were not found are stored
    // too, so they are not looked up again.
    static std::map<std::string, FontInfo> fontCache;
    if (auto cached = fontCache.find(fontName); cached != fontCache.end()) {
        return cached->second;
    }
    FontInfo info{fontName, "Regular", "0 0"};
    if (auto font = FontManager::fontNamed(fontName)) {
        const auto families = FontManager::availableFontFamilies();
        const std::string family = font->familyName.empty() ? fontName : font->familyName;
        const auto familyPosition = std::find(families.begin(), families.end(), family);
        // A family missing from the list gets index 0, the same as the first family.
        const auto familyIndex = familyPosition == families.end() ? 0 : familyPosition - families.begin();
        const auto members = FontManager::availableMembers(family);
        std::size_t faceIndex = 0;
        std::string face = "Regular";
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Members are matched by PostScript name. Without a match the face stays "Regular"
            // with index 0, even though the family was found.
            if (members[i].postScriptName == fontName) {
                faceIndex = i;
                face = members[i].faceName.empty() ? "Regular" : members[i].faceName;
                break;
            }
        }
        info = FontInfo{family, face, std::to_string(familyIndex) + " " + std::to_string(faceIndex)};
    }
    fontCache.emplace(fontName, info);
    return info;
}

}  // namespace vantrel::FCPXMLBuilder
