/*
 * Runs one submission away from the calling thread and brings its outcome back. `start` builds two
 * closures, one that stages and publishes and one that updates this object, and hands both to the
 * submitter. They share a failure slot on the heap that stays empty on success. The worker closure
 * touches no member; the completion does, once it has found the object still alive.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplateSubmission.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Net/NetError.hpp"

#include <filesystem>
#include <thread>

namespace vantrel {

namespace {

Logger submissionLog() { return Logger("com.vantrel", "community-publish"); }

}  // namespace

TemplateSubmitter TemplateSubmitter::standard() {
    TemplateSubmitter submitter;
    submitter.publish = [](const CommunityPublisher::TemplatePayload& payload) {
        CommunityPublisher::publish(CommunityPublisher::Connection::standard(), payload);
    };
    submitter.runInBackground = [](std::function<void()> work, std::function<void()> done) {
        std::thread([work = std::move(work), done = std::move(done)]() mutable {
            work();
            // Queued after `work` returns, so the completion reads the failure slot without a
            // lock.
            DispatchQueue::main().async(std::move(done));
        }).detach();
    };
    return submitter;
}

// The holder owns just a pointer to this object, so its expiry tells a late completion that the
// object is gone.
TemplateSubmission::TemplateSubmission() : self_(std::make_shared<TemplateSubmission*>(this)) {}

TemplateSubmission::~TemplateSubmission() = default;

bool TemplateSubmission::start(const TemplateSubmitter& submitter, CommunityPublisher::TemplatePayload payload,
                               std::optional<TemplateFileList> files, std::function<void()> onEnded,
                               std::function<void()> onSucceeded) {
    if (isPublishing_) {
        return false;
    }
    isPublishing_ = true;
    publishError_.reset();
    auto failure = std::make_shared<std::optional<std::string>>();
    auto work = [publish = submitter.publish, payload = std::move(payload), files = std::move(files), failure]() mutable {
        try {
            // Declared outside the `if` so that the staged copy outlives `publish`, and is
            // released whether that returns or throws.
            std::unique_ptr<StagedTemplateFiles> staged;
            if (files) {
                staged = std::make_unique<StagedTemplateFiles>(*files);
                payload.motiDirectoryURL = staged->folder();
            }
            publish(payload);
        } catch (...) {
            *failure = failureMessage(std::current_exception());
        }
    };
    auto done = [self = std::weak_ptr(self_), failure, onEnded = std::move(onEnded),
                 onSucceeded = std::move(onSucceeded)] {
        const auto owner = self.lock();
        if (!owner) {
            submissionLog().info(*failure ? "a submission whose form was closed failed: " + **failure
                                          : std::string("a submission whose form was closed was sent"));
            return;
        }
        TemplateSubmission& submission = **owner;
        // Cleared before the callbacks, which therefore see the final state and may start another
        // submission.
        submission.isPublishing_ = false;
        submission.publishError_ = *failure;
        if (onEnded) {
            onEnded();
        }
        if (!*failure && onSucceeded) {
            onSucceeded();
        }
    };
    submitter.runInBackground(std::move(work), std::move(done));
    return true;
}

std::string TemplateSubmission::failureMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NetError& e) {
        return CommunityPublisher::PublishError(CommunityPublisher::PublishError::Kind::network, e.what()).what();
    } catch (const std::filesystem::filesystem_error& e) {
        submissionLog().error(e.what());
        return "Couldn't read \"" + e.path1().filename().string() + "\": " + e.code().message() + ".";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The template could not be submitted.";
    }
}

}  // namespace vantrel
