#pragma once

// What the template form tests share: the community repository on 127.0.0.1 with every request of
// a publish answered, a submitter that sends to it through the real publisher, and small templates
// and GIFs to publish.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateSubmission.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGif.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace vantrel::testing {

class TemplateFormRepository {
public:
    static constexpr const char* kAPI = "/repos/own/repo";

    TemplateFormRepository() {
        connection_.repository.apiBaseURL = fake.baseURL();
        connection_.repository.owner = "own";
        connection_.repository.name = "repo";
        connection_.http = std::make_shared<HttpClient>();
        connection_.token = [] { return std::optional<std::string>("secret-token"); };
        const std::string api = kAPI;
        fake.answerJSON("GET", api + "/git/ref/heads/main", {{"object", {{"sha", "aaaa1111"}}}});
        fake.answerJSON("GET", api + "/git/commits/aaaa1111", {{"sha", "aaaa1111"}, {"tree", {{"sha", "tree0"}}}});
        fake.answerJSON("POST", api + "/git/refs", {{"ref", "refs/heads/community/x"}}, 201);
        fake.answerJSON("POST", api + "/git/blobs", {{"sha", "blob"}}, 201);
        fake.answerJSON("POST", api + "/git/trees", {{"sha", "tree1"}}, 201);
        fake.answerJSON("POST", api + "/git/commits", {{"sha", "commit1"}}, 201);
        fake.answerJSON("POST", api + "/pulls", {{"number", 7}}, 201);
    }

    // Sends through the real publisher; the branch of each payload's id is answered as it comes.
    // What each payload's template folder held while it was sent is recorded with it.
    TemplateSubmitter submitter() {
        TemplateSubmitter submitter;
        submitter.publish = [this](const CommunityPublisher::TemplatePayload& payload) {
            fake.answerJSON("PATCH", std::string(kAPI) + "/git/refs/heads/community/" + payload.id,
                            {{"object", {{"sha", "commit1"}}}});
            std::vector<std::filesystem::path> files;
            if (payload.motiDirectoryURL) {
                for (const auto& file : CommunityPublisher::collectFiles(*payload.motiDirectoryURL)) {
                    files.push_back(file.lexically_relative(*payload.motiDirectoryURL));
                }
            }
            {
                std::lock_guard lock(mutex_);
                sent_.push_back({payload, files});
            }
            CommunityPublisher::publish(connection_, payload);
        };
        submitter.runInBackground = [ended = ended_](std::function<void()> work, std::function<void()> done) {
            std::thread([work = std::move(work), done = std::move(done), ended]() mutable {
                work();
                DispatchQueue::main().async(std::move(done));
                ++*ended;
            }).detach();
        };
        return submitter;
    }

    // How many submissions have handed their end to the main queue.
    int endedCount() const { return *ended_; }

    struct Sent {
        CommunityPublisher::TemplatePayload payload;
        std::vector<std::filesystem::path> files;  // relative to the template folder sent
    };
    std::vector<Sent> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // The repository paths of the last tree made.
    std::vector<std::string> treePaths() const {
        std::vector<std::string> paths;
        for (const auto& request : fake.requests()) {
            if (request.method == "POST" && request.target == std::string(kAPI) + "/git/trees") {
                paths.clear();
                const auto body = nlohmann::json::parse(request.body);
                for (const auto& entry : body["tree"]) {
                    paths.push_back(entry["path"]);
                }
            }
        }
        return paths;
    }
    // Makes the pull request fail with the service's message.
    void failPullRequests(const std::string& message) {
        fake.answerJSON("POST", std::string(kAPI) + "/pulls", {{"message", message}}, 422);
    }

    FakeTemplateCommunityRepository fake;

private:
    CommunityPublisher::Connection connection_;
    mutable std::mutex mutex_;
    std::vector<Sent> sent_;
    std::shared_ptr<std::atomic<int>> ended_ = std::make_shared<std::atomic<int>>(0);
};

// A published parameter of the kind on object `objectID`, channel "./1".
inline PublishedParameter publishedParameter(std::string name, PublishedParameter::ParamKind kind,
                                             std::string objectID) {
    PublishedParameter made;
    made.name = std::move(name);
    made.objectID = std::move(objectID);
    made.channel = "./1";
    made.kind = kind;
    return made;
}

// A user's template of that name.
inline CaptionTemplate namedTemplate(const std::string& name) {
    CaptionTemplate made;
    made.id = "custom:" + name;
    made.name = name;
    return made;
}

// Pumps the main queue until the condition holds (a submission's end arrives there).
inline bool waitOnMain(const std::function<bool()>& condition) {
    return runMainQueueUntil(condition, std::chrono::seconds(20));
}

// A GIF of that size in pixels, padded with a trailing comment block to at least `sizeBytes`.
inline std::filesystem::path gifFile(const std::filesystem::path& file, int width, int height,
                                     std::size_t sizeBytes = 0) {
    writeTinyGif(file, width, height, {TinyGifFrame{}});
    const auto written = std::filesystem::file_size(file);
    if (sizeBytes > written) {
        std::filesystem::resize_file(file, sizeBytes);
    }
    return file;
}

// A template file in its own folder, referring to one picture beside it, among unrelated files.
inline std::filesystem::path templateInFolder(const std::filesystem::path& folder, const std::string& name) {
    writeText(folder / (name + ".moti"), "<ozml><clip><relativeURL>Media/still.png</relativeURL></clip></ozml>");
    writeText(folder / "Media/still.png", "png");
    writeText(folder / "Unrelated/notes.txt", "private");
    return folder / (name + ".moti");
}

}  // namespace vantrel::testing
