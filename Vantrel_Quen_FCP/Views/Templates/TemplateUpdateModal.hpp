#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/TemplateUpdateForm.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormEnvironment.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vantrel {

class FontModeRow;
class GifDropZone;
class MotiUpdateDropZone;
class ParamKindRow;
class PillToggle;
class PublishTextField;
class SymbolTextButton;
namespace TemplateFormParts {
class FileListView;
}

// "Update Template": proposes a new version of a template already in the community catalogue. It
// shows the catalogue name and the version step (v3 -> v4), lets the user change the author, drop
// or pick a new template file and a new preview GIF, choose again how each published parameter is
// offered and, for a per-word template, the word timing; then sends the update. Until a new GIF is
// chosen the well plays the catalogue's current preview (fetched when the modal opens).
//
// The rules live in TemplateUpdateForm; this view shows them. Success closes the modal through
// `onDismiss`; a failure shows its message and keeps every choice. Main thread.
class TemplateUpdateModal : public ModalContainer {
public:
    TemplateUpdateModal(CaptionTemplate captionTemplate, CommunityTemplate communityTemplate,
                        std::vector<PublishedParameter> params, bool hasPerWordAnimation,
                        std::function<void()> onDismiss, TemplateFormEnvironment environment,
                        QWidget* parent = nullptr);
    ~TemplateUpdateModal() override;

    const TemplateUpdateForm& form() const { return *form_; }

    void pickMoti();
    void pickPreviewGif();
    bool dropMoti(const std::vector<std::filesystem::path>& files);
    bool dropPreviewGif(const std::vector<std::filesystem::path>& files);
    void applyMoti(const std::filesystem::path& url);
    void applyPreviewGif(const std::filesystem::path& url);
    void performUpdate();

    PublishTextField* authorField() const { return authorField_; }
    MotiUpdateDropZone* motiZone() const { return motiZone_; }
    GifDropZone* gifZone() const { return gifZone_; }
    QLabel* motiNameLabel() const { return motiName_; }
    // The version step's two ends ("v3", "v4").
    QLabel* currentVersionLabel() const { return currentVersion_; }
    QLabel* nextVersionLabel() const { return nextVersion_; }
    QLabel* gifTooLargeLabel() const { return gifTooLarge_; }
    QLabel* gifWrongAspectLabel() const { return gifWrongAspect_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* noParametersLabel() const { return noParameters_; }
    PillToggle* wordTimingToggle() const { return wordTiming_; }
    QAbstractButton* updateButton() const;
    QAbstractButton* cancelButton() const;
    // "Publishing Token…": the form where the user gives the token.
    QAbstractButton* tokenButton() const;
    const std::vector<ParamKindRow*>& kindRows() const { return kindRows_; }
    const std::vector<FontModeRow*>& fontRows() const { return fontRows_; }
    // The catalogue preview the well plays, once fetched.
    const std::optional<std::filesystem::path>& cataloguePreview() const { return cataloguePreview_; }
    // The new template file's list, as shown.
    std::vector<QString> fileLines() const;

private:
    QWidget* leftColumn();
    QWidget* rightColumn();
    void loadCataloguePreview();
    void refresh();

    std::unique_ptr<TemplateUpdateForm> form_;
    TemplateFormEnvironment environment_;
    PublishTextField* authorField_ = nullptr;
    MotiUpdateDropZone* motiZone_ = nullptr;
    GifDropZone* gifZone_ = nullptr;
    QLabel* motiName_ = nullptr;
    QLabel* currentVersion_ = nullptr;
    QLabel* nextVersion_ = nullptr;
    QLabel* gifTooLarge_ = nullptr;
    QLabel* gifWrongAspect_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* noParameters_ = nullptr;
    PillToggle* wordTiming_ = nullptr;
    SymbolTextButton* update_ = nullptr;
    SymbolTextButton* cancel_ = nullptr;
    SymbolTextButton* token_ = nullptr;
    TemplateFormParts::FileListView* fileList_ = nullptr;
    std::vector<ParamKindRow*> kindRows_;
    std::vector<FontModeRow*> fontRows_;
    std::optional<std::filesystem::path> cataloguePreview_;
};

}  // namespace vantrel
