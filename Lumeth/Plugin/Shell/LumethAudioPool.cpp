/*
 * Fills a shader's audio pool entries from published spectrogram analyses. For each control,
 * fillDeclaration clears its entries, follows the lane's key to a published source, its file and
 * an open handle, then writes bands, flow and waveform separately, so one failing does not stop
 * the others. Bands are smoothed first, then gated, then reduced to the control's band count. The
 * open-file slots are the only state kept between calls, and slotLock guards them; sample buffers
 * live on the stack.
 */
#include "Lumeth/Plugin/Shell/LumethAudioPool.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"

namespace vantrel {

namespace {

// The analysis band count is cut to this before sampling, which keeps the fixed-size arrays below
// within bounds.
constexpr std::uint32_t kMaxBands = 256;
constexpr std::uint32_t kMaxWaveform = 256;
constexpr int kMaxSmoothingTaps = 15;

// One open analysis file, valid while the file on disk is the one that was opened.
struct OpenSlot {
    std::string sourceID;
    // An empty handle marks a free slot; the other fields count only while it is set.
    QVSpectrogramHandle handle;
    ino_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t sizeBytes = 0;
};

std::mutex slotLock;
std::array<OpenSlot, 2> slots;

QVSpectrogramHandle openAnalysis(const std::string& sourceID, const struct stat& file,
                                 const std::filesystem::path& path) {
    {
        // The lock covers just the lookup, and the returned handle is a copy that outlives it.
        std::lock_guard lock(slotLock);
        for (const OpenSlot& slot : slots) {
            if (slot.handle && slot.sourceID == sourceID && slot.inode == file.st_ino &&
                slot.modifiedSeconds == std::int64_t(file.st_mtime) && slot.sizeBytes == std::int64_t(file.st_size)) {
                return slot.handle;
            }
        }
    }
    // Opening may be slow; it runs outside the lock, so two threads may both open and store.
    QVSpectrogramHandle handle = QVSpectrogramOpen(path);
    if (!handle) {
        return nullptr;
    }
    std::lock_guard lock(slotLock);
    // Slot 0 is taken when it is free or already holds this source, then slot 1 on the same terms;
    // otherwise slot 0 is overwritten. With A and B cached, opening C replaces A and leaves B in
    // place.
    OpenSlot* target = &slots[0];
    if (!(slots[0].handle == nullptr || slots[0].sourceID == sourceID) &&
        (slots[1].handle == nullptr || slots[1].sourceID == sourceID)) {
        target = &slots[1];
    }
    *target = OpenSlot{sourceID, handle, file.st_ino, std::int64_t(file.st_mtime), std::int64_t(file.st_size)};
    return handle;
}

void setComponent(LumethPoolEntry& entry, int component, float value) {
    switch (component) {
        case 0: entry.x = value; break;
        case 1: entry.y = value; break;
        case 2: entry.z = value; break;
        default: entry.w = value; break;
    }
}

// The pool, refusing indices outside it: a declaration's layout comes from shader text.
struct Pool {
    // Not owned; must point to kLumethUniformPoolEntries entries, since the range check relies on
    // that size.
    LumethPoolEntry* entries;

    LumethPoolEntry* at(std::int64_t index) const {
        return index >= 0 && index < kLumethUniformPoolEntries ? &entries[index] : nullptr;
    }
    void clear(std::int64_t index) const {
        if (auto* entry = at(index)) *entry = LumethPoolEntry{};
    }
    // Packs scalars four to an entry: i = 6 goes to entry base + 1, component z (6 / 4 = 1, 6 % 4
    // = 2).
    void setValue(std::int64_t base, std::int64_t i, float value) const {
        if (auto* entry = at(base + i / 4)) setComponent(*entry, int(i % 4), value);
    }
};

// Rounds to the nearest whole number, halves away from zero.
double rounded(double value) {
    return std::round(value);
}

// Band values at t, averaged over up to 15 taps spread over `smooth` seconds around t.
bool sampleBands(const QVSpectrogramHandle& handle, double t, double smooth, double hop, std::uint32_t bands,
                 float* out) {
    // The window's length in whole hops. A window of one hop or less takes the single sample at t,
    // which also guarantees two or more taps below, so taps - 1 is never zero.
    const double k = hop > 0 ? rounded(smooth / hop) : 0;
    if (smooth > 0 && hop > 0 && k > 1) {
        const int taps = int(std::min<double>(k, kMaxSmoothingTaps));
        std::array<double, kMaxBands> sums{};
        std::array<float, kMaxBands> sample{};
        int succeeded = 0;
        for (int j = 0; j < taps; ++j) {
            // Taps run evenly from t - smooth / 2 to t + smooth / 2. With smooth 0.1 and hop 0.02
            // there are 5 taps, at -0.05, -0.025, 0, 0.025 and 0.05 s around t.
            const double at = t + smooth * (double(j) / double(taps - 1) - 0.5);
            // A tap that cannot be read is left out, and the mean divides by the taps that
            // succeeded, so missing taps do not darken the result.
            if (!QVSpectrogramSampleAtTime(handle, at, sample.data(), bands)) continue;
            ++succeeded;
            for (std::uint32_t b = 0; b < bands; ++b) sums[b] += sample[b];
        }
        if (succeeded == 0) return false;
        for (std::uint32_t b = 0; b < bands; ++b) out[b] = float(sums[b] / succeeded);
        return true;
    }
    return QVSpectrogramSampleAtTime(handle, t, out, bands);
}

// Fades out bands that fell below the gate: by how many hops ago they were last at or above it.
void applyGate(const QVSpectrogramHandle& handle, double t, double gateDB, double release, double hop,
               std::uint32_t bands, float* values) {
    // A NaN gate level switches gating off, and without a hop length there is no step to walk back
    // by.
    if (std::isnan(gateDB) || hop <= 0) return;
    const auto threshold = float(QVSpectrogramNormalizedForDB(handle, gateDB));
    if (threshold <= 0) return;
    release = std::clamp(release, 0.0, 2.0);
    const auto lookback = std::int64_t(std::min(std::ceil(release / hop), std::ceil(2.0 / hop)));
    // Hops since each band last reached the threshold: 0 means open now, -1 not found within the
    // release time.
    std::array<std::int64_t, kMaxBands> age;
    age.fill(-1);
    std::array<float, kMaxBands> sample{};
    std::uint32_t seen = 0;
    // Walks back from t one hop at a time, so the first hit for a band is its most recent. The raw
    // samples are tested, not the smoothed values. It ends early once every band has a hit or a
    // sample cannot be read; bands still at -1 are then silenced.
    for (std::int64_t s = 0; s <= lookback && seen < bands; ++s) {
        if (!QVSpectrogramSampleAtTime(handle, t - double(s) * hop, sample.data(), bands)) break;
        for (std::uint32_t b = 0; b < bands; ++b) {
            if (age[b] == -1 && sample[b] >= threshold) {
                age[b] = s;
                ++seen;
            }
        }
    }
    for (std::uint32_t b = 0; b < bands; ++b) {
        if (age[b] == 0) continue;
        if (age[b] == -1) {
            values[b] = 0;
        } else {
            // Linear fade: with release 0.5 s and hop 0.1 s, a band last open 2 hops ago keeps 1 -
            // 0.2 / 0.5 = 0.6. Lookback is rounded up, so the oldest hop can lie beyond the
            // release time and the max stops the factor going negative. A release of 0 looks back
            // no hops and never reaches this division.
            values[b] *= float(std::max(0.0, 1.0 - double(age[b]) * hop / release));
        }
    }
}

void fillDeclaration(const LumethAudioProp& audio, const Pool& pool, double t,
                     const LumethShaderModel::ValuesForLabel& values, const std::vector<nlohmann::json>& published) {
    // Clearing comes first because each early return below relies on the entries already being
    // zero.
    for (std::int64_t v = 0; v < audio.bandVec4Count; ++v) pool.clear(audio.poolBase + v);
    if (audio.flow) pool.clear(audio.flowPoolIndex);
    if (audio.hasWaveform && audio.waveformVec4Count >= 1) {
        for (std::int64_t v = 0; v < audio.waveformVec4Count; ++v) pool.clear(audio.waveformPoolIndex + v);
    }

    // The name is a fixed-size array, so the length is bounded in case it has no terminator.
    const std::string name(audio.name, strnlen(audio.name, sizeof audio.name));
    const double key = rounded(LumethAudioLaneValue(values, name, 0));
    const auto source = QVPallixSourceForKey(published, key);
    if (!source || !source->is_object()) return;
    const auto id = source->find("id");
    if (id == source->end() || !id->is_string()) return;
    const std::string sourceID = id->get<std::string>();
    if (sourceID.empty() || sourceID.size() > 127) return;
    const auto path = QVSpectrogramURLForSourceID(sourceID);
    // The file is examined before it is opened: if it is replaced in between, the slot keeps the
    // old identity and the next call opens it again.
    struct stat file {};
    if (!path || ::stat(path->c_str(), &file) != 0) return;
    const QVSpectrogramHandle handle = openAnalysis(sourceID, file, *path);
    if (!handle) return;

    const std::uint32_t bands = std::min(QVSpectrogramNumBands(handle), kMaxBands);
    const double hop = QVSpectrogramHopSeconds(handle);
    const std::int64_t groups = audio.bandCount;
    std::array<float, kMaxBands> working{};
    const double smooth = LumethAudioLaneValue(values, name + ".smooth", audio.smooth);
    if (bands > 0 && sampleBands(handle, t, smooth, hop, bands, working.data())) {
        const double gate = LumethAudioLaneValue(values, name + ".gate", audio.gate);
        const double release = LumethAudioLaneValue(values, name + ".release", audio.release);
        applyGate(handle, t, gate, release, hop, bands, working.data());
        for (std::int64_t g = 0; g < groups; ++g) {
            // Splits the analysis bands evenly: 10 bands in 4 groups give 0-1, 2-4, 5-6 and 7-9.
            // With fewer bands than groups each group still gets one band, so neighbours repeat
            // it. The group takes its loudest band, so averaging does not hide a narrow peak.
            std::int64_t lo = g * bands / groups;
            std::int64_t hi = (g + 1) * bands / groups;
            if (hi <= lo) hi = lo + 1;
            if (hi > std::int64_t(bands)) hi = bands;
            float largest = 0;
            for (std::int64_t b = lo; b < hi; ++b) largest = std::max(largest, working[std::size_t(b)]);
            pool.setValue(audio.poolBase, g, largest);
        }
    }

    if (audio.flow && groups > 0) {
        // flowHi is inclusive: with 10 bands in 4 groups, flowLo 1 and flowHi 2 cover bands 2 to
        // 6. The flow gate comes straight from the declaration, with no lane to override it.
        std::int64_t lo = std::int64_t(audio.flowLo) * bands / groups;
        std::int64_t hi = (std::int64_t(audio.flowHi) + 1) * bands / groups;
        hi = std::min<std::int64_t>(hi, bands);
        if (hi <= lo) hi = lo + 1;
        const double floor = QVSpectrogramNormalizedForDB(handle, audio.flowGate);
        if (auto* entry = pool.at(audio.flowPoolIndex); entry && lo >= 0) {
            *entry = LumethPoolEntry{
                float(QVSpectrogramFlowAtTime(handle, t, std::uint32_t(lo), std::uint32_t(hi), floor)), 0, 0, 0};
        }
    }

    if (audio.hasWaveform && audio.waveformCount > 0) {
        // The window is held between 5 and 250 ms, whatever the lane says.
        const double window = std::clamp(LumethAudioLaneValue(values, name + ".wavewindow", audio.waveWindow), 0.005, 0.25);
        const auto count = std::uint32_t(std::min<std::int64_t>(audio.waveformCount, kMaxWaveform));
        std::array<float, kMaxWaveform> wave{};
        if (QVSpectrogramWaveformWindowAtTime(handle, t, window, wave.data(), count)) {
            for (std::uint32_t k = 0; k < count; ++k) pool.setValue(audio.waveformPoolIndex, k, wave[k]);
        }
    }
}

}  // namespace

double LumethAudioLaneValue(const LumethShaderModel::ValuesForLabel& values, const std::string& label,
                            double fallback) {
    if (!values) return fallback;
    const std::vector<double> found = values(label);
    return found.empty() ? fallback : found.front();
}

std::int32_t LumethFillAudioPool(const LumethShaderModel& model, LumethPoolEntry* pool, double timelineSeconds,
                                 const LumethShaderModel::ValuesForLabel& values) {
    // The return value does not depend on writing: with a null pool nothing is filled but the
    // count is still given.
    const LumethAudioProp* audio = model.audioProps();
    if (audio && pool) {
        // Read once per fill, so all controls resolve their keys against the same list.
        const std::vector<nlohmann::json> published = QVSpectrogramPublishedSources();
        const Pool target{pool};
        for (std::int32_t i = 0; i < model.audioCount(); ++i) {
            fillDeclaration(audio[i], target, timelineSeconds, values, published);
        }
    }
    return model.colorPoolUsed() + model.scalarPoolUsed() + model.audioPoolUsed();
}

}  // namespace vantrel
