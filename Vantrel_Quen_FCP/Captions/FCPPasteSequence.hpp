#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class Pasteboard;
class SyntheticKeyboard;

// Carries a native pasteboard payload into the editing host, the two ways its timeline takes one:
//
// - Paste: the payload goes on the pasteboard, the host's playhead to the start of its timeline,
//   and 0.1 s later Command-V goes to the host.
// - Drag preparation, on a press of the drag panel: the host pastes a one-frame probe title
//   (Command-V) and, 0.06 s later, undoes it (Command-Z); 0.06 s after that the drag of the real
//   payload begins. The probe readies the host's timeline for the drop.
//
// Keys go out only where they can reach the host: when synthesized input is available and the
// host's window is frontmost (checked again before each key). The drag probe keeps the user's
// pasteboard: it is put back before the drag begins. Command-Z is sent only when the host took the
// probe (it read the probe from the pasteboard), so a probe that never landed cannot undo the
// user's own last change in the host.
//
// Timed steps run through the environment's main-queue scheduler and may run after this object is
// gone. Main thread only.
class FCPPasteSequence {
public:
    using Payload = std::vector<std::uint8_t>;
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    struct Environment {
        Pasteboard* pasteboard = nullptr;  // process-wide, outlives every sequence
        std::shared_ptr<SyntheticKeyboard> keyboard;
        Scheduler afterOnMain;
        // The process of the editing host, whose window must be frontmost for keys to be sent.
        std::function<std::optional<std::int32_t>()> hostProcessID;
        // The drag probe (a one-frame title), or nothing when it cannot be built.
        std::function<std::optional<Payload>()> probePayload;
    };

    // What a paste or drag press did about keys.
    enum class Outcome {
        keysSent,          // the first key went out; later steps follow on the main queue
        keysUnavailable,   // no synthesized input here (no X server, Wayland, no XTest)
        hostNotFrontmost,  // another application's window is in front
        noProbe,           // the probe payload could not be built (drag only)
    };

    static constexpr std::chrono::milliseconds kPasteDelay{100};
    static constexpr std::chrono::milliseconds kUndoDelay{60};
    static constexpr std::chrono::milliseconds kDragDelay{60};

    explicit FCPPasteSequence(Environment environment);

    // Puts the payload on the pasteboard (it stays there), moves the host's playhead to 0 when the
    // host shows a timeline, and schedules Command-V. The payload is on the pasteboard whatever the
    // outcome, so the user can still paste by hand.
    Outcome paste(const Payload& payload);

    // Runs the probe and then `beginDrag(payload)`, unless `owner` (the drag panel) has gone by then.
    // Without keys (any outcome but keysSent) there is no probe and the drag begins at once.
    Outcome prepareDrag(Payload payload, std::weak_ptr<void> owner, std::function<void(const Payload&)> beginDrag);

private:
    // The timed steps keep their own copy of the environment, so they may outlive this object.
    Environment environment_;
};

}  // namespace vantrel
