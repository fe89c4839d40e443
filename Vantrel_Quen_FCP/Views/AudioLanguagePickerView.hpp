#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioLanguagePickerModel.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace vantrel {

class CapsuleToggle;
class ScrollShadowView;
class SetupLockOverlay;
class SetupPickerRow;

// The Setup tab's "Language" panel: the translate switch in its header, a search field over the
// list of languages with "Auto-detect" first, and the lock over the list while the chosen model
// takes English only. It keeps only the search text; the choice is the manager's, and the panel
// follows every change of it. Rules: AudioLanguagePickerModel. Main thread.
class AudioLanguagePickerView : public QWidget {
public:
    AudioLanguagePickerView(std::shared_ptr<AudioModelManager> manager, const QString& search = {},
                            QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    // Hidden while a Parakeet model is chosen.
    CapsuleToggle* translateToggle() const { return translate_; }
    // Shown only under the English-only lock.
    SetupLockOverlay* lockOverlay() const { return lock_; }
    std::vector<SetupPickerRow*> rows() const;

private:
    void refresh();

    std::shared_ptr<AudioModelManager> manager_;
    CapsuleToggle* translate_;
    QLineEdit* search_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    ScrollShadowView* scroll_;
    SetupLockOverlay* lock_;
    bool scrollTargetSet_ = false;
    std::optional<std::vector<AudioLanguagePickerModel::Row>> shownRows_;
};

}  // namespace vantrel
