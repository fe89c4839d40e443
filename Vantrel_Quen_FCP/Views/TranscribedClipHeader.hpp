#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

class QAbstractButton;
class QCheckBox;

namespace vantrel {

class Popover;

// The head of a transcribed clip (or of the Timeline-Wide block) in the transcript list: a
// checkbox that puts it into the export selection, "Import SRT" (or, for cue rows, an "SRT" badge
// with a menu to replace or delete the cues) and a "Profanity" badge. An SRT file dropped on the
// header imports it for the clip; the header highlights under any file drag. Main thread.
class TranscribedClipHeader : public QWidget {
public:
    struct Options {
        QString clipName;
        int clipIndex = 0;
        bool isCompound = false;
        bool containsProfanity = false;
        bool isFromSRT = false;
        bool isProjectWide = false;
    };
    struct Actions {
        std::function<void()> deleteSRT;
        std::function<void()> importSRT;
        std::function<void(const std::filesystem::path&)> importSRTFromFile;  // none: drops refused
        std::function<std::set<std::int64_t>()> selection;
        std::function<void(std::set<std::int64_t>)> setSelection;
    };

    TranscribedClipHeader(Options options, Actions actions, QWidget* parent = nullptr);

    QCheckBox* checkbox() const { return checkbox_; }
    QAbstractButton* importButton() const { return import_; }
    QAbstractButton* srtBadge() const { return srtBadge_; }
    QWidget* profanityBadge() const { return profanity_; }
    // The SRT menu, opened by the badge; nothing while closed.
    Popover* srtMenu() const;
    bool isDropTargeted() const { return dropTargeted_; }

    // Whether the dropped URLs were taken: refused without a file import; taken otherwise, even
    // when none is an ".srt" file (any letter case), which are then ignored.
    bool handleDrop(const QList<QUrl>& urls);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void openSRTMenu();

    Options options_;
    Actions actions_;
    QCheckBox* checkbox_;
    QAbstractButton* import_ = nullptr;
    QAbstractButton* srtBadge_ = nullptr;
    QWidget* profanity_ = nullptr;
    Popover* menu_ = nullptr;
    bool dropTargeted_ = false;
};

}  // namespace vantrel
