/*
 * Runs the update checker against a small local HTTP server and checks what it reports afterwards.
 * A check fetches the feed, compares the offered version with the installed one and calls its
 * completion with whether a newer one exists; the version and page addresses are then read from
 * the checker. The feed has separate entries for the AI component and the tools, each with its own
 * check and its own results. Tests set the server's status and body before a check, and the
 * helpers block until the completion has run.
 */
#include "VantrelKit/QVUpdateChecker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "tests/Support/LocalHttpServer.hpp"

namespace vantrel {
namespace {

using testing::LocalHttpServer;

// Runs one check and waits for its completion.
bool check(QVUpdateChecker& checker) {
    // The completion may run on another thread and writes to this local by reference. Waiting on
    // the future keeps the local alive until then, and it also means the test would hang if the
    // completion were never called.
    std::promise<bool> done;
    checker.checkAIUpdateWithCompletion([&done](bool available) { done.set_value(available); });
    return done.get_future().get();
}

class QVUpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Status and body are read when a request arrives, not when the route is set up, so a test
        // can change the answer between two checks of one checker. The tests write them only while
        // no check is running.
        server_.server().Get("/feed", [this](const httplib::Request&, httplib::Response& response) {
            response.status = status_;
            response.set_content(body_, "application/json");
        });
        server_.start();
    }
    // The feed address comes from the running server, so this is usable only after SetUp.
    QVUpdateChecker checker(std::string installed = "1.0.0") {
        return QVUpdateChecker({server_.baseURL() + "/feed", std::move(installed), nullptr});
    }

    LocalHttpServer server_;
    int status_ = 200;
    std::string body_;
};

TEST_F(QVUpdateCheckerTest, ANewerVersionIsReportedWithItsHTTPSNotes) {
    body_ = R"({"ai": {"version": "1.2.0", "notes": "https://example.com/ai/1.2"}})";
    QVUpdateChecker updates = checker();
    EXPECT_TRUE(check(updates));
    EXPECT_EQ(updates.aiAvailableVersion(), "1.2.0");
    EXPECT_EQ(updates.aiNotesURL(), "https://example.com/ai/1.2");
}

TEST_F(QVUpdateCheckerTest, WhatIsNotANewerVersionOrNotASafeAddressIsNotReported) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        std::optional<std::string> version;
        std::optional<std::string> notes;
    };
    // The installed version is 1.0.0, so "1.0" counts as the same and "2" as newer. Notes that are
    // not https are dropped without hiding the version, and an error status discards a body that
    // would otherwise offer 5.0.
    const Case cases[] = {
        {"same version", 200, R"({"ai": {"version": "1.0", "notes": "https://e.com/n"}})", std::nullopt, std::nullopt},
        {"older version", 200, R"({"ai": {"version": "0.9.9"}})", std::nullopt, std::nullopt},
        {"plain http notes dropped", 200, R"({"ai": {"version": "2", "notes": "http://e.com/n"}})", "2", std::nullopt},
        {"script notes dropped", 200, R"j({"ai": {"version": "2", "notes": "javascript:alert(1)"}})j", "2", std::nullopt},
        {"no ai entry", 200, R"({"app": {"version": "9.0"}})", std::nullopt, std::nullopt},
        {"version not text", 200, R"({"ai": {"version": 3}})", std::nullopt, std::nullopt},
        {"not JSON", 200, "<html>", std::nullopt, std::nullopt},
        {"server error", 500, R"({"ai": {"version": "5.0"}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // An earlier answer never outlives a check that found nothing.
        body_ = R"({"ai": {"version": "7.0", "notes": "https://e.com/7"}})";
        status_ = 200;
        QVUpdateChecker updates = checker();
        // Fills the checker with 7.0 first; without this, an empty result after the second check
        // would prove nothing.
        ASSERT_TRUE(check(updates)) << c.name;
        body_ = c.body;
        status_ = c.status;
        EXPECT_EQ(check(updates), c.version.has_value()) << c.name;
        EXPECT_EQ(updates.aiAvailableVersion(), c.version) << c.name;
        EXPECT_EQ(updates.aiNotesURL(), c.notes) << c.name;
    }
}

// Runs one check of the tools' version and waits for its completion.
bool checkApp(QVUpdateChecker& checker) {
    std::promise<bool> done;
    checker.checkWithCompletion([&done](bool available) { done.set_value(available); });
    return done.get_future().get();
}

// Unlike the AI check, this one keeps the notes and feedback pages when the version is not newer,
// or is missing altogether. The completion's answer depends on the version alone.
TEST_F(QVUpdateCheckerTest, TheToolsCheckReportsANewerVersionAndKeepsTheirPagesWithoutOne) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<std::string> version, notes, feedback;
    };
    const Case cases[] = {
        {"newer", R"({"app": {"version": "1.3", "notes": "https://e.com/n", "feedback": "https://e.com/f"}})", "1.3",
         "https://e.com/n", "https://e.com/f"},
        {"same version keeps the pages", R"({"app": {"version": "1.0.0", "notes": "https://e.com/n",
         "feedback": "https://e.com/f"}})", std::nullopt, "https://e.com/n", "https://e.com/f"},
        {"no version", R"({"app": {"feedback": "https://e.com/f"}})", std::nullopt, std::nullopt, "https://e.com/f"},
        {"unsafe addresses dropped", R"({"app": {"version": "2", "notes": "http://e.com/n", "feedback": "file:///x"}})",
         "2", std::nullopt, std::nullopt},
        {"only the AI entry", R"({"ai": {"version": "9", "notes": "https://e.com/ai"}})", std::nullopt, std::nullopt,
         std::nullopt},
        {"not JSON", "<html>", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier answer never outlives a check that found nothing.
        body_ = R"({"app": {"version": "7.0", "notes": "https://e.com/7", "feedback": "https://e.com/7f"}})";
        // One checker serves both checks, so that results left over from 7.0 would be seen.
        QVUpdateChecker updates = checker();
        ASSERT_TRUE(checkApp(updates));
        body_ = c.body;
        EXPECT_EQ(checkApp(updates), c.version.has_value());
        EXPECT_EQ(updates.availableVersion(), c.version);
        EXPECT_EQ(updates.notesURL(), c.notes);
        EXPECT_EQ(updates.feedbackURL(), c.feedback);
        EXPECT_EQ(updates.currentVersion(), "1.0.0");
        // The AI component's answer is its own.
        EXPECT_EQ(updates.aiAvailableVersion(), std::nullopt);
    }
}

TEST(QVUpdateChecker, WithoutAFeedNothingIsFetchedAndNothingIsAvailable) {
    QVUpdateChecker updates({std::nullopt, "1.0.0", nullptr});
    // Both start as the opposite of what is expected, so a completion that never ran cannot pass.
    bool called = false, answer = true;
    updates.checkAIUpdateWithCompletion([&](bool available) { called = true, answer = available; });
    EXPECT_TRUE(called);  // at once, on the calling thread
    EXPECT_FALSE(answer);
    EXPECT_FALSE(updates.aiAvailableVersion());
}

TEST(QVUpdateChecker, AnUnreachableFeedReportsNothing) {
    // Nothing is expected to listen on this local port, so the connection fails. The completion
    // must still run with false, or check() would wait forever.
    QVUpdateChecker updates({"http://127.0.0.1:1/feed", "1.0.0", nullptr});
    EXPECT_FALSE(check(updates));
    EXPECT_FALSE(updates.aiAvailableVersion());
}

// Parts compare as numbers, so 1.10 is above 1.9 although it sorts lower as text. Missing parts
// count as zero, which makes 1.0 equal to 1.0.0 and an empty version equal to 0, and a suffix such
// as -beta does not affect the order.
TEST(QVUpdateChecker, VersionsCompareByNumberPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    for (const auto& c : {Case{"1.10", "1.9", 1}, Case{"1.0", "1.0.0", 0}, Case{"2", "10", -1},
                          Case{"1.2-beta", "1.2", 0}, Case{"", "0", 0}, Case{"1.0.1", "1.0", 1}}) {
        EXPECT_EQ(QVUpdateChecker::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace vantrel
