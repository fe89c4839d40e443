#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioConverter.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"

namespace vantrel {

namespace {

using FCPXMLNumbers::shortestText;
using FCPXMLParser::AudioClip;
using FCPXMLParser::FadeSpec;
using FCPXMLParser::sourceChannelsText;
using FCPXMLParser::VolumePoint;

// Clips of one source closer than this are read as one stretch: one file to open and one
// segment for the engine, at the cost of a little audio between them.
constexpr double kMergeGapSeconds = 5.0;
// Engines handle very short files badly; shorter stretches are padded with leading silence.
constexpr double kMinimumSegmentSeconds = 3.0;

std::string sourceText(const std::optional<std::string>& url, const std::string& name) {
    return url ? *url : name;
}

std::string lastPathComponent(const std::filesystem::path& path) {
    return path.filename().string();
}

// The last component of a URL's path, decoded, as the log shows it.
std::string lastURLComponent(const std::string& url) {
    if (auto path = localPathFromURL(url)) {
        return lastPathComponent(*path);
    }
    std::string trimmed = url;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed.substr(trimmed.find_last_of('/') + 1);
}

float toGain(double dB) {
    return float(std::pow(10.0, dB / 20.0));
}

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

double curveValue(const std::vector<VolumePoint>& points, double x) {
    if (x <= points.front().time) {
        return points.front().dB;
    }
    if (x >= points.back().time) {
        return points.back().dB;
    }
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (x <= points[k].time) {
            const VolumePoint& previous = points[k - 1];
            const double span = points[k].time - previous.time;
            if (span <= 0) {
                return points[k].dB;
            }
            return previous.dB + (points[k].dB - previous.dB) * (x - previous.time) / span;
        }
    }
    return points.back().dB;
}

float shape(const std::string& type, double x) {
    if (type == "easeIn") {
        return float(x * x);
    }
    if (type == "easeOut") {
        return float(1 - (1 - x) * (1 - x));
    }
    if (type == "easeInOut") {
        return float(x * x * (3 - 2 * x));
    }
    return float(x);
}

// The fade-in and fade-out factors at time t of a span `duration` long.
float fadeFactor(const std::optional<FadeSpec>& fadeIn, const std::optional<FadeSpec>& fadeOut, double t,
                 double duration) {
    float a = 1;
    if (fadeIn && fadeIn->duration > 0 && t < fadeIn->duration) {
        a = shape(fadeIn->type, clamp01(t / fadeIn->duration));
    }
    float b = 1;
    if (fadeOut && fadeOut->duration > 0 && t > duration - fadeOut->duration) {
        b = shape(fadeOut->type, clamp01((duration - t) / fadeOut->duration));
    }
    return a * b;
}

bool hasPoints(const std::optional<std::vector<VolumePoint>>& curve) {
    return curve && !curve->empty();
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Errors that belong to one segment's media rather than to the run: the segment is left out and
// the others go on. Failures of our own files, conversion and stop requests end the run.
bool isSourceFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return false;
    } catch (const MediaError& e) {
        return e.kind() != MediaError::Kind::writeFailed;
    } catch (const TranscriptionError& e) {
        return e.domain() == TranscriptionError::kAssetAudioExtractorDomain && (e.code() == 10 || e.code() == 11);
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Frames read, mixed and converted at a time: long stretches pass through in pieces of this size,
// so a run's memory stays the same whatever the length of the clips.
constexpr std::uint32_t kPieceFrames = 1 << 16;

// A media file read in place that fails part-way: the segment's own problem, not the run's.
struct SourceReadFailure {
    std::exception_ptr error;
};

// The clip mix of a buffer whose first frame is frame `firstFrame` of the stretch that starts at
// `startTime`: every gain is worked out from the frame's index in the whole stretch, so a stretch
// mixed piece by piece comes out bit for bit as if it were mixed at once.
void applyClipMixAt(AudioPCMBuffer& buffer, const std::vector<AudioPreparer::ClipMapping>& mappings, double startTime,
                    double sampleRate, std::int64_t firstFrame) {
    const std::uint32_t channels = buffer.format().channelCount;
    const std::int64_t end = firstFrame + buffer.frameLength();
    for (const AudioPreparer::ClipMapping& m : mappings) {
        const bool clipCurve = hasPoints(m.volumeCurve);
        const bool clipFades = m.fadeIn || m.fadeOut;
        const bool outerCurve = m.outer && hasPoints(m.outer->volumeCurve);
        const bool outerFades = m.outer && (m.outer->fadeIn || m.outer->fadeOut);
        if (!clipCurve && !clipFades && !outerCurve && !outerFades) {
            continue;
        }
        const auto first = std::max<std::int64_t>(
            firstFrame, std::max<std::int64_t>(0, std::int64_t(std::round((m.clipSourceStart - startTime) * sampleRate))));
        const auto last = std::min<std::int64_t>(
            std::int64_t(std::round((m.clipSourceStart + m.clipSourceDuration - startTime) * sampleRate)), end);
        if (first >= last) {
            continue;
        }

        const bool constant = !clipFades && !outerFades && clipCurve && m.volumeCurve->size() == 1 &&
                              (!m.outer || !m.outer->volumeCurve || m.outer->volumeCurve->size() <= 1);
        if (constant) {
            const double outerDB = outerCurve ? m.outer->volumeCurve->front().dB : 0.0;
            const float gain = toGain(m.volumeCurve->front().dB + outerDB);
            if (std::abs(gain - 1.0f) < 1e-6f) {
                continue;
            }
            for (std::uint32_t c = 0; c < channels; ++c) {
                float* samples = buffer.channelData(c);
                for (std::int64_t j = first - firstFrame; j < last - firstFrame; ++j) {
                    samples[j] *= gain;
                }
            }
            continue;
        }

        for (std::int64_t j = first; j < last; ++j) {
            const double s = double(j) / sampleRate + startTime;
            float g = 1;
            if (clipCurve) {
                g = toGain(curveValue(*m.volumeCurve, s));
            }
            const double t = s - m.clipSourceStart;
            g *= fadeFactor(m.fadeIn, m.fadeOut, t, m.clipSourceDuration);
            if (m.outer) {
                const double u = t + m.outer->offsetInCompound;
                if (outerCurve) {
                    g *= toGain(curveValue(*m.outer->volumeCurve, u));
                }
                g *= fadeFactor(m.outer->fadeIn, m.outer->fadeOut, u, m.outer->compoundDuration);
            }
            for (std::uint32_t c = 0; c < channels; ++c) {
                buffer.channelData(c)[j - firstFrame] *= g;
            }
        }
    }
}

// Writes one segment's audio as 16 kHz mono, piece by piece as it is read. The result is the
// same as converting the whole stretch at once: the resampler runs as one stream, and the output
// ends where a single conversion's buffer would have ended (the frames read × 16000 / rate,
// truncated), so converted audio beyond what the frames read so far allow is held back until more
// is read.
class MonoSegmentWriter {
public:
    MonoSegmentWriter(const AudioFormat& input, AudioFileWriter& writer) : writer_(writer), input_(input) {
        if (input == kTarget) {
            return;
        }
        converter_ = AudioConverter::make(input, kTarget);
        if (!converter_) {
            throw TranscriptionError::assetAudioExtractor(2);
        }
        output_ = AudioPCMBuffer::make(kTarget, converter_->maximumOutputFrames(kPieceFrames));
        if (!output_) {
            throw TranscriptionError::assetAudioExtractor(3);
        }
    }

    void write(const AudioPCMBuffer& piece) {
        if (!converter_) {
            writer_.write(piece);
            return;
        }
        framesRead_ += piece.frameLength();
        converter_->convertPart(piece, *output_);
        hold(*output_);
        release(allowed());
    }

    // Hands out the resampler's tail; call once after the last piece. Nothing read at all fails as
    // the one conversion's empty output buffer would.
    void finish() {
        if (!converter_) {
            return;
        }
        converter_->finish(*output_);
        hold(*output_);
        const std::uint64_t limit = allowed();
        if (limit == 0) {
            throw TranscriptionError::assetAudioExtractor(3);
        }
        release(limit);
    }

private:
    static constexpr AudioFormat kTarget{16000, 1};

    // How many output frames the input read so far can give.
    std::uint64_t allowed() const {
        const double frames = double(framesRead_) * (kTarget.sampleRate / input_.sampleRate);
        return std::uint64_t(std::min(frames, double(std::numeric_limits<std::uint32_t>::max())));
    }

    void hold(const AudioPCMBuffer& converted) {
        const auto samples = converted.channel(0);
        held_.insert(held_.end(), samples.begin(), samples.end());
    }

    // Writes what is held, up to `limit` frames written in all.
    void release(std::uint64_t limit) {
        const std::size_t count = std::size_t(std::min<std::uint64_t>(held_.size(), limit - std::min(limit, written_)));
        for (std::size_t done = 0; done < count;) {
            const std::size_t part = std::min<std::size_t>(count - done, output_->frameCapacity());
            std::copy_n(held_.begin() + std::ptrdiff_t(done), part, output_->channelData(0));
            output_->setFrameLength(std::uint32_t(part));
            writer_.write(*output_);
            done += part;
        }
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(count));
        written_ += count;
    }

    AudioFileWriter& writer_;
    AudioFormat input_;
    std::optional<AudioConverter> converter_;
    std::optional<AudioPCMBuffer> output_;
    std::vector<float> held_;
    std::uint64_t framesRead_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace

std::vector<AudioPreparer::ProcessingSegment> AudioPreparer::buildSegments(const std::vector<AudioClip>& clips,
                                                                           const std::set<std::int64_t>& selected) {
    std::vector<std::string> keyOrder;
    std::unordered_map<std::string, std::vector<std::int64_t>> groups;
    for (const std::int64_t index : selected) {
        if (index < 0 || index >= std::int64_t(clips.size())) {
            continue;
        }
        const AudioClip& clip = clips[std::size_t(index)];
        const std::string key = sourceText(clip.url, clip.name) + "#" + sourceChannelsText(clip.sourceChannels);
        auto [it, inserted] = groups.try_emplace(key);
        if (inserted) {
            keyOrder.push_back(key);
        }
        it->second.push_back(index);
    }

    std::vector<ProcessingSegment> segments;
    for (const std::string& key : keyOrder) {
        const std::vector<std::int64_t>& members = groups[key];
        struct Item {
            std::int64_t index;
            SourceRange range;
        };
        std::vector<Item> items;
        for (const std::int64_t index : members) {
            const AudioClip& clip = clips[std::size_t(index)];
            items.push_back({index, {clip.sourceStart, clip.sourceStart + clip.sourceDuration}});
        }
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return a.range.start < b.range.start; });

        std::vector<std::pair<SourceRange, std::vector<std::int64_t>>> merged;
        for (const Item& item : items) {
            if (!merged.empty() && item.range.start <= merged.back().first.end + kMergeGapSeconds) {
                merged.back().first.end = std::max(merged.back().first.end, item.range.end);
                merged.back().second.push_back(item.index);
            } else {
                merged.push_back({item.range, {item.index}});
            }
        }

        const AudioClip& first = clips[std::size_t(members.front())];
        for (const auto& [range, indices] : merged) {
            ProcessingSegment segment{first.url, first.bookmark, first.name, range, {}, first.sourceChannels};
            for (const std::int64_t index : indices) {
                const AudioClip& clip = clips[std::size_t(index)];
                segment.clipMappings.push_back(ClipMapping{index, clip.sourceStart - range.start, clip.sourceStart,
                                                           clip.sourceDuration, clip.volumeCurve, clip.fadeIn,
                                                           clip.fadeOut, clip.outer});
            }
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

std::vector<AudioPreparer::PreparedSegment> AudioPreparer::extractAudio(const std::vector<ProcessingSegment>& segments,
                                                                        std::stop_token stop,
                                                                        std::vector<SegmentFailure>* failures) {
    printConsoleLine("[AudioPreparer] BEGIN extractAudio - " + std::to_string(segments.size()) + " segments");
    // Source text → the file read for it. Bookmarks carry no access scope on this platform, so
    // there is no access to end when the run is over.
    std::map<std::string, std::filesystem::path> resolvedSources;
    // Extraction key → the file the asset extraction wrote for it, held until the run ends and
    // then removed.
    std::map<std::string, TemporaryFileLease> extractedFiles;
    std::vector<PreparedSegment> prepared;
    std::exception_ptr firstFailure;

    auto removeWorkingFiles = [&](bool withPrepared) {
        for (const auto& [key, file] : extractedFiles) {
            removeQuietly(file.path());
        }
        if (withPrepared) {
            cleanup(prepared);
        }
    };
    auto skipForSource = [&](const ProcessingSegment& segment, std::exception_ptr error) {
        printConsoleLine("[AudioPreparer] skipping segment " + segment.sourceName + " - " + describe(error));
        if (!firstFailure) {
            firstFailure = error;
        }
        if (failures) {
            SegmentFailure failure{{}, segment.sourceName, error};
            for (const ClipMapping& mapping : segment.clipMappings) {
                failure.clipIndices.push_back(mapping.clipIndex);
            }
            failures->push_back(std::move(failure));
        }
    };

    try {
        for (const ProcessingSegment& segment : segments) {
            checkCancellation(stop);
            const std::string text = sourceText(segment.sourceURL, segment.sourceName);
            const std::string channels = sourceChannelsText(segment.sourceChannels);
            const std::string sourceKey = text + "#" + channels;
            const std::string extractionKey =
                sourceKey + "@" + shortestText(segment.range.start) + "-" + shortestText(segment.range.end);
            printConsoleLine(std::string("[AudioPreparer] segment: bookmark=") + (segment.bookmark ? "true" : "false") +
                             ", url=" + (segment.sourceURL ? lastURLComponent(*segment.sourceURL) : "nil") +
                             " channels=" + channels);

            // Locating and opening the media: a failure here concerns this segment alone.
            std::filesystem::path chosen;
            bool readWhole = true;
            try {
                std::filesystem::path source;
                if (auto known = resolvedSources.find(text); known != resolvedSources.end()) {
                    source = known->second;
                } else {
                    // A bookmark never resolves here (security-scoped bookmarks are a macOS facility), so
                    // the plain URL is what locates the media.
                    std::optional<std::filesystem::path> local;
                    if (segment.sourceURL) {
                        local = localPathFromURL(*segment.sourceURL);
                    }
                    if (!local) {
                        throw MediaError(MediaError::Kind::fileNotFound,
                                         "The clip " + segment.sourceName + " names no media file.",
                                         "no usable location for " + segment.sourceName);
                    }
                    source = *local;
                    resolvedSources[text] = source;
                }

                if (auto done = extractedFiles.find(extractionKey); done != extractedFiles.end()) {
                    chosen = done->second.path();
                } else if ((!segment.sourceChannels || segment.sourceChannels->empty()) && !isVideoContainer(source) &&
                           opensAsAudioFile(source)) {
                    chosen = source;
                    readWhole = false;
                } else {
                    printConsoleLine("[AudioPreparer] extracting " + shortestText(segment.range.start) + ".." +
                                     shortestText(segment.range.end) + "s from " + lastPathComponent(source));
                    chosen = AssetAudioExtractor::extract(source, segment.sourceChannels, segment.range.start,
                                                          segment.range.end - segment.range.start, stop);
                    extractedFiles.emplace(extractionKey, TemporaryFileLease(chosen));
                    std::error_code sizeError;
                    const auto size = std::filesystem::file_size(chosen, sizeError);
                    printConsoleLine("[AudioPreparer] extracted WAV: " + std::to_string(sizeError ? 0 : size) +
                                     " bytes at " + lastPathComponent(chosen));
                }
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (!isSourceFailure(error)) {
                    throw;
                }
                skipForSource(segment, error);
                continue;
            }

            printConsoleLine("[AudioPreparer] opening audioURL: " + lastPathComponent(chosen));
            std::optional<AudioFileReader> file;
            std::int64_t frameCount = 0;
            try {
                file.emplace(chosen);
                const double rate = file->processingFormat().sampleRate;
                std::int64_t firstFrame = 0;
                if (readWhole) {
                    frameCount = file->length();
                } else {
                    const auto f = std::int64_t(std::trunc(rate * segment.range.start));
                    const auto last = std::int64_t(std::trunc(rate * segment.range.end));
                    firstFrame = std::max<std::int64_t>(0, f);
                    frameCount = std::max<std::int64_t>(0, std::min(file->length(), last) - f);
                }
                file->setFramePosition(firstFrame);
            } catch (...) {
                // A media file read in place that fails is this segment's problem; our own extracted
                // file failing is the run's.
                const std::exception_ptr error = std::current_exception();
                if (readWhole || !isSourceFailure(error)) {
                    throw;
                }
                skipForSource(segment, error);
                continue;
            }
            // A stretch is held in 32-bit frame counts; an empty one has nothing to transcribe.
            if (frameCount <= 0 || frameCount > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
                printConsoleLine("[AudioPreparer] skipping segment " + segment.sourceName +
                                 " - buffer alloc failed (frameCount: " + std::to_string(frameCount) + ")");
                continue;
            }

            const std::filesystem::path output = newTemporaryAudioFile("qv_segment_");
            // Held from before its first byte until the segment is dropped, so no instance's
            // start-up sweep removes it while the run still reads it.
            auto lease = std::make_shared<const TemporaryFileLease>(output);
            double padding = 0;
            try {
                const AudioFormat format = file->processingFormat();
                const AudioFormat target{16000, 1};
                AudioFileWriter writer(output, target);
                MonoSegmentWriter segmentWriter(format, writer);
                const double duration = segment.range.end - segment.range.start;
                if (duration < kMinimumSegmentSeconds) {
                    padding = kMinimumSegmentSeconds - duration;
                    const double silentFrames = std::trunc(padding * target.sampleRate);
                    if (auto silence = AudioPCMBuffer::make(target, std::uint64_t(silentFrames))) {
                        silence->setFrameLength(silence->frameCapacity());
                        writer.write(*silence);
                    }
                }
                auto piece = AudioPCMBuffer::make(format, std::min<std::int64_t>(frameCount, kPieceFrames));
                if (!piece) {
                    throw TranscriptionError::assetAudioExtractor(3);
                }
                for (std::int64_t done = 0; done < frameCount;) {
                    checkCancellation(stop);
                    try {
                        file->read(*piece, std::uint32_t(std::min<std::int64_t>(frameCount - done, kPieceFrames)));
                    } catch (...) {
                        if (readWhole || !isSourceFailure(std::current_exception())) {
                            throw;
                        }
                        throw SourceReadFailure{std::current_exception()};
                    }
                    if (piece->frameLength() == 0) {
                        break;  // the file ends before its stated length
                    }
                    applyClipMixAt(*piece, segment.clipMappings, segment.range.start, format.sampleRate, done);
                    segmentWriter.write(*piece);
                    done += piece->frameLength();
                }
                segmentWriter.finish();
                writer.close();
            } catch (const SourceReadFailure& failure) {
                removeQuietly(output);
                skipForSource(segment, failure.error);
                continue;
            } catch (...) {
                removeQuietly(output);
                throw;
            }
            prepared.push_back(
                PreparedSegment{output, segment.sourceName, segment.range, segment.clipMappings, padding, lease});
        }
    } catch (...) {
        // Nothing of a failed or stopped run is handed out, so nothing of it may stay behind.
        removeWorkingFiles(true);
        throw;
    }

    removeWorkingFiles(false);
    if (prepared.empty() && firstFailure) {
        // No clip could be prepared: the run fails as a whole, with the reason of the first.
        std::rethrow_exception(firstFailure);
    }
    return prepared;
}

void AudioPreparer::applyClipMix(AudioPCMBuffer& buffer, const std::vector<ClipMapping>& mappings, double startTime,
                                 double sampleRate) {
    applyClipMixAt(buffer, mappings, startTime, sampleRate, 0);
}

void AudioPreparer::cleanup(const std::vector<PreparedSegment>& segments) {
    for (const PreparedSegment& segment : segments) {
        removeQuietly(segment.tempFileURL);
    }
}

}  // namespace vantrel
