#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplate.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateSubmission.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The state and rules of the form that proposes a new version of a template already in the
// community catalogue. The catalogue entry keeps its id and name; the version goes up by one; the
// author, the parameter choices and the word timing start from the entry. A new template file and
// a new preview GIF are optional: what is not replaced is left out and the catalogue keeps it.
//
// Parameters without a default font get a kind (`paramKinds`), those with one a font mode
// (`fontModes`: custom is published as a font, base is not), both keyed by parameter id and seeded
// from the kinds the entry lists by name (the last entry of a name wins; a parameter the entry does
// not list starts off, or base). Of two parameters with one id the first is kept.
//
// An update can be sent when something differs from the entry: a new file, a new GIF, a parameter
// choice, the author or the word timing. The form writes no store. Main thread.
class TemplateUpdateForm {
public:
    TemplateUpdateForm(CaptionTemplate captionTemplate, CommunityTemplate communityTemplate,
                       std::vector<PublishedParameter> params, bool hasPerWordAnimation);

    // The author, as typed; the kinds and modes chosen; the word timing (true: "Straight Away").
    std::string author;
    std::map<std::string, PublishedParameter::ParamKind> paramKinds;
    std::map<std::string, TemplatePublishedParamsStore::FontMode> fontModes;
    bool perWordStartsAtZero;

    const CaptionTemplate& captionTemplate() const { return template_; }
    const CommunityTemplate& communityTemplate() const { return community_; }
    bool hasPerWordAnimation() const { return hasPerWordAnimation_; }
    const std::vector<PublishedParameter>& params() const { return params_; }
    const std::optional<std::filesystem::path>& newMotiURL() const { return newMotiURL_; }
    // The new template file's own files, listed when it was chosen.
    const std::optional<TemplateFileList>& newMotiFiles() const { return newMotiFiles_; }
    const std::optional<std::filesystem::path>& newPreviewGifURL() const { return newPreviewGifURL_; }
    bool gifTooLarge() const { return gifTooLarge_; }
    bool gifWrongAspect() const { return gifWrongAspect_; }
    const TemplateSubmission& submission() const { return submission_; }

    // The entry's kind text per parameter name.
    std::map<std::string, std::string> publishedKinds() const;
    std::vector<PublishedParameter> kindParams() const;
    std::vector<PublishedParameter> fontParams() const;
    // The kind a parameter was published with (off when the entry does not list it as one of the kinds).
    PublishedParameter::ParamKind publishedKind(const PublishedParameter& param) const;
    // Whether a parameter's row offers the dropdown kind (it has options, or was published so) and
    // the point kind (it has a point default, or was published so).
    bool offersDropdown(const PublishedParameter& param) const;
    bool offersPoint(const PublishedParameter& param) const;

    // The kinds or font modes differ from the entry's.
    bool hasParamChanges() const;
    // Anything differs from the entry: a new file or GIF, a parameter choice, the author (trimmed)
    // or, for a per-word template, the word timing.
    bool hasChanges() const;
    // Something changed and the new GIF, if any, passes its checks.
    bool canUpdate() const;
    // The kind parameters not off, then the font parameters set to custom ("kind" "font").
    std::vector<std::map<std::string, std::string>> paramsPayload() const;
    // The update's payload (the template folder is set when staged).
    CommunityPublisher::TemplatePayload payload() const;

    void applyMoti(const std::filesystem::path& url);
    // Checks the GIF and takes it, also when it fails a check (see TemplatePublishForm).
    void applyPreviewGif(const std::filesystem::path& url);

    // Starts the update when it may start (see TemplatePublishForm::publish).
    bool performUpdate(const TemplateSubmitter& submitter, std::function<void()> onDismiss,
                       std::function<void()> onChange);

private:
    CaptionTemplate template_;
    CommunityTemplate community_;
    std::vector<PublishedParameter> params_;
    bool hasPerWordAnimation_;
    std::optional<std::filesystem::path> newMotiURL_;
    std::optional<TemplateFileList> newMotiFiles_;
    std::optional<std::filesystem::path> newPreviewGifURL_;
    bool gifTooLarge_ = false;
    bool gifWrongAspect_ = false;
    TemplateSubmission submission_;
};

}  // namespace vantrel
