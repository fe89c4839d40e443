#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSource.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramAnalyzer.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// The analysis tab apart from its widgets: the picked clips are analysed into one spectrogram
// without a button (0.2 s after the last change of the pick, a newer pick cancelling the older
// analysis), the spectrogram is published as a source the shader plug-in reads, and the published
// sources are listed, renamed and deleted. Texts and the Publish button's states are here too.
//
// Main thread; the analysis runs on a background queue and comes back through the main queue,
// where a cancelled or superseded analysis writes nothing.
class PallixTab : public std::enable_shared_from_this<PallixTab> {
public:
    using Analyzer = std::function<SpectrogramAnalyzer::Analysis(const std::vector<FCPXMLParser::AudioClip>&,
                                                                 std::stop_token)>;
    using Publisher = std::function<PallixSource(const Spectrogram&, const std::vector<FCPXMLParser::AudioClip>&,
                                                 const std::optional<std::string>&, double)>;
    static constexpr std::chrono::milliseconds kDebounce{200};
    static constexpr std::chrono::milliseconds kPublishedNotice{2000};

    // The analysis settings of this tab: 128 bands from 30 Hz to 16 kHz at 60 frames a second.
    static SpectrogramAnalyzer::Settings settings();

    // Without arguments, the real analyzer and source store.
    static std::shared_ptr<PallixTab> create(Analyzer analyzer = {}, Publisher publisher = {});

    Observable<std::shared_ptr<const Spectrogram>> spectrogram;
    Observable<bool> isAnalyzing{false};
    Observable<std::optional<std::string>> analyzeError;
    Observable<std::vector<std::string>> skippedClips;
    Observable<bool> isPublishing{false};
    Observable<bool> justPublished{false};
    Observable<std::vector<PallixSource>> sources;

    // The clips at the picked indices, in index order; indices outside the list are skipped.
    static std::vector<FCPXMLParser::AudioClip> analysisClips(const std::vector<FCPXMLParser::AudioClip>& all,
                                                              const std::set<std::int64_t>& picked);

    // Starts an analysis of these clips after the pause, cancelling the one before. No clips: the
    // spectrogram goes at once (an earlier error stays).
    void analyze(std::vector<FCPXMLParser::AudioClip> clips);
    // Publishes the spectrogram of these clips; nothing without a spectrogram.
    void publish(const std::vector<FCPXMLParser::AudioClip>& clips, const std::optional<std::string>& projectName,
                 double timeOffsetSeconds);
    void reloadSources();
    void rename(const std::string& id, const std::string& name);
    void deleteSource(const std::string& id);

    struct PublishButton {
        std::string label;
        std::string symbol;
        bool disabled = false;
        bool operator==(const PublishButton&) const = default;
    };
    PublishButton publishButton() const;

    // The line under the button: the error, else the excluded message, else none.
    std::optional<std::string> warningLine(const std::vector<std::string>& excludedAtLoad) const;
    // When a source was published, relative to now, in abbreviated units ("5 min. ago"); both in
    // seconds since 1 January 2001.
    static std::string relativeTimeText(double publishedAt, double now);
    // Seconds since 1 January 2001 now.
    static double referenceDateNow();
    // "3 clips".
    static std::string clipCountText(std::int64_t count);

    // "Excluded - media couldn't be read: A, B +2 more".
    static std::string excludedMessage(const std::vector<std::string>& names);

private:
    PallixTab(Analyzer analyzer, Publisher publisher);

    Analyzer analyzer_;
    Publisher publisher_;
    std::uint64_t analysis_ = 0;  // the latest analysis; older ones write nothing
    std::stop_source stop_;
};

}  // namespace vantrel
