#include "Platform/Media/AudioOutput.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/MediaError.hpp"

#include <SDL2/SDL.h>

#include <chrono>

namespace vantrel {

namespace {

const Logger& log() {
    static const Logger logger("com.vantrel", "media");
    return logger;
}

// The sound device through SDL, which reaches PipeWire, PulseAudio and ALSA alike.
class SystemAudioOutput : public AudioOutput {
public:
    static constexpr int kRate = 48000;
    static constexpr int kFramesPerCallback = 512;

    ~SystemAudioOutput() override { stop(); }

    double sampleRate() const override { return kRate; }
    double latencySeconds() const override { return latency_; }

    void start(RenderCallback render) override {
        if (device_ != 0) {
            return;
        }
        render_ = std::move(render);
        SDL_AudioSpec wanted{};
        wanted.freq = kRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = 1;
        wanted.samples = kFramesPerCallback;
        wanted.callback = [](void* self, Uint8* stream, int length) {
            static_cast<SystemAudioOutput*>(self)->render_(reinterpret_cast<float*>(stream),
                                                           static_cast<std::size_t>(length) / sizeof(float));
        };
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0) {
            throw MediaError(MediaError::Kind::unreadable, "The sound output could not be opened.", SDL_GetError());
        }
        // One callback's worth queued in the device, twice over, is what a frame waits.
        latency_ = 2.0 * obtained.samples / obtained.freq;
        SDL_PauseAudioDevice(device_, 0);
    }

    void stop() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);  // waits for a running callback
            device_ = 0;
        }
    }

    bool isRunning() const override { return device_ != 0; }

private:
    RenderCallback render_;
    SDL_AudioDeviceID device_ = 0;
    double latency_ = 0;
};

// SDL's audio part, started once; false when the machine has no usable sound device.
bool systemAudioAvailable() {
    static const bool available = [] {
        // SDL would turn SIGINT and SIGTERM into quit events that no one here reads, so a program
        // playing sound could no longer be stopped from outside: the program keeps its own handling.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log().info(std::string("No sound output: ") + SDL_GetError());
            return false;
        }
        if (SDL_GetNumAudioDevices(0) == 0 && SDL_GetCurrentAudioDriver() == nullptr) {
            log().info("No sound device; playing into nothing");
            return false;
        }
        return true;
    }();
    return available;
}

}  // namespace

std::unique_ptr<AudioOutput> makeSystemAudioOutput() {
    if (systemAudioAvailable()) {
        return std::make_unique<SystemAudioOutput>();
    }
    return std::make_unique<CapturingAudioOutput>(48000, CapturingAudioOutput::Pacing::realTime);
}

CapturingAudioOutput::CapturingAudioOutput(double sampleRate, Pacing pacing, double latencySeconds)
    : sampleRate_(sampleRate), pacing_(pacing), latencySeconds_(latencySeconds) {}

CapturingAudioOutput::~CapturingAudioOutput() { stop(); }

void CapturingAudioOutput::start(RenderCallback render) {
    {
        std::lock_guard lock(mutex_);
        if (running_) {
            return;
        }
        render_ = std::move(render);
        running_ = true;
    }
    if (pacing_ == Pacing::realTime) {
        pacer_ = std::thread([this] {
            const auto slice = std::chrono::milliseconds(10);
            const auto frames = static_cast<std::size_t>(sampleRate_ / 100);
            auto next = std::chrono::steady_clock::now();
            std::unique_lock lock(mutex_);
            while (running_) {
                std::vector<float> buffer(frames, 0.0f);
                render_(buffer.data(), frames);
                // Playing into nothing keeps nothing, or a long session would grow without end.
                next += slice;
                stopped_.wait_until(lock, next, [this] { return !running_; });
            }
        });
    }
}

void CapturingAudioOutput::stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    stopped_.notify_all();
    if (pacer_.joinable()) {
        pacer_.join();
    }
}

std::vector<float> CapturingAudioOutput::pull(std::size_t frames) {
    std::lock_guard lock(mutex_);
    if (!running_ || !render_) {
        return {};
    }
    std::vector<float> buffer(frames, 0.0f);
    render_(buffer.data(), frames);
    captured_.insert(captured_.end(), buffer.begin(), buffer.end());
    return buffer;
}

std::vector<float> CapturingAudioOutput::captured() const {
    std::lock_guard lock(mutex_);
    return captured_;
}

void CapturingAudioOutput::clearCaptured() {
    std::lock_guard lock(mutex_);
    captured_.clear();
}

}  // namespace vantrel
