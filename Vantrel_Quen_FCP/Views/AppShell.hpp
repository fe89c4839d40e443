#pragma once

#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormEnvironment.hpp"

#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace vantrel {

class AudioModel;
class AudioModelManager;
class AIButton;
class AudioEditView;
class AudioProcessingCoordinator;
class AudioSetupView;
class ExternalLinkButton;
class ProductLogoView;
class PillIconToggle;
class PillTabBar;
class ProcessingOverlay;
class UpdateBanner;

// The extension's root view: the update banner (while a newer version is known and not dismissed),
// the header (AI button, tool tabs, What's New and Feedback, stage pills, the faint logo), and the
// selected tool's content; over it the modal layer (the processing overlay and the modals the tool
// model opens by setting a property). It owns the speech-model manager and the processing
// coordinator, and starts transcription runs. Its rules are AppShellRules'. Main thread.
class AppShell : public QWidget {
public:
    // Dismissing the update banner holds for the rest of the process.
    static bool updateDismissedForProcess;

    AppShell(std::shared_ptr<AudioModel> model, bool updateDismissed, QWidget* parent = nullptr);
    ~AppShell() override;

    // The update check's answer: shows the banner unless it was dismissed.
    void showAvailableUpdate(const QString& version, const QString& currentVersion);
    // Starts a run of the selected clips unless one runs ("Process" clears the edit selection).
    void startProcessing(bool replaceAll);

    const std::shared_ptr<AudioModelManager>& audioModelManager() const { return manager_; }
    const std::shared_ptr<AudioProcessingCoordinator>& processingCoordinator() const { return coordinator_; }
    PillTabBar* tabs() const { return tabs_; }
    AIButton* aiButton() const { return aiButton_; }
    PillIconToggle* stagePills() const { return stagePills_; }
    // The content shown now: the Setup view, or a stand-in for the Edit stage or the analysis tool.
    QWidget* content() const;
    AudioSetupView* setupView() const;
    AudioEditView* editView() const;
    QWidget* modalLayer() const { return modalLayer_; }
    // Shown exactly while the coordinator processes.
    ProcessingOverlay* processingOverlay() const { return processingOverlay_; }
    UpdateBanner* banner() const { return banner_; }
    // The header's links to the release notes and the feedback page (hidden without an address).
    ExternalLinkButton* whatsNewButton() const { return whatsNew_; }
    ExternalLinkButton* feedbackButton() const { return feedback_; }
    ProductLogoView* headerLogo() const { return logo_; }
    // What the template publish and update forms send with and open panels with; the program's own
    // until replaced.
    void setTemplateFormEnvironment(TemplateFormEnvironment environment);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContent();
    void refreshLinks();
    void refreshHeader();
    void refreshAIButton();
    void refreshModals();
    const TemplateFormEnvironment& templateFormEnvironment();

    std::shared_ptr<AudioModel> model_;
    std::shared_ptr<AudioModelManager> manager_;
    std::shared_ptr<AudioProcessingCoordinator> coordinator_;
    ProjectImport::PendingRepublishClips pendingRepublishClips_;
    bool updateDismissed_;
    std::optional<QString> availableVersion_;
    QString currentVersion_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    UpdateBanner* banner_ = nullptr;
    QWidget* header_;
    ExternalLinkButton* whatsNew_;
    ExternalLinkButton* feedback_;
    ProductLogoView* logo_;
    QHBoxLayout* aiButtonSlot_;
    AIButton* aiButton_ = nullptr;
    int aiButtonCount_ = -1;
    PillTabBar* tabs_;
    PillIconToggle* stagePills_;
    QStackedWidget* contentArea_;
    QWidget* modalLayer_;
    ProcessingOverlay* processingOverlay_;
    std::optional<TemplateFormEnvironment> templateForms_;
};

}  // namespace vantrel
