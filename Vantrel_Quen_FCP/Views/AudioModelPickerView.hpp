#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioModelPickerModel.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace vantrel {

class ScrollShadowView;
class SetupPickerRow;

// The Setup tab's "Model" panel: the speech models of this machine's catalogue in their engine
// groups, each with its badges and its download button or progress, the recommendation for this
// hardware, and a context menu to fetch the terms engine or uninstall. A click on an installed row
// chooses it. Every action is a call on the manager; the panel follows its published values.
// Rules: AudioModelPickerModel. Main thread.
class AudioModelPickerView : public QWidget {
public:
    AudioModelPickerView(std::shared_ptr<AudioModelManager> manager, QWidget* parent = nullptr);

    std::vector<SetupPickerRow*> rows() const;
    // The titles of the group headers in order.
    QStringList groupTitles() const;
    // The running download's bar and percentage, while one shows.
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* progressText() const { return progressText_; }
    // The context menu's entries for a row, as the user would see them: (text, enabled).
    std::vector<std::pair<QString, bool>> menuEntries(const QString& modelID) const;
    // Runs a menu entry of the row, as choosing it in the menu does.
    void triggerMenuEntry(const QString& modelID, const QString& text);

private:
    void rebuild();
    void showProgress(double progress);
    std::optional<AudioModelPickerModel::Row> rowModel(const QString& modelID) const;

    std::shared_ptr<AudioModelManager> manager_;
    std::string recommendedModelID_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    ScrollShadowView* scroll_;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressText_ = nullptr;
    bool scrollTargetSet_ = false;
};

}  // namespace vantrel
