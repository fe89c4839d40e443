/*
 * Keeps a 16:9 well in step with a preview GIF by creating and deleting a player widget laid over
 * it. The well's own painting supplies the placeholder while there is no GIF; the player is
 * refitted to the well's shape on each resize.
 */
#include "Vantrel_Quen_FCP/Views/Templates/GifDropZone.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"

#include <QPainter>
#include <QRegion>

namespace vantrel {

GifDropZone::GifDropZone(QWidget* parent) : TemplateFileWell("gif", parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void GifDropZone::setGif(bool hasGif, const std::optional<std::filesystem::path>& file) {
    setHasFile(hasGif);
    // The same file again leaves the running player alone. With hasGif true but no file, the old
    // player goes and no placeholder is painted.
    if (file != file_ || !hasGif) {
        delete player_;
        player_ = nullptr;
        file_ = hasGif ? file : std::nullopt;
        if (file_) {
            player_ = new AnimatedGifView(QString::fromStdString(file_->string()), this);
            // Clicks pass through to the well.
            player_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child created after its parent is already visible stays hidden until it is shown
            // explicitly.
            player_->show();
            placePlayer();
        }
    }
    update();
}

// Multiplying first keeps the precision: 336 gives 3024 / 16 = 189.
int GifDropZone::heightForWidth(int width) const { return width * 9 / 16; }

QSize GifDropZone::sizeHint() const { return {336, heightForWidth(336)}; }

void GifDropZone::paintContent(QPainter& painter) {
    if (!hasFile()) {
        paintPlaceholder(painter, "photo.badge.plus", tr("Drop preview .gif"));
    }
}

void GifDropZone::resizeEvent(QResizeEvent* event) {
    TemplateFileWell::resizeEvent(event);
    placePlayer();
}

void GifDropZone::placePlayer() {
    if (player_ != nullptr) {
        player_->setGeometry(rect());
        // The mask is in the player's coordinates, which match the well's because the player fills
        // rect() from the same origin.
        player_->setMask(QRegion(wellShape().toFillPolygon().toPolygon()));
        player_->lower();
    }
}

}  // namespace vantrel
