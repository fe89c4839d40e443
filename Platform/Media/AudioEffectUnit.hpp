#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// A status as effect units report it: 0 for success, any other number names the failure. Log lines
// print it as a plain number.
using AudioUnitStatus = std::int32_t;

// The scopes a unit's properties belong to, numbered as log lines print them.
enum class AudioUnitScope : std::uint32_t { global = 0, input = 1, output = 2 };

// Names one kind of effect unit by three four-character codes (stored as big-endian numbers).
struct AudioComponentDescription {
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    std::uint32_t manufacturer = 0;
    bool operator==(const AudioComponentDescription&) const = default;
};

// One instance of an audio effect: mono float audio in, the same amount out, slice by slice. The
// unit pulls its input through the callback its owner installs, so units can be wired in series:
// rendering the last one pulls every earlier one.
//
// Lifecycle: configure (stream format, maximum slice, input callback, class info), initialize,
// then render and set parameters; uninitialize before destruction. An instance is used by one
// thread at a time; its owner serialises parameter changes against renders.
class AudioEffectUnit {
public:
    // Fills `frames` samples at `output` with the unit's input for the slice that starts at
    // `sampleTime`. Returns 0, or a failure status that the render passes on.
    using InputCallback = std::function<AudioUnitStatus(std::int64_t sampleTime, std::uint32_t frames, float* output)>;

    virtual ~AudioEffectUnit() = default;

    // Sets the sample rate and channel count of one side (input or output scope) of the unit.
    virtual AudioUnitStatus setStreamFormat(AudioUnitScope scope, const AudioFormat& format) = 0;
    // The largest slice a render may ask for.
    virtual AudioUnitStatus setMaximumFramesPerSlice(std::uint32_t frames) = 0;
    virtual AudioUnitStatus setInputCallback(InputCallback callback) = 0;
    // Restores a saved state. The bytes are the unit's own and are handed over untouched; only the
    // unit knows their form.
    virtual AudioUnitStatus setClassInfo(std::span<const std::uint8_t> state) = 0;
    virtual AudioUnitStatus initialize() = 0;
    virtual void uninitialize() = 0;
    // Sets a parameter on the global scope, effective from the next render.
    virtual AudioUnitStatus setParameter(std::uint32_t parameterID, float value) = 0;
    // The delay the unit adds, in seconds; nothing when the unit cannot tell.
    virtual std::optional<double> latencySeconds() const = 0;
    // Renders `frames` frames (one channel) into `output`, pulling the input first. A null output
    // fails with -1.
    virtual AudioUnitStatus render(std::int64_t sampleTime, std::uint32_t frames, float* output) = 0;
};

// The effect units this process can instantiate, found by their description. The host's own
// effect framework does not exist on this platform, so the list holds what the program registers
// itself; an effect nobody registered is simply not installed. Any thread.
class AudioComponentRegistry {
public:
    // Makes one instance; on failure returns null and sets the status.
    using Factory = std::function<std::unique_ptr<AudioEffectUnit>(AudioUnitStatus& status)>;

    static AudioComponentRegistry& shared();

    // Adds a component; an earlier one with the same description stays first in line.
    void add(const AudioComponentDescription& description, Factory factory);
    // Removes every component with the description.
    void remove(const AudioComponentDescription& description);
    // The factory of the first component that matches all three codes; nothing when none does.
    std::optional<Factory> find(const AudioComponentDescription& description) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<AudioComponentDescription, Factory>> components_;
};

}  // namespace vantrel
