/*
 * Builds the publish window from top to bottom and ties its widgets to a TemplatePublishForm. A
 * name edit, pick or drop changes the form, then refresh() reads the form back and sets the
 * Publish button, the GIF well, the checks and the error line. Publishing hands the form a
 * submitter with two callbacks, one to close the modal and one to refresh it. The sample audio
 * stands apart from this path and writes its own error line. refresh() uses widgets made along the
 * constructor, so it must not run before the footer exists.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplatePublishModal.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/Templates/DroppedFiles.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/GifDropZone.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishTextField.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using namespace TemplateFormParts;

constexpr int kWidth = 360;

// Gives the badge symbol for a parameter kind, or an empty name for off, animation and font. The
// switch has no default, so a compiler with that warning turned on can point out a kind added
// later.
const char* kindSymbol(PublishedParameter::ParamKind kind) {
    using Kind = PublishedParameter::ParamKind;
    switch (kind) {
        case Kind::color:
            return "paintpalette";
        case Kind::slider:
            return "slider.horizontal.3";
        case Kind::toggle:
            return "checkmark.circle";
        case Kind::dropdown:
            return "chevron.down.square";
        case Kind::rotation:
            return "arrow.clockwise";
        case Kind::point:
            return "dot.arrowtriangles.up.right.down.left.circle";
        case Kind::percent:
            return "percent";
        case Kind::off:
        case Kind::animation:
        case Kind::font:
            break;
    }
    return "";
}

QLabel* text(const QString& value, double size, const QColor& colour) {
    return makeTextLabel(value, Palette::systemFont(size), colour, nullptr);
}

}  // namespace

// The form is made before the sections below because they ask it what to show: the per-word badge,
// the publishable parameters and the files.
TemplatePublishModal::TemplatePublishModal(CaptionTemplate captionTemplate, std::vector<PublishedParameter> params,
                                           bool hasPerWordAnimation, std::optional<std::filesystem::path> motiURL,
                                           bool storedPerWordStartsAtZero, std::function<void()> onDismiss,
                                           TemplateFormEnvironment environment, QWidget* parent)
    : ModalContainer(kWidth, std::move(onDismiss), parent),
      form_(std::make_unique<TemplatePublishForm>(std::move(captionTemplate), std::move(params), hasPerWordAnimation,
                                                  std::move(motiURL), storedPerWordStartsAtZero)),
      environment_(std::move(environment)) {
    // Header.
    auto* header = new QHBoxLayout;
    header->addWidget(text(tr("Publish Template"), kTitle3FontSize, Palette::primary()));
    header->addStretch(1);
    if (form_->hasPerWordAnimation()) {
        header->addWidget(perWordBadge());
    }
    addContent(header);

    // Name and author.
    auto* nameRow = new PublishTextRow("tag.fill", tr("Template name"));
    nameField_ = nameRow->field();
    // The first text goes in before the callback is set, so filling the field cannot reach
    // refresh() while publish_ and error_ are still unset.
    nameField_->setFormText(form_->name);
    nameField_->onTextChanged = [this](const std::string& value) {
        form_->name = value;
        refresh();
    };
    auto* authorRow = new PublishTextRow("person.circle.fill", tr("Optional"));
    authorField_ = authorRow->field();
    // Author text is stored without a refresh(), so typing here leaves the button and the messages
    // as they are.
    authorField_->onTextChanged = [this](const std::string& value) { form_->author = value; };
    auto* fields = new QVBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(new LabeledField(tr("Name"), nameRow));
    fields->addWidget(new LabeledField(tr("Author"), authorRow));
    addContent(fields);

    // Preview.
    auto* preview = new QVBoxLayout;
    preview->setSpacing(4);
    auto* previewHeader = new QHBoxLayout;
    previewHeader->addWidget(text(tr("Preview"), 11, Palette::secondary()));
    previewHeader->addStretch(1);
    previewHeader->addWidget(text(tr("16:9 Aspect Ratio - Max size 300Kb"), Palette::kCaptionFontSize, Palette::secondary()));
    preview->addLayout(previewHeader);
    sampleAudio_ = new SymbolTextButton(
        SymbolText{"arrow.down.circle.fill", 10, tr("Download Sample Audio"), Palette::systemFont(11), Palette::accent(), 4},
        {});
    sampleAudio_->setCursor(Qt::PointingHandCursor);
    connect(sampleAudio_, &QAbstractButton::clicked, this, [this] { downloadSampleAudio(); });
    preview->addWidget(sampleAudio_, 0, Qt::AlignLeft);
    sampleAudioError_ = errorLine();
    preview->addWidget(sampleAudioError_);
    gifZone_ = new GifDropZone;
    gifZone_->onPick = [this] { pickPreviewGif(); };
    gifZone_->onDrop = [this](const std::vector<std::filesystem::path>& files) { return dropPreviewGif(files); };
    preview->addWidget(gifZone_);
    gifTooLarge_ = errorLine();
    gifWrongAspect_ = errorLine();
    preview->addWidget(gifTooLarge_);
    preview->addWidget(gifWrongAspect_);
    addContent(preview);

    // Parameters, when any is offered; the row does not wrap.
    if (const auto publishable = form_->publishableParams(); !publishable.empty()) {
        auto* section = new QVBoxLayout;
        section->setSpacing(4);
        section->addWidget(text(tr("Parameters"), 11, Palette::secondary()));
        auto* badges = new QHBoxLayout;
        badges->setSpacing(4);
        for (const auto& param : publishable) {
            const QString label = QString::fromStdString(param.name);
            badges->addWidget(new InfoBadge(label, kindSymbol(param.kind), Palette::secondary()));
            badgeLabels_.push_back(label);
        }
        badges->addStretch(1);
        section->addLayout(badges);
        addContent(section);
    }

    // The files that will be sent, so the user sees them before anything leaves the machine.
    if (form_->files()) {
        auto* files = new FileListView;
        files->setFiles(*form_->files());
        // Set just when the form has files; otherwise it stays null and fileLines() gives an empty
        // list.
        fileList_ = files;
        addContent(files);
    }

    // addFooter() returns its widgets together; once they are stored, refresh() has the button and
    // the error line it writes to.
    const Footer footer = addFooter(*this, tr("Publish"), [this] { publish(); }, [this] { environment_.openTokenForm(this); });
    error_ = footer.error;
    cancel_ = footer.cancel;
    token_ = footer.token;
    publish_ = footer.action;

    refresh();
}

QAbstractButton* TemplatePublishModal::publishButton() const { return publish_; }
QAbstractButton* TemplatePublishModal::cancelButton() const { return cancel_; }
QAbstractButton* TemplatePublishModal::tokenButton() const { return token_; }
QAbstractButton* TemplatePublishModal::sampleAudioButton() const { return sampleAudio_; }

std::vector<QString> TemplatePublishModal::parameterBadgeLabels() const { return badgeLabels_; }

std::vector<QString> TemplatePublishModal::fileLines() const {
    return fileList_ != nullptr ? fileList_->lines() : std::vector<QString>{};
}

void TemplatePublishModal::pickPreviewGif() {
    if (const auto file = environment_.pickFile(this, tr("GIF image (*.gif)"))) {
        applyPreviewGif(*file);
    }
}

// Takes a drop through the same applyPreviewGif() as a pick, and returns loadDroppedFile()'s
// answer to the zone.
bool TemplatePublishModal::dropPreviewGif(const std::vector<std::filesystem::path>& files) {
    return loadDroppedFile(files, "gif", [this](const std::filesystem::path& file) { applyPreviewGif(file); });
}

// Stores the file in the form, which holds the size and shape checks, then shows their outcome
// through refresh().
void TemplatePublishModal::applyPreviewGif(const std::filesystem::path& url) {
    form_->applyPreviewGif(url);
    refresh();
}

void TemplatePublishModal::downloadSampleAudio() {
    // Either one missing ends here with the message, because the copy needs both a source and a
    // way to ask for a destination.
    if (!environment_.sampleAudio || !environment_.chooseSaveFile) {
        showError(sampleAudioError_, tr("The sample audio is missing from this installation."));
        return;
    }
    const auto destination = environment_.chooseSaveFile(this, TemplatePublishForm::kSampleAudioName,
                                                         tr("MPEG-4 audio (*.m4a)"));
    if (!destination) {
        // Cancelling the save leaves an earlier error line as it was.
        return;
    }
    const auto failure = TemplatePublishForm::copySampleAudio(*environment_.sampleAudio, *destination);
    // copySampleAudio() returns a message on failure and nothing on success, so a good copy passes
    // an empty text in place of an old error.
    showError(sampleAudioError_, failure ? QString::fromStdString(*failure) : QString());
}

void TemplatePublishModal::publish() {
    // The form calls back only while it (and so this modal) lives.
    form_->publish(environment_.submitter, [this] { dismiss(); }, [this] { refresh(); });
    // Shows at once what state the form is in after the call, without waiting for a callback.
    refresh();
}

void TemplatePublishModal::refresh() {
    const auto& submission = form_->submission();
    // The button is off while a submission runs, so a second click cannot start another one.
    setActionEnabled(publish_, submission.isPublishing() ? tr("Publishing...") : tr("Publish"),
                     form_->canPublish() && !submission.isPublishing());
    // The first argument tells whether there is a GIF to show; false leaves the well with its
    // empty placeholder.
    gifZone_->setGif(form_->previewGifURL().has_value(), form_->previewGifURL());
    showGifChecks(gifTooLarge_, gifWrongAspect_, form_->gifTooLarge(), form_->gifWrongAspect());
    showError(error_, submission.publishError() ? QString::fromStdString(*submission.publishError()) : QString());
}

}  // namespace vantrel
