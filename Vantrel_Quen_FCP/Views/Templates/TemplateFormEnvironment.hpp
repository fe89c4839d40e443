#pragma once

#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/TemplateSubmission.hpp"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantrel {

class HttpClient;
class TemplatePublishedParamsStore;

// What the template publish and update forms use besides their template: how they send, their
// file panels, the sample recording, the client that fetches the catalogue's preview, and where
// the window finds a template's stored parameters and file. `standard()` gives the program's own;
// tests replace what they need. Main thread.
struct TemplateFormEnvironment {
    TemplateSubmitter submitter;
    // A modal open panel for one existing file matching the name filter ("GIF image (*.gif)");
    // nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& nameFilter)> chooseFile;
    // A modal save panel offering the name; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& suggestedName,
                                                       const QString& nameFilter)>
        chooseSaveFile;
    // The sample recording the publish form offers; nothing when it is not installed.
    std::optional<std::filesystem::path> sampleAudio;
    std::shared_ptr<const HttpClient> http;
    // Opens the modal form where the user gives, replaces or removes the publishing token (for the
    // settings' community repository); the forms' "Publishing Token…" button calls it.
    std::function<void(QWidget* parent)> openTokenForm = [](QWidget*) {};
    TemplatePublishedParamsStore* parameterStore = nullptr;
    TemplateFolders folders;

    // The open panel's choice; nothing when cancelled or when there is no panel.
    std::optional<std::filesystem::path> pickFile(QWidget* parent, const QString& nameFilter) const {
        return chooseFile ? chooseFile(parent, nameFilter) : std::nullopt;
    }

    static TemplateFormEnvironment standard();
};

}  // namespace vantrel
