#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// How the template forms send: the community publisher, and a way to run its blocking requests off
// the main thread. `standard()` gives the publisher's own connection (the settings' repository, the
// keychain's token) and a thread per submission.
struct TemplateSubmitter {
    // Sends one payload; blocks, and throws as CommunityPublisher::publish does.
    std::function<void(const CommunityPublisher::TemplatePayload&)> publish;
    // Runs `work` on another thread, then `done` on the main thread.
    std::function<void(std::function<void()> work, std::function<void()> done)> runInBackground;

    static TemplateSubmitter standard();
};

// The sending state of one template form: whether a submission runs, and the message of the last
// failure. One submission at a time.
//
// The form's files are copied to a private folder (StagedTemplateFiles) on the background thread
// and the payload's template folder points there; the copy is removed when the submission ends.
// A submission that ends after its form is gone (the user closed it) changes nothing and calls
// nothing, so it can never close a form opened since. Main thread.
class TemplateSubmission {
public:
    TemplateSubmission();
    ~TemplateSubmission();
    TemplateSubmission(const TemplateSubmission&) = delete;
    TemplateSubmission& operator=(const TemplateSubmission&) = delete;

    bool isPublishing() const { return isPublishing_; }
    const std::optional<std::string>& publishError() const { return publishError_; }
    // A failure found before sending (shown like a failed submission).
    void fail(std::string message) { publishError_ = std::move(message); }

    // Starts sending and returns true; false (changing nothing) while another submission runs.
    // Clears the last error. When the submission ends, on the main thread and only while this
    // object lives, the flags are updated, then `onEnded` runs, then `onSucceeded` after a success.
    bool start(const TemplateSubmitter& submitter, CommunityPublisher::TemplatePayload payload,
               std::optional<TemplateFileList> files, std::function<void()> onEnded,
               std::function<void()> onSucceeded);

    // The text a failed submission shows: the publisher's own messages as they are, a transport
    // failure as "Network: " and its description, an unreadable file with its name.
    static std::string failureMessage(const std::exception_ptr& failure);

private:
    bool isPublishing_ = false;
    std::optional<std::string> publishError_;
    // Completions reach the submission through this; it dies with the submission.
    std::shared_ptr<TemplateSubmission*> self_;
};

}  // namespace vantrel
