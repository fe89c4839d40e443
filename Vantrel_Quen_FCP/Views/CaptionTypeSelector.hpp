#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace vantrel {

class AudioModel;
class PillToggle;

// Chooses what the captions become in the editing host: "Title", "Subtitles" (only where the
// host's Subtitle title exists) or "Caption", and for native captions their format ("iTT", "SRT",
// "CEA-608"). Each time it comes on screen a saved Subtitles choice the host cannot take becomes
// Title. Main thread.
class CaptionTypeSelector : public QWidget {
public:
    CaptionTypeSelector(std::shared_ptr<AudioModel> model, std::function<bool()> isSubtitleTemplateAvailable,
                        QWidget* parent = nullptr);

    PillToggle* typePills() const { return typePills_; }
    PillToggle* formatPills() const { return formatPills_; }
    QWidget* formatRow() const { return formatRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildTypePills();
    void refresh();

    std::shared_ptr<AudioModel> model_;
    std::function<bool()> isSubtitleTemplateAvailable_;
    bool offersSubtitles_ = false;
    QWidget* typeRow_;
    PillToggle* typePills_ = nullptr;
    QWidget* formatRow_;
    PillToggle* formatPills_;
};

}  // namespace vantrel
