#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionSegment.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TextStyleSettings.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Turns the transcribed, possibly edited words of transcript rows into captions, fits captions to
// the CEA-608 limits, and writes SRT text. Stateless; nothing throws. Widths are measured in the
// caption font with the font layer; characters are user-perceived characters. Main thread (the
// profanity lists are cached without a lock).
namespace vantrel::CaptionBuilder {

// One caption before it is placed on the timeline: source-time (single precision) values.
struct LineGroup {
    std::vector<std::string> lines;
    float startTime = 0;
    float endTime = 0;
    std::vector<float> wordStarts;
    int wordStartIndex = 0;
};

// A span in which captions of different clips overlap.
struct OverlapRegion {
    double start = 0;
    double end = 0;
};

// The measures words are laid out with: a width limit and the widths in the caption font.
struct LayoutMeasures {
    double widthLimit = 0;
    double spaceWidth = 0;
    std::vector<double> wordWidths;
};

// The captions of the rows, in row order and within a row in caption order (sorted by start only
// when the no-gaps rule ran). `clips` is indexed by the rows' clipIndex; no language means "en".
std::vector<CaptionSegment> buildSegments(const std::vector<AudioEditRow>& rows,
                                          const std::vector<FCPXMLParser::AudioClip>& clips,
                                          const CaptionStyleSettings& captionStyle, const TextStyleSettings& textStyle,
                                          int exportWidth, int exportHeight,
                                          const std::optional<std::string>& language = std::nullopt);

// The word indices at which the row's captions would begin, the first caption excepted.
std::set<int> predictedBreaks(const AudioEditRow& row, const CaptionStyleSettings& captionStyle,
                              const TextStyleSettings& textStyle, int exportWidth, int exportHeight,
                              const std::optional<std::string>& language = std::nullopt);

// The breaks plus those needed so no caption of the row passes `limit` characters.
std::set<int> addCharacterLimitBreaks(const AudioEditRow& row, const std::set<int>& breaks, int limit);

std::vector<CaptionSegment> trimOverlapsWithinClip(std::vector<CaptionSegment> segments);
std::vector<CaptionSegment> closeGaps(std::vector<CaptionSegment> segments);
bool hasOverlaps(const std::vector<CaptionSegment>& segments);

// The steps of buildSegments, exposed for their own tests.
std::string captionWordText(const std::string& storedWord, const CaptionStyleSettings& style,
                            const std::optional<std::string>& language);
std::string stripPunctuation(const std::string& word, bool keepQuestionMarks);
std::vector<LineGroup> groupWords(const std::vector<std::string>& texts, const std::vector<StoredWord>& words,
                                  const CaptionStyleSettings& style, const LayoutMeasures& measures,
                                  const std::set<int>& breaks);
std::vector<CaptionSegment> mergeShortSegments(std::vector<CaptionSegment> segments, int linesPerCaption);
std::vector<CaptionSegment> closeSmallGaps(std::vector<CaptionSegment> segments);
std::vector<CaptionSegment> trimAdjacentOverlaps(std::vector<CaptionSegment> segments);

// SRT: cues numbered from 1 in start order; "hh:mm:ss,mmm" with milliseconds truncated.
std::string srtText(const std::vector<CaptionSegment>& segments);
std::string srtTimestamp(double seconds);

// CEA-608 fitting. Characters per line C, lines per caption L (at least 1), words per line W.
std::vector<CaptionSegment> wrapLines(const std::vector<CaptionSegment>& segments, int charactersPerLine,
                                      int linesPerCaption);
std::vector<CaptionSegment> fitSegments(const std::vector<CaptionSegment>& segments, int charactersPerLine,
                                        int linesPerCaption, int wordsPerLine);
// Checks the captions against the CEA-608 rules and moves their times as the checker proposes, in
// at most 10 passes; a multi-line first caption starts 6 frames later per extra line.
std::vector<CaptionSegment> validateCEA608(const std::vector<CaptionSegment>& segments,
                                           const std::string& frameDuration);
// The lines of words[first, end) in at most L lines of C characters; nothing when they do not fit.
std::optional<std::vector<std::string>> wrapWords(std::size_t first, std::size_t end,
                                                  const std::vector<std::string>& words, int charactersPerLine,
                                                  int linesPerCaption);
// (value, timescale) of "N/Ds": (1, 30) without a slash; unreadable parts 1 and 30; each at least 1.
std::pair<std::int32_t, std::int32_t> frameDurationParts(const std::string& frameDuration);

// A rational time on a frame grid.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 1;
    double seconds() const { return static_cast<double>(value) / static_cast<double>(timescale); }
    bool operator==(const MediaTime&) const = default;
};
MediaTime frameAlignedTime(double seconds, std::int32_t value, std::int32_t timescale);

}  // namespace vantrel::CaptionBuilder
