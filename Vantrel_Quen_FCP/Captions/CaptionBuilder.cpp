/*
 * Turns transcribed words into timed captions and SRT text. buildSegments styles and measures the
 * words of a row, lets groupWords pack them into captions, maps the times from source to timeline
 * through the clip, and then runs passes that merge, stretch and trim the segments. Texts, widths
 * and words of a row are parallel arrays: a word that styles to nothing keeps an empty slot, so
 * one index serves all three and the manual breaks. predictedBreaks runs the same grouping without
 * building segments. The functions here keep no state between calls.
 */
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"

#include "Platform/Text/TextJoin.hpp"
#include "Platform/Fonts/TextMeasurer.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace vantrel::CaptionBuilder {

namespace {

// A caption shorter than this is merged or lengthened, and a gap of about this size between
// captions of one clip is bridged.
constexpr double kShortCaptionSeconds = 0.15;
// predictedBreaks compares source seconds held in float, while the segment passes compare timeline
// seconds in double.
constexpr float kShortCaptionSecondsFloat = 0.15f;
// A longer silence between two words marks a natural place to end a caption.
constexpr float kPauseSeconds = 0.3f;

// The fraction is cut off, so 3.9 gives 3. NaN and infinity give 1, and the clamp keeps the cast
// to int in range. A result of 0 or less is raised to 1 by packLines.
int wordsPerLine(const CaptionStyleSettings& style) {
    const double truncated = std::trunc(style.maxWordsPerLine);
    if (!std::isfinite(truncated)) {
        return 1;
    }
    return static_cast<int>(std::clamp(truncated, -1e6, 1e6));
}

// The widths of the caption texts in the style's font at the export size.
LayoutMeasures measure(const std::vector<std::string>& texts, const TextStyleSettings& textStyle, int exportWidth,
                       int exportHeight) {
    // Text sizes refer to a frame 1080 pixels high, so size 100 at height 2160 is measured at 200.
    // A width of 80 percent at 3840 pixels gives a limit of 3072.
    const double fontSize = static_cast<double>(exportHeight) * textStyle.textSize / 1080.0;
    TextMeasurer font(textStyle.textFont, fontSize);
    LayoutMeasures measures;
    measures.widthLimit = static_cast<double>(exportWidth) * textStyle.textWidthPercent / 100.0;
    measures.spaceWidth = font.advanceWidth(" ");
    measures.wordWidths.reserve(texts.size());
    for (const auto& text : texts) {
        // An empty text still gets an entry, so width and text indices stay the same.
        measures.wordWidths.push_back(text.empty() ? 0.0 : font.advanceWidth(text));
    }
    return measures;
}

// Packs up to `maxLines` lines from `position`, never reaching `endBound`; each line holds the
// indices of its words. Empty texts are skipped and never start a line. Returns the lines and the
// position after the last word taken (or `position` when none was taken).
std::pair<std::vector<std::vector<std::size_t>>, std::size_t> packLines(const std::vector<std::string>& texts,
                                                                      const LayoutMeasures& measures,
                                                                      std::size_t position, std::size_t endBound,
                                                                      int maxLines, int maxWordsPerLine) {
    std::vector<std::vector<std::size_t>> lines;
    // Falls behind position when empty texts are skipped at the end. If it still equals the given
    // position on return, groupWords knows that nothing was taken.
    std::size_t afterLastTaken = position;
    const auto wordLimit = static_cast<std::size_t>(std::max(maxWordsPerLine, 1));
    while (static_cast<int>(lines.size()) < maxLines && position < endBound) {
        std::vector<std::size_t> line;
        double width = 0;
        while (position < endBound) {
            if (texts[position].empty()) {
                ++position;
                continue;
            }
            const double wordWidth = measures.wordWidths[position];
            // The first word of a line is taken whatever its width, otherwise a word wider than
            // the limit could not be placed at all. With limit 100, space 5 and widths 40, 50 and
            // 20, the first two make 95 and share a line; the third would make 120 and starts the
            // next.
            if (line.empty()) {
                width = wordWidth;
            } else if (width + measures.spaceWidth + wordWidth <= measures.widthLimit) {
                width += measures.spaceWidth + wordWidth;
            } else {
                break;  // the word starts the next line
            }
            line.push_back(position);
            afterLastTaken = ++position;
            if (line.size() >= wordLimit) {
                break;
            }
        }
        // Nothing but empty texts was left before endBound, and stopping here avoids a blank line.
        if (line.empty()) {
            break;
        }
        lines.push_back(std::move(line));
    }
    return {lines, afterLastTaken};
}

// The last Unicode scalar of the text's bytes, as far as the break scoring needs it (ASCII).
char lastCharacter(const std::string& text) { return text.empty() ? '\0' : text.back(); }

// Rates a caption end after word k: 3 for a sentence end, 2 for a pause, 1 for a comma, semicolon
// or colon, otherwise 0. It reads the stored word, so the marks count even when the style strips
// them from the shown text.
int breakScore(const std::vector<StoredWord>& words, std::size_t k) {
    const std::string trimmed = trimSpacesAndTabs(words[k].word);
    const char last = lastCharacter(trimmed);
    // In UTF-8 the last byte of a multi-byte character is 0x80 or above, so it cannot match one of
    // these ASCII marks.
    if (last == '.' || last == '!' || last == '?') {
        return 3;
    }
    int score = (last == ',' || last == ';' || last == ':') ? 1 : 0;
    // A pause outranks a comma and replaces its score. The last word has no successor and so no
    // pause.
    if (k + 1 < words.size() && words[k + 1].start - words[k].end > kPauseSeconds) {
        score = 2;
    }
    return score;
}

// Edited words win as soon as they are set, even if the list is empty; buildSegments then produces
// nothing for the row. The pointer leads into the row and must not outlive it.
const std::vector<StoredWord>* rowWords(const AudioEditRow& row) {
    return row.editedWords ? &*row.editedWords : &row.words;
}

// Gives one text per word, empty ones included, so that break indices, which count words, also fit
// the texts.
std::vector<std::string> captionTexts(const std::vector<StoredWord>& words, const CaptionStyleSettings& style,
                                      const std::optional<std::string>& language) {
    std::vector<std::string> texts;
    texts.reserve(words.size());
    for (const auto& word : words) {
        texts.push_back(captionWordText(word.word, style, language));
    }
    return texts;
}

// The set is sorted, which groupWords needs to find the next break after a position, and drops
// duplicates.
std::set<int> breakSet(const AudioEditRow& row) { return {row.captionBreaks.begin(), row.captionBreaks.end()}; }

void stableSortByStart(std::vector<CaptionSegment>& segments) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const CaptionSegment& a, const CaptionSegment& b) { return a.startTime < b.startTime; });
}

}  // namespace

// Works on grapheme clusters, so a character of several code points is kept or dropped whole.
// Straight and curly apostrophes stay: "don't," becomes "don't". A word of punctuation alone
// becomes empty and takes no place in a line.
std::string stripPunctuation(const std::string& word, bool keepQuestionMarks) {
    std::string kept;
    for (const auto& character : graphemeClusters(word)) {
        if (!isPunctuationOrSymbol(character) || character == "'" || character == "\u2019" ||
            (keepQuestionMarks && character == "?")) {
            kept += character;
        }
    }
    return kept;
}

std::string captionWordText(const std::string& storedWord, const CaptionStyleSettings& style,
                            const std::optional<std::string>& language) {
    const std::string trimmed = trimSpacesAndTabs(storedWord);
    std::string text = trimmed;
    bool censored = false;
    if (style.censorProfanity) {
        const auto& profane = profanityWords(language.value_or("en"));
        // The lookup ignores case and surrounding punctuation. Without a language the list for
        // "en" is used.
        if (!profane.empty() && profane.contains(trimPunctuation(lowercased(trimmed)))) {
            const auto characters = graphemeClusters(trimPunctuation(trimmed));
            if (!characters.empty()) {
                // All characters but the first become hyphens, with at least one: a word of five
                // gets four, a word of one gets one. The text is rebuilt from the trimmed word, so
                // surrounding punctuation is lost.
                const auto hyphens = std::max<std::size_t>(characters.size() - 1, 1);
                text = characters.front() + std::string(hyphens, '-');
                censored = true;
            }
        }
    }
    // A censored word skips this step, which would strip its hyphens again.
    if (!censored && style.stripPunctuation) {
        text = stripPunctuation(text, style.keepQuestionMarks);
    }
    if (style.allCaps) {
        text = uppercased(text);
    }
    return text;
}

// Fills a caption greedily, then shortens it to a manual break or, failing that, to the best
// natural break from about its middle on. The next caption starts where this one ends. Texts,
// words and widths must have equal lengths. Each round moves start forward, which is what ends the
// loop.
std::vector<LineGroup> groupWords(const std::vector<std::string>& texts, const std::vector<StoredWord>& words,
                                  const CaptionStyleSettings& style, const LayoutMeasures& measures,
                                  const std::set<int>& breaks) {
    const int maxWords = wordsPerLine(style);
    const int linesPerCaption = lineCount(style.captionLines);
    const std::size_t count = texts.size();
    std::vector<LineGroup> groups;
    std::size_t start = 0;
    while (start < count) {
        std::size_t end = packLines(texts, measures, start, count, linesPerCaption, maxWords).second;
        if (end <= start) {
            start += 1;
            continue;
        }
        bool manualBreak = false;
        // The search begins after start, because a break at start is already met by this caption
        // beginning there. A break at end or later needs no cut yet, and a manual break rules out
        // the search for a natural one.
        if (auto inside = breaks.upper_bound(static_cast<int>(start)); inside != breaks.end() && *inside >= 0 &&
                                                                        static_cast<std::size_t>(*inside) < end) {
            end = static_cast<std::size_t>(*inside);
            manualBreak = true;
        }
        if (!manualBreak && end < count) {
            std::size_t nonEmpty = 0;
            for (std::size_t k = start; k < end; ++k) {
                nonEmpty += texts[k].empty() ? 0 : 1;
            }
            // Earlier breaks are ignored so that captions do not become needlessly short. With 7
            // shown words the search begins at the third, with 1 or 2 at the first.
            const std::size_t m = nonEmpty < 3 ? 1 : nonEmpty / 2;
            std::size_t seen = 0;
            int bestScore = 0;
            std::size_t bestAfter = 0;
            for (std::size_t k = start; k < end; ++k) {
                if (texts[k].empty()) {
                    continue;
                }
                ++seen;
                if (seen < m) {
                    continue;
                }
                const int score = breakScore(words, k);
                // Of equal scores the earliest wins. With a comma after word 3 and a full stop
                // after word 5 of 7, the caption ends after word 5.
                if (score > bestScore) {
                    bestScore = score;
                    bestAfter = k + 1;
                }
            }
            // If the best break follows the last word taken, bestAfter equals end and the caption
            // stays full.
            if (bestScore > 0 && start < bestAfter && bestAfter < end) {
                end = bestAfter;
            }
        }
        // Packed again because end may have moved. The result is empty when a manual break cuts
        // off a range of empty texts; no group is made then.
        const auto lines = packLines(texts, measures, start, end, linesPerCaption, maxWords).first;
        if (!lines.empty()) {
            LineGroup group;
            // Start time and index come from the first word of the range even if its text is
            // empty, so the index still matches a manual break set there. The end time is that of
            // the last shown word.
            group.startTime = words[start].start;
            group.wordStartIndex = static_cast<int>(start);
            for (const auto& line : lines) {
                std::vector<std::string> lineTexts;
                for (std::size_t index : line) {
                    lineTexts.push_back(texts[index]);
                    group.wordStarts.push_back(words[index].start);
                    group.endTime = words[index].end;
                }
                group.lines.push_back(joined(lineTexts, " "));
            }
            groups.push_back(std::move(group));
        }
        start = end;
    }
    return groups;
}

std::vector<CaptionSegment> buildSegments(const std::vector<AudioEditRow>& rows,
                                          const std::vector<FCPXMLParser::AudioClip>& clips,
                                          const CaptionStyleSettings& captionStyle, const TextStyleSettings& textStyle,
                                          int exportWidth, int exportHeight, const std::optional<std::string>& language) {
    std::vector<CaptionSegment> segments;
    for (const auto& row : rows) {
        if (row.isHeader || !row.isTranscribed) {
            continue;
        }
        const auto& words = *rowWords(row);
        if (words.empty()) {
            continue;
        }
        // Source time to timeline time: through the clip, whose media may play at another speed.
        const FCPXMLParser::AudioClip* clip = row.clipIndex >= 0 && static_cast<std::size_t>(row.clipIndex) < clips.size()
                                                  ? &clips[static_cast<std::size_t>(row.clipIndex)]
                                                  : nullptr;
        // A clip index outside the list leaves the times as they are, in source seconds.
        const auto onTimeline = [clip](float sourceTime) {
            return clip != nullptr ? clip->timelineTime(sourceTime) : static_cast<double>(sourceTime);
        };
        const auto texts = captionTexts(words, captionStyle, language);
        const auto measures = measure(texts, textStyle, exportWidth, exportHeight);
        const std::set<int> breaks = breakSet(row);
        bool firstOfRow = true;
        for (const auto& group : groupWords(texts, words, captionStyle, measures, breaks)) {
            CaptionSegment segment;
            // Marks the first caption of a row and those that begin at a manual break, but not
            // those that the packing began.
            segment.startsBlock = firstOfRow || breaks.count(group.wordStartIndex) > 0;
            firstOfRow = false;
            segment.clipIndex = row.clipIndex;
            segment.clipName = row.clipName;
            segment.lines = group.lines;
            segment.text = joined(group.lines, "\n");
            segment.startTime = onTimeline(group.startTime);
            segment.endTime = onTimeline(group.endTime);
            for (float wordStart : group.wordStarts) {
                segment.wordStarts.push_back(onTimeline(wordStart));
            }
            segments.push_back(std::move(segment));
        }
    }
    // The first three passes compare neighbours in row order, so they must run before closeGaps,
    // which sorts the whole list by start and can interleave clips. Merging comes first because it
    // decides which captions remain for the others to adjust.
    segments = mergeShortSegments(std::move(segments), lineCount(captionStyle.captionLines));
    segments = closeSmallGaps(std::move(segments));
    segments = trimAdjacentOverlaps(std::move(segments));
    if (captionStyle.noGaps) {
        segments = closeGaps(std::move(segments));
    }
    return segments;
}

// Returns the word indices at which the row's captions begin, leaving out the first. It repeats
// the merge rule of mergeShortSegments on the groups, so a caption that would be absorbed yields
// no break. Times are source seconds here, with no clip applied.
std::set<int> predictedBreaks(const AudioEditRow& row, const CaptionStyleSettings& captionStyle,
                              const TextStyleSettings& textStyle, int exportWidth, int exportHeight,
                              const std::optional<std::string>& language) {
    const auto& words = *rowWords(row);
    if (words.size() < 2) {
        return {};
    }
    const auto texts = captionTexts(words, captionStyle, language);
    const auto measures = measure(texts, textStyle, exportWidth, exportHeight);
    const auto groups = groupWords(texts, words, captionStyle, measures, breakSet(row));
    std::vector<int> starts;
    for (std::size_t i = 0; i < groups.size();) {
        LineGroup current = groups[i];
        std::size_t next = i + 1;
        // Groups at 1.00 to 1.10 and 1.15 to 2.00 become one, as the first lasts 0.10 and the gap
        // is 0.05; the second start is then dropped.
        while (current.endTime - current.startTime < kShortCaptionSecondsFloat && next < groups.size() &&
               groups[next].startTime - current.endTime < kShortCaptionSecondsFloat) {
            current.endTime = groups[next].endTime;
            ++next;
        }
        starts.push_back(current.wordStartIndex);
        i = next;
    }
    // The first caption begins the row anyway, so its start is not a break.
    return starts.size() < 2 ? std::set<int>{} : std::set<int>(starts.begin() + 1, starts.end());
}

// Adds a break before each word that would take the running length past limit. Given breaks are
// kept and restart the count. Lengths are graphemes of the stored words without surrounding
// spaces, before any styling.
std::set<int> addCharacterLimitBreaks(const AudioEditRow& row, const std::set<int>& breaks, int limit) {
    const auto& words = *rowWords(row);
    if (words.size() < 2) {
        return breaks;
    }
    std::set<int> result = breaks;
    auto lengthOf = [&](std::size_t i) { return static_cast<long>(graphemeCount(trimSpacesAndTabs(words[i].word))); };
    long running = lengthOf(0);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const long length = lengthOf(i);
        if (breaks.contains(static_cast<int>(i))) {
            running = length;
        } else if (running + 1 + length <= limit) {
            running += 1 + length;
        } else {
            // With limit 10, two words of 5 and the space between them make 11, so the second gets
            // a break and the count restarts at 5. A single word over the limit stays whole.
            result.insert(static_cast<int>(i));
            running = length;
        }
    }
    return result;
}

std::vector<CaptionSegment> mergeShortSegments(std::vector<CaptionSegment> segments, int linesPerCaption) {
    std::vector<CaptionSegment> merged;
    std::size_t i = 0;
    while (i < segments.size()) {
        // The merged caption keeps the start, clip name and block mark of its first segment.
        CaptionSegment current = segments[i];
        std::size_t next = i + 1;
        // Repeats until the caption is long enough, so one caption can absorb several short ones.
        // Captions of different rows also merge if they share a clip index.
        while (current.endTime - current.startTime < kShortCaptionSeconds) {
            if (next < segments.size() && segments[next].clipIndex == current.clipIndex &&
                segments[next].startTime - current.endTime < kShortCaptionSeconds) {
                const auto& absorbed = segments[next];
                if (static_cast<int>(current.lines.size() + absorbed.lines.size()) > linesPerCaption &&
                    !current.lines.empty() && !absorbed.lines.empty()) {
                    // When the lines together exceed the limit, the first absorbed line continues
                    // the last current one. With a limit of 2, "Oh" followed by "no" and "way"
                    // becomes "Oh no" and "way".
                    auto& last = current.lines.back();
                    last = last.empty() ? absorbed.lines.front() : last + " " + absorbed.lines.front();
                    current.lines.insert(current.lines.end(), absorbed.lines.begin() + 1, absorbed.lines.end());
                } else {
                    current.lines.insert(current.lines.end(), absorbed.lines.begin(), absorbed.lines.end());
                }
                current.text = joined(current.lines, "\n");
                current.wordStarts.insert(current.wordStarts.end(), absorbed.wordStarts.begin(), absorbed.wordStarts.end());
                current.endTime = absorbed.endTime;
                ++next;
            } else {
                // With no neighbour close enough, the caption is lengthened to the minimum
                // instead.
                current.endTime = current.startTime + kShortCaptionSeconds;
                break;
            }
        }
        merged.push_back(std::move(current));
        i = next;
    }
    return merged;
}

std::vector<CaptionSegment> closeSmallGaps(std::vector<CaptionSegment> segments) {
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        auto& current = segments[i];
        const auto& next = segments[i + 1];
        const double gap = next.startTime - current.endTime;
        // A caption ending at 1.00 before one at 1.10 is held until 1.10, which avoids a brief
        // flash of empty screen. A longer gap stays.
        if (current.clipIndex == next.clipIndex && gap > 0 && gap <= kShortCaptionSeconds) {
            current.endTime = next.startTime;
        }
    }
    return segments;
}

std::vector<CaptionSegment> trimAdjacentOverlaps(std::vector<CaptionSegment> segments) {
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        auto& current = segments[i];
        const auto& next = segments[i + 1];
        // Moves just the end, so the later caption appears on time. Neighbours from different
        // clips may overlap here.
        if (current.clipIndex == next.clipIndex && current.endTime > next.startTime) {
            current.endTime = next.startTime;
        }
    }
    return segments;
}

std::vector<CaptionSegment> closeGaps(std::vector<CaptionSegment> segments) {
    if (segments.size() < 2) {
        return segments;
    }
    // Sorting changes the order of the returned list. Clips are not told apart, so a caption can
    // be held across a clip boundary until the next one starts.
    stableSortByStart(segments);
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i + 1].startTime > segments[i].endTime) {
            segments[i].endTime = segments[i + 1].startTime;
        }
    }
    return segments;
}

// Unlike trimAdjacentOverlaps, this accepts segments in any order: it sorts positions per clip and
// leaves the list's own order unchanged.
std::vector<CaptionSegment> trimOverlapsWithinClip(std::vector<CaptionSegment> segments) {
    if (segments.size() < 2) {
        return segments;
    }
    std::map<int, std::vector<std::size_t>> positionsByClip;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        positionsByClip[segments[i].clipIndex].push_back(i);
    }
    for (auto& [clip, positions] : positionsByClip) {
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return segments[a].startTime < segments[b].startTime; });
        for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
            auto& earlier = segments[positions[i]];
            const auto& next = segments[positions[i + 1]];
            if (earlier.endTime > next.startTime) {
                // Two segments with the same start leave the earlier one with no duration.
                earlier.endTime = std::max(next.startTime, earlier.startTime);
            }
        }
    }
    return segments;
}

bool hasOverlaps(const std::vector<CaptionSegment>& segments) {
    std::vector<CaptionSegment> ordered = segments;
    stableSortByStart(ordered);
    double latestEnd = -std::numeric_limits<double>::infinity();
    for (const auto& segment : ordered) {
        // Overlaps of up to a millisecond are tolerated: after an end at 2.000, a start at 1.9995
        // passes and one at 1.998 counts. Clips are not told apart.
        if (segment.startTime < latestEnd - 0.001) {
            return true;
        }
        latestEnd = std::max(latestEnd, segment.endTime);
    }
    return false;
}

std::string srtTimestamp(double seconds) {
    // Written as a negation so that NaN becomes 0 as well as negative values.
    if (!(seconds >= 0)) {
        seconds = 0;
    }
    // Clamped so a runaway value cannot overflow; no caption comes near a billion seconds.
    const double whole = std::trunc(std::min(seconds, 1e12));
    const auto totalSeconds = static_cast<long long>(whole);
    // Milliseconds are cut off, not rounded, so they cannot reach 1000: 1.9996 gives 00:00:01,999.
    const auto milliseconds = static_cast<long long>((std::min(seconds, 1e12) - whole) * 1000.0);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%02lld:%02lld:%02lld,%03lld", totalSeconds / 3600, (totalSeconds % 3600) / 60,
                  totalSeconds % 60, milliseconds);
    return buffer;
}

// Sorts a copy by start and numbers the blocks from 1 in that order, so numbers need not match
// positions in the given list.
std::string srtText(const std::vector<CaptionSegment>& segments) {
    std::vector<CaptionSegment> ordered = segments;
    stableSortByStart(ordered);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        lines.push_back(std::to_string(i + 1));
        lines.push_back(srtTimestamp(ordered[i].startTime) + " --> " + srtTimestamp(ordered[i].endTime));
        lines.push_back(ordered[i].text);
        // The empty entry gives the blank line that separates SRT blocks.
        lines.push_back("");
    }
    return joined(lines, "\n");
}

}  // namespace vantrel::CaptionBuilder
