/*
 * Stores a spectrogram and its waveform as one flat file and answers time-based queries on it.
 * Writing checks the counts, then sends header, bands and waveform to a temporary file that is
 * renamed into place. Opening maps the file and compares the header with the file's size once, so
 * the query functions can index the mapping without checking it again. Band queries first turn a
 * time into a frame position and read the rows around it; the waveform query works from the sample
 * rate instead. The shared handle owns the mapping and unmaps it when the last holder lets go.
 */
#include "VantrelKit/QVSpectrogramFile.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/Foundation/FileLocations.hpp"

namespace vantrel {

// Header and floats are copied and mapped as raw memory with no byte swapping, so on a big-endian
// machine the numbers would be misread.
static_assert(std::endian::native == std::endian::little, "analysis files are little-endian");

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'S', 'G'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kMaxSourceIDBytes = 127;

// This is the file's header byte for byte, so reordering, resizing or adding a field changes the
// format and needs a new kVersion. The four 4-byte fields come first, which puts the six 8-byte
// ones on 8-byte boundaries without padding: 16 + 48 = 64.
struct Header {
    char magic[4];
    std::uint32_t version;
    std::uint32_t frameCount;
    std::uint32_t bandCount;
    std::uint64_t waveformCount;
    double hopSeconds;
    double startSeconds;
    double floorDB;
    double ceilingDB;
    double waveformSampleRate;
};
static_assert(sizeof(Header) == kHeaderSize);

// Loops because write may take only part of the data, and retries when a signal interrupts it. A
// size of zero succeeds without touching the pointer, so an empty waveform needs no special case.
// On failure errno still holds the reason.
bool writeAll(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// Returns false in every case so that callers can set the message and leave in one statement; a
// null error pointer just drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Owns one mapping whose header QVSpectrogramOpen has already checked. Copying is deleted because
// two objects would unmap the same memory.
class QVSpectrogram {
public:
    QVSpectrogram(void* mapping, std::size_t size, const Header& header)
        : mapping_(mapping), size_(size), header_(header) {}
    ~QVSpectrogram() { ::munmap(mapping_, size_); }
    QVSpectrogram(const QVSpectrogram&) = delete;
    QVSpectrogram& operator=(const QVSpectrogram&) = delete;

    const Header& header() const { return header_; }
    // The mapping starts on a page boundary and the header is 64 bytes, so the floats behind it
    // are correctly aligned.
    const float* bands() const { return reinterpret_cast<const float*>(static_cast<const char*>(mapping_) + kHeaderSize); }
    // The frame count is widened before the multiplication; a 32-bit product could wrap and point
    // into the bands.
    const float* waveform() const { return bands() + std::size_t(header_.frameCount) * header_.bandCount; }

    // The frame position of a time: frame index plus fraction; nothing outside the analysis.
    std::optional<double> framePosition(double seconds) const {
        if (header_.frameCount == 0 || !(header_.hopSeconds > 0) || !std::isfinite(seconds)) return std::nullopt;
        double position = (seconds - header_.startSeconds) / header_.hopSeconds;
        // Times meant to fall on a frame (10.1 s at hops of 0.1 s) come out a hair short of it.
        if (const double nearest = std::round(position); std::abs(position - nearest) < 1e-9) {
            // Callers truncate the position to get a frame. Left at 100.99999999999999, it would
            // make QVSpectrogramFlowAtTime compare frames 99 and 100 instead of 100 and 101.
            position = nearest;
        }
        // The last frame covers a full hop: with 10 frames, position 9.7 is accepted and 10 is
        // not. This bound also keeps the callers' conversion to a 32-bit frame index in range.
        if (position < 0 || position >= double(header_.frameCount)) return std::nullopt;
        return position;
    }

    // Expects a position from framePosition and a band below bandCount; neither is checked here.
    // Values 0.2 and 0.6 in neighbouring frames at fraction 0.25 give 0.3.
    float bandValue(double position, std::uint32_t band) const {
        const auto frame = std::uint32_t(position);
        const double fraction = position - double(frame);
        const float* row = bands() + std::size_t(frame) * header_.bandCount;
        // The last frame has no following row to blend with; reading one would run into the
        // waveform or past the mapping.
        if (frame + 1 >= header_.frameCount || fraction <= 0) return row[band];
        const float next = row[header_.bandCount + band];
        return float(row[band] + (next - row[band]) * fraction);
    }

private:
    void* mapping_;
    std::size_t size_;
    Header header_;
};

bool QVSpectrogramWriteWithWaveform(const std::filesystem::path& path, std::span<const float> bands,
                                    std::uint32_t frameCount, std::uint32_t bandCount,
                                    std::span<const float> waveform, std::uint64_t waveformCount, double hopSeconds,
                                    double startSeconds, double floorDB, double ceilingDB,
                                    double waveformSampleRate, std::string* error) {
    // The product is taken in 64 bits: 65536 frames of 65536 bands would come out as 0 in 32 bits
    // and match an empty span.
    if (std::uint64_t(frameCount) * bandCount != bands.size() || waveformCount != waveform.size()) {
        return fail(error, "The analysis does not match its frame, band and sample counts.");
    }
    // QVSpectrogramOpen refuses the same non-finite header numbers, so this avoids replacing a
    // good file with one that cannot be opened. The band and waveform values themselves are not
    // examined.
    for (const double value : {hopSeconds, startSeconds, floorDB, ceilingDB, waveformSampleRate}) {
        if (!std::isfinite(value)) return fail(error, "The analysis holds a number that is not finite.");
    }
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.frameCount = frameCount;
    header.bandCount = bandCount;
    header.waveformCount = waveformCount;
    header.hopSeconds = hopSeconds;
    header.startSeconds = startSeconds;
    header.floorDB = floorDB;
    header.ceilingDB = ceilingDB;
    header.waveformSampleRate = waveformSampleRate;

    // One generator per thread, so concurrent writers need no lock around it.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The temporary file sits beside the target because rename replaces a file atomically only
    // within one file system.
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    // O_EXCL makes the call fail if the name is already taken, so two writers cannot share a
    // temporary file.
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return fail(error, "The analysis file could not be created: " + std::string(std::strerror(errno)));
    }
    // The chain stops at the first failure. fsync comes before the rename so that the new name is
    // not given to data that has yet to reach the disk.
    const bool written = writeAll(descriptor, &header, sizeof header) &&
                         writeAll(descriptor, bands.data(), bands.size_bytes()) &&
                         writeAll(descriptor, waveform.data(), waveform.size_bytes()) && ::fsync(descriptor) == 0;
    // Saved before close, which may overwrite errno.
    const int writeErrno = errno;
    ::close(descriptor);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // If the data was written, the rename is what failed and errno is its own; otherwise the
        // saved value applies. The text is taken before unlink can change errno.
        const std::string reason = std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return fail(error, "The analysis file could not be written: " + reason);
    }
    return true;
}

QVSpectrogramHandle QVSpectrogramOpen(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat info {};
    // The minimum size keeps the header copy below inside the mapping and rules out a zero-length
    // mmap, which fails.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || std::size_t(info.st_size) < kHeaderSize) {
        ::close(descriptor);
        return nullptr;
    }
    const auto size = std::size_t(info.st_size);
    // The mapping outlives the descriptor, and it stays on the old file when a writer renames a
    // new one over the path.
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapping == MAP_FAILED) return nullptr;
    Header header{};
    std::memcpy(&header, mapping, sizeof header);
    // The counts must describe exactly the floats the file holds; compared as counts, so no product
    // of huge counts can wrap around to the file's size.
    const std::uint64_t values = std::uint64_t(header.frameCount) * header.bandCount;
    // A 504-byte file holds (504 - 64) / 4 = 110 floats; with 10 frames of 8 bands, 80 are band
    // values and the waveform count must be 30.
    const std::uint64_t floats = (size - kHeaderSize) / 4;
    // The order matters: values <= floats has to hold before the subtraction after it, which would
    // otherwise wrap around.
    const bool valid = std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.version == kVersion &&
                       (size - kHeaderSize) % 4 == 0 && values <= floats &&
                       header.waveformCount == floats - values &&
                       std::isfinite(header.hopSeconds) && std::isfinite(header.startSeconds) &&
                       std::isfinite(header.floorDB) && std::isfinite(header.ceilingDB) &&
                       std::isfinite(header.waveformSampleRate);
    if (!valid) {
        ::munmap(mapping, size);
        return nullptr;
    }
    // From here the object is responsible for unmapping.
    return std::make_shared<const QVSpectrogram>(mapping, size, header);
}

// Like the three getters after it, this answers 0 for a null handle, so callers can pass on a
// failed open unchecked.
std::uint32_t QVSpectrogramNumBands(const QVSpectrogramHandle& handle) {
    return handle ? handle->header().bandCount : 0;
}

std::uint32_t QVSpectrogramNumFrames(const QVSpectrogramHandle& handle) {
    return handle ? handle->header().frameCount : 0;
}

double QVSpectrogramHopSeconds(const QVSpectrogramHandle& handle) {
    return handle ? handle->header().hopSeconds : 0.0;
}

double QVSpectrogramStartSeconds(const QVSpectrogramHandle& handle) {
    return handle ? handle->header().startSeconds : 0.0;
}

bool QVSpectrogramSampleAtTime(const QVSpectrogramHandle& handle, double seconds, float* out, std::uint32_t count) {
    if (!handle || !out || count == 0 || handle->header().bandCount == 0) return false;
    const auto position = handle->framePosition(seconds);
    if (!position) return false;
    const std::uint32_t bands = handle->header().bandCount;
    for (std::uint32_t g = 0; g < count; ++g) {
        // As many or more outputs than bands: each reads one band. With 4 bands and 10 outputs,
        // output 3 reads band 3 * 4 / 10 = 1.
        if (count >= bands) {
            out[g] = handle->bandValue(*position, std::uint32_t(std::uint64_t(g) * bands / count));
            continue;
        }
        // Fewer outputs than bands: with 10 bands and 4 outputs, output 1 covers bands 2 to 4,
        // since 10 / 4 = 2 and 20 / 4 = 5. Taking the largest keeps a narrow peak that a mean
        // would flatten.
        const auto lo = std::uint32_t(std::uint64_t(g) * bands / count);
        const auto hi = std::max(lo + 1, std::uint32_t(std::uint64_t(g + 1) * bands / count));
        float largest = handle->bandValue(*position, lo);
        for (std::uint32_t b = lo + 1; b < hi && b < bands; ++b) {
            largest = std::max(largest, handle->bandValue(*position, b));
        }
        out[g] = largest;
    }
    return true;
}

double QVSpectrogramNormalizedForDB(const QVSpectrogramHandle& handle, double dB) {
    if (!handle) return 0.0;
    const double range = handle->header().ceilingDB - handle->header().floorDB;
    // A floor at or above the ceiling leaves no range to divide by, so the result becomes a step
    // at the ceiling. Normally -20 dB between -80 and 0 gives 60 / 80 = 0.75.
    if (!(range > 0)) return dB >= handle->header().ceilingDB ? 1.0 : 0.0;
    return std::clamp((dB - handle->header().floorDB) / range, 0.0, 1.0);
}

double QVSpectrogramFlowAtTime(const QVSpectrogramHandle& handle, double seconds, std::uint32_t firstBand,
                               std::uint32_t endBand, double floor) {
    if (!handle) return 0.0;
    const auto position = handle->framePosition(seconds);
    endBand = std::min(endBand, handle->header().bandCount);
    if (!position || firstBand >= endBand) return 0.0;
    // Uses whole frames with no blending, so the result stays constant through a hop.
    const auto frame = std::uint32_t(*position);
    const float* now = handle->bands() + std::size_t(frame) * handle->header().bandCount;
    if (frame == 0) return 0.0;
    const float* before = now - handle->header().bandCount;
    double rise = 0;
    for (std::uint32_t b = firstBand; b < endBand; ++b) {
        // Raising both values to the floor first means a band going from 0.05 to 0.3 over a floor
        // of 0.1 adds 0.2, not 0.25. Falling bands add nothing but still count in the mean.
        const double current = std::max(double(now[b]), floor);
        const double previous = std::max(double(before[b]), floor);
        rise += std::max(0.0, current - previous);
    }
    return rise / double(endBand - firstBand);
}

bool QVSpectrogramWaveformWindowAtTime(const QVSpectrogramHandle& handle, double seconds, double windowSeconds,
                                       float* out, std::uint32_t count) {
    if (!handle || !out || count == 0 || !(windowSeconds > 0) || !std::isfinite(windowSeconds) ||
        !std::isfinite(seconds)) {
        return false;
    }
    const Header& header = handle->header();
    // Refusing an empty waveform here also keeps waveformCount - 1 below from wrapping.
    if (header.waveformCount == 0 || !(header.waveformSampleRate > 0)) return false;
    const float* samples = handle->waveform();
    const double first = seconds - windowSeconds / 2;
    // The ends are included: 5 values over 0.1 s around 2.0 s fall at 1.95, 1.975, 2.0, 2.025 and
    // 2.05.
    const double step = count > 1 ? windowSeconds / double(count - 1) : 0.0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const double position = (first + step * k - header.startSeconds) * header.waveformSampleRate;
        // Tested before the conversion to an unsigned index, which is undefined for negative or
        // oversized values. The negation sends NaN here too.
        if (!(position >= 0 && position <= double(header.waveformCount - 1))) {
            out[k] = 0;
            continue;
        }
        const auto index = std::uint64_t(position);
        const double fraction = position - double(index);
        // At the last sample there is no neighbour, so the sample stands in for it.
        const float next = index + 1 < header.waveformCount ? samples[index + 1] : samples[index];
        out[k] = float(samples[index] + (next - samples[index]) * fraction);
    }
    return true;
}

// A slash or a dot name could lead out of the sources folder, and a NUL would cut the path short
// when it reaches a system call.
bool QVSpectrogramIsPlainSourceID(std::string_view sourceID) {
    return !sourceID.empty() && sourceID.size() <= kMaxSourceIDBytes && sourceID != "." && sourceID != ".." &&
           sourceID.find('/') == std::string_view::npos && sourceID.find('\0') == std::string_view::npos;
}

// Only builds the path; whether the file exists shows when it is opened.
std::optional<std::filesystem::path> QVSpectrogramURLForSourceID(std::string_view sourceID) {
    if (!QVSpectrogramIsPlainSourceID(sourceID)) return std::nullopt;
    const auto container = appGroupContainer("group.com.vantrel");
    if (!container) return std::nullopt;
    return *container / "Pallix" / "Sources" / (std::string(sourceID) + ".qvsg");
}

}  // namespace vantrel
