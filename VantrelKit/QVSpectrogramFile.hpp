#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// Analysis files (".qvsg"): one spectrogram with its waveform, written by the workflow extension
// when it publishes an analysis source and read by the shader plug-in to animate to the audio.
//
// Layout, all numbers little-endian:
//   offset  size  field
//        0     4  magic "QVSG"
//        4     4  version, unsigned 32-bit, 1
//        8     4  frame count F, unsigned 32-bit
//       12     4  band count B, unsigned 32-bit
//       16     8  waveform sample count W, unsigned 64-bit
//       24     8  hop: seconds between two frames, double
//       32     8  start: timeline seconds of frame 0 and of waveform sample 0, double
//       40     8  floor: the level in dB that band value 0 stands for, double
//       48     8  ceiling: the level in dB that band value 1 stands for, double
//       56     8  waveform sample rate in Hz, double
//       64  4·F·B band values, float, frame after frame, band 0 the lowest; 0 to 1 between floor and ceiling
//        …   4·W  waveform samples, float, signed mono
// The file is exactly that long. Writers replace a file whole (a temporary file renamed over it),
// so a reader sees the old analysis or the new one, never a mix.

// Writes an analysis file, replacing any file at the path. `bands` holds frames × bandCount values.
// False, with `error` set to a sentence for the log, when the values do not fit the counts, the
// numbers are not finite, or the file cannot be written; the old file then stays as it was.
bool QVSpectrogramWriteWithWaveform(const std::filesystem::path& path, std::span<const float> bands,
                                    std::uint32_t frameCount, std::uint32_t bandCount,
                                    std::span<const float> waveform, std::uint64_t waveformCount, double hopSeconds,
                                    double startSeconds, double floorDB, double ceilingDB,
                                    double waveformSampleRate, std::string* error);

// An opened analysis file, mapped read-only. Handles are shared: whoever holds one keeps the
// mapping alive, so a handle replaced elsewhere is never unmapped under its user. Immutable; any
// thread.
class QVSpectrogram;
using QVSpectrogramHandle = std::shared_ptr<const QVSpectrogram>;

// Opens and checks an analysis file; nothing when it is missing, damaged or of another version.
QVSpectrogramHandle QVSpectrogramOpen(const std::filesystem::path& path);

std::uint32_t QVSpectrogramNumBands(const QVSpectrogramHandle& handle);
std::uint32_t QVSpectrogramNumFrames(const QVSpectrogramHandle& handle);
double QVSpectrogramHopSeconds(const QVSpectrogramHandle& handle);
double QVSpectrogramStartSeconds(const QVSpectrogramHandle& handle);

// The band values at a timeline time, linear between the two nearest frames, as `count` bands:
// with fewer bands than the file has, each is the largest of the file's bands it covers; with more,
// file bands repeat. False, leaving `out` untouched, for a time outside the analysis or no handle.
bool QVSpectrogramSampleAtTime(const QVSpectrogramHandle& handle, double seconds, float* out, std::uint32_t count);

// The band value that a level in dB stands for: 0 at or below the floor, 1 at or above the ceiling.
double QVSpectrogramNormalizedForDB(const QVSpectrogramHandle& handle, double dB);

// How much the spectrum rises at a time: the mean, over bands firstBand up to (not including)
// endBand, of how far each band's value rose since the previous frame, counting only values above
// `floor` (a band value). 0 outside the analysis or for an empty band range.
double QVSpectrogramFlowAtTime(const QVSpectrogramHandle& handle, double seconds, std::uint32_t firstBand,
                               std::uint32_t endBand, double floor);

// `count` waveform values spread evenly over `windowSeconds` centred on the time, each linear
// between the two nearest samples; positions outside the waveform read 0. False without a
// waveform, a positive window or a handle.
bool QVSpectrogramWaveformWindowAtTime(const QVSpectrogramHandle& handle, double seconds, double windowSeconds,
                                       float* out, std::uint32_t count);

// The analysis file of a published source: "<id>.qvsg" in the sources folder ("Pallix/Sources" of
// the shared container). Nothing without the container, or when the id is no plain file name
// (empty, over 127 bytes, "/", NUL, "." or "..").
std::optional<std::filesystem::path> QVSpectrogramURLForSourceID(std::string_view sourceID);

// True when the id may name a file in the sources folder (see above).
bool QVSpectrogramIsPlainSourceID(std::string_view sourceID);

}  // namespace vantrel
