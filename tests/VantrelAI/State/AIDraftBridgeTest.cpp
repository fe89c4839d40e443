#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(QVAIDraft, AnswerMarksQuestionAnsweredOnlyWhenPresent) {
    AIDraftState state;
    QVAIDraft::setAnswer(state, std::nullopt);
    EXPECT_EQ(state.pendingAnswer.get(), std::nullopt);
    EXPECT_FALSE(state.didAnswerQuestion);
    QVAIDraft::setAnswer(state, "");
    EXPECT_EQ(state.pendingAnswer.get(), "");
    EXPECT_TRUE(state.didAnswerQuestion);
}

TEST(QVAIDraft, CancelledRunDropsItsError) {
    AIDraftState state;
    state.cancelRequested = true;
    QVAIDraft::setError(state, "network down");
    EXPECT_EQ(state.routingError.get(), std::nullopt);
    EXPECT_FALSE(state.cancelRequested);
    QVAIDraft::setError(state, "network down");
    EXPECT_EQ(state.routingError.get(), "network down");
}

TEST(QVAIDraft, EndingARunClearsOnlyTheProgressLine) {
    AIDraftState state;
    QVAIDraft::setRouting(state, true);
    QVAIDraft::setRoutingStatus(state, "Timing pass");
    QVAIDraft::setAnswer(state, "42");
    QVAIDraft::setCompleted(state, true);
    state.routingError = "earlier";
    QVAIDraft::setRouting(state, false);
    EXPECT_FALSE(state.isRouting);
    EXPECT_EQ(state.routingStatus.get(), std::nullopt);
    EXPECT_EQ(state.routingError.get(), "earlier");
    EXPECT_EQ(state.pendingAnswer.get(), "42");
    EXPECT_TRUE(state.didAnswerQuestion);
    EXPECT_TRUE(state.didCompleteMutation);
}

TEST(QVAIDraft, StartingARunClearsAPendingCancel) {
    AIDraftState state;
    state.cancelRequested = true;
    QVAIDraft::setRouting(state, true);
    EXPECT_FALSE(state.cancelRequested);
    EXPECT_TRUE(state.isRouting);
}

TEST(AIDraftState, ResetKeepsRoutingAndJobCount) {
    AIDraftState state;
    state.prompt = "draw a star";
    state.isRouting = true;
    state.localJobCount = 3;
    state.routingStatus = "working";
    state.didAnswerQuestion = true;
    state.reset();
    EXPECT_EQ(state.prompt.get(), "");
    EXPECT_EQ(state.routingStatus.get(), std::nullopt);
    EXPECT_FALSE(state.didAnswerQuestion);
    EXPECT_TRUE(state.isRouting);
    EXPECT_EQ(state.localJobCount.get(), 3);
}

TEST(AIDraftState, NotifiesEveryAssignmentEvenUnchanged) {
    AIDraftState state;
    int notifications = 0;
    auto subscription = state.isRouting.subscribe([&](bool) { ++notifications; });
    state.isRouting = false;
    state.isRouting = false;
    EXPECT_EQ(notifications, 2);
    subscription.cancel();
    state.isRouting = true;
    EXPECT_EQ(notifications, 2);
}

TEST(QVAIUpdate, VersionAndNotesURLRules) {
    AIUpdateState state;
    state.dismissed = true;
    QVAIUpdate::setAvailableVersion(state, "2.1", "https://example.invalid/notes?v=2.1");
    EXPECT_EQ(state.availableVersion.get(), "2.1");
    EXPECT_EQ(state.notesURL, "https://example.invalid/notes?v=2.1");
    EXPECT_TRUE(state.dismissed) << "a closed notice stays closed";

    QVAIUpdate::setAvailableVersion(state, "", "not a url");
    EXPECT_EQ(state.availableVersion.get(), std::nullopt);
    EXPECT_EQ(state.notesURL, std::nullopt);

    int checks = 0;
    QVAIUpdate::setCheckHandler(state, [&] { ++checks; });
    state.onCheckRequested();
    EXPECT_EQ(checks, 1);
    QVAIUpdate::setCheckHandler(state, nullptr);
    EXPECT_FALSE(state.onCheckRequested);
}
