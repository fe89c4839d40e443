/*
 * Builds the update window in two columns and ties it to a TemplateUpdateForm. An edit, pick or
 * drop changes the form first, and refresh() then reads the form and sets the .moti line, the GIF
 * well, the messages and the Update button. leftColumn(), rightColumn() and the footer create the
 * widgets, so refresh() must wait until they exist. The catalogue's present preview comes in on a
 * background thread and joins the same path on the main queue. The modal owns that downloaded file
 * and removes it when it is destroyed.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateUpdateModal.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPreviewCache.hpp"
#include "Vantrel_Quen_FCP/Templates/DroppedFiles.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/GifDropZone.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MotiUpdateDropZone.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishTextField.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <thread>

namespace vantrel {

namespace {

using namespace TemplateFormParts;
using FontMode = TemplatePublishedParamsStore::FontMode;

constexpr int kWidth = 620;
constexpr int kLeftColumnWidth = 260;
// Caps the scroll area, so a template with many parameters scrolls instead of stretching the
// modal.
constexpr int kParameterListMaximumHeight = 300;

QLabel* text(const QString& value, double size, const QColor& colour, QFont::Weight weight = QFont::Normal) {
    return makeTextLabel(value, Palette::systemFont(size, weight), colour, nullptr);
}

// A section title with a note at its far end.
QHBoxLayout* sectionHeader(const QString& title, QLabel* note) {
    auto* header = new QHBoxLayout;
    header->addWidget(text(title, 11, Palette::secondary()));
    header->addStretch(1);
    header->addWidget(note);
    return header;
}

// Installs a layout on the owner and clears its margins, which the style would otherwise fill in,
// so nested columns line up.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

TemplateUpdateModal::TemplateUpdateModal(CaptionTemplate captionTemplate, CommunityTemplate communityTemplate,
                                         std::vector<PublishedParameter> params, bool hasPerWordAnimation,
                                         std::function<void()> onDismiss, TemplateFormEnvironment environment,
                                         QWidget* parent)
    : ModalContainer(kWidth, std::move(onDismiss), parent),
      form_(std::make_unique<TemplateUpdateForm>(std::move(captionTemplate), std::move(communityTemplate),
                                                 std::move(params), hasPerWordAnimation)),
      environment_(std::move(environment)) {
    const auto& entry = form_->communityTemplate();
    // Title row with the version step.
    auto* title = new QHBoxLayout;
    title->addWidget(text(tr("Update Template"), kTitle3FontSize, Palette::primary()));
    title->addStretch(1);
    if (form_->hasPerWordAnimation()) {
        title->addWidget(perWordBadge());
    }
    auto* step = new QHBoxLayout;
    step->setSpacing(6);
    currentVersion_ = text("v" + QString::number(entry.version), 11, Palette::secondary());
    // The step shown is plain arithmetic on the entry: version 3 reads v3 to v4.
    nextVersion_ = text("v" + QString::number(entry.version + 1), 11, Palette::accent(), QFont::Medium);
    step->addWidget(currentVersion_);
    step->addWidget(new SymbolTextLabel(SymbolText{"arrow.right", 9, {}, Palette::systemFont(9), Palette::secondary(), 0}));
    step->addWidget(nextVersion_);
    title->addLayout(step);
    addContent(title);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    // The left column keeps its fixed width, the right one takes what is left by its stretch of 1,
    // and both hang from the top when their heights differ.
    columns->addWidget(leftColumn(), 0, Qt::AlignTop);
    columns->addWidget(rightColumn(), 1, Qt::AlignTop);
    addContent(columns);

    const Footer footer = addFooter(*this, tr("Update"), [this] { performUpdate(); }, [this] { environment_.openTokenForm(this); });
    error_ = footer.error;
    cancel_ = footer.cancel;
    token_ = footer.token;
    update_ = footer.action;

    // First fill of the widgets. The download starts after it, and until it arrives the well is
    // told to show a GIF but has no file.
    refresh();
    loadCataloguePreview();
}

TemplateUpdateModal::~TemplateUpdateModal() {
    if (cataloguePreview_) {
        // The error_code overload reports a failed removal instead of throwing, so a file already
        // gone does not disturb the destructor.
        std::error_code ignored;
        std::filesystem::remove(*cataloguePreview_, ignored);
    }
}

// Builds name, author, .moti and preview from top to bottom and returns them in a widget without a
// parent; the caller's layout takes it over.
QWidget* TemplateUpdateModal::leftColumn() {
    auto* left = new QWidget;
    left->setFixedWidth(kLeftColumnWidth);
    auto* layout = column(left, 8);

    // The catalogue name cannot be changed.
    auto* name = new QWidget;
    auto* nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(8, 8, 8, 8);
    nameRow->setSpacing(4);
    nameRow->addWidget(new SymbolTextLabel(SymbolText{"tag.fill", 10, {}, Palette::systemFont(10), Palette::secondary(), 0}));
    nameRow->addWidget(text(QString::fromStdString(form_->communityTemplate().name), 11, Palette::secondary()), 1);
    layout->addWidget(new LabeledField(tr("Name"), qvPanel(name, 8)));

    auto* authorRow = new PublishTextRow("person.circle.fill", tr("Optional"));
    authorField_ = authorRow->field();
    // Filled before the callback is set, because update_ and error_ are not set yet and refresh()
    // writes to both.
    authorField_->setFormText(form_->author);
    authorField_->onTextChanged = [this](const std::string& value) {
        form_->author = value;
        refresh();
    };
    layout->addWidget(new LabeledField(tr("Author"), authorRow));

    // The template file.
    auto* moti = new QVBoxLayout;
    moti->setSpacing(4);
    motiName_ = text({}, 10, Palette::secondary());
    moti->addLayout(sectionHeader(".moti", motiName_));
    motiZone_ = new MotiUpdateDropZone;
    motiZone_->onPick = [this] { pickMoti(); };
    motiZone_->onDrop = [this](const std::vector<std::filesystem::path>& files) { return dropMoti(files); };
    moti->addWidget(motiZone_);
    fileList_ = new FileListView;
    // Hidden until a new .moti brings its files; refresh() then fills and shows it.
    fileList_->hide();
    moti->addWidget(fileList_);
    layout->addLayout(moti);

    // The preview GIF.
    auto* preview = new QVBoxLayout;
    preview->setSpacing(4);
    preview->addLayout(sectionHeader(tr("Preview"), text(tr("16:9 - Max 300Kb"), Palette::kCaptionFontSize,
                                                          Palette::secondary())));
    gifZone_ = new GifDropZone;
    gifZone_->onPick = [this] { pickPreviewGif(); };
    gifZone_->onDrop = [this](const std::vector<std::filesystem::path>& files) { return dropPreviewGif(files); };
    preview->addWidget(gifZone_);
    gifTooLarge_ = errorLine();
    gifWrongAspect_ = errorLine();
    preview->addWidget(gifTooLarge_);
    preview->addWidget(gifWrongAspect_);
    layout->addLayout(preview);
    return left;
}

// Shows up to two parts: the word timing when the template has a per-word animation, and the
// scrolling parameter list when there are parameters. The note appears when it has neither.
QWidget* TemplateUpdateModal::rightColumn() {
    auto* right = new QWidget;
    auto* layout = column(right, 8);
    layout->addWidget(text(tr("Parameters"), 11, Palette::secondary()));
    if (form_->hasPerWordAnimation()) {
        auto* timing = new QHBoxLayout;
        timing->setSpacing(4);
        timing->addWidget(text(tr("Word Timing"), Palette::kCaptionFontSize, Palette::primary()));
        timing->addStretch(1);
        // The labels stand for the stored bool: Straight Away is true, Late Start is false.
        wordTiming_ = PillToggle::make<bool>(std::vector<std::pair<QString, bool>>{{tr("Straight Away"), true},
                                                                                    {tr("Late Start"), false}},
                                             form_->perWordStartsAtZero, [this](const bool& startsAtZero) {
                                                 form_->perWordStartsAtZero = startsAtZero;
                                                 refresh();
                                             });
        timing->addWidget(wordTiming_);
        layout->addLayout(timing);
    }
    if (!form_->params().empty()) {
        auto* rows = new QWidget;
        auto* rowsLayout = column(rows, 6);
        for (const auto& param : form_->fontParams()) {
            // Copied, so the callback holds its own key after the loop's param is gone.
            const std::string key = param.id();
            // at() throws when the key is absent, so the form must hold a mode for each font
            // parameter before this runs.
            auto* row = new FontModeRow(QString::fromStdString(param.name), form_->fontModes.at(key),
                                        [this, key](FontMode mode) {
                                            form_->fontModes[key] = mode;
                                            refresh();
                                        });
            fontRows_.push_back(row);
            rowsLayout->addWidget(row);
        }
        for (const auto& param : form_->kindParams()) {
            const std::string key = param.id();
            // As with the fonts, at() needs an entry for the key. The form also decides whether
            // the row may offer dropdown and point for this parameter.
            auto* row = new ParamKindRow(QString::fromStdString(param.name), form_->paramKinds.at(key),
                                         form_->offersDropdown(param), form_->offersPoint(param),
                                         [this, key](PublishedParameter::ParamKind kind) {
                                             form_->paramKinds[key] = kind;
                                             refresh();
                                         });
            kindRows_.push_back(row);
            rowsLayout->addWidget(row);
        }
        rowsLayout->addStretch(1);
        auto* scroll = new ScrollShadowView(rows, 20, 0);
        scroll->setMaximumHeight(kParameterListMaximumHeight);
        layout->addWidget(scroll);
    } else if (!form_->hasPerWordAnimation()) {
        layout->addStretch(1);
        noParameters_ = text(tr("No published parameters"), 10, Palette::withOpacity(Palette::secondary(), 0.6));
        noParameters_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(noParameters_);
        layout->addStretch(1);
    }
    return right;
}

QAbstractButton* TemplateUpdateModal::updateButton() const { return update_; }
QAbstractButton* TemplateUpdateModal::cancelButton() const { return cancel_; }
QAbstractButton* TemplateUpdateModal::tokenButton() const { return token_; }

std::vector<QString> TemplateUpdateModal::fileLines() const { return fileList_->lines(); }

void TemplateUpdateModal::pickMoti() {
    // Cancelling returns nothing, and the form keeps the file it had.
    if (const auto file = environment_.pickFile(this, tr("Motion template (*.moti)"))) {
        applyMoti(*file);
    }
}

void TemplateUpdateModal::pickPreviewGif() {
    if (const auto file = environment_.pickFile(this, tr("GIF image (*.gif)"))) {
        applyPreviewGif(*file);
    }
}

// Drops and picks meet in applyMoti(); the bool from loadDroppedFile() goes back to the zone.
bool TemplateUpdateModal::dropMoti(const std::vector<std::filesystem::path>& files) {
    return loadDroppedFile(files, "moti", [this](const std::filesystem::path& file) { applyMoti(file); });
}

bool TemplateUpdateModal::dropPreviewGif(const std::vector<std::filesystem::path>& files) {
    return loadDroppedFile(files, "gif", [this](const std::filesystem::path& file) { applyPreviewGif(file); });
}

void TemplateUpdateModal::applyMoti(const std::filesystem::path& url) {
    form_->applyMoti(url);
    refresh();
}

void TemplateUpdateModal::applyPreviewGif(const std::filesystem::path& url) {
    form_->applyPreviewGif(url);
    refresh();
}

void TemplateUpdateModal::performUpdate() {
    // The form calls back only while it (and so this modal) lives.
    form_->performUpdate(environment_.submitter, [this] { dismiss(); }, [this] { refresh(); });
    refresh();
}

void TemplateUpdateModal::loadCataloguePreview() {
    // Without a client or a preview address there is nothing to fetch, and the well stays without
    // a picture until a GIF is chosen.
    if (!environment_.http || form_->communityTemplate().previewGifURL.empty()) {
        return;
    }
    // Turns null when the modal is destroyed. The thread just carries it; it is tested on the main
    // queue, where the modal lives and dies.
    QPointer<TemplateUpdateModal> modal(this);
    // The entry and http are captured by value, so the download reads nothing from a modal that
    // may close meanwhile. Detached, the thread does not hold up that closing.
    std::thread([modal, entry = form_->communityTemplate(), http = environment_.http] {
        auto file = CommunityPreviewCache::download(entry, *http);
        DispatchQueue::main().async([modal, file = std::move(file)] {
            // Three ends are possible: with modal and file, the file is kept and shown; with a
            // file but no modal, it is deleted; without a file, nothing changes.
            if (modal && file) {
                modal->cataloguePreview_ = file;
                modal->refresh();
            } else if (file) {
                std::error_code ignored;  // the modal closed before it arrived
                std::filesystem::remove(*file, ignored);
            }
        });
    }).detach();
}

// Reads the form and keeps no state of its own, so calling it again without a change gives the
// same view.
void TemplateUpdateModal::refresh() {
    const auto& newMoti = form_->newMotiURL();
    motiName_->setText(newMoti ? QString::fromStdString(newMoti->filename().string()) : tr("Keep current"));
    setTextColour(motiName_, newMoti ? Palette::accent() : Palette::withOpacity(Palette::secondary(), 0.6));
    motiZone_->setHasNewMoti(newMoti.has_value());
    // Without new files the list is left as it was, hidden at the start.
    if (const auto& files = form_->newMotiFiles()) {
        fileList_->setFiles(*files);
        fileList_->show();
    }
    // Until a new GIF is chosen the well shows the catalogue's, never the empty placeholder.
    const auto& newGif = form_->newPreviewGifURL();
    // The user's GIF wins: a catalogue preview that arrives after the choice is stored but not
    // shown.
    gifZone_->setGif(true, newGif ? newGif : cataloguePreview_);
    showGifChecks(gifTooLarge_, gifWrongAspect_, form_->gifTooLarge(), form_->gifWrongAspect());
    const auto& submission = form_->submission();
    // Without an error the text is empty, which replaces the message of an earlier attempt.
    showError(error_, submission.publishError() ? QString::fromStdString(*submission.publishError()) : QString());
    // Off while an update runs, so a second click cannot send it twice.
    setActionEnabled(update_, submission.isPublishing() ? tr("Updating...") : tr("Update"),
                     form_->canUpdate() && !submission.isPublishing());
}

}  // namespace vantrel
