#pragma once

#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"

#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vantrel {

// The caption tool's file panels and its hand-over to the editing host, for the window: a modal
// save panel for SRT exports, a modal open panel for SRT imports, and opening a written document
// with its default application (the editing host imports FCPXML that way).
//
// The panels are modal over `parent` (which must outlive this object). Main thread only.
class QtExportDestination : public ExportDestination {
public:
    // Opens a URL with its default application; true when the request was taken.
    using Opener = std::function<bool(const QUrl&)>;

    explicit QtExportDestination(QWidget* parent, Opener opener = {});

    // A save panel offering `suggestedName` in its name field, for ".srt" files; nothing on cancel.
    std::optional<std::filesystem::path> chooseSaveFile(const std::string& suggestedName) override;
    bool openInHost(const std::filesystem::path& document) override;
    // An open panel for one ".srt" file (no folders); nothing on cancel.
    std::optional<std::filesystem::path> chooseSRTFile();

private:
    QWidget* parent_;
    Opener opener_;
};

}  // namespace vantrel
