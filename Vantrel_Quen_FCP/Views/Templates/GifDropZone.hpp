#pragma once

#include "Vantrel_Quen_FCP/Views/Templates/TemplateFileWell.hpp"

#include <optional>

namespace vantrel {

class AnimatedGifView;

// The 16:9 well of a template's preview GIF: the GIF playing, or, before one is chosen, a picture
// symbol over "Drop preview .gif" with a dashed edge. It takes dropped ".gif" files and reports
// clicks, also on the playing GIF (see TemplateFileWell). A new file starts playing from its first
// frame. Main thread.
class GifDropZone : public TemplateFileWell {
public:
    explicit GifDropZone(QWidget* parent = nullptr);

    // `hasGif` false shows the placeholder. A well can have a GIF whose file is not here yet (the
    // catalogue's preview while it downloads): solid edge, nothing playing.
    void setGif(bool hasGif, const std::optional<std::filesystem::path>& file);
    AnimatedGifView* player() const { return player_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePlayer();

    std::optional<std::filesystem::path> file_;
    AnimatedGifView* player_ = nullptr;
};

}  // namespace vantrel
