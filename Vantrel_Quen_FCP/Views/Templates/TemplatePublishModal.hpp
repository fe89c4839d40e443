#pragma once

#include "Vantrel_Quen_FCP/Templates/Community/TemplatePublishForm.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ModalContainer.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormEnvironment.hpp"

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vantrel {

class GifDropZone;
class PublishTextField;
class SymbolTextButton;
namespace TemplateFormParts {
class FileListView;
}

// "Publish Template": submits one of the user's caption templates to the community catalogue. The
// user names it, may give an author, picks or drops a 16:9 preview GIF of at most 300 KB, sees the
// parameters and the files that go with it, and presses Publish; "Publishing..." shows while it is
// sent. Success closes the modal through `onDismiss`; a failure shows its message and keeps the
// form. "Download Sample Audio" saves a short recording to lay under the preview.
//
// The rules live in TemplatePublishForm; this view shows them. A submission still running when the
// modal closes goes on, but its end no longer touches any modal. Main thread.
class TemplatePublishModal : public ModalContainer {
public:
    // `motiURL` is the template's file, or nothing when it cannot be located.
    TemplatePublishModal(CaptionTemplate captionTemplate, std::vector<PublishedParameter> params,
                         bool hasPerWordAnimation, std::optional<std::filesystem::path> motiURL,
                         bool storedPerWordStartsAtZero, std::function<void()> onDismiss,
                         TemplateFormEnvironment environment, QWidget* parent = nullptr);

    const TemplatePublishForm& form() const { return *form_; }

    // The GIF well's actions.
    void pickPreviewGif();
    bool dropPreviewGif(const std::vector<std::filesystem::path>& files);
    void applyPreviewGif(const std::filesystem::path& url);
    void downloadSampleAudio();
    void publish();

    PublishTextField* nameField() const { return nameField_; }
    PublishTextField* authorField() const { return authorField_; }
    GifDropZone* gifZone() const { return gifZone_; }
    QAbstractButton* publishButton() const;
    QAbstractButton* cancelButton() const;
    // "Publishing Token…": the form where the user gives the token.
    QAbstractButton* tokenButton() const;
    QAbstractButton* sampleAudioButton() const;
    QLabel* gifTooLargeLabel() const { return gifTooLarge_; }
    QLabel* gifWrongAspectLabel() const { return gifWrongAspect_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* sampleAudioErrorLabel() const { return sampleAudioError_; }
    // The labels of the parameter badges, in order.
    std::vector<QString> parameterBadgeLabels() const;
    // The file list's lines, as shown.
    std::vector<QString> fileLines() const;

private:
    void refresh();

    std::unique_ptr<TemplatePublishForm> form_;
    TemplateFormEnvironment environment_;
    PublishTextField* nameField_;
    PublishTextField* authorField_;
    GifDropZone* gifZone_;
    QLabel* gifTooLarge_;
    QLabel* gifWrongAspect_;
    QLabel* error_;
    QLabel* sampleAudioError_;
    SymbolTextButton* publish_;
    SymbolTextButton* cancel_;
    SymbolTextButton* token_;
    SymbolTextButton* sampleAudio_;
    std::vector<QString> badgeLabels_;
    TemplateFormParts::FileListView* fileList_ = nullptr;
};

}  // namespace vantrel
