/*
 * Holds the user's edits beside the catalogue entry and derives everything else by comparing the
 * two. The constructor seeds the editable maps from the entry, and each query recomputes the
 * difference, so undoing an edit makes the form unchanged again. The entry lists parameters by
 * name while the maps are keyed by id, so comparisons go through `publishedKinds`. `performUpdate`
 * is the gate: it hands the payload and any new file list to the submission.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplateUpdateForm.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplatePublishForm.hpp"

#include <set>

namespace vantrel {

namespace {

using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;

// The kind a catalogue text names exactly; nothing for any other text.
std::optional<Kind> kindNamed(const std::string& text) {
    const Kind kind = paramKindFromText(text);
    // Converting back separates an exact match from a kind returned for a text it does not spell.
    return rawText(kind) == text ? std::optional(kind) : std::nullopt;
}

// The parameters with (or without) a default font, in order, the first of each id only.
std::vector<PublishedParameter> withFont(const std::vector<PublishedParameter>& params, bool hasFont) {
    std::vector<PublishedParameter> chosen;
    std::set<std::string> seen;
    for (const auto& param : params) {
        // The font test comes first, so an id is recorded only for parameters of the wanted sort;
        // one id used both with and without a font appears in both lists.
        if (param.defaultFont.has_value() == hasFont && seen.insert(param.id()).second) {
            chosen.push_back(param);
        }
    }
    return chosen;
}

}  // namespace

// `author` and `perWordStartsAtZero` are declared before `community_`, so they are read from the
// argument before it is moved away. The body works from the members for the same reason.
TemplateUpdateForm::TemplateUpdateForm(CaptionTemplate captionTemplate, CommunityTemplate communityTemplate,
                                       std::vector<PublishedParameter> params, bool hasPerWordAnimation)
    : author(communityTemplate.author),
      perWordStartsAtZero(communityTemplate.perWordStartsAtZero),
      template_(std::move(captionTemplate)),
      community_(std::move(communityTemplate)),
      params_(std::move(params)),
      hasPerWordAnimation_(hasPerWordAnimation) {
    const auto kinds = publishedKinds();
    for (const auto& param : kindParams()) {
        paramKinds[param.id()] = publishedKind(param);
    }
    for (const auto& param : fontParams()) {
        const auto found = kinds.find(param.name);
        fontModes[param.id()] = found != kinds.end() && found->second == "font" ? FontMode::custom : FontMode::base;
    }
}

std::map<std::string, std::string> TemplateUpdateForm::publishedKinds() const {
    std::map<std::string, std::string> kinds;
    for (const auto& entry : community_.params) {
        const auto name = entry.find("name");
        const auto kind = entry.find("kind");
        // An entry without a name or a kind is skipped.
        if (name != entry.end() && kind != entry.end()) {
            kinds[name->second] = kind->second;
        }
    }
    return kinds;
}

std::vector<PublishedParameter> TemplateUpdateForm::kindParams() const { return withFont(params_, false); }

std::vector<PublishedParameter> TemplateUpdateForm::fontParams() const { return withFont(params_, true); }

PublishedParameter::ParamKind TemplateUpdateForm::publishedKind(const PublishedParameter& param) const {
    const auto kinds = publishedKinds();
    const auto found = kinds.find(param.name);
    // A text that names no kind counts as off, so it is no change by itself, and an update leaves
    // that parameter out unless the user picks a kind.
    return found != kinds.end() ? kindNamed(found->second).value_or(Kind::off) : Kind::off;
}

bool TemplateUpdateForm::offersDropdown(const PublishedParameter& param) const {
    // The published kind stays on offer even when the parameter no longer has options, so the row
    // can still show it.
    return (param.options && !param.options->empty()) || publishedKind(param) == Kind::dropdown;
}

bool TemplateUpdateForm::offersPoint(const PublishedParameter& param) const {
    return param.defaultX.has_value() || publishedKind(param) == Kind::point;
}

bool TemplateUpdateForm::hasParamChanges() const {
    const auto kinds = publishedKinds();
    for (const auto& param : kindParams()) {
        const auto chosen = paramKinds.find(param.id());
        // A missing id counts as a change here, whereas a font parameter without a mode counts as
        // base below. The constructor fills in both maps.
        if (chosen == paramKinds.end() || chosen->second != publishedKind(param)) {
            return true;
        }
    }
    for (const auto& param : fontParams()) {
        const auto published = kinds.find(param.name);
        const bool publishedCustom = published != kinds.end() && published->second == "font";
        const auto chosen = fontModes.find(param.id());
        const bool chosenCustom = chosen != fontModes.end() && chosen->second == FontMode::custom;
        // Only custom or not matters: published as "font" and now base is a change, while a font
        // parameter listed with another kind text and left at base is not.
        if (chosenCustom != publishedCustom) {
            return true;
        }
    }
    return false;
}

bool TemplateUpdateForm::hasChanges() const {
    // With "abc" in the entry, typing "abc " is no change. Word timing is ignored for a template
    // without per-word animation, though the payload still carries it.
    return newMotiURL_ || newPreviewGifURL_ || hasParamChanges() || trimSpacesAndTabs(author) != community_.author ||
           (hasPerWordAnimation_ && perWordStartsAtZero != community_.perWordStartsAtZero);
}

// Both flags are false until a GIF is chosen. One that fails blocks the update, whatever else
// changed, until a passing one replaces it.
bool TemplateUpdateForm::canUpdate() const { return hasChanges() && !gifTooLarge_ && !gifWrongAspect_; }

// Off and base are expressed by absence. With A as dropdown, B off and font parameter C custom,
// the list holds A with the dropdown's text, then C with "font".
std::vector<std::map<std::string, std::string>> TemplateUpdateForm::paramsPayload() const {
    std::vector<std::map<std::string, std::string>> payload;
    for (const auto& param : kindParams()) {
        const auto chosen = paramKinds.find(param.id());
        if (chosen != paramKinds.end() && chosen->second != Kind::off) {
            payload.push_back({{"name", param.name}, {"kind", rawText(chosen->second)}});
        }
    }
    for (const auto& param : fontParams()) {
        const auto chosen = fontModes.find(param.id());
        if (chosen != fontModes.end() && chosen->second == FontMode::custom) {
            payload.push_back({{"name", param.name}, {"kind", "font"}});
        }
    }
    return payload;
}

CommunityPublisher::TemplatePayload TemplateUpdateForm::payload() const {
    CommunityPublisher::TemplatePayload payload;
    payload.id = community_.id;
    payload.name = community_.name;
    payload.author = trimSpacesAndTabs(author);
    payload.perWord = hasPerWordAnimation_;
    payload.perWordStartsAtZero = perWordStartsAtZero;
    payload.params = paramsPayload();
    // An entry at version 3 is proposed as 4; the entry itself is not altered.
    payload.version = community_.version + 1;
    if (newMotiURL_) {
        // The folder the user chose from; `TemplateSubmission::start` replaces it with the staged
        // copy's folder when it gets a file list. Without a new file both stay unset and nothing
        // is staged.
        payload.motiDirectoryURL = newMotiURL_->parent_path();
    }
    payload.previewGifURL = newPreviewGifURL_;
    return payload;
}

void TemplateUpdateForm::applyMoti(const std::filesystem::path& url) {
    newMotiURL_ = url;
    newMotiFiles_ = listTemplateFiles(url);
}

void TemplateUpdateForm::applyPreviewGif(const std::filesystem::path& url) {
    const auto check = TemplatePublishForm::validatePreviewGif(url);
    // Both flags are overwritten each time, so a good GIF clears an earlier failure.
    gifTooLarge_ = check.tooLarge;
    gifWrongAspect_ = check.wrongAspect;
    newPreviewGifURL_ = url;
}

bool TemplateUpdateForm::performUpdate(const TemplateSubmitter& submitter, std::function<void()> onDismiss,
                                       std::function<void()> onChange) {
    if (!canUpdate() || submission_.isPublishing()) {
        return false;
    }
    // The payload is built now, so edits made while sending do not reach it. The callbacks change
    // places: `onChange` runs after either outcome, then `onDismiss` after a success only.
    return submission_.start(submitter, payload(), newMotiFiles_, std::move(onChange), std::move(onDismiss));
}

}  // namespace vantrel
