#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioTermsEditor.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vantrel {

class SetupLockOverlay;
class SymbolTextButton;

// The Setup tab's "Terms" panel: a field to add custom terms with its message or counter and the
// return button, the list of terms with a remove button each (or what the list is for while it is
// empty), and, while a Parakeet model lacks the terms engine, a lock over the box that offers its
// download. The terms are the manager's; the typed text is the panel's own. Rules:
// AudioTermsEditor. Main thread.
class AudioTermsView : public QWidget {
public:
    AudioTermsView(std::shared_ptr<AudioModelManager> manager, QWidget* parent = nullptr);

    AudioTermsEditor& editor() { return editor_; }
    QLineEdit* inputField() const { return input_; }
    QLabel* statusText() const { return status_; }
    QAbstractButton* addButton() const;
    QLabel* emptyText() const { return empty_; }
    // The remove buttons of the listed terms, in list order.
    std::vector<QAbstractButton*> removeButtons() const;
    SetupLockOverlay* lockOverlay() const { return lock_; }
    QAbstractButton* lockDownloadButton() const;

private:
    void refresh();
    void rebuildTerms();

    std::shared_ptr<AudioModelManager> manager_;
    AudioTermsEditor editor_;
    QLineEdit* input_;
    QLabel* status_;
    SymbolTextButton* add_;
    QLabel* empty_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    SetupLockOverlay* lock_;
    SymbolTextButton* download_;
};

}  // namespace vantrel
