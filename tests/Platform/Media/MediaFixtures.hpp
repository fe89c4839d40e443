#pragma once

// Test media made at test time: WAV files written through the media layer, movies encoded with
// the ffmpeg tool, and speech from espeak-ng. Shared by the media layer's tests and the
// transcription tests, so everything here is inline.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"

extern "C" char** environ;

namespace vantrel::testing {

// Runs a program with the given arguments (no shell), its output discarded; true when it exits 0.
// With peakKilobytes, also gives the program's peak resident memory.
inline bool runTool(const std::vector<std::string>& arguments, long* peakKilobytes = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    if (peakKilobytes) {
        *peakKilobytes = usage.ru_maxrss;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `frames` frames of sample(channel, frame) as a 32-bit float WAV file.
inline void writeWav(const std::filesystem::path& path, const AudioFormat& format, std::int64_t frames,
                     const std::function<float(std::uint32_t channel, std::int64_t frame)>& sample) {
    AudioFileWriter writer(path, format);
    constexpr std::int64_t kSlice = 8192;
    for (std::int64_t done = 0; done < frames; done += kSlice) {
        const auto count = std::uint32_t(std::min(kSlice, frames - done));
        auto buffer = AudioPCMBuffer::make(format, count);
        buffer->setFrameLength(count);
        for (std::uint32_t c = 0; c < format.channelCount; ++c) {
            for (std::uint32_t i = 0; i < count; ++i) {
                buffer->channelData(c)[i] = sample(c, done + i);
            }
        }
        writer.write(*buffer);
    }
    writer.close();
}

inline float sine(double frequency, double rate, std::int64_t frame, double amplitude = 0.5) {
    return float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
}

// Re-encodes `input` with the ffmpeg tool; `codecArguments` go between input and output.
inline bool encodeWithFFmpeg(const std::filesystem::path& input, const std::filesystem::path& output,
                             const std::vector<std::string>& codecArguments) {
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input.string()};
    arguments.insert(arguments.end(), codecArguments.begin(), codecArguments.end());
    arguments.push_back(output.string());
    return runTool(arguments);
}

// A movie with a picture and no sound.
inline bool writeSilentMovie(const std::filesystem::path& output) {
    return runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x64:r=25:d=1",
                    "-c:v", "mpeg4", output.string()});
}

// Spoken English from espeak-ng, as a mono WAV at its own rate.
inline bool writeSpeech(const std::filesystem::path& output, const std::string& text) {
    return runTool({"espeak-ng", "-w", output.string(), text});
}

// The whole first channel of an audio file.
inline std::vector<float> readChannel(const std::filesystem::path& path, std::uint32_t channel = 0) {
    AudioFileReader reader(path);
    const auto length = std::uint64_t(reader.length());
    if (length == 0) {
        return {};
    }
    auto buffer = AudioPCMBuffer::make(reader.processingFormat(), length);
    reader.read(*buffer, std::uint32_t(length));
    auto samples = buffer->channel(channel);
    return {samples.begin(), samples.end()};
}

inline double rms(const float* samples, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return count == 0 ? 0 : std::sqrt(sum / double(count));
}

}  // namespace vantrel::testing
