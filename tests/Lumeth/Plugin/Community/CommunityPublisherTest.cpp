#include "Lumeth/Plugin/Community/CommunityPublisher.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"

namespace vantrel {
namespace {

class CommunityPublisherTest : public ::testing::Test {
protected:
    CommunityPublisher publisher(std::optional<std::string> token = std::nullopt) const {
        const std::string given = token.value_or(fake.token());
        return CommunityPublisher({fake.owner(), fake.repo(), "main", "Shaders", fake.apiBase(), fake.rawBase()},
                                  [given]() -> std::optional<std::string> { return given; });
    }

    static CommunityPublisher::Payload wave(std::int64_t version = 1) {
        return {"a1", "Wave", "Ana", version, {{"image.glsl", "void mainImage(){}"}, {"a:b.glsl", "x"}}, R"({"name":"Wave"})"};
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& request : fake.requests()) {
            out.push_back(request.method + " " + request.path.substr(request.path.find("/community/") + 11));
        }
        return out;
    }

    std::string failureOf(const CommunityPublisher::Payload& payload, CommunityError::Kind kind) const {
        try {
            publisher().publish(payload);
        } catch (const CommunityError& e) {
            EXPECT_EQ(e.kind(), kind) << e.what();
            return e.what();
        }
        ADD_FAILURE() << "the publication should fail";
        return {};
    }

    testing::FakeCommunityRepository fake;
};

TEST_F(CommunityPublisherTest, AFirstPublicationOpensAPullRequestFromANewBranch) {
    const std::string base = *fake.branchHead("main");
    publisher().publish(wave());
    EXPECT_EQ(calls(), (std::vector<std::string>{"GET git/ref/heads/main", "GET git/ref/heads/community/a1",
                                                 "POST git/blobs", "POST git/blobs", "POST git/blobs", "POST git/trees",
                                                 "POST git/commits", "POST git/refs", "POST pulls"}));
    for (const auto& request : fake.requests()) EXPECT_EQ(request.authorization, "Bearer " + fake.token());
    const auto head = fake.branchHead("community/a1");
    ASSERT_TRUE(head);
    EXPECT_EQ(fake.parentOf(*head), base);
    EXPECT_EQ(fake.filesOf("community/a1"),
              (std::map<std::string, std::string>{{"Shaders/a1/Wave/a-b.glsl", "x"},
                                                  {"Shaders/a1/Wave/image.glsl", "void mainImage(){}"},
                                                  {"Shaders/a1/Wave/metadata.json", R"({"name":"Wave"})"}}));
    const nlohmann::json tree = nlohmann::json::parse(fake.requests()[5].body);
    EXPECT_EQ(tree["tree"].back()["path"], "Shaders/a1/Wave/metadata.json");
    EXPECT_EQ(tree["base_tree"], base);
    EXPECT_EQ(nlohmann::json::parse(fake.requests()[6].body)["message"], "Add Shaders: Wave");
    ASSERT_EQ(fake.pullRequests().size(), 1u);
    const auto pull = fake.pullRequests()[0];
    EXPECT_EQ(pull.title, "Add Wave");
    EXPECT_EQ(pull.body, "Adds **Wave** by Ana\n\nID: `a1`");
    EXPECT_EQ(pull.head, "community/a1");
    EXPECT_EQ(pull.base, "main");
    EXPECT_TRUE(fake.filesOf("main").empty());  // the catalogue's branch is never written
}

// A branch of that id already exists (an earlier submission, perhaps another author's): the update
// is a child of its head, so nothing on it is lost, and the branch never moves by force.
TEST_F(CommunityPublisherTest, AnUpdateMovesTheEntryBranchForwardOnly) {
    fake.putFile("community/a1", "Shaders/a1/Wave/notes.txt", "someone else's work");
    const std::string pending = *fake.branchHead("community/a1");
    auto payload = wave(2);
    payload.author = "";
    publisher().publish(payload);
    const auto head = *fake.branchHead("community/a1");
    EXPECT_EQ(fake.parentOf(head), pending);
    EXPECT_EQ(fake.filesOf("community/a1").count("Shaders/a1/Wave/notes.txt"), 1u);
    for (const auto& request : fake.requests()) {
        if (request.method == "PATCH") {
            EXPECT_EQ(nlohmann::json::parse(request.body)["force"], false);
        }
    }
    const auto pull = fake.pullRequests().at(0);
    EXPECT_EQ(pull.title, "Update Wave v2");
    EXPECT_EQ(pull.body, "Updates **Wave** to version 2\n\nID: `a1`");
    for (const auto& request : fake.requests()) {
        if (request.path.ends_with("git/commits") && request.method == "POST") {
            EXPECT_EQ(nlohmann::json::parse(request.body)["message"], "Update Shaders: Wave to v2");
        }
    }
}

// Publishing again while the first request is still open: the new commit is on the branch and so in
// the open request; the service refuses a second request, and the publication reports the open one.
TEST_F(CommunityPublisherTest, APublicationWhileTheRequestIsOpenGoesIntoThatRequest) {
    const auto first = publisher().publish(wave());
    EXPECT_FALSE(first.wasOpen);
    EXPECT_EQ(first.number, 1);
    const std::string firstCommit = *fake.branchHead("community/a1");

    auto changed = wave(2);
    changed.files["image.glsl"] = "void mainImage(){ /* better */ }";
    fake.clearRequests();
    const auto second = publisher().publish(changed);
    EXPECT_TRUE(second.wasOpen);
    EXPECT_EQ(second.number, 1);
    EXPECT_NE(second.url.find("/pull/1"), std::string::npos) << second.url;
    ASSERT_EQ(fake.pullRequests().size(), 1u);
    // The open request's branch carries the change, one commit on top of the first.
    const std::string head = *fake.branchHead("community/a1");
    EXPECT_EQ(fake.parentOf(head), firstCommit);
    EXPECT_EQ(fake.filesOf("community/a1").at("Shaders/a1/Wave/image.glsl"), "void mainImage(){ /* better */ }");
    EXPECT_EQ(calls().back(), "GET pulls");

    // Once the reviewers closed it, the next publication opens a new request.
    fake.closePullRequest(1);
    const auto third = publisher().publish(wave(3));
    EXPECT_FALSE(third.wasOpen);
    EXPECT_EQ(third.number, 2);

    // A refusal for any other reason is still a failure: here the branch is new, so no request of
    // it can be open.
    fake.script("POST", "/api/repos/maker/community/pulls", 422, R"({"message":"Validation Failed"})");
    auto other = wave();
    other.id = "b2";
    EXPECT_EQ(failureOf(other, CommunityError::Kind::gitHub), "GitHub: Validation Failed");
}

TEST_F(CommunityPublisherTest, AFailedStepLeavesThePendingSubmissionAsItWas) {
    fake.putFile("community/a1", "Shaders/a1/Wave/image.glsl", "the pending version");
    const std::string pending = *fake.branchHead("community/a1");
    fake.script("POST", "/api/repos/maker/community/git/blobs", 502, "<html>Bad gateway</html>");
    EXPECT_EQ(failureOf(wave(2), CommunityError::Kind::gitHub), "GitHub: HTTP 502");
    EXPECT_EQ(fake.branchHead("community/a1"), pending);

    // A redirect is no answer to a write.
    fake.script("POST", "/api/repos/maker/community/git/trees", 302, "");
    EXPECT_EQ(failureOf(wave(2), CommunityError::Kind::gitHub), "GitHub: HTTP 302");
    EXPECT_EQ(fake.branchHead("community/a1"), pending);

    // The server's own message, and nothing written when the base branch cannot be read.
    fake.clearRequests();
    fake.script("GET", "/api/repos/maker/community/git/ref/heads/main", 404, R"({"message":"Branch not found"})");
    EXPECT_EQ(failureOf(wave(), CommunityError::Kind::gitHub), "GitHub: Branch not found");
    EXPECT_EQ(fake.requests().size(), 1u);
    // A refused token: the server's message.
    EXPECT_THROW(publisher("wrong-token").publish(wave()), CommunityError);
    EXPECT_FALSE(fake.branchHead("community/a1b"));
}

TEST_F(CommunityPublisherTest, RefusesBeforeSendingWithoutATokenOrWithHostileNames) {
    try {
        publisher("").publish(wave());
        FAIL() << "publishing without a token should fail";
    } catch (const CommunityError& e) {
        EXPECT_EQ(e.kind(), CommunityError::Kind::noToken);
    }
    for (const std::string id : {"..", "a/b", "", "x\ny"}) {
        auto payload = wave();
        payload.id = id;
        failureOf(payload, CommunityError::Kind::invalidName);
    }
    auto payload = wave();
    payload.name = "..";
    failureOf(payload, CommunityError::Kind::invalidName);
    payload = wave();
    payload.files["metadata.json"] = "{}";
    failureOf(payload, CommunityError::Kind::invalidName);
    EXPECT_TRUE(fake.requests().empty());

    EXPECT_EQ(CommunityPublisher::pathSafe("A/B: C"), "A-B- C");
    EXPECT_EQ(CommunityPublisher::pathSafe(std::string("a\\b\0c", 5)), "a-bc");
    EXPECT_EQ(CommunityPublisher::pathSafe("Ünï côde.glsl"), "Ünï côde.glsl");
}

}  // namespace
}  // namespace vantrel
