/*
 * Assembles the working set of services for the template forms: native-style file panels, the
 * network client, the token dialog, and the shared parameter store and folders. The two panel
 * callbacks differ in how they configure the dialog and share one helper that runs it.
 */
#include "Vantrel_Quen_FCP/Views/Templates/TemplateFormEnvironment.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "VantrelKit/UI/QVCommunityTokenDialog.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplatePublishForm.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QFileDialog>

namespace vantrel {

namespace {

// Blocks until the panel closes. Cancelling and accepting without a selection both give nothing,
// so callers have one case to handle; otherwise the first selected path is returned.
std::optional<std::filesystem::path> runPanel(QFileDialog& panel) {
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(panel.selectedFiles().front().toStdString());
}

}  // namespace

TemplateFormEnvironment TemplateFormEnvironment::standard() {
    TemplateFormEnvironment environment;
    environment.submitter = TemplateSubmitter::standard();
    environment.chooseFile = [](QWidget* parent, const QString& nameFilter) {
        QFileDialog panel(parent);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFile);
        panel.setNameFilter(nameFilter);
        return runPanel(panel);
    };
    environment.chooseSaveFile = [](QWidget* parent, const QString& suggestedName, const QString& nameFilter) {
        QFileDialog panel(parent);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        panel.setNameFilter(nameFilter);
        panel.selectFile(suggestedName);
        return runPanel(panel);
    };
    // Without the resource bundle sampleAudio stays empty. When the bundle is found the path is
    // composed without checking that the recording exists.
    if (const auto bundle = resourceBundleDirectory("Vantrel_Quen_FCP.bundle")) {
        environment.sampleAudio = *bundle / TemplatePublishForm::kSampleAudioName;
    }
    environment.http = std::make_shared<HttpClient>();
    environment.openTokenForm = [](QWidget* parent) {
        // The settings are read each time the dialog opens, so a repository changed after this
        // environment was built is picked up.
        QVCommunityTokenDialog::run(CommunityRepository::fromSettings(UserDefaults::standard()).apiBaseURL, parent);
    };
    environment.parameterStore = &TemplatePublishedParamsStore::shared();
    environment.folders = TemplateFolders::shared();
    return environment;
}

}  // namespace vantrel
