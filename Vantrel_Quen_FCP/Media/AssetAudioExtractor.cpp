#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"

#include <cmath>
#include <limits>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AssetReader.hpp"
#include "Platform/Media/AudioConverter.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"

namespace vantrel {

namespace {

constexpr double kEngineSampleRate = 16000;

// The track's channel count and rate; a track that does not describe them counts as mono 48 kHz.
AudioFormat trackFormat(const AssetReader::AudioTrack& track) {
    const auto [channelCount, sampleRate] = loadFormatDescriptions(track);
    return AudioFormat{sampleRate, channelCount};
}

// Each frame's selected channels summed in their order from 0 and scaled by weight. One and two
// channels, nearly every clip, get loops of their own that the compiler can keep tight; the sums
// are the same as the general loop's, bit for bit.
void averageChannels(const float* in, std::uint32_t channels, const std::vector<std::uint32_t>& selected, float weight,
                     float* out, std::size_t frames) {
    if (selected.size() == 1) {
        const std::uint32_t a = selected[0];
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = (0.0f + in[i * channels + a]) * weight;
        }
        return;
    }
    if (selected.size() == 2) {
        const std::uint32_t a = selected[0];
        const std::uint32_t b = selected[1];
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = (0.0f + in[i * channels + a] + in[i * channels + b]) * weight;
        }
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (const std::uint32_t k : selected) {
            sum += in[i * channels + k];
        }
        out[i] = sum * weight;
    }
}

}  // namespace

std::filesystem::path AssetAudioExtractor::extract(const std::filesystem::path& url,
                                                   const std::optional<std::vector<std::int64_t>>& sourceChannels,
                                                   double startSeconds, double durationSeconds, std::stop_token stop) {
    AssetReader reader(url);
    if (reader.audioTracks().empty()) {
        throw TranscriptionError::assetAudioExtractor(10, url);
    }
    const AudioFormat track = trackFormat(reader.audioTracks().front());
    const std::vector<std::uint32_t> selected = channelIndices(sourceChannels, track.channelCount);
    if (selected.empty()) {
        throw TranscriptionError::assetAudioExtractor(11, url);
    }

    // Both ends fall on whole frames of the track, as a time range in the track's own timescale does.
    const double rate = track.sampleRate;
    const double start = std::round(startSeconds * rate) / rate;
    const double duration = std::round(std::max(durationSeconds, 0.0) * rate) / rate;
    reader.setTimeRange(start, duration);
    reader.setOutput(0, track);

    const AudioFormat mono{rate, 1};
    if (!mono.isUsable()) {
        throw TranscriptionError::assetAudioExtractor(13);
    }
    const std::filesystem::path output = newTemporaryAudioFile("qv_extracted_");
    // Held while it is written, so another instance's start-up sweep leaves it alone; the caller
    // takes its own hold before this one ends.
    const TemporaryFileLease writing(output);
    AudioFileWriter writer(output, mono);

    const std::uint32_t channels = track.channelCount;
    const float weight = 1.0f / float(selected.size());
    // One sample buffer and one mono buffer serve the whole extraction.
    std::vector<float> samples;
    std::optional<AudioPCMBuffer> buffer;
    reader.startReading();
    while (reader.status() == AssetReader::Status::reading) {
        if (stop.stop_requested()) {
            reader.cancelReading();
            throw CancellationError();
        }
        if (!reader.readNextSampleBuffer(samples)) {
            break;
        }
        const std::size_t frames = samples.size() / channels;
        if (frames == 0) {
            continue;
        }
        if (!buffer || buffer->frameCapacity() < frames) {
            buffer = AudioPCMBuffer::make(mono, frames);
        }
        if (!buffer) {
            continue;
        }
        buffer->setFrameLength(std::uint32_t(frames));
        float* out = buffer->channelData(0);
        averageChannels(samples.data(), channels, selected, weight, out, frames);
        writer.write(*buffer);
    }
    // A reader that stopped on a failure raises nothing: the file holds what was read.
    writer.close();
    return output;
}

AudioPCMBuffer AssetAudioExtractor::convertTo16kMono(AudioPCMBuffer buffer) {
    const AudioFormat target{kEngineSampleRate, 1};
    if (!target.isUsable()) {
        throw TranscriptionError::assetAudioExtractor(1);
    }
    if (buffer.format() == target) {
        return buffer;
    }
    std::optional<AudioConverter> converter = AudioConverter::make(buffer.format(), target);
    if (!converter) {
        throw TranscriptionError::assetAudioExtractor(2);
    }
    const double frames = double(buffer.frameLength()) * (kEngineSampleRate / buffer.format().sampleRate);
    const auto capacity = std::uint64_t(std::min(frames, double(std::numeric_limits<std::uint32_t>::max())));
    std::optional<AudioPCMBuffer> output = AudioPCMBuffer::make(target, capacity);
    if (!output) {
        throw TranscriptionError::assetAudioExtractor(3);
    }
    converter->convert(buffer, *output);
    return std::move(*output);
}

}  // namespace vantrel
