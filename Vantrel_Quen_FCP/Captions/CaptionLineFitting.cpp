// The CEA-608 steps of the caption builder: re-wrapping to 32-character rows, merging weak
// captions, and retiming as the CEA-608 checker asks.
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"

#include "Platform/Text/TextJoin.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/Captions/CEA608Checker.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel::CaptionBuilder {

namespace {

// Retiming one caption can raise new warnings on its neighbours, so the passes are bounded. When
// the last pass still moves times, its result is used without another check.
constexpr int kMaxValidationPasses = 10;

std::size_t characterCount(const std::string& text) { return graphemeCount(text); }

// The words of a caption: its lines joined by a space, split at spaces, empty pieces dropped.
std::vector<std::string> wordsOf(const CaptionSegment& segment) {
    std::vector<std::string> words;
    const std::string text = joined(segment.lines, " ");
    std::size_t start = 0;
    // The bound includes text.size(): after a trailing space start equals the size, where find
    // gives npos and substr an empty piece, which is dropped.
    while (start <= text.size()) {
        const auto space = text.find(' ', start);
        const auto piece = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!piece.empty()) {
            words.push_back(piece);
        }
        if (space == std::string::npos) {
            break;
        }
        start = space + 1;
    }
    return words;
}

// A word cut into pieces of `size` characters, the last one shorter.
std::vector<std::string> pieces(const std::string& word, int size) {
    // Cuts between grapheme clusters, so an accented letter or emoji is not split. A 70-character
    // word at size 32 gives pieces of 32, 32 and 6; one of 64 gives two, without an empty tail.
    // The callers pass a size of at least 1.
    std::vector<std::string> result;
    std::string piece;
    int count = 0;
    for (const auto& character : graphemeClusters(word)) {
        piece += character;
        if (++count == size) {
            result.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next piece.
            piece.clear();
            count = 0;
        }
    }
    if (!piece.empty()) {
        result.push_back(std::move(piece));
    }
    return result;
}

// A caption without lines counts as not fitting, so wrapLines goes on to look for words and,
// finding none, keeps it unchanged.
bool fitsInLines(const CaptionSegment& segment, int charactersPerLine, int linesPerCaption) {
    if (segment.lines.empty() || static_cast<int>(segment.lines.size()) > linesPerCaption) {
        return false;
    }
    return std::all_of(segment.lines.begin(), segment.lines.end(), [&](const std::string& line) {
        return characterCount(line) <= static_cast<std::size_t>(charactersPerLine);
    });
}

// A caption's worth of lines, with the index in the word list of the word it begins with.
// wrapLines reads the start time through that index.
struct Chunk {
    std::vector<std::string> lines;
    std::size_t firstWord = 0;
};

// Fills lines greedily and starts a new chunk once L lines are closed. With C = 10 and L = 1,
// "hello big world" gives "hello big" (9 characters, first word 0) and "world" (first word 2),
// since adding "world" would need 15. C and L must be at least 1.
std::vector<Chunk> chunkWords(const std::vector<std::string>& words, int C, int L) {
    std::vector<Chunk> chunks;
    Chunk chunk;
    std::string current;
    std::size_t currentLength = 0;
    auto closeLine = [&] {
        if (!current.empty()) {
            chunk.lines.push_back(current);
            current.clear();
            currentLength = 0;
        }
    };
    // Reassigning the chunk after the move gives it a defined empty state and the index of the
    // word about to be placed.
    auto closeChunkIfFull = [&](std::size_t beginAt) {
        if (static_cast<int>(chunk.lines.size()) >= L) {
            chunks.push_back(std::move(chunk));
            chunk = Chunk{{}, beginAt};
        }
    };
    for (std::size_t index = 0; index < words.size(); ++index) {
        const auto& word = words[index];
        const std::size_t length = characterCount(word);
        if (length <= static_cast<std::size_t>(C)) {
            const std::size_t needed = currentLength + (current.empty() ? 0 : 1) + length;
            if (needed <= static_cast<std::size_t>(C)) {
                if (current.empty()) {
                    // A long word cut into pieces can leave the chunk full with no line open: the
                    // word then begins the next caption rather than a line too many.
                    closeChunkIfFull(index);
                }
                if (chunk.lines.empty() && current.empty()) {
                    chunk.firstWord = index;
                }
                current += (current.empty() ? "" : " ") + word;
                currentLength = needed;
            } else {
                // The line is closed before the chunk is tested, because this line may be the one
                // that fills it. In the other order the new word would open a line beyond L.
                closeLine();
                closeChunkIfFull(index);
                if (chunk.lines.empty()) {
                    chunk.firstWord = index;
                }
                current = word;
                currentLength = length;
            }
            continue;
        }
        // A word longer than C begins on a line of its own, so the open line is closed first. The
        // word then uses up whatever lines are left in the chunk.
        closeLine();
        closeChunkIfFull(index);
        if (chunk.lines.empty()) {
            chunk.firstWord = index;
        }
        const auto parts = pieces(word, C);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            chunk.lines.push_back(parts[p]);
            // The chunk is closed only while more pieces follow. After the last piece a full chunk
            // stays open, to be closed by the next word or by the final push, so no empty chunk
            // arises here.
            if (static_cast<int>(chunk.lines.size()) >= L && p + 1 < parts.size()) {
                chunks.push_back(std::move(chunk));
                chunk = Chunk{{}, index};
            }
        }
    }
    closeLine();
    if (!chunk.lines.empty()) {
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

}  // namespace

// Uses the same greedy line filling as chunkWords but gives up instead of opening another caption.
// fitSegments calls it both as a yes-or-no fit test and to produce the final lines. An empty range
// gives an empty list, which is still a success.
std::optional<std::vector<std::string>> wrapWords(std::size_t first, std::size_t end, const std::vector<std::string>& words,
                                                  int charactersPerLine, int linesPerCaption) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t currentLength = 0;
    const auto C = static_cast<std::size_t>(std::max(charactersPerLine, 1));
    // Tested before each push, so the list does not grow past the limit. With C = 10 and one line,
    // "one three five" closes "one three" and then fails at the end, because "five" still needs a
    // line.
    const auto full = [&] { return static_cast<int>(lines.size()) >= linesPerCaption; };
    for (std::size_t i = first; i < end && i < words.size(); ++i) {
        const std::size_t length = characterCount(words[i]);
        if (length > C) {
            if (!current.empty()) {
                if (full()) return std::nullopt;
                lines.push_back(current);
                current.clear();
                currentLength = 0;
            }
            for (const auto& piece : pieces(words[i], static_cast<int>(C))) {
                if (full()) return std::nullopt;
                lines.push_back(piece);
            }
        } else if (currentLength + (current.empty() ? 0 : 1) + length > C) {
            if (full()) return std::nullopt;
            lines.push_back(current);
            current = words[i];
            currentLength = length;
        } else {
            currentLength += (current.empty() ? 0 : 1) + length;
            current += (current.empty() ? "" : " ") + words[i];
        }
    }
    if (!current.empty()) {
        if (full()) return std::nullopt;
        lines.push_back(current);
    }
    return lines;
}

// Captions that already fit pass through untouched, with their word starts. The others are split
// into as many captions as their words need, which together cover the original time span.
std::vector<CaptionSegment> wrapLines(const std::vector<CaptionSegment>& segments, int charactersPerLine,
                                      int linesPerCaption) {
    const int C = std::max(charactersPerLine, 1);
    const int L = std::max(linesPerCaption, 1);
    std::vector<CaptionSegment> result;
    for (const auto& segment : segments) {
        if (fitsInLines(segment, C, L)) {
            result.push_back(segment);
            continue;
        }
        const auto words = wordsOf(segment);
        if (words.empty()) {
            result.push_back(segment);
            continue;
        }
        const auto chunks = chunkWords(words, C, L);
        std::vector<double> starts(chunks.size());
        std::vector<double> ends(chunks.size());
        // The word starts can be used only if they match the words split from the lines one to
        // one. Each piece then ends where the first word of the next begins, and the last keeps
        // the caption's own end.
        if (words.size() == segment.wordStarts.size()) {
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                starts[k] = segment.wordStarts[chunks[k].firstWord];
                ends[k] = k + 1 < chunks.size() ? segment.wordStarts[chunks[k + 1].firstWord] : segment.endTime;
            }
        } else {
            // Without a start per word the time is shared out by characters.
            std::size_t total = 0;
            for (const auto& chunk : chunks) {
                for (const auto& line : chunk.lines) total += characterCount(line);
            }
            double start = segment.startTime;
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                std::size_t own = 0;
                for (const auto& line : chunks[k].lines) own += characterCount(line);
                // For a caption from 10.0 to 14.0 split into pieces of 30 and 10 characters, the
                // first gets 0.75 of the 4 seconds and ends at 13.0; the second runs from there to
                // 14.0. The equal share avoids a division by zero.
                const double share = total < 1 ? 1.0 / static_cast<double>(chunks.size())
                                               : static_cast<double>(own) / static_cast<double>(total);
                starts[k] = start;
                // The last piece takes the end time itself rather than a sum of shares, so
                // rounding cannot move the caption's end.
                ends[k] = k + 1 < chunks.size() ? start + share * (segment.endTime - segment.startTime) : segment.endTime;
                start = ends[k];
            }
        }
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            CaptionSegment piece;
            piece.clipIndex = segment.clipIndex;
            piece.clipName = segment.clipName;
            piece.lines = chunks[k].lines;
            piece.text = joined(piece.lines, " ");
            piece.startTime = starts[k];
            piece.endTime = ends[k];
            // Only the first piece inherits the block start. Marking the later ones too would stop
            // fitSegments from pooling them with their neighbours.
            piece.startsBlock = k == 0 && segment.startsBlock;
            result.push_back(std::move(piece));
        }
    }
    return result;
}

// Works in four steps: find a run of weak captions, pool its words with their start times, regroup
// them greedily, then shift words into a weak last group. Captions outside such runs are copied
// unchanged. With one word per line short captions are what was asked for, so nothing is merged.
std::vector<CaptionSegment> fitSegments(const std::vector<CaptionSegment>& segments, int charactersPerLine,
                                        int linesPerCaption, int wordsPerLine) {
    if (segments.empty() || wordsPerLine <= 1) {
        return segments;
    }
    const int C = std::max(charactersPerLine, 1);
    const int L = std::max(linesPerCaption, 1);
    // The most words a one-line caption may have and still count as weak: 1 for a limit of 2 words
    // per line, 2 for a limit of 3 or more.
    const std::size_t m = static_cast<std::size_t>(std::min(wordsPerLine - 1, 2));
    const bool checkDurations = wordsPerLine >= 3;
    // A caption of two or more lines is not weak, however short. From three words per line on, a
    // single line lasting under a second is weak whatever its word count.
    const auto isWeak = [&](const CaptionSegment& segment) {
        return segment.lines.size() == 1 &&
               (wordsOf(segment).size() <= m || (checkDurations && segment.endTime - segment.startTime < 1.0));
    };

    std::vector<CaptionSegment> result;
    std::size_t i = 0;
    while (i < segments.size()) {
        if (!isWeak(segments[i])) {
            result.push_back(segments[i++]);
            continue;
        }
        std::size_t runEnd = i + 1;
        // A run ends where a sentence or a break of the user's begins: pooling across it would join
        // what the user keeps apart.
        while (runEnd < segments.size() && segments[runEnd].clipIndex == segments[i].clipIndex &&
               !segments[runEnd].startsBlock) {
            const bool weak = isWeak(segments[runEnd]);
            ++runEnd;
            // The first caption that is not weak still joins the run, giving the weak words
            // something to merge with, and then ends it. Of weak, weak, strong, strong, the first
            // three are pooled.
            if (!weak) {
                break;
            }
        }
        // A weak caption with no partner after it is kept as it is; it is not merged backwards
        // into the caption already written.
        if (runEnd - i < 2) {
            result.push_back(segments[i++]);
            continue;
        }
        // Pool the run's words, one start time each.
        std::vector<std::string> words;
        std::vector<double> starts;
        for (std::size_t s = i; s < runEnd; ++s) {
            const auto segmentWords = wordsOf(segments[s]);
            // Without matching word starts the words are spread evenly: three words from 2.0 to
            // 5.0 get 2.0, 3.0 and 4.0. The two vectors must grow together, since words and starts
            // share one index.
            const bool matching = segments[s].wordStarts.size() == segmentWords.size();
            const double duration = segments[s].endTime - segments[s].startTime;
            for (std::size_t k = 0; k < segmentWords.size(); ++k) {
                words.push_back(segmentWords[k]);
                starts.push_back(matching ? segments[s].wordStarts[k]
                                          : segments[s].startTime + static_cast<double>(k) * duration /
                                                                        static_cast<double>(segmentWords.size()));
            }
        }
        const double runEndTime = segments[runEnd - 1].endTime;
        const auto fits = [&](std::size_t first, std::size_t end) { return wrapWords(first, end, words, C, L).has_value(); };

        // Greedy groups from the front: each the longest prefix that fits.
        std::vector<std::size_t> groupStarts;
        for (std::size_t first = 0; first < words.size();) {
            // Each group takes its first word untested, so the loop advances even when that word
            // alone does not fit.
            std::size_t end = first + 1;
            while (end < words.size() && fits(first, end + 1)) {
                ++end;
            }
            groupStarts.push_back(first);
            first = end;
        }
        groupStarts.push_back(words.size());  // sentinel: the end of the last group

        // Rebalance a weak last group with words from the one before.
        const auto groupStartTime = [&](std::size_t g) { return g + 1 < groupStarts.size() ? starts[groupStarts[g]] : runEndTime; };
        // Needs two groups plus the sentinel. Each turn moves one word from the end of the
        // previous group to the front of the last. With m = 2, groups of 6 and 1 words become 5
        // and 2, then 4 and 3, and stop there if the last group lasts at least a second.
        while (groupStarts.size() >= 3) {
            const std::size_t last = groupStarts.size() - 2;
            const std::size_t lastWords = groupStarts[last + 1] - groupStarts[last];
            const double lastDuration = groupStartTime(last + 1) - groupStartTime(last);
            const bool weak = lastWords <= m || (checkDurations && lastDuration < 1.0);
            const std::size_t previousWords = groupStarts[last] - groupStarts[last - 1];
            // The previous group must have more than m + 1 words before it gives one up, so it
            // does not become weak by word count itself. Both changed groups must still fit,
            // because the greedy step tested only the old boundaries.
            if (!weak || previousWords <= m + 1 || !fits(groupStarts[last - 1], groupStarts[last] - 1) ||
                !fits(groupStarts[last] - 1, groupStarts[last + 1])) {
                break;
            }
            groupStarts[last] -= 1;
        }

        for (std::size_t g = 0; g + 1 < groupStarts.size(); ++g) {
            auto lines = wrapWords(groupStarts[g], groupStarts[g + 1], words, C, L);
            if (!lines) {
                continue;
            }
            CaptionSegment merged;
            merged.clipIndex = segments[i].clipIndex;
            merged.clipName = segments[i].clipName;
            merged.lines = std::move(*lines);
            // The text is joined with line breaks here, while wrapLines joins it with spaces.
            merged.text = joined(merged.lines, "\n");
            merged.startTime = starts[groupStarts[g]];
            // A group lasts until the next group's first word, so pauses between the pooled
            // captions are covered. The last group ends with the run.
            merged.endTime = g + 2 < groupStarts.size() ? starts[groupStarts[g + 1]] : runEndTime;
            merged.startsBlock = g == 0 && segments[i].startsBlock;
            result.push_back(std::move(merged));
        }
        // Continues after the whole run, including the strong caption that closed it, whose words
        // have already been written.
        i = runEnd;
    }
    return result;
}

// "1001/30000s" gives (1001, 30000), "abc/25s" gives (1, 25) and "0/0s" gives (1, 1). Both parts
// being at least 1 keeps the divisions by them in frameAlignedTime and validateCEA608 defined.
std::pair<std::int32_t, std::int32_t> frameDurationParts(const std::string& frameDuration) {
    std::string text = frameDuration;
    if (!text.empty() && text.back() == 's') {
        text.pop_back();
    }
    const auto slash = text.find('/');
    if (slash == std::string::npos) {
        return {1, 30};
    }
    const auto part = [](const std::string& digits, std::int32_t fallback) -> std::int32_t {
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The number must use up the whole part, so "25x" falls back instead of being read as 25.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
            return fallback;
        }
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined behaviour. A fraction is cut off: 2.9 becomes 2.
        const double truncated = std::trunc(std::clamp(value, -2147483648.0, 2147483647.0));
        return std::max<std::int32_t>(static_cast<std::int32_t>(truncated), 1);
    };
    return {part(text.substr(0, slash), 1), part(text.substr(slash + 1), 30)};
}

// Rounds to the nearest whole frame and returns it in timescale units. With 1001/30000, 1.0 second
// is 29.97 frames, rounded to 30, giving 30030/30000 or 1.001 seconds. Value must not be zero.
MediaTime frameAlignedTime(double seconds, std::int32_t value, std::int32_t timescale) {
    const double frames = std::round(seconds * static_cast<double>(timescale) / static_cast<double>(value));
    // An infinite or NaN time becomes frame 0, and the clamp keeps the cast to a 64-bit integer in
    // range.
    const double bounded = std::isfinite(frames) ? std::clamp(frames, -1e15, 1e15) : 0.0;
    return MediaTime{static_cast<std::int64_t>(bounded) * value, timescale};
}

// Each pass trims overlaps, hands the checker frame-aligned copies of the times and applies the
// offsets it proposes. It ends on a pass without warnings, on one that changes nothing, or at the
// pass limit. The captions' own times are not snapped to frames.
std::vector<CaptionSegment> validateCEA608(const std::vector<CaptionSegment>& segments, const std::string& frameDuration) {
    if (segments.empty()) {
        return segments;
    }
    const auto [value, timescale] = frameDurationParts(frameDuration);
    const double frame = static_cast<double>(value) / static_cast<double>(timescale);
    const CEA608Checker checker(frame);

    std::vector<CaptionSegment> current = segments;
    std::vector<CaptionSegment> result;
    bool settled = false;
    for (int pass = 0; pass < kMaxValidationPasses && !settled; ++pass) {
        std::vector<CaptionSegment> trimmed = trimOverlapsWithinClip(current);
        std::vector<CEA608Checker::Item> items;
        // Runs parallel to items and leads from a checked row back to its caption, since a caption
        // of several lines gives several items.
        std::vector<std::size_t> itemSegment;
        for (std::size_t s = 0; s < trimmed.size(); ++s) {
            const double start = frameAlignedTime(trimmed[s].startTime, value, timescale).seconds();
            const double end = frameAlignedTime(trimmed[s].endTime, value, timescale).seconds();
            const auto rows = trimmed[s].lines.empty() ? std::vector<std::string>{trimmed[s].text} : trimmed[s].lines;
            for (const auto& row : rows) {
                items.push_back({row, start, end, s});
                itemSegment.push_back(s);
            }
        }
        const auto warnings = checker.check(items);
        result = trimmed;
        if (warnings.empty()) {
            settled = true;
            break;
        }
        std::vector<double> starts;
        std::vector<double> ends;
        for (const auto& segment : trimmed) {
            starts.push_back(segment.startTime);
            ends.push_back(segment.endTime);
        }
        bool changed = false;
        for (const auto& warning : warnings) {
            const double startOffset = warning.startOffsetSeconds.value_or(0);
            const double durationOffset = warning.durationOffsetSeconds.value_or(0);
            // A warning without a time offset has no retiming to propose, so it alone does not
            // keep the loop going.
            if (startOffset == 0 && durationOffset == 0) {
                continue;
            }
            std::vector<std::size_t> touched;
            for (std::size_t k = warning.location; k < warning.location + warning.length && k < items.size(); ++k) {
                touched.push_back(itemSegment[k]);
            }
            // A warning's range can hold several rows of one caption; after this each caption is
            // handled once per warning.
            std::sort(touched.begin(), touched.end());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            for (std::size_t s : touched) {
                // New times are worked out from the pass's trimmed times, not from starts and
                // ends. Offsets from several warnings on one caption therefore do not add up
                // within a pass; a later one replaces an earlier one.
                const double newStart = std::max(0.0, trimmed[s].startTime + startOffset);
                // The end stays at least one frame after the start. With a frame of 0.04, a
                // caption from 1.0 to 1.02 whose start moves by 0.1 runs from 1.1 to 1.14.
                const double newEnd = std::max(newStart + frame, trimmed[s].endTime + durationOffset);
                if (newStart != starts[s] || newEnd != ends[s]) {
                    starts[s] = newStart;
                    ends[s] = newEnd;
                    changed = true;
                }
            }
        }
        // The next pass would see the same times and raise the same warnings, so the loop stops.
        if (!changed) {
            settled = true;
            break;
        }
        for (std::size_t s = 0; s < trimmed.size(); ++s) {
            trimmed[s].startTime = starts[s];
            trimmed[s].endTime = ends[s];
        }
        current = trimmed;
        result = current;
    }
    if (!result.empty() && result.front().lines.size() >= 2) {
        auto& first = result.front();
        const double delay = static_cast<double>(value) * 6.0 * static_cast<double>(first.lines.size() - 1) /
                             static_cast<double>(timescale);
        first.startTime += delay;
        first.endTime = std::max(first.endTime, first.startTime + frame);
    }
    // The last retiming and the delay come after the last trim, so overlaps are trimmed once more.
    return trimOverlapsWithinClip(result);
}

}  // namespace vantrel::CaptionBuilder
