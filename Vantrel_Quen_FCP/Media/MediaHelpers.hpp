#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Media/AssetReader.hpp"

namespace vantrel {

// The channel count and sample rate (Hz) of an asset's audio track. A track that does not describe
// itself counts as one channel at 48,000 Hz. Any thread.
std::pair<std::uint32_t, double> loadFormatDescriptions(const AssetReader::AudioTrack& track);

// The editor's 1-based source channel numbers as 0-based indices into a track of `channelCount`
// channels, in the given order: no list means the media's own channels, all of them (so a 5.1
// file's centre dialogue, or a camera's microphone on its second channel, is heard); numbers outside
// 1...channelCount are dropped and duplicates kept, so an empty or all-out-of-range list gives
// an empty result. Any thread.
std::vector<std::uint32_t> channelIndices(const std::optional<std::vector<std::int64_t>>& sourceChannels,
                                          std::uint32_t channelCount);

// True when the file's extension, in any case, names a video container ("mp4", "mov", "m4v", "mxf",
// "mts", "avi"): its audio is reached through the asset reader, never read as a plain audio file.
bool isVideoContainer(const std::filesystem::path& path);

// True when the file opens as a plain audio file; a probe that is closed again at once.
bool opensAsAudioFile(const std::filesystem::path& path);

}  // namespace vantrel
