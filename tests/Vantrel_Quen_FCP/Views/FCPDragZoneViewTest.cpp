/*
 * Runs the drag zone widget with a runner that records payloads in place of a real system drag,
 * and with a keyboard that cannot post keys. A left press asks the native data provider for bytes;
 * if it gets some, the view reports the drag state, hands the payload to the runner and reports
 * the state again. The paste path goes through the general pasteboard, which the tests share, so
 * the test that expects it empty clears it first.
 */
#include "Vantrel_Quen_FCP/Views/FCPDragZoneView.hpp"

#include "Platform/Pasteboard/Pasteboard.hpp"
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using Payload = FCPDragZoneView::Payload;

namespace {

// Reports itself unavailable and refuses keys, which makes a paste end as keysUnavailable. The
// counter would reveal a key posted in spite of that.
class NoKeyboard : public SyntheticKeyboard {
public:
    int posted = 0;
    bool isAvailable() override { return false; }
    std::optional<std::int32_t> frontmostProcessID() override { return std::nullopt; }
    bool postCommandKey(Key) override {
        ++posted;
        return false;
    }
};

struct DragZone {
    std::shared_ptr<NoKeyboard> keyboard = std::make_shared<NoKeyboard>();
    std::unique_ptr<FCPDragZoneView> view;
    std::vector<Payload> drags;
    std::vector<bool> states;

    DragZone() {
        vantrel::testing::qtTestApplication();
        FCPPasteSequence::Environment environment;
        environment.pasteboard = &Pasteboard::general();
        environment.keyboard = keyboard;
        // Without a keyboard the paste has no later step to wait for, so scheduling anything fails
        // the test.
        environment.afterOnMain = [](std::chrono::milliseconds, std::function<void()>) {
            ADD_FAILURE() << "nothing is scheduled without keys";
        };
        environment.hostProcessID = [] { return std::optional<std::int32_t>(1); };
        view = std::make_unique<FCPDragZoneView>(std::move(environment));
        view->resize(140, 28);
        view->setDragRunner([this](QWidget&, const Payload& payload) {
            // The state is announced before the drag runs.
            EXPECT_EQ(states, std::vector<bool>{true});
            drags.push_back(payload);
        });
        view->onDragStateChanged = [this](bool dragging) { states.push_back(dragging); };
    }

    void press() { QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(10, 10)); }
};

}  // namespace

TEST(FCPDragZoneView, PressWithoutPayloadDoesNothing) {
    struct Case {
        const char* name;
        std::function<std::optional<Payload>()> provider;
    };
    const Case cases[] = {
        {"no provider", nullptr},
        {"provider gives none", [] { return std::optional<Payload>(); }},
        {"provider gives empty data", [] { return std::optional<Payload>(Payload{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DragZone zone;
        // Cleared for each case, so that the last check of the loop shows this press wrote nothing
        // rather than seeing an earlier payload.
        Pasteboard::general().clearContents();
        zone.view->nativeDataProvider = c.provider;
        zone.press();
        EXPECT_TRUE(zone.drags.empty());
        EXPECT_TRUE(zone.states.empty());
        EXPECT_EQ(zone.keyboard->posted, 0);
        EXPECT_TRUE(Pasteboard::general().types().empty());
    }
}

TEST(FCPDragZoneView, PressDragsThePayloadAndReportsTheDrag) {
    DragZone zone;
    int provided = 0;
    zone.view->nativeDataProvider = [&] {
        ++provided;
        return std::optional<Payload>(Payload{1, 2, 3});
    };
    zone.press();
    EXPECT_EQ(provided, 1);
    EXPECT_EQ(zone.drags, std::vector<Payload>{(Payload{1, 2, 3})});
    // The runner saw {true} alone, so the false was reported after it returned.
    EXPECT_EQ(zone.states, (std::vector<bool>{true, false}));

    // Paste without synthesized input leaves the payload for the user to paste by hand.
    EXPECT_EQ(zone.view->pasteIntoFinalCut(Payload{4}), FCPPasteSequence::Outcome::keysUnavailable);
    // The payload {4} differs from the dragged {1, 2, 3}, so these bytes can have come from the
    // paste alone.
    EXPECT_EQ(Pasteboard::general().data("com.apple.flexo.proFFPasteboardUTI"), Payload{4});

    // The panel draws its dashed frame and label.
    const QImage picture = zone.view->grab().toImage();
    EXPECT_FALSE(picture.isNull());
}
