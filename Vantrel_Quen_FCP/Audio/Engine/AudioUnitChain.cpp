/*
 * Builds a serial chain of effect units from a clip's filters and pulls audio through it slice by
 * slice. The constructor creates and configures the units, connects each to its predecessor, then
 * restores state, initializes and sets fixed parameters, in that order. A filter whose unit cannot
 * be created or configured is left out, while a failed initialization throws. Rendering asks the
 * last unit for output, and the input callbacks pull backwards until the first one reads the
 * caller's samples. One lock is shared by rendering, keyframe updates and the latency and frame
 * count queries.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitChain.hpp"

#include <algorithm>
#include <cstring>

#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/FCPAudioUnitLoader.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/FCPEffectState.hpp"

namespace vantrel {

namespace {

const Logger& chainLog() {
    static const Logger log("com.vantrel.audio", "AudioUnitChain");
    return log;
}

std::string singleQuoted(const std::string& name) {
    return "'" + name + "'";
}

// A float as the log shows it: the shortest text that reads back the same value.
std::string floatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

}  // namespace

// Where one unit's input comes from: the caller's samples (first unit) or the previous unit.
struct AudioUnitChain::SourceContext {
    // Borrowed from the caller and set anew by each renderSlice() that has units to run.
    const float* input = nullptr;
    std::int64_t inputFrames = 0;
    // Advances with each pull within a slice, so a unit may fetch its input in several smaller
    // parts.
    std::int64_t inputCursor = 0;
    AudioEffectUnit* upstream = nullptr;
};

struct AudioUnitChain::Node {
    std::unique_ptr<AudioEffectUnit> unit;
    FCPXMLParser::AudioFilter filter;
    // Set only after initialize() succeeds, so that releaseNodes() uninitializes just the units
    // that got that far.
    bool initialized = false;
};

AudioUnitChain::AudioUnitChain(const std::vector<FCPXMLParser::AudioFilter>& filters, const AudioFormat& format) {
    FCPAudioUnitLoader::loadOnce();
    const Logger& log = chainLog();

    for (const FCPXMLParser::AudioFilter& filter : filters) {
        const auto factory = AudioComponentRegistry::shared().find(
            AudioComponentDescription{filter.auType, filter.auSubtype, filter.auManufacturer});
        if (!factory) {
            log.notice("[AudioUnitChain] skipping " + singleQuoted(filter.name) + " (not installed)");
            continue;
        }
        AudioUnitStatus status = 0;
        std::unique_ptr<AudioEffectUnit> unit = (*factory)(status);
        if (!unit) {
            // A missing unit with status 0 is logged as -1, so the log does not give success as
            // the cause.
            log.error("[AudioUnitChain] InstanceNew failed for " + singleQuoted(filter.name) + ": " +
                      std::to_string(status != 0 ? status : -1));
            continue;
        }
        bool configured = true;
        // The same format on both sides lets one unit's output feed the next without conversion.
        for (const AudioUnitScope scope : {AudioUnitScope::input, AudioUnitScope::output}) {
            if (const AudioUnitStatus s = unit->setStreamFormat(scope, format); s != 0) {
                log.error("[AudioUnitChain] StreamFormat scope=" + std::to_string(std::uint32_t(scope)) +
                          " failed for " + singleQuoted(filter.name) + ": " + std::to_string(s));
                configured = false;
                break;
            }
        }
        if (configured) {
            if (const AudioUnitStatus s = unit->setMaximumFramesPerSlice(kMaxFramesPerSlice); s != 0) {
                log.error("[AudioUnitChain] MaxFramesPerSlice failed for " + singleQuoted(filter.name) + ": " +
                          std::to_string(s));
                configured = false;
            }
        }
        if (!configured) {
            continue;  // the unit is disposed of here
        }
        nodes_.push_back(std::make_unique<Node>(Node{std::move(unit), filter, false}));
    }

    // Sources run parallel to nodes_: of three units, the first has no upstream, the second pulls
    // the first and the third pulls the second. They are wired only now, so skipped filters leave
    // no gap. Each context has its own allocation, which keeps the address captured by its
    // callback fixed.
    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        auto context = std::make_unique<SourceContext>();
        if (k > 0) {
            context->upstream = nodes_[k - 1]->unit.get();
        }
        sources_.push_back(std::move(context));
    }

    for (std::size_t k = 0; k < nodes_.size(); ++k) {
        SourceContext* context = sources_[k].get();
        // Copies straight from the caller's samples or pulls the previous unit; allocates nothing.
        auto callback = [context](std::int64_t sampleTime, std::uint32_t frames, float* output) -> AudioUnitStatus {
            if (!output) {
                return -1;
            }
            if (context->upstream) {
                return context->upstream->render(sampleTime, frames, output);
            }
            if (!context->input) {
                std::fill(output, output + frames, 0.0f);
                return 0;
            }
            // A short input is padded with silence: with 512 input frames and the cursor at 400, a
            // pull of 256 copies 112 and zeroes the other 144.
            const std::int64_t available = std::max<std::int64_t>(context->inputFrames - context->inputCursor, 0);
            const auto copied = std::size_t(std::min<std::int64_t>(available, frames));
            if (copied > 0) {
                std::memcpy(output, context->input + context->inputCursor, copied * sizeof(float));
            }
            std::fill(output + copied, output + frames, 0.0f);
            context->inputCursor += std::int64_t(copied);
            return 0;
        };
        if (const AudioUnitStatus s = nodes_[k]->unit->setInputCallback(std::move(callback)); s != 0) {
            log.error("[AudioUnitChain] SetRenderCallback failed for " + singleQuoted(nodes_[k]->filter.name) + ": " +
                      std::to_string(s));
        }
    }

    for (const auto& node : nodes_) {
        const FCPXMLParser::AudioFilter& filter = node->filter;
        bool stateApplied = false;
        if (filter.effectState) {
            stateApplied = FCPEffectState::apply(*filter.effectState, *node->unit, filter.name);
        }
        if (const AudioUnitStatus s = node->unit->initialize(); s != 0) {
            log.error("[AudioUnitChain] Initialize failed for " + singleQuoted(filter.name) + ": " + std::to_string(s));
            // The destructor does not run for a half-built chain: release what was made here.
            releaseNodes();
            throw AudioEngineError("AudioUnitChain", 7, "Initialize failed: " + std::to_string(s));
        }
        node->initialized = true;
        // A restored state already holds the unit's settings; the project's values would undo it.
        if (stateApplied) {
            continue;
        }
        for (const auto& override : filter.paramOverrides) {
            // A keyframed value depends on the time; curves of two or more points are set in
            // applyKeyframesLocked().
            if (override.keyframes) {
                continue;
            }
            if (const AudioUnitStatus s = node->unit->setParameter(override.key, override.value); s != 0) {
                log.error("[AudioUnitChain] param " + std::to_string(override.key) + "=" + floatText(override.value) +
                          " set failed (" + std::to_string(s) + ") for " + filter.name);
            }
        }
    }
}

AudioUnitChain::~AudioUnitChain() {
    releaseNodes();
}

// Serves both the destructor and a constructor about to throw. The contexts go last, because the
// units' callbacks hold raw pointers to them.
void AudioUnitChain::releaseNodes() {
    for (const auto& node : nodes_) {
        if (node->initialized) {
            node->unit->uninitialize();
        }
        node->unit.reset();
    }
    nodes_.clear();
    sources_.clear();
}

std::int64_t AudioUnitChain::renderedFrames() const {
    std::lock_guard lock(lock_);
    return renderedFrames_;
}

// For callers outside a render; renderSlice() already holds the lock and calls the inner method
// directly.
void AudioUnitChain::applyKeyframes(double sourceSeconds) {
    std::lock_guard lock(lock_);
    applyKeyframesLocked(sourceSeconds);
}

void AudioUnitChain::applyKeyframesLocked(double t) {
    // Keyframes also reach units with a restored state, unlike the fixed overrides. Before the
    // first point and after the last, the value of that end holds.
    for (const auto& node : nodes_) {
        for (const auto& override : node->filter.paramOverrides) {
            if (!override.keyframes || override.keyframes->size() < 2) {
                continue;
            }
            const auto& k = *override.keyframes;
            float value = 0;
            if (t <= k.front().time) {
                value = k.front().value;
            } else if (t >= k.back().time) {
                value = k.back().value;
            } else {
                // Finds the first point at or after t. As t lies before the last point's time, the
                // search stops there at the latest.
                std::size_t i = 1;
                while (i < k.size() && k[i].time < t) {
                    ++i;
                }
                const double span = k[i].time - k[i - 1].time;
                // Linear between neighbours: from 0.2 at time 1 to 0.6 at time 3, t = 2 gives 0.2
                // + 0.4 * 1 / 2 = 0.4.
                value = span <= 0 ? k[i].value
                                  : float(double(k[i - 1].value) + (double(k[i].value) - double(k[i - 1].value)) *
                                                                       (t - k[i - 1].time) / span);
            }
            node->unit->setParameter(override.key, value);
        }
    }
}

// A slice must not exceed kMaxFramesPerSlice, the limit each unit was given. Keyframes are
// evaluated once per call, at sourceSeconds, so shorter slices follow a curve more finely.
AudioUnitStatus AudioUnitChain::renderSlice(const float* input, std::uint32_t frames, float* output,
                                            double sourceSeconds) {
    std::lock_guard lock(lock_);
    applyKeyframesLocked(sourceSeconds);
    AudioUnitStatus status = 0;
    // With no units the output is left unwritten and the status is 0, yet the frame count still
    // advances.
    if (!nodes_.empty()) {
        SourceContext& first = *sources_.front();
        first.input = input;
        first.inputFrames = frames;
        first.inputCursor = 0;
        // The frames rendered so far serve as the slice's sample time: after three slices of 512,
        // the next starts at 1536.
        status = nodes_.back()->unit->render(renderedFrames_, frames, output);
    }
    renderedFrames_ += frames;
    return status;
}

double AudioUnitChain::latency() const {
    std::lock_guard lock(lock_);
    double total = 0;
    for (const auto& node : nodes_) {
        // Units in series delay one after another, so their latencies add up: 0.01 and 0.02 give
        // 0.03. A unit that reports none counts as zero.
        total += node->unit->latencySeconds().value_or(0.0);
    }
    return total;
}

}  // namespace vantrel
