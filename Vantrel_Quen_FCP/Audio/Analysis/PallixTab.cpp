/*
 * Runs the analysis of picked clips and the publishing of its result, and derives the texts and
 * button state shown for them. An analysis waits out a delay on the main queue, computes on a
 * background queue and returns to the main queue to store its result, which publishing then reads.
 * The stop source and the analysis number tie each run to the latest request, so an outdated run
 * changes nothing. Queued work holds the tab weakly and ends quietly once the tab is gone.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixTab.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"

namespace vantrel {

SpectrogramAnalyzer::Settings PallixTab::settings() {
    SpectrogramAnalyzer::Settings settings;
    settings.fftSize = 2048;
    // At 48000 samples per second this hop is 800 samples, shorter than the 2048-sample transform,
    // whose bins lie about 23.4 Hz apart.
    settings.hopSeconds = 1.0 / 60.0;
    settings.numBands = 128;
    settings.minFrequency = 30;
    settings.maxFrequency = 16000;
    settings.sampleRate = 48000;
    settings.waveformSampleRate = 12000;
    settings.floorDB = -85;
    settings.ceilingDB = -15;
    return settings;
}

std::shared_ptr<PallixTab> PallixTab::create(Analyzer analyzer, Publisher publisher) {
    if (!analyzer) {
        analyzer = [](const std::vector<FCPXMLParser::AudioClip>& clips, std::stop_token stop) {
            return SpectrogramAnalyzer::analyze(clips, settings(), stop);
        };
    }
    if (!publisher) {
        publisher = [](const Spectrogram& spectrogram, const std::vector<FCPXMLParser::AudioClip>& clips,
                       const std::optional<std::string>& projectName, double offset) {
            return PallixSource::publish(spectrogram, clips, projectName, offset);
        };
    }
    // The tab must be owned by a shared_ptr: without one, weak_from_this() yields an empty pointer
    // and queued work would silently do nothing.
    return std::shared_ptr<PallixTab>(new PallixTab(std::move(analyzer), std::move(publisher)));
}

PallixTab::PallixTab(Analyzer analyzer, Publisher publisher)
    : analyzer_(std::move(analyzer)), publisher_(std::move(publisher)) {}

// The set iterates in ascending order, so clips keep their order in `all`. Indices out of range
// are skipped: with three clips, {-1, 0, 2, 5} gives clips 0 and 2.
std::vector<FCPXMLParser::AudioClip> PallixTab::analysisClips(const std::vector<FCPXMLParser::AudioClip>& all,
                                                              const std::set<std::int64_t>& picked) {
    std::vector<FCPXMLParser::AudioClip> clips;
    for (const std::int64_t index : picked) {
        if (index >= 0 && static_cast<std::size_t>(index) < all.size()) {
            clips.push_back(all[static_cast<std::size_t>(index)]);
        }
    }
    return clips;
}

void PallixTab::analyze(std::vector<FCPXMLParser::AudioClip> clips) {
    // Taking a new number even for an empty selection makes results still on their way outdated.
    const std::uint64_t analysis = ++analysis_;
    stop_.request_stop();
    // A stop request cannot be withdrawn, so the new run needs a fresh source; earlier runs keep
    // tokens of the stopped one.
    stop_ = std::stop_source();
    if (clips.empty()) {
        spectrogram = nullptr;
        skippedClips = std::vector<std::string>{};
        isAnalyzing = false;
        return;
    }
    isAnalyzing = true;
    analyzeError = std::nullopt;
    std::weak_ptr<PallixTab> weak = weak_from_this();
    // A further call within the delay stops this token, so of several quick calls only the last
    // reaches the analyzer.
    DispatchQueue::main().after(kDebounce, [weak, analysis, clips = std::move(clips), stop = stop_.get_token()] {
        const auto self = weak.lock();
        if (!self || stop.stop_requested()) {
            return;
        }
        DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
            .async([weak, analysis, clips, stop, analyzer = self->analyzer_] {
                std::optional<SpectrogramAnalyzer::Analysis> result;
                std::optional<std::string> failure;
                bool cancelled = false;
                try {
                    result = analyzer(clips, stop);
                } catch (const CancellationError&) {
                    // Cancellation is kept apart from failure so that it never appears as an error
                    // message.
                    cancelled = true;
                } catch (const std::exception& error) {
                    failure = error.what();
                }
                DispatchQueue::main().async([weak, analysis, result = std::move(result), failure, cancelled, stop] {
                    const auto self = weak.lock();
                    // Checked again because a newer request may have come during the computation.
                    // An outdated run also leaves isAnalyzing alone, since that flag now belongs
                    // to the newer request.
                    if (!self || cancelled || stop.stop_requested() || self->analysis_ != analysis) {
                        return;
                    }
                    if (result) {
                        self->spectrogram = std::make_shared<const Spectrogram>(result->spectrogram);
                        self->skippedClips = result->skipped;
                    } else {
                        // Clearing the previous result keeps a failed analysis from leaving an
                        // older spectrogram ready to publish.
                        self->spectrogram = nullptr;
                        self->skippedClips = std::vector<std::string>{};
                        self->analyzeError = failure;
                    }
                    self->isAnalyzing = false;
                });
            });
    });
}

void PallixTab::publish(const std::vector<FCPXMLParser::AudioClip>& clips,
                        const std::optional<std::string>& projectName, double timeOffsetSeconds) {
    // This pointer keeps the spectrogram current at the call alive, so an analysis finishing
    // before the queued block runs does not change what is published.
    const auto shown = spectrogram.get();
    if (!shown) {
        return;
    }
    isPublishing = true;
    analyzeError = std::nullopt;
    std::weak_ptr<PallixTab> weak = weak_from_this();
    DispatchQueue::main().async([weak, shown, clips, projectName, timeOffsetSeconds] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        try {
            self->publisher_(*shown, clips, projectName, timeOffsetSeconds);
        } catch (const std::exception& error) {
            self->analyzeError = std::string(error.what());
            self->isPublishing = false;
            return;
        }
        // Both steps must follow a successful publish: the list then includes the new entry, and
        // requests are withdrawn only once their source is there.
        self->sources = PallixSource::loadManifest();
        PallixSource::clearFulfilledRepublishRequests();
        self->justPublished = true;
        self->isPublishing = false;
        DispatchQueue::main().after(kPublishedNotice, [weak] {
            if (const auto tab = weak.lock()) {
                tab->justPublished = false;
            }
        });
    });
}

void PallixTab::reloadSources() { sources = PallixSource::loadManifest(); }

void PallixTab::rename(const std::string& id, const std::string& name) {
    PallixSource::rename(id, name);
    // Renaming can change the source's id, and failures are not reported, so the list is read
    // again to show what is stored.
    reloadSources();
}

void PallixTab::deleteSource(const std::string& id) {
    PallixSource::deleteSource(id);
    reloadSources();
}

PallixTab::PublishButton PallixTab::publishButton() const {
    PublishButton button;
    if (justPublished.get()) {
        button.label = "Published";
        button.symbol = "checkmark.circle.fill";
    } else {
        button.label = isPublishing.get() ? "Publishing\u2026" : "Publish";
        button.symbol = "square.and.arrow.up";
    }
    // Disabling is independent of the label: a publish started while the notice still shows reads
    // "Published" but is disabled.
    button.disabled = isPublishing.get() || isAnalyzing.get() || !spectrogram.get();
    return button;
}

// Both times must count seconds from the same epoch, as referenceDateNow() does for publishedAt.
// Fractions are cut off, not rounded: 3599 s gives "59 min. ago", and 90000 s gives "1 day ago".
std::string PallixTab::relativeTimeText(double publishedAt, double now) {
    const double seconds = now - publishedAt;
    const auto count = [](double value) { return std::to_string(static_cast<long long>(value)); };
    if (seconds < 0) {
        return "in the future";
    }
    if (seconds < 60) {
        return count(seconds) + " sec. ago";
    }
    if (seconds < 3600) {
        return count(seconds / 60) + " min. ago";
    }
    if (seconds < 86400) {
        return count(seconds / 3600) + " hr. ago";
    }
    if (seconds < 86400 * 7) {
        return count(seconds / 86400) + (seconds < 2 * 86400 ? " day ago" : " days ago");
    }
    return count(seconds / (86400 * 7)) + " wk. ago";
}

double PallixTab::referenceDateNow() {
    // 978307200 s lie between the Unix epoch and 1 January 2001.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
}

std::string PallixTab::clipCountText(std::int64_t count) { return std::to_string(count) + " clips"; }

// Names at most two clips and counts the rest: A, B, C, D and E end as "A, B +3 more". Callers
// must pass at least one name, or only the prefix remains.
std::string PallixTab::excludedMessage(const std::vector<std::string>& names) {
    std::string text = "Excluded - media couldn't be read: ";
    for (std::size_t i = 0; i < names.size() && i < 2; ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    if (names.size() >= 3) {
        text += " +" + std::to_string(names.size() - 2) + " more";
    }
    return text;
}

std::optional<std::string> PallixTab::warningLine(const std::vector<std::string>& excludedAtLoad) const {
    // An error hides the exclusion message.
    if (analyzeError.get()) {
        return analyzeError.get();
    }
    auto excluded = excludedAtLoad;
    // Clips excluded at load come first, so with two or more of them the analyzer's skipped clips
    // appear only in the count.
    excluded.insert(excluded.end(), skippedClips.get().begin(), skippedClips.get().end());
    if (excluded.empty()) {
        return std::nullopt;
    }
    return excludedMessage(excluded);
}

}  // namespace vantrel
