#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/Views/ExportViewsContext.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;

namespace vantrel {

class AudioExportOptionsView;
class AudioModel;
class FCPDragZoneView;
class SRTExportButton;

// The export column of the caption tool's Edit stage: "Export Settings", the export options, and
// at the bottom the actions that bring the captions into the editing host (drag, paste, FCPXML
// import, SRT file) under one line of guidance. The host view gives it the transcript rows and
// whether captions of the selected clips overlap; when actions take input and what the hint says
// are ExportOptions' rules.
//
// Paste needs synthesized key presses: while the paste button is on screen without that trust, the
// sidebar tests it again every 2 seconds, so granting it enables paste without reopening the view.
// Main thread.
class AudioExportOptionsSidebar : public QWidget {
public:
    AudioExportOptionsSidebar(std::shared_ptr<AudioModel> model, ExportViewsContext context,
                              std::vector<AudioEditRow> rows, bool srtHasOverlaps, bool hasAccessibility,
                              QWidget* parent = nullptr);

    void setRows(std::vector<AudioEditRow> rows);
    void setSrtHasOverlaps(bool srtHasOverlaps);

    bool hasAccessibility() const { return hasAccessibility_; }
    bool isWatchingAccessibility() const { return accessibilityTimer_ != nullptr; }
    AudioExportOptionsView* options() const { return options_; }
    FCPDragZoneView* dragZone() const { return dragZone_; }
    QAbstractButton* pasteButton() const { return paste_; }
    QAbstractButton* fcpxmlImportButton() const { return fcpxmlImport_; }
    SRTExportButton* srtExportButton() const { return srtExport_; }
    // The hint above the buttons: the line shown now, or nothing.
    QWidget* hint() const { return hint_; }
    // The last export's failure, for the user; empty after a success.
    const QString& exportFailure() const { return exportFailure_; }

    // The paste action: the payload of the rows onto the pasteboard and into the host; nothing
    // without captions to paste.
    void pasteToFCP();
    void exportFCPXML();
    void exportSRT();
    // One tick of the trust poll (the timer's).
    void pollAccessibility();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startAccessibilityWatch();
    void stopAccessibilityWatch();
    void refresh();
    void showHint();
    void runExport(const char* what, const std::function<void(ExportDestination&)>& action);

    std::shared_ptr<AudioModel> model_;
    ExportViewsContext context_;
    std::vector<AudioEditRow> rows_;
    bool srtHasOverlaps_;
    bool hasAccessibility_;
    QString exportFailure_;
    QPointer<QTimer> accessibilityTimer_;
    AudioExportOptionsView* options_;
    QWidget* hintSlot_;
    QWidget* hint_ = nullptr;
    FCPDragZoneView* dragZone_;
    QAbstractButton* paste_;
    QAbstractButton* fcpxmlImport_;
    SRTExportButton* srtExport_;
};

}  // namespace vantrel
