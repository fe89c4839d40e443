#pragma once

#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace vantrel {

// The 16:9 picture of a template card: a faint rounded surface with a still picture (or a symbol,
// or a busy indicator), the animated preview while the pointer rests on the card with a thin
// progress bar under it, an optional badge at the top centre, an optional selection ring, and the
// card's buttons in its corners. The card owns the hover state and tells the block. Main thread.
class TemplateThumbnailBlock : public QWidget {
public:
    enum class Corner { topLeading, topTrailing, bottomLeading, bottomTrailing };
    enum class Placeholder { symbol, busy };

    explicit TemplateThumbnailBlock(QWidget* parent = nullptr);

    void setStill(std::optional<QImage> still, Placeholder placeholder);
    // The animated preview's file; nothing until it is known.
    void setPreviewFile(std::optional<QString> file);
    void setSelected(bool selected);
    void setBadge(QWidget* badge);
    // Puts a button in a corner, replacing nothing (a corner may hold several, leading first).
    void addButton(Corner corner, QAbstractButton* button);

    // Starts the preview from its first frame, or ends it (progress back to 0).
    void setHovered(bool hovered);
    bool isPlayingPreview() const { return gif_ != nullptr; }
    double progress() const { return progress_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {160, heightForWidth(160)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    std::optional<QImage> still_;
    Placeholder placeholder_ = Placeholder::symbol;
    std::optional<QString> previewFile_;
    bool selected_ = false;
    bool hovered_ = false;
    double progress_ = 0;
    QPointer<AnimatedGifView> gif_;
    QWidget* badge_ = nullptr;
    std::vector<std::pair<Corner, QAbstractButton*>> buttons_;
};

// The still frame of a GIF: its middle frame (count / 2), or nothing when it has none.
std::optional<QImage> middleFrame(const QString& gifFile);

}  // namespace vantrel
