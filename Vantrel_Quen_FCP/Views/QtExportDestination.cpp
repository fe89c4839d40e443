/*
 * Asks the user for SRT paths through Qt file dialogs and opens finished documents through a
 * replaceable function. Both choosers configure a dialog and leave running it, and turning its
 * result into a path, to one shared helper. No file is read or written here.
 */
#include "Vantrel_Quen_FCP/Views/QtExportDestination.hpp"

#include "Platform/UI/LocalFileNames.hpp"

#include <QDesktopServices>
#include <QFileDialog>

namespace vantrel {

namespace {

const QString kSRTFilter = QStringLiteral("SubRip captions (*.srt)");

std::optional<std::filesystem::path> runPanel(QFileDialog& panel) {
    // Blocks until the dialog closes. A cancelled dialog and an accepted one without a file both
    // give nothing.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return localPath(panel.selectedFiles().front());
}

}  // namespace

QtExportDestination::QtExportDestination(QWidget* parent, Opener opener)
    : parent_(parent),
      opener_(opener ? std::move(opener) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

std::optional<std::filesystem::path> QtExportDestination::chooseSaveFile(const std::string& suggestedName) {
    QFileDialog panel(parent_);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(kSRTFilter);
    // Qt adds this suffix to a typed name that has none: "talk" becomes "talk.srt".
    panel.setDefaultSuffix(QStringLiteral("srt"));
    panel.selectFile(QString::fromStdString(suggestedName));
    return runPanel(panel);
}

bool QtExportDestination::openInHost(const std::filesystem::path& document) {
    return opener_(QUrl::fromLocalFile(qtFileName(document)));
}

std::optional<std::filesystem::path> QtExportDestination::chooseSRTFile() {
    QFileDialog panel(parent_);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(kSRTFilter);
    return runPanel(panel);
}

}  // namespace vantrel
