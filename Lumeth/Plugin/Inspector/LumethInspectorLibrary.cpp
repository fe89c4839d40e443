/*
 * Connects the library browser, the code editor and the community catalogue to one inspector. The
 * constructor installs default hooks for asking, alerting and publishing, then builds the browser
 * and points its callbacks at the methods here. Loading an entry turns it into a new timeline,
 * which goes to the host's callback and then to the view; saving takes the opposite way, from
 * editor sections through the catalogue to a save ID stamped into the timeline. Publishing
 * finishes in a callback that may outlive the inspector, so it reaches back only through alive_.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorLibrary.hpp"

#include <QMessageBox>

#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorThumbnails.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/Inspector/LumethPublishDialog.hpp"
#include "Lumeth/Plugin/Library/LumethEntryTimeline.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Lumeth/Plugin/Library/LumethThumbnailRenderer.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBrowserController.hpp"
#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelKit/QVCodeEditorNotifications.hpp"
#include "VantrelKit/UI/QVCodeEditorView.hpp"
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"

namespace vantrel {

namespace {

// Blocks in the dialog's own event loop until the user answers; every result but Accepted counts
// as a cancel and gives nullopt. The middle argument lets the dialog open the community token
// dialog over whichever widget it passes in.
std::optional<std::string> askAuthorInDialog(const LumethCatalogEntry& entry, QWidget* parent) {
    LumethPublishDialog dialog(entry, [](QWidget* over) {
        QVCommunityTokenDialog::run(CommunityEndpoints::configured().apiBase, over);
    }, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.author();
}

// Where an update of a shader whose review is still open went: into that review.
std::string openReviewText(const CommunityPublisher::PullRequest& pull) {
    // With number 12 the sentence ends in "(#12)."; a number of 0 or less selects the wording
    // without one. The URL, when there is one, goes on a line of its own.
    std::string text = pull.number > 0
                           ? LumethFormat(LumethLocalized("Your changes were added to the review that is already open "
                                                          "(#%@)."),
                                          {std::to_string(pull.number)})
                           : LumethLocalized("Your changes were added to the review that is already open.");
    if (!pull.url.empty()) text += "\n" + pull.url;
    return text;
}

}  // namespace

LumethInspectorLibrary::LumethInspectorLibrary(LumethInspectorView& view, LumethLocalCatalog& catalog)
    : view_(view), catalog_(catalog), alive_(std::make_shared<LumethInspectorLibrary*>(this)) {
    // These three hooks are public and can be replaced after construction. The methods here test
    // askPublishAuthor and showAlert before calling them, so both may be emptied; clientFactory is
    // called untested and must hold a function that returns a client.
    askPublishAuthor = [this](const LumethCatalogEntry& entry) { return askAuthorInDialog(entry, &view_); };
    showAlert = [this](const std::string& message, const std::string& informative) {
        QMessageBox box(&view_);
        box.setText(QString::fromStdString(message));
        box.setInformativeText(QString::fromStdString(informative));
        box.exec();
    };
    clientFactory = [] { return QVCommunityClient::make("Shaders"); };

    browser_ = std::make_unique<LumethBrowserController>(view.basicLanesView(), catalog);
    browser_->onSelectEntry = [this](const LumethCatalogEntry& entry) { loadEntry(entry); };
    browser_->onPublishEntry = [this](const LumethCatalogEntry& entry) { publishEntry(entry); };
    // The local list is refreshed whether or not the deletion worked, and before the notice is
    // shown, so the message appears over the list as it now stands. Renaming below follows the
    // same order.
    browser_->onDeleteEntry = [this](const LumethCatalogEntry& entry) {
        const auto outcome = catalog_.deleteEntry(entry);
        browser_->refreshLocal();
        if (!outcome) {
            browser_->showNotice(LumethFormat(LumethLocalized("Couldn't delete \u201c%@\u201d: %@"), {entry.name, outcome.failure}));
        }
    };
    browser_->onRenameEntry = [this](const LumethCatalogEntry& entry, const std::string& name) {
        const auto outcome = catalog_.renameEntry(entry, name);
        browser_->refreshLocal();
        if (!outcome) {
            browser_->showNotice(LumethFormat(LumethLocalized("Couldn't rename \u201c%@\u201d: %@"), {entry.name, outcome.failure}));
        }
    };
    auto& center = NotificationCenter::defaultCenter();
    // The observer captures this, so the observation is kept as a member. It is declared last in
    // the class and is therefore destroyed before the browser and the other members.
    saveRequests_ = NotificationObservation(
        center, center.addObserver(kQVCodeEditorSaveRequestedNotification, nullptr, [this](const Notification& note) {
            // Every open inspector hears the request; only the one whose editor asked saves it, once,
            // and stamps it into its own timeline.
            if (note.object == nullptr || note.object != view_.codeEditor()) return;
            const auto* name = notificationValue<std::string>(note, kQVCodeEditorSaveNameKey);
            const auto* sections = notificationValue<std::vector<QVCodeTab>>(note, kQVCodeEditorSaveSectionsKey);
            // A request without a name is dropped without a word. One without sections goes on
            // with an empty list, which has no Image section and so ends in the template alert.
            if (name != nullptr) saveRequested(*name, sections ? *sections : std::vector<QVCodeTab>{});
        }));
}

LumethInspectorLibrary::~LumethInspectorLibrary() {
    // Dropping alive_ first makes every pending publish reply fail its lock() and return. The
    // browser is invalidated while it and this object still exist, because its callbacks capture
    // this.
    alive_.reset();
    browser_->invalidate();
}

void LumethInspectorLibrary::loadEntry(const LumethCatalogEntry& entry) {
    // Nothing has been touched up to this point, so an entry that cannot be loaded leaves
    // timeline, motion blur and editor as they were.
    const auto loaded = LumethTimelineLoadingEntry(view_.timeline(), entry, view_.selectedRackEntryID());
    if (!loaded) return;
    // The snapshot is replaced first, then the host hears of the edit, then the view shows it; the
    // preview is asked for last, so that it is drawn from the new timeline.
    LumethSetTimelineSnapshot(&*loaded);
    if (view_.onTimelineMutated) view_.onTimelineMutated(*loaded);
    view_.applyTimeline(*loaded);
    if (view_.onBoundaryPreviewNeedsRender) view_.onBoundaryPreviewNeedsRender();
    const auto image = entry.sections.find("Image");
    // Loading can switch motion blur on but does not switch it off for a shader that doesn't ask
    // for it. setMotionBlurEnabled silences the checkbox, so onMotionBlurChanged has to be called
    // here for the setting to be stored; it passes technique 1, where a click on the checkbox
    // passes 0.
    if (image != entry.sections.end() && LumethMotionBlurDefaultsOnForSource(image->second)) {
        view_.setMotionBlurEnabled(true);
        if (view_.onMotionBlurChanged) {
            view_.onMotionBlurChanged(true, view_.motionBlurDefaultSamples(), 1,
                                      LumethInspectorView::kMotionBlurDefaultShutterAngle);
        }
    }
    // Only this inspector's editor shows the entry; a closed one finds it when it opens again.
    if (const QVCodeEditorView* editor = view_.codeEditor()) {
        NotificationCenter::defaultCenter().post(
            {kQVCodeEditorReloadNotification, editor, {{kQVCodeEditorSaveSectionsKey, LumethEditorSectionsForEntry(entry)}}});
    }
}

void LumethInspectorLibrary::saveRequested(const std::string& name, const std::vector<QVCodeTab>& sections) {
    if (name.empty()) return;
    // The check and the save both use these filtered sections, not the raw tabs. A missing Image
    // section and one without an acceptable template line end in the same alert, before anything
    // is rendered or written.
    const auto saved = LumethSaveRequestSections(sections);
    const auto image = saved.find("Image");
    if (image == saved.end() || !LumethTemplateCategoryForSource(image->second)) {
        if (showAlert) {
            showAlert(LumethLocalized("Template type required"),
                      LumethLocalized("Add exactly one `// #template generator`, `filter`, `layout`, or `transition` "
                                      "line to the Image shader before saving."));
        }
        return;
    }
    // The picture comes from the renderer of the inspector's own preview, so it shows the shader
    // with the values now in use. The result is handed on unchecked: a render that yields nothing
    // does not stop the save at this point.
    const auto preview = LumethRenderThumbnailJPEG(view_.miniViewerDelegate(), LumethInspectorThumbnails::kWidth,
                                                   LumethInspectorThumbnails::kHeight);
    const auto outcome = catalog_.saveShaderNamed(name, "", saved, preview);
    if (!outcome.entry) {
        if (showAlert) showAlert(LumethLocalized("Save failed"), outcome.failure);
        return;
    }
    stampCodeSaveID(outcome.entry->entryID);
    browser_->refreshLocal();
}

void LumethInspectorLibrary::stampCodeSaveID(const std::string& saveID) {
    // An empty ID would address no saved entry, so neither the defaults nor the lane are touched.
    if (saveID.empty()) return;
    const QVTimeline& timeline = view_.miniViewerDelegate()->timeline();
    // The copy has to come before the stamp is applied. It reads the scope belonging to the entry
    // the code came from until now; once applyTimeline has shown the stamped lane, the active
    // scope follows the new ID instead.
    view_.thumbnails().copyCurveDefaultsToSavedEntry(timeline, saveID);
    const auto stamped = LumethTimelineStampingSaveID(timeline, view_.selectedRackEntryID(), saveID);
    // No result means there is nothing to commit, so the host gets no edit. The copied curve
    // defaults stay in place all the same.
    if (!stamped) return;
    if (view_.onTimelineMutated) view_.onTimelineMutated(*stamped);
    view_.applyTimeline(*stamped);
}

void LumethInspectorLibrary::publishEntry(const LumethCatalogEntry& entry) {
    const auto typed = askPublishAuthor ? askPublishAuthor(entry) : std::nullopt;
    // A cancelled dialog ends here, before any file is read or any client is made.
    if (!typed) return;
    const std::string author = trimWhitespaceAndNewlines(*typed);
    auto files = catalog_.publishFilesForEntry(entry);
    // The metadata is built from the files, so it must be finished before the list is moved into
    // publish().
    std::string metadata = LumethPublishMetadataJSON(entry, author, files);
    std::weak_ptr<LumethInspectorLibrary*> weak = alive_;
    clientFactory()->publish(entry.entryID, entry.name, author, entry.version, std::move(files), std::move(metadata),
                             [weak](std::optional<CommunityPublisher::PullRequest> pull, std::optional<std::string> error) {
                                 // Locking keeps only the small cell holding the pointer alive,
                                 // not the inspector itself; the destructor's reset of alive_ is
                                 // what makes a late reply stop here.
                                 const auto alive = weak.lock();
                                 if (!alive || !(*alive)->showAlert) return;
                                 // A reply with neither an error nor a pull request counts as
                                 // failed too, and its alert then has an empty detail text.
                                 if (error || !pull) {
                                     (*alive)->showAlert(LumethLocalized("Publish failed"), error.value_or(""));
                                 } else if (pull->wasOpen) {
                                     (*alive)->showAlert(LumethLocalized("Submitted"), openReviewText(*pull));
                                 } else {
                                     (*alive)->showAlert(LumethLocalized("Submitted"),
                                                         LumethLocalized("Your shader will appear once it's been reviewed."));
                                 }
                             });
}

}  // namespace vantrel
