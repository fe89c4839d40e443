/*
 * Tests how publishing a template becomes calls on a git hosting API, in which order, and how
 * failures surface as PublishError. The fixture tests run publish against a fake that gives canned
 * answers by method and target and records the requests, then compare those records with expected
 * request lines and JSON bodies. Two further tests publish to a model that keeps branches, files
 * and pull requests, so they can examine the state left behind. A canned answer stays in force
 * until a test replaces it, so each test sets up what differs from the fixture before it
 * publishes.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::CommunityPublisher;
using nlohmann::json;
using Answer = vantrel::testing::FakeTemplateCommunityRepository::Answer;

namespace {

const std::string kAPI = "/repos/own/repo";
constexpr const char* kMain = "aaaa1111";

// Wires a connection to the fake and supplies the answers of a first publication that goes well.
// No answer is given for reading the branch community/t1, so publish finds no such branch and
// creates it; a test that needs an existing branch adds that answer itself.
class Publisher : public ::testing::Test {
protected:
    void SetUp() override {
        connection.repository.apiBaseURL = fake.baseURL();
        connection.repository.owner = "own";
        connection.repository.name = "repo";
        connection.http = std::make_shared<HttpClient>();
        // Reads the member when it is called, so a test can change or reset the token after SetUp
        // and the next publish sees the new value.
        connection.token = [this] { return token; };
        // The shas form a chain that the assertions follow: main is at aaaa1111 with tree0, the
        // new tree is tree1, and the commit made from it is commit1. Finding one of them in a
        // later request shows which reply that step used.
        fake.answerJSON("GET", kAPI + "/git/ref/heads/main", {{"object", {{"sha", kMain}}}});
        fake.answerJSON("GET", kAPI + "/git/commits/" + std::string(kMain), {{"sha", kMain}, {"tree", {{"sha", "tree0"}}}});
        fake.answerJSON("POST", kAPI + "/git/refs", {{"ref", "refs/heads/community/t1"}}, 201);
        // All uploads get the same sha, so the tests tell tree entries apart by path and order,
        // not by sha.
        fake.answerJSON("POST", kAPI + "/git/blobs", {{"sha", "blob"}}, 201);
        fake.answerJSON("POST", kAPI + "/git/trees", {{"sha", "tree1"}}, 201);
        fake.answerJSON("POST", kAPI + "/git/commits", {{"sha", "commit1"}}, 201);
        fake.answerJSON("PATCH", kAPI + "/git/refs/heads/community/t1", {{"object", {{"sha", "commit1"}}}});
        fake.answerJSON("POST", kAPI + "/pulls", {{"number", 7}}, 201);
    }

    // The name holds a colon and a backslash on purpose: the paths in the repository must turn
    // them into dashes (A-B-C), while the metadata, the commit message and the pull request keep
    // the name as it is.
    TemplatePayload payload(std::int64_t version = 1) {
        TemplatePayload p;
        p.id = "t1";
        p.name = "A:B\\C";
        p.author = "Ann";
        p.perWord = true;
        p.params = {{{"name", "Color"}, {"kind", "color"}}, {{"name", "Size"}, {"kind", "slider"}}};
        p.version = version;
        return p;
    }

    // Selects recorded requests by method and target, as in "POST /repos/own/repo/pulls", and
    // parses their bodies in the order they arrived. It suits requests that carry JSON, since
    // parsing an empty body throws. With no match the result is empty, which tests use to show
    // that a write was not made.
    std::vector<json> bodies(const std::string& line) {
        std::vector<json> result;
        for (const auto& request : fake.requests()) {
            if (request.method + " " + request.target == line) {
                result.push_back(json::parse(request.body));
            }
        }
        return result;
    }

    vantrel::testing::TemporaryFolder folder;
    vantrel::testing::FakeTemplateCommunityRepository fake;
    Connection connection;
    // An empty optional stands for no token at all, which differs from an empty string; the
    // failure test tries both.
    std::optional<std::string> token = "secret-token";
};

// A connection to the git model of the hosting service, with its token.
Connection connectionTo(const vantrel::testing::FakeCommunityRepository& service) {
    Connection connection;
    connection.repository.apiBaseURL = service.apiBase();
    connection.repository.owner = service.owner();
    connection.repository.name = service.repo();
    connection.http = std::make_shared<HttpClient>();
    // The lambda keeps its own copy of the token, so asking for it does not reach back into the
    // service. The requests themselves still need the service to be alive.
    connection.token = [token = service.token()]() -> std::optional<std::string> { return token; };
    return connection;
}

}  // namespace

// Follows one publication from the files on disk to the pull request. The four blob uploads are
// the picture, the .moti file, the preview and the metadata, in that order; .hidden is not among
// them.
TEST_F(Publisher, NewTemplateRequestSequenceAndTexts) {
    vantrel::testing::writeText(folder / "moti/Title.moti", "<ozml/>");
    vantrel::testing::writeText(folder / "moti/Media/photo.png", "png");
    vantrel::testing::writeText(folder / "moti/.hidden", "no");
    vantrel::testing::writeText(folder / "other.gif", "gif");
    TemplatePayload p = payload();
    p.motiDirectoryURL = folder / "moti";
    // The preview lies outside the template folder and has another name, so its place as
    // preview.gif in the tree must come from the payload's field and not from the folder scan.
    p.previewGifURL = folder / "other.gif";
    publish(connection, p);

    // The branch is made once, at the finished commit.
    EXPECT_EQ(fake.requestLines(),
              (std::vector<std::string>{"GET " + kAPI + "/git/ref/heads/main", "GET " + kAPI + "/git/ref/heads/community/t1",
                                        "POST " + kAPI + "/git/blobs", "POST " + kAPI + "/git/blobs",
                                        "POST " + kAPI + "/git/blobs", "POST " + kAPI + "/git/blobs",
                                        "GET " + kAPI + "/git/commits/" + kMain, "POST " + kAPI + "/git/trees",
                                        "POST " + kAPI + "/git/commits", "POST " + kAPI + "/git/refs",
                                        "POST " + kAPI + "/pulls"}));
    for (const auto& request : fake.requests()) {
        SCOPED_TRACE(request.method + " " + request.target);
        EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
        EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(request.header("X-GitHub-Api-Version"), "2022-11-28");
        // The writes in this sequence carry a JSON body and so a content type; the reads must have
        // neither.
        EXPECT_EQ(request.hasHeader("Content-Type"), request.method != "GET");
        EXPECT_EQ(request.body.empty(), request.method == "GET");
    }
    // The new branch must start at commit1, the reply to the commit request. Had the branch been
    // made at main first, the sha here would be aaaa1111 and the branch would need moving
    // afterwards.
    EXPECT_EQ(bodies("POST " + kAPI + "/git/refs")[0],
              (json{{"ref", "refs/heads/community/t1"}, {"sha", "commit1"}}));
    const auto blobs = bodies("POST " + kAPI + "/git/blobs");
    // File bytes travel as base64 so that binary content survives JSON: the three bytes "png"
    // become "cG5n".
    EXPECT_EQ(blobs[0], (json{{"content", Base64::encode({'p', 'n', 'g'})}, {"encoding", "base64"}}));
    EXPECT_EQ(blobs[1]["content"], Base64::encode({'<', 'o', 'z', 'm', 'l', '/', '>'}));
    // The text is compared byte for byte, including the sorted keys, the two-space indent and the
    // space before each colon. In this raw string the double backslash is JSON's escape for one
    // backslash, the same single character that the ordinary literals in this test write as a C++
    // escape.
    const std::string metadata = R"({
  "author" : "Ann",
  "id" : "t1",
  "name" : "A:B\\C",
  "params" : [
    {
      "kind" : "color",
      "name" : "Color"
    },
    {
      "kind" : "slider",
      "name" : "Size"
    }
  ],
  "perWord" : true,
  "perWordStartsAtZero" : false,
  "version" : 1
})";
    EXPECT_EQ(metadataJSON(p), metadata);
    // The metadata is the last of the four uploads, hence index 3. Decoding it shows that the
    // uploaded bytes are the very text metadataJSON returns.
    const auto decoded = Base64::decode(blobs[3]["content"].get<std::string>());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), metadata);

    const json tree = bodies("POST " + kAPI + "/git/trees")[0];
    EXPECT_EQ(tree["base_tree"], "tree0");  // main's tree, not main's commit
    std::vector<std::string> paths;
    for (const auto& entry : tree["tree"]) {
        // Mode 100644 is git's mode for a regular file that is not executable.
        EXPECT_EQ(entry["mode"], "100644");
        EXPECT_EQ(entry["type"], "blob");
        // The tree lists the files in upload order. The .moti file takes the cleaned template
        // name, so Title.moti becomes A-B-C.moti, while Media/photo.png keeps its relative path.
        paths.push_back(entry["path"]);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"Captions/t1/A-B-C/Media/photo.png", "Captions/t1/A-B-C/A-B-C.moti",
                                                "Captions/t1/A-B-C/preview.gif", "Captions/t1/A-B-C/metadata.json"}));
    // The inner braces make a JSON array, so parents is a list whose one entry is main's commit.
    // The message keeps the name with its colon and backslash.
    EXPECT_EQ(bodies("POST " + kAPI + "/git/commits")[0],
              (json{{"message", "Add community template: A:B\\C"}, {"tree", "tree1"}, {"parents", {kMain}}}));
    EXPECT_TRUE(bodies("PATCH " + kAPI + "/git/refs/heads/community/t1").empty());
    EXPECT_EQ(bodies("POST " + kAPI + "/pulls")[0],
              (json{{"title", "Add template: A:B\\C"},
                    {"body", "Adds community template **A:B\\C** by Ann\n\nID: `t1`\nSupports per-word animation\n"
                             "Parameters: Color, Size"},
                    {"head", "community/t1"},
                    {"base", "main"}}));
}

// Covers the wording for updates and for payloads with little in them. Versions 0 and 1 count as
// new and version 2 as an update; a missing author, an empty parameter list or perWord being false
// drops the matching words or line from the body.
TEST_F(Publisher, TextsOfUpdatesAndBarePayloads) {
    struct Case {
        const char* name;
        TemplatePayload payload;
        std::string title;
        std::string body;
    };
    TemplatePayload bare;
    bare.id = "t1";
    bare.name = "Plain";
    bare.version = 0;
    // Copied from bare before the parameters are set, so bare keeps its empty list. The parameter
    // without a name still takes a place in the text, which gives "Parameters: , Size".
    TemplatePayload unnamedParameter = bare;
    unnamedParameter.params = {{{"kind", "color"}}, {{"name", "Size"}}};
    const Case cases[] = {
        {"update", payload(2), "Update template: A:B\\C v2",
         "Updates community template **A:B\\C** to version 2 by Ann\n\nID: `t1`\nSupports per-word animation\n"
         "Parameters: Color, Size"},
        {"version 0 is new, no author, no params", bare, "Add template: Plain", "Adds community template **Plain**\n\nID: `t1`"},
        {"a parameter without a name", unnamedParameter, "Add template: Plain",
         "Adds community template **Plain**\n\nID: `t1`\nParameters: , Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pullRequestTexts(c.payload), std::make_pair(c.title, c.body));
    }
    // Compared as parsed JSON, so layout does not matter here. Empty fields are still written out,
    // but perWordStartsAtZero is absent, although the per-word payload in the test above writes it
    // as false.
    EXPECT_EQ(json::parse(metadataJSON(bare)), (json{{"author", ""}, {"id", "t1"}, {"name", "Plain"},
                                                    {"params", json::array()}, {"perWord", false}, {"version", 0}}));
    // A bare payload publishes its metadata alone.
    publish(connection, bare);
    const auto trees = bodies("POST " + kAPI + "/git/trees");
    // Stops the test here if there is no tree, because the next lines index into the first one.
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0]["tree"].size(), 1u);
    EXPECT_EQ(trees[0]["tree"][0]["path"], "Captions/t1/Plain/metadata.json");
}

// With the branch already there, publish decides by the message of the branch's head commit
// whether the branch may be overwritten. The template and its id are the same in both cases; the
// message alone differs.
TEST_F(Publisher, MovesAnExistingBranchOnlyWhenItIsOurs) {
    fake.answerJSON("GET", kAPI + "/git/ref/heads/community/t1", {{"object", {{"sha", "bbbb2222"}}}});
    struct Case {
        const char* name;
        std::string headMessage;
        bool moves;
    };
    const Case cases[] = {
        {"our earlier commit", "Update community template: A:B\\C to v2", true},
        {"someone else's work", "Fix typo in my branch", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        // Replaces the head commit's message for this case; the branch itself stays at bbbb2222
        // throughout.
        fake.answerJSON("GET", kAPI + "/git/commits/bbbb2222", {{"message", c.headMessage}, {"tree", {{"sha", "t"}}}});
        if (c.moves) {
            publish(connection, payload(3));
            // Once, by force, to the finished commit.
            EXPECT_EQ(bodies("PATCH " + kAPI + "/git/refs/heads/community/t1"),
                      (std::vector<json>{{{"sha", "commit1"}, {"force", true}}}));
            EXPECT_TRUE(bodies("POST " + kAPI + "/git/refs").empty());
        } else {
            try {
                publish(connection, payload(3));
                ADD_FAILURE() << "published over a foreign branch";
            } catch (const PublishError& e) {
                EXPECT_EQ(e.kind(), PublishError::Kind::gitHub);
            }
            EXPECT_TRUE(bodies("PATCH " + kAPI + "/git/refs/heads/community/t1").empty());
            // No blob was uploaded either, so the ownership check comes before the first write and
            // a refusal leaves nothing behind in the repository.
            EXPECT_TRUE(bodies("POST " + kAPI + "/git/blobs").empty());
        }
    }
}

// Against the git model of the hosting service: publishing an update while the template's first
// request is still open puts the update on its branch, which the open request carries; the service
// refuses a second request, and that is no failure.
TEST(PublisherOnTheService, AnUpdateWhileTheRequestIsOpenGoesIntoThatRequest) {
    vantrel::testing::FakeCommunityRepository service;
    const Connection connection = connectionTo(service);
    vantrel::testing::TemporaryFolder folder;
    vantrel::testing::writeText(folder / "moti/Title.moti", "<ozml>first</ozml>");
    TemplatePayload payload;
    payload.id = "t1";
    payload.name = "Title";
    payload.motiDirectoryURL = folder / "moti";
    publish(connection, payload);
    ASSERT_EQ(service.pullRequests().size(), 1u);

    // The file gets new content under the same name, so finding "second" on the branch below
    // proves that the update arrived there and did not merely pass without an error.
    vantrel::testing::writeText(folder / "moti/Title.moti", "<ozml>second</ozml>");
    payload.version = 2;
    EXPECT_NO_THROW(publish(connection, payload));
    ASSERT_EQ(service.pullRequests().size(), 1u);
    EXPECT_EQ(service.filesOf("community/t1").at("Captions/t1/Title/Title.moti"), "<ozml>second</ozml>");

    // Once that request is closed, the next update opens one of its own.
    service.closePullRequest(1);
    payload.version = 3;
    publish(connection, payload);
    // The count includes the closed request: one closed and one newly opened make two.
    EXPECT_EQ(service.pullRequests().size(), 2u);
}

// Against the git model of the hosting service: a republication that fails on the way (a refused
// blob, tree or commit) leaves the branch of the open review, and so the review, as it was.
TEST(PublisherOnTheService, ARepublicationThatFailsHalfWayLeavesTheOpenReviewAsItWas) {
    vantrel::testing::FakeCommunityRepository service;
    const Connection connection = connectionTo(service);
    vantrel::testing::TemporaryFolder folder;
    vantrel::testing::writeText(folder / "moti/Lower.moti", "<ozml>first</ozml>");
    TemplatePayload payload;
    payload.id = "tpl1";
    payload.name = "Lower";
    payload.motiDirectoryURL = folder / "moti";
    publish(connection, payload);
    // A second publication goes through before the failures begin, so the branch under review has
    // already been moved once and is not merely at its first commit.
    payload.version = 2;
    publish(connection, payload);
    ASSERT_EQ(service.pullRequests().size(), 1u);
    // The files and the head are held by value, so they remain a picture of the branch from before
    // the failures.
    const auto reviewed = service.filesOf("community/tpl1");
    ASSERT_TRUE(reviewed.contains("Captions/tpl1/Lower/Lower.moti"));
    ASSERT_TRUE(reviewed.contains("Captions/tpl1/Lower/metadata.json"));
    const auto head = service.branchHead("community/tpl1");

    vantrel::testing::writeText(folder / "moti/Lower.moti", "<ozml>third</ozml>");
    payload.version = 3;
    const std::string repository = "/api/repos/" + service.owner() + "/" + service.repo();
    // These steps come before the branch is moved in a publication. A refusal at one of them must
    // therefore end the run while the branch still points at its old commit.
    for (const char* step : {"/git/blobs", "/git/trees", "/git/commits"}) {
        SCOPED_TRACE(step);
        service.script("POST", repository + step, 502, "<html>Bad Gateway</html>");
        try {
            publish(connection, payload);
            ADD_FAILURE() << "the refused step was taken for success";
        } catch (const PublishError& e) {
            // The reply is an HTML page without a JSON message, so the error text falls back to
            // the status code.
            EXPECT_EQ(std::string(e.what()), "GitHub: HTTP 502");
        }
        EXPECT_EQ(service.branchHead("community/tpl1"), head);
        EXPECT_EQ(service.filesOf("community/tpl1"), reviewed);
    }
    EXPECT_EQ(service.pullRequests().size(), 1u);
}

TEST_F(Publisher, FailuresAreReportedNotTakenForSuccess) {
    token.reset();
    try {
        publish(connection, payload());
        ADD_FAILURE() << "published without a token";
    } catch (const PublishError& e) {
        EXPECT_EQ(e.kind(), PublishError::Kind::noToken);
    }
    token = "";
    EXPECT_THROW(publish(connection, payload()), PublishError);
    // Covers both attempts above: a missing and an empty token are refused before anything is
    // sent.
    EXPECT_TRUE(fake.requests().empty());
    token = "secret-token";

    struct Case {
        const char* name;
        std::string method;
        Answer answer;
        std::string description;
    };
    // The description uses the reply's message if that is a string, as in "GitHub: Not Found". A
    // page that is not JSON, a numeric message or an empty body leaves the status, as in "GitHub:
    // HTTP 422".
    const Case cases[] = {
        {"404 with a message", "GET", Answer{404, R"({"message":"Not Found"})"}, "GitHub: Not Found"},
        {"500 page", "GET", Answer{500, "<html>oops</html>", "text/html"}, "GitHub: HTTP 500"},
        {"422 with a numeric message", "GET", Answer{422, R"({"message":5})"}, "GitHub: HTTP 422"},
        {"a write answered with a redirect", "POST",
         Answer{302, "", "text/plain", {{"Location", "/elsewhere"}}}, "GitHub: HTTP 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearRequests();
        const std::string target = kAPI + (c.method == "GET" ? "/git/ref/heads/main" : "/git/blobs");
        fake.answer(c.method, target, c.answer);
        try {
            // Calls a single step directly instead of publish, so one request is all that should
            // be recorded. The token is passed in here and the connection's token function plays
            // no part.
            c.method == "GET" ? getRef(connection, "main", "secret-token")
                              : createBlob(connection, {}, "secret-token");
            ADD_FAILURE() << "no error";
        } catch (const PublishError& e) {
            EXPECT_EQ(std::string(e.what()), c.description);
        }
        // Nothing follows the redirect of a write.
        EXPECT_EQ(fake.requests().size(), 1u);
    }
    // A reply without the member a step reads.
    fake.answerJSON("GET", kAPI + "/git/ref/heads/main", {{"object", {{"type", "commit"}}}});
    // The status is a success, yet the sha is missing from the object, so the step must fail with
    // a message that names the ref it asked for.
    try {
        getRef(connection, "main", "secret-token");
        ADD_FAILURE() << "no error";
    } catch (const PublishError& e) {
        EXPECT_EQ(std::string(e.what()), "GitHub: Failed to get ref for main");
    }
}

// A missing folder is an error, while an empty one gives an empty list. The result is sorted by
// path, which puts Media/photo.png before Title.moti and gives the blob uploads their fixed order.
TEST_F(Publisher, CollectsRegularFilesOnly) {
    EXPECT_THROW(collectFiles(folder / "missing"), PublishError);
    std::filesystem::create_directories(folder / "empty");
    EXPECT_TRUE(collectFiles(folder / "empty").empty());
    vantrel::testing::writeText(folder / "moti/Title.moti", "x");
    vantrel::testing::writeText(folder / "moti/Media/photo.png", "x");
    vantrel::testing::writeText(folder / "moti/.hidden", "x");
    vantrel::testing::writeText(folder / "moti/.git/config", "x");
    // The link points at a regular file in the same folder; if links were followed, the same
    // content would be collected twice.
    std::filesystem::create_symlink(folder / "moti/Title.moti", folder / "moti/link.moti");
    EXPECT_EQ(collectFiles(folder / "moti"),
              (std::vector<std::filesystem::path>{folder / "moti/Media/photo.png", folder / "moti/Title.moti"}));
}
