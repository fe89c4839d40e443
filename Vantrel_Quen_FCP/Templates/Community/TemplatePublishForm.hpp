#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateSubmission.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The state and rules of the form that submits one of the user's caption templates to the
// community catalogue: its name and author, the preview GIF and its checks, the published
// parameters that go with it, the template's own files, and the submission. The form writes no
// store. Main thread.
class TemplatePublishForm {
public:
    // What a preview GIF's checks found.
    struct GifCheck {
        bool tooLarge = false;
        bool wrongAspect = false;
        bool operator==(const GifCheck&) const = default;
    };
    static constexpr std::int64_t kMaximumPreviewGifBytes = 300 * 1024;

    // `motiURL` is the template's file (nothing when it cannot be located); its files are listed at
    // once. `storedPerWordStartsAtZero` is the word timing of the template's stored settings.
    TemplatePublishForm(CaptionTemplate captionTemplate, std::vector<PublishedParameter> params,
                        bool hasPerWordAnimation, std::optional<std::filesystem::path> motiURL,
                        bool storedPerWordStartsAtZero);

    // The display name (starting as the template's) and the optional author, as typed.
    std::string name;
    std::string author;

    const CaptionTemplate& captionTemplate() const { return template_; }
    bool hasPerWordAnimation() const { return hasPerWordAnimation_; }
    const std::optional<std::filesystem::path>& previewGifURL() const { return previewGifURL_; }
    bool gifTooLarge() const { return gifCheck_.tooLarge; }
    bool gifWrongAspect() const { return gifCheck_.wrongAspect; }
    // The files that will be sent; nothing when the template file cannot be located.
    const std::optional<TemplateFileList>& files() const { return files_; }
    const TemplateSubmission& submission() const { return submission_; }

    // A name that is not blank, a preview GIF, and the GIF passes both checks.
    bool canPublish() const;
    // The parameters offered with the template, in order: those of the kinds a user can set.
    std::vector<PublishedParameter> publishableParams() const;

    // Checks the GIF and makes it the preview, also when it fails a check (the well shows it, the
    // message says why, and publishing waits for a good one).
    void applyPreviewGif(const std::filesystem::path& url);
    // Over 300 KB is too large; not 16:9 within 0.05, or not readable as a picture, is the wrong
    // aspect. Reads the file; never fails.
    static GifCheck validatePreviewGif(const std::filesystem::path& url);

    // The payload of a first publish under a fresh id (the template folder is set when staged).
    CommunityPublisher::TemplatePayload payload() const;

    // Starts the submission when it may start; `onDismiss` closes the form after success, and
    // `onChange` runs after the submission ended either way (both only while the form lives).
    // Returns whether a submission started.
    bool publish(const TemplateSubmitter& submitter, std::function<void()> onDismiss, std::function<void()> onChange);

    // The sample recording's name, and a copy of it for the user. Never replaces an existing file.
    // Returns the message to show when the copy failed.
    static constexpr const char* kSampleAudioName = "the-quick-brown-fox-jumps-over-the-lazy-dog.m4a";
    static std::optional<std::string> copySampleAudio(const std::filesystem::path& resource,
                                                      const std::filesystem::path& destination);

private:
    CaptionTemplate template_;
    std::vector<PublishedParameter> params_;
    bool hasPerWordAnimation_;
    std::optional<std::filesystem::path> motiURL_;
    bool perWordStartsAtZero_;
    std::optional<TemplateFileList> files_;
    std::optional<std::filesystem::path> previewGifURL_;
    GifCheck gifCheck_;
    TemplateSubmission submission_;
};

}  // namespace vantrel
