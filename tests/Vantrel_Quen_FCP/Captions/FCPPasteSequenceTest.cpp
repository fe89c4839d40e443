/*
 * Drives the paste and drag sequences with a recorded keyboard, host and scheduler, so no real key
 * is sent and no test waits. Each sequence puts data on the real general pasteboard, may post a
 * key, and leaves later steps in the scheduler, which a test runs one by one after changing what
 * the keyboard or clipboard reports. A paste leaves its payload on the pasteboard, while a drag
 * pastes a probe, undoes it if the host took it, restores the user's contents and then hands over
 * the real payload. The fixture owns the doubles and builds a new sequence for each call.
 */
#include "Vantrel_Quen_FCP/Captions/FCPPasteSequence.hpp"

#include "Platform/Pasteboard/Pasteboard.hpp"
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"
#include "Platform/ProApps/ProExtensionHost.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>

using namespace vantrel;
using Outcome = FCPPasteSequence::Outcome;
using Payload = FCPPasteSequence::Payload;
using namespace std::chrono_literals;

namespace {

// The environment reports this number as the host's process. The cases use 7 for some other
// process in front.
constexpr std::int32_t kHostProcess = 4242;
const char* kType = FCPNativePasteboardBuilder::kPasteboardType;

// Qt allows one application object per process and needs it before the clipboard is used, so it is
// made once on first call. The argument count and array are static because Qt keeps referring to
// them for as long as the application exists. Passing 0 to setenv leaves a platform already chosen
// in the environment in force.
QGuiApplication& application() {
    static QGuiApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "FCPPasteSequenceTest";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return *made;
}

// Records the keys it is asked to post and says which process is in front.
class RecordingKeyboard : public SyntheticKeyboard {
public:
    bool available = true;
    std::optional<std::int32_t> frontmost = kHostProcess;
    std::vector<std::string> posted;

    bool isAvailable() override { return available; }
    std::optional<std::int32_t> frontmostProcessID() override { return frontmost; }
    // Reports success every time, so the tests vary only whether input is available and which
    // process is in front.
    bool postCommandKey(Key key) override {
        posted.push_back(key == Key::v ? "command-v" : "command-z");
        return true;
    }
};

// Records the playhead moves of its open timeline.
class TestHost : public FCPXHost {
public:
    std::vector<double> moves;
    bool showsTimeline = true;
    std::string name() const override { return "Host"; }
    std::string versionString() const override { return "12.3"; }
    // Returns false and records nothing without a timeline, so an empty list of moves means that
    // no playhead was moved.
    bool movePlayheadTo(double seconds) override {
        if (showsTimeline) {
            moves.push_back(seconds);
        }
        return showsTimeline;
    }
};

// Keeps the scheduled steps so the test runs them in order and checks their delays.
struct RecordingScheduler {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    std::vector<std::chrono::milliseconds> delays;

    bool runNext() {
        if (pending.empty()) {
            return false;
        }
        // The step is taken out of the list before it runs, because it may schedule another one,
        // and growing the vector would invalidate a reference into it. Delays are noted here, so
        // they cover just the steps that have run.
        auto step = std::move(pending.front());
        pending.erase(pending.begin());
        delays.push_back(step.first);
        step.second();
        return true;
    }
};

class PasteSequence : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before the pasteboard is touched, and clearing the pasteboard
        // keeps one test's data from reaching the next. The host is registered globally, which is
        // why TearDown removes it.
        application();
        setProExtensionHost(host_);
        pasteboard().clearContents();
    }
    void TearDown() override { setProExtensionHost(nullptr); }

    static Pasteboard& pasteboard() { return Pasteboard::general(); }

    // The keyboard pointer is copied into the environment, so a test that replaces keyboard_ must
    // call this again for the new one to be used. The probe and the scheduler are reached through
    // the fixture, so a change to probe_ is seen when the probe is asked for.
    FCPPasteSequence sequence() {
        FCPPasteSequence::Environment environment;
        environment.pasteboard = &pasteboard();
        environment.keyboard = keyboard_;
        environment.afterOnMain = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            scheduler_.pending.emplace_back(delay, std::move(work));
        };
        environment.hostProcessID = [] { return std::optional<std::int32_t>(kHostProcess); };
        environment.probePayload = [this] { return probe_; };
        return FCPPasteSequence(std::move(environment));
    }

    // The editing host pastes: it fetches the offered data through the clipboard, not this layer.
    static void hostReadsPasteboard() { QGuiApplication::clipboard()->mimeData()->data(kType); }

    std::shared_ptr<TestHost> host_ = std::make_shared<TestHost>();
    std::shared_ptr<RecordingKeyboard> keyboard_ = std::make_shared<RecordingKeyboard>();
    RecordingScheduler scheduler_;
    // Probe and payload differ in their bytes, so a test can tell which of them is on the
    // pasteboard.
    std::optional<Payload> probe_ = Payload{'p', 'r', 'o', 'b', 'e'};
    const Payload payload_{'t', 'i', 't', 'l', 'e', 's'};
};

}  // namespace

TEST_F(PasteSequence, PasteMovesThePlayheadThenSendsCommandV) {
    EXPECT_EQ(sequence().paste(payload_), Outcome::keysSent);
    // Payload and playhead move are in place as soon as paste returns, while the key waits 100 ms.
    // The empty key list two lines down confirms that order.
    EXPECT_EQ(pasteboard().data(kType), payload_);
    EXPECT_EQ(host_->moves, std::vector<double>{0});
    EXPECT_TRUE(keyboard_->posted.empty());
    ASSERT_TRUE(scheduler_.runNext());
    EXPECT_EQ(scheduler_.delays, std::vector<std::chrono::milliseconds>{100ms});
    EXPECT_EQ(keyboard_->posted, std::vector<std::string>{"command-v"});
    EXPECT_FALSE(scheduler_.runNext());
    EXPECT_EQ(pasteboard().data(kType), payload_);  // the payload stays
}

TEST_F(PasteSequence, PasteSendsKeysOnlyToTheHostInFront) {
    struct Case {
        const char* name;
        bool available;
        std::optional<std::int32_t> frontmostAtPress;
        std::optional<std::int32_t> frontmostAtKey;
        bool showsTimeline;
        Outcome outcome;
        std::vector<std::string> posted;
        std::vector<double> moves;
    };
    // The front process is checked twice. At the press it decides the outcome; when the delayed
    // step runs it decides whether the key is posted. In the last case the host is in front at
    // first and 7 is in front later, so the outcome is still keysSent although no key goes out.
    const Case cases[] = {
        {"no timeline: no move, key still sent", true, kHostProcess, kHostProcess, false, Outcome::keysSent,
         {"command-v"}, {}},
        {"no synthesized input", false, kHostProcess, kHostProcess, true, Outcome::keysUnavailable, {}, {0}},
        {"another window in front", true, 7, 7, true, Outcome::hostNotFrontmost, {}, {0}},
        {"front window unknown", true, std::nullopt, std::nullopt, true, Outcome::hostNotFrontmost, {}, {0}},
        {"user switched away during the delay", true, kHostProcess, 7, true, Outcome::keysSent, {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard_ = std::make_shared<RecordingKeyboard>();
        keyboard_->available = c.available;
        keyboard_->frontmost = c.frontmostAtPress;
        host_->showsTimeline = c.showsTimeline;
        // The host is shared by all cases, so its moves are cleared here, while the keyboard is
        // replaced outright.
        host_->moves.clear();
        EXPECT_EQ(sequence().paste(payload_), c.outcome);
        keyboard_->frontmost = c.frontmostAtKey;
        while (scheduler_.runNext()) {
        }
        EXPECT_EQ(keyboard_->posted, c.posted);
        EXPECT_EQ(host_->moves, c.moves);
        // Whatever happened to the keys, the user can paste by hand.
        EXPECT_EQ(pasteboard().data(kType), payload_);
    }
}

TEST_F(PasteSequence, DragProbeIsPastedUndoneAndTheClipboardRestored) {
    pasteboard().setData(Payload{'m', 'i', 'n', 'e'}, "text/plain");
    const PasteboardContents users = pasteboard().contents();
    std::vector<Payload> dragged;
    // Only the lifetime of this object matters, not its value: the drag callback runs only while
    // the owner still exists.
    auto owner = std::make_shared<int>(0);

    EXPECT_EQ(sequence().prepareDrag(payload_, owner, [&](const Payload& data) { dragged.push_back(data); }),
              Outcome::keysSent);
    // The probe replaces the user's text for the moment, and Command-V is posted before
    // prepareDrag returns, unlike the delayed key of a plain paste.
    EXPECT_EQ(pasteboard().data(kType), probe_);
    EXPECT_EQ(pasteboard().data("text/plain"), std::nullopt);
    EXPECT_EQ(keyboard_->posted, std::vector<std::string>{"command-v"});

    // Must come before the first step runs, since that step posts the undo only if the host has
    // fetched the probe.
    hostReadsPasteboard();
    ASSERT_TRUE(scheduler_.runNext());
    EXPECT_EQ(keyboard_->posted, (std::vector<std::string>{"command-v", "command-z"}));
    EXPECT_TRUE(dragged.empty());

    // The second step, another 60 ms later, restores the user's contents and begins the drag.
    // Keeping it apart from the undo means the drag has not started when Command-Z is posted.
    ASSERT_TRUE(scheduler_.runNext());
    EXPECT_EQ(scheduler_.delays, (std::vector<std::chrono::milliseconds>{60ms, 60ms}));
    EXPECT_EQ(dragged, std::vector<Payload>{payload_});
    EXPECT_EQ(pasteboard().contents(), users);
}

TEST_F(PasteSequence, DragProbeNeverUndoesWhatItDidNotPaste) {
    struct Case {
        const char* name;
        bool hostReads;
        std::optional<std::int32_t> frontmostAtUndo;
        std::vector<std::string> posted;
    };
    // The undo needs both conditions: the host fetched the probe and is still in front. Otherwise
    // Command-Z could revert the user's own last edit or go to another application. The drag still
    // begins exactly once in each case.
    const Case cases[] = {
        {"host did not take the probe", false, kHostProcess, {"command-v"}},
        {"host took it but is no longer in front", true, 7, {"command-v"}},
        {"host took it", true, kHostProcess, {"command-v", "command-z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard_ = std::make_shared<RecordingKeyboard>();
        auto owner = std::make_shared<int>(0);
        int drags = 0;
        sequence().prepareDrag(payload_, owner, [&](const Payload&) { ++drags; });
        if (c.hostReads) {
            hostReadsPasteboard();
        }
        // Reads through the layer itself are not the host's.
        pasteboard().data(kType);
        // Changed after Command-V was posted and before the undo step runs, so only the second
        // check of the front process sees it.
        keyboard_->frontmost = c.frontmostAtUndo;
        while (scheduler_.runNext()) {
        }
        EXPECT_EQ(keyboard_->posted, c.posted);
        EXPECT_EQ(drags, 1);
    }
}

TEST_F(PasteSequence, DragWithoutProbe) {
    struct Case {
        const char* name;
        bool available;
        std::optional<std::int32_t> frontmost;
        bool probeBuilds;
        Outcome outcome;
    };
    // The case without a probe has to stay last, because probe_ is reset for it and not set again.
    const Case cases[] = {
        {"no synthesized input", false, kHostProcess, true, Outcome::keysUnavailable},
        {"host not in front", true, 7, true, Outcome::hostNotFrontmost},
        {"probe cannot be built", true, kHostProcess, false, Outcome::noProbe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard_ = std::make_shared<RecordingKeyboard>();
        keyboard_->available = c.available;
        keyboard_->frontmost = c.frontmost;
        if (!c.probeBuilds) {
            probe_.reset();
        }
        pasteboard().clearContents();
        pasteboard().setData(Payload{'m'}, "text/plain");
        auto owner = std::make_shared<int>(0);
        std::vector<Payload> dragged;
        EXPECT_EQ(sequence().prepareDrag(payload_, owner, [&](const Payload& data) { dragged.push_back(data); }),
                  c.outcome);
        // The drag begins at once; nothing is sent and the user's pasteboard is untouched.
        EXPECT_EQ(dragged, std::vector<Payload>{payload_});
        EXPECT_FALSE(scheduler_.runNext());
        EXPECT_TRUE(keyboard_->posted.empty());
        EXPECT_EQ(pasteboard().data("text/plain"), Payload{'m'});
    }
}

TEST_F(PasteSequence, PanelGoneBeforeTheDragBegins) {
    auto owner = std::make_shared<int>(0);
    bool dragged = false;
    {
        // The sequence object may go with the panel; its steps carry on.
        FCPPasteSequence scoped = sequence();
        // The callback and the owner outlive this block, so only the sequence object is gone when
        // the pending steps run.
        scoped.prepareDrag(payload_, owner, [&](const Payload&) { dragged = true; });
    }
    hostReadsPasteboard();
    // Dropped after the host took the probe but before any step runs. The undo and the restore
    // must still happen, or the probe would stay in the user's timeline and on the pasteboard;
    // only the drag callback is left out.
    owner.reset();
    while (scheduler_.runNext()) {
    }
    EXPECT_EQ(keyboard_->posted, (std::vector<std::string>{"command-v", "command-z"}));
    EXPECT_FALSE(dragged);
    // The pasteboard was empty when the drag was prepared, so restoring it means no types remain.
    EXPECT_EQ(pasteboard().types(), std::vector<std::string>{});
}
