// A plug-in library's main queue drained through its host's scheduler: here the library's queue is
// this program's, and the "host" only records what it is asked to run.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

struct Asked {
    std::chrono::milliseconds delay;
    FxMainThreadPump pump;
};

class RecordingHost final : public FxPrincipalRegistrar {
public:
    void registerPrincipalClass(FxPlugInDescription) override {}
    FxMainThreadScheduler mainThreadScheduler() const override {
        return [asked = asked_](std::chrono::milliseconds delay, FxMainThreadPump pump) {
            asked->push_back({delay, pump});
        };
    }
    // Runs what the host was asked to run so far, in order, and forgets it.
    void runAsked() {
        const std::vector<Asked> due = std::move(*asked_);
        asked_->clear();
        for (const Asked& item : due) item.pump();
    }
    // Runs only the newest request.
    void runLast() {
        const Asked item = asked_->back();
        asked_->pop_back();
        item.pump();
    }
    const std::vector<Asked>& asked() const { return *asked_; }

private:
    std::shared_ptr<std::vector<Asked>> asked_ = std::make_shared<std::vector<Asked>>();
};

TEST(FxPlugInJoinHostMainThread, TheHostDrainsTheLibrarysQueueOnceForManyItemsAndAgainWhenTheSoonestDelayedOneIsDue) {
    drainMainQueue();
    RecordingHost host;
    FxPlugInJoinHostMainThread(host);
    host.runAsked();  // the drain asked for at joining

    // Shared: the last delayed item may outlive the test.
    const auto ran = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) DispatchQueue::main().async([ran] { ++*ran; });
    ASSERT_EQ(host.asked().size(), 1u) << "one drain for items submitted before it runs";
    EXPECT_EQ(host.asked()[0].delay, 0ms);
    host.runAsked();
    EXPECT_EQ(*ran, 3);

    // A delayed item: a drain now finds nothing due and asks for one when it is. The delays are long
    // enough that no step below outlasts them on a slow, busy machine (half a second did not hold
    // with the sanitizer suite running eight at once).
    DispatchQueue::main().after(2s, [ran] { ++*ran; });
    host.runAsked();
    ASSERT_EQ(host.asked().size(), 1u);
    EXPECT_GT(host.asked()[0].delay, 0ms);
    EXPECT_LE(host.asked()[0].delay, 2s);
    // A later item asks for an immediate drain, but not for a second timed one while a sooner waits.
    DispatchQueue::main().after(20s, [ran] { ++*ran; });
    ASSERT_EQ(host.asked().size(), 2u);
    EXPECT_EQ(host.asked()[1].delay, 0ms);
    host.runLast();
    ASSERT_EQ(host.asked().size(), 1u);
    // Nor does a drain a fraction of a millisecond later, whatever the fraction: the soonest item's
    // due time is the same instant for every drain that looks at it.
    for (const auto pause : {250us, 500us, 750us, 950us}) {
        std::this_thread::sleep_for(pause);
        DispatchQueue::main().async([ran] { ++*ran; });
        ASSERT_EQ(host.asked().size(), 2u);
        host.runLast();
        ASSERT_EQ(host.asked().size(), 1u) << "after a pause of " << pause.count() << " us";
    }
    // The timed drain, when due, runs the item and asks again for the later one.
    std::this_thread::sleep_for(2050ms);
    host.runAsked();
    EXPECT_EQ(*ran, 8);
    ASSERT_EQ(host.asked().size(), 1u);
    EXPECT_GT(host.asked()[0].delay, 15s);

    setMainQueueWakeHandler({});
    drainMainQueue();
}

}  // namespace
}  // namespace vantrel
