/*
 * Answers small questions about an audio source: its channel count and rate, which channels to
 * take, and whether its path names a video container or opens as plain audio. No state is kept
 * between calls.
 */
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {

std::pair<std::uint32_t, double> loadFormatDescriptions(const AssetReader::AudioTrack& track) {
    if (track.format && track.format->isUsable()) {
        return {track.format->channelCount, track.format->sampleRate};
    }
    return {1, 48000.0};
}

std::vector<std::uint32_t> channelIndices(const std::optional<std::vector<std::int64_t>>& sourceChannels,
                                          std::uint32_t channelCount) {
    if (!sourceChannels) {
        std::vector<std::uint32_t> all(channelCount);
        for (std::uint32_t i = 0; i < channelCount; ++i) {
            all[i] = i;
        }
        return all;
    }
    std::vector<std::uint32_t> indices;
    for (const std::int64_t number : *sourceChannels) {
        // The range check runs on 64-bit values before narrowing, so negative or huge numbers
        // cannot wrap. With two channels, {2, 0, 3, 2} gives {1, 1}.
        if (number >= 1 && number <= std::int64_t(channelCount)) {
            indices.push_back(std::uint32_t(number - 1));
        }
    }
    return indices;
}

bool isVideoContainer(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension.empty()) {
        return false;
    }
    extension.erase(0, 1);
    for (char& c : extension) {
        // std::tolower is undefined for negative values other than EOF, hence the unsigned char
        // cast.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    static const char* const kVideoContainers[] = {"mp4", "mov", "m4v", "mxf", "mts", "avi"};
    return std::any_of(std::begin(kVideoContainers), std::end(kVideoContainers),
                       [&](const char* container) { return extension == container; });
}

bool opensAsAudioFile(const std::filesystem::path& path) {
    try {
        // Construction is the whole test; exceptions other than MediaError reach the caller.
        AudioFileReader probe(path);
        return true;
    } catch (const MediaError&) {
        return false;
    }
}

}  // namespace vantrel
