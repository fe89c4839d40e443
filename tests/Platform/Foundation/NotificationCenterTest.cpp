/*
 * Posts notifications and records which observers ran: the name must match, and an observer given
 * a sender hears that sender alone, while a null sender hears them all. Observers run in the order
 * they were added, until removed by token or through an observation object.
 */
#include "Platform/Foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInOrderUntilRemoved) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> seen;
    const auto any = center.addObserver("opened", nullptr, [&](const Notification& n) {
        seen.push_back("any:" + std::any_cast<std::string>(n.userInfo.at("kind")));
    });
    NotificationObservation onlyA(center, center.addObserver("opened", &senderA, [&](const Notification&) {
        seen.push_back("a");
    }));
    center.addObserver("closed", nullptr, [&](const Notification&) { seen.push_back("closed"); });

    center.post({"opened", &senderA, {{"kind", std::string("keypose")}}});
    center.post({"opened", &senderB, {{"kind", std::string("constants")}}});
    // The second post comes from another sender, so "a" appears once.
    EXPECT_EQ(seen, (std::vector<std::string>{"any:keypose", "a", "any:constants"}));

    seen.clear();
    center.removeObserver(any);
    onlyA.reset();
    center.post({"opened", &senderA, {{"kind", std::string("keypose")}}});
    EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, LetsAnObserverRemoveItselfAndOthersWhileRunning) {
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token second = 0;
    // Captured by reference, because the token is assigned only when addObserver returns, before
    // any post.
    NotificationCenter::Token first = center.addObserver("tick", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(first);
        center.removeObserver(second);  // skipped in this very post, too
    });
    second = center.addObserver("tick", nullptr, [&](const Notification&) { calls += 100; });
    center.post({"tick", nullptr, {}});
    center.post({"tick", nullptr, {}});
    // The first observer adds 1 and removes both; one call of the second would make it at least
    // 101.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vantrel
