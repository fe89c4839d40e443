#pragma once

// Effect units for the engine's tests: the host's own effects do not exist here, so the tests
// register small units of their own and watch what the chain does with them.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Media/AudioEffectUnit.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel::testing {

// Shared by every instance of one registered kind, so a test can see into the units a chain made.
struct GainUnitLog {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, float>> parameterSets;  // in order
    std::vector<std::uint32_t> sliceSizes;
    std::vector<std::uint8_t> classInfo;
    int initializeCount = 0;
    int uninitializeCount = 0;
    int setsDuringRender = 0;  // parameter sets that arrived while a render ran
};

// Multiplies its input by parameter 0 (1 at first) and adds parameter 1. Reports `latency` seconds.
class GainUnit : public AudioEffectUnit {
public:
    struct Behaviour {
        AudioUnitStatus initializeStatus = 0;
        AudioUnitStatus classInfoStatus = 0;
        AudioUnitStatus streamFormatStatus = 0;
        AudioUnitStatus renderStatus = 0;
        int failRenderFromSlice = -1;  // the slice index from which render fails
        double latency = 0;
    };

    GainUnit(std::shared_ptr<GainUnitLog> log, Behaviour behaviour) : log_(std::move(log)), behaviour_(behaviour) {}

    AudioUnitStatus setStreamFormat(AudioUnitScope, const AudioFormat&) override {
        return behaviour_.streamFormatStatus;
    }
    AudioUnitStatus setMaximumFramesPerSlice(std::uint32_t) override { return 0; }
    AudioUnitStatus setInputCallback(InputCallback callback) override {
        input_ = std::move(callback);
        return 0;
    }
    AudioUnitStatus setClassInfo(std::span<const std::uint8_t> state) override {
        if (behaviour_.classInfoStatus == 0) {
            std::lock_guard lock(log_->mutex);
            log_->classInfo.assign(state.begin(), state.end());
        }
        return behaviour_.classInfoStatus;
    }
    AudioUnitStatus initialize() override {
        std::lock_guard lock(log_->mutex);
        ++log_->initializeCount;
        return behaviour_.initializeStatus;
    }
    void uninitialize() override {
        std::lock_guard lock(log_->mutex);
        ++log_->uninitializeCount;
    }
    AudioUnitStatus setParameter(std::uint32_t id, float value) override {
        std::lock_guard lock(log_->mutex);
        if (rendering_) {
            ++log_->setsDuringRender;
        }
        log_->parameterSets.emplace_back(id, value);
        (id == 0 ? gain_ : offset_) = value;
        return 0;
    }
    std::optional<double> latencySeconds() const override { return behaviour_.latency; }
    AudioUnitStatus render(std::int64_t sampleTime, std::uint32_t frames, float* output) override {
        if (!output) {
            return -1;
        }
        rendering_ = true;
        {
            std::lock_guard lock(log_->mutex);
            log_->sliceSizes.push_back(frames);
        }
        const int slice = slices_++;
        AudioUnitStatus status = input_ ? input_(sampleTime, frames, output) : -1;
        if (status == 0 && behaviour_.failRenderFromSlice >= 0 && slice >= behaviour_.failRenderFromSlice) {
            status = -50;
        }
        if (status == 0) {
            for (std::uint32_t i = 0; i < frames; ++i) {
                output[i] = output[i] * gain_ + offset_;
            }
        }
        rendering_ = false;
        return status;
    }

private:
    std::shared_ptr<GainUnitLog> log_;
    Behaviour behaviour_;
    InputCallback input_;
    std::atomic<bool> rendering_{false};
    float gain_ = 1;
    float offset_ = 0;
    int slices_ = 0;
};

// Registers GainUnit under the codes while it lives.
class RegisteredGainUnit {
public:
    explicit RegisteredGainUnit(std::uint32_t subtype, GainUnit::Behaviour behaviour = {})
        : description_{0x61756678 /* 'aufx' */, subtype, 0x54657374 /* 'Test' */},
          log_(std::make_shared<GainUnitLog>()) {
        AudioComponentRegistry::shared().add(description_, [log = log_, behaviour](AudioUnitStatus&) {
            return std::make_unique<GainUnit>(log, behaviour);
        });
    }
    ~RegisteredGainUnit() { AudioComponentRegistry::shared().remove(description_); }

    GainUnitLog& log() { return *log_; }

    FCPXMLParser::AudioFilter filter(const std::string& name,
                                     std::vector<FCPXMLParser::AudioFilter::ParamOverride> overrides = {}) const {
        FCPXMLParser::AudioFilter filter;
        filter.auType = description_.type;
        filter.auSubtype = description_.subtype;
        filter.auManufacturer = description_.manufacturer;
        filter.name = name;
        filter.paramOverrides = std::move(overrides);
        return filter;
    }

private:
    AudioComponentDescription description_;
    std::shared_ptr<GainUnitLog> log_;
};

}  // namespace vantrel::testing
