/*
 * Places payloads on the pasteboard and drives the editing host with synthesized Command keys.
 * Both public calls first ask keyAvailability whether a key can reach the host, and return early
 * with its answer when none can. The later steps are closures handed to the environment's
 * scheduler, and they use only what they captured. In the drag path they are nested: the step that
 * may send the undo key schedules the one that restores the pasteboard and starts the drag, so
 * that order is fixed.
 */
#include "Vantrel_Quen_FCP/Captions/FCPPasteSequence.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Pasteboard/Pasteboard.hpp"
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"
#include "Platform/ProApps/ProExtensionHost.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

namespace vantrel {

namespace {

using Key = SyntheticKeyboard::Key;

Logger pasteLog() { return Logger("com.vantrel", "paste"); }

using Environment = FCPPasteSequence::Environment;
using Outcome = FCPPasteSequence::Outcome;

// An unset lookup function or a missing process ID on either side counts as not in front, so two
// unknown IDs never compare as equal. The keyboard is used unchecked: callers go through
// keyAvailability first.
bool hostIsFrontmost(const Environment& environment) {
    const auto host = environment.hostProcessID ? environment.hostProcessID() : std::nullopt;
    const auto frontmost = environment.keyboard->frontmostProcessID();
    return host && frontmost && *host == *frontmost;
}

// keysSent here only means that a key may be sent; nothing has been posted yet. The null test must
// come before hostIsFrontmost, which dereferences the keyboard.
Outcome keyAvailability(const Environment& environment) {
    if (environment.keyboard == nullptr || !environment.keyboard->isAvailable()) {
        return Outcome::keysUnavailable;
    }
    return hostIsFrontmost(environment) ? Outcome::keysSent : Outcome::hostNotFrontmost;
}

}  // namespace

FCPPasteSequence::FCPPasteSequence(Environment environment) : environment_(std::move(environment)) {}

FCPPasteSequence::Outcome FCPPasteSequence::paste(const Payload& payload) {
    Pasteboard& pasteboard = *environment_.pasteboard;
    pasteboard.clearContents();
    pasteboard.setData(payload, FCPNativePasteboardBuilder::kPasteboardType);
    // A host without an open timeline has no playhead to move; the paste goes ahead all the same.
    if (const auto host = ProExtensionHostSingleton()) {
        host->movePlayheadTo(0);
    }
    const Outcome outcome = keyAvailability(environment_);
    if (outcome != Outcome::keysSent) {
        return outcome;
    }
    // The outcome returned below is settled before this step runs, so a caller can get keysSent
    // although the second front check then withholds the key.
    environment_.afterOnMain(kPasteDelay, [environment = environment_] {
        // The user may have switched windows during the delay; the key would land elsewhere.
        if (hostIsFrontmost(environment)) {
            environment.keyboard->postCommandKey(Key::v);
        } else {
            pasteLog().info("paste: the editing host is no longer in front; no key sent");
        }
    });
    return outcome;
}

FCPPasteSequence::Outcome FCPPasteSequence::prepareDrag(Payload payload, std::weak_ptr<void> owner,
                                                       std::function<void(const Payload&)> beginDrag) {
    Outcome outcome = keyAvailability(environment_);
    // The probe is built only when keys can go out. An unset probePayload function gives nothing,
    // which ends as noProbe.
    const auto probe = outcome == Outcome::keysSent && environment_.probePayload ? environment_.probePayload()
                                                                                 : std::nullopt;
    if (outcome == Outcome::keysSent && !probe) {
        outcome = Outcome::noProbe;
    }
    if (outcome != Outcome::keysSent) {
        if (!owner.expired()) {
            beginDrag(payload);
        }
        return outcome;
    }
    Pasteboard& pasteboard = *environment_.pasteboard;
    // The snapshot must be taken before clearContents. Both nested steps share it through the
    // pointer.
    auto saved = std::make_shared<PasteboardContents>(pasteboard.contents());
    pasteboard.clearContents();
    pasteboard.setData(*probe, FCPNativePasteboardBuilder::kPasteboardType);
    environment_.keyboard->postCommandKey(Key::v);

    // The closure is mutable because it moves the payload, owner and callback on into the next
    // step, so it can run only once.
    environment_.afterOnMain(kUndoDelay, [environment = environment_, saved, payload = std::move(payload),
                                          owner = std::move(owner), beginDrag = std::move(beginDrag)]() mutable {
        // Only a probe the host took is undone; otherwise Command-Z would undo the user's own work.
        if (environment.pasteboard->readsOfCurrentOffer() > 0 && hostIsFrontmost(environment)) {
            environment.keyboard->postCommandKey(Key::z);
        } else {
            pasteLog().info("drag probe: the editing host did not take the probe; no undo sent");
        }
        // Scheduled whether or not the undo key went out, so the user's pasteboard comes back in
        // both cases.
        environment.afterOnMain(kDragDelay, [environment, saved, payload = std::move(payload), owner = std::move(owner),
                                             beginDrag = std::move(beginDrag)] {
            environment.pasteboard->setContents(*saved);
            if (!owner.expired()) {
                beginDrag(payload);
            }
        });
    });
    return outcome;
}

}  // namespace vantrel
