#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace vantrel {

class TemplateThumbnailBlock;

// One installed or custom caption template in the picker: its picture (the preview's still frame,
// else its thumbnail, else a symbol), the preview playing while the pointer rests on the card, its
// name and author, a per-word badge and the selection ring. Its buttons (remove, favourite,
// parameters, update or publish) exist only for the actions the picker gives; the star shows on a
// favourite always and on others under the pointer, the rest only under the pointer. A click on the
// card selects. Main thread.
class CaptionTemplateCard : public QWidget {
public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onToggleFavorite;
        std::function<void()> onRemove;
        std::function<void()> onSettings;
        std::function<void()> onPublish;
        std::function<void()> onUpdate;
    };

    CaptionTemplateCard(CaptionTemplate entry, bool isSelected, bool isFavorite, Actions actions,
                        const TemplateFolders& folders, QWidget* parent = nullptr);

    const CaptionTemplate& templateShown() const { return template_; }
    TemplateThumbnailBlock* thumbnail() const { return block_; }
    // The buttons that exist (an action was given); hidden ones still count.
    QAbstractButton* removeButton() const { return remove_; }
    QAbstractButton* favoriteButton() const { return favorite_; }
    QAbstractButton* settingsButton() const { return settings_; }
    QAbstractButton* publishOrUpdateButton() const { return publishOrUpdate_; }

    void setHovered(bool hovered);
    bool isHovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshButtons();

    CaptionTemplate template_;
    bool isFavorite_;
    Actions actions_;
    bool hovered_ = false;
    TemplateThumbnailBlock* block_;
    QAbstractButton* remove_ = nullptr;
    QAbstractButton* favorite_ = nullptr;
    QAbstractButton* settings_ = nullptr;
    QAbstractButton* publishOrUpdate_ = nullptr;
};

// The picture a template card shows when no preview plays: the preview's middle frame, else, for
// the host's own titles, the host's Basic Title picture, else the template's thumbnail file.
std::optional<QImage> templateStill(const CaptionTemplate& entry, const TemplateFolders& folders);

}  // namespace vantrel
