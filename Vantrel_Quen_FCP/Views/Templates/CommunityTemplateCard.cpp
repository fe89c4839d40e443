/*
 * Builds one catalogue card and runs its preview through a load that can be abandoned at any time.
 * Showing the card starts a detached thread, which downloads the file and posts the result back to
 * the main queue; hiding or destroying the card asks that load to stop. The stop source in
 * loading_ also identifies the current load, so a late result is recognised and its file deleted.
 * An accepted file goes to previewArrived, which shows it and settles who deletes it: the
 * callback's owner or this card.
 */
#include "Vantrel_Quen_FCP/Views/Templates/CommunityTemplateCard.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/InfoBadge.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVStatusColors.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityPreviewCache.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateThumbnailBlock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <thread>

namespace vantrel {

namespace {

QAbstractButton* cornerButton(const QString& symbol, const QColor& colour) {
    auto* button =
        new SymbolTextButton(SymbolText{symbol, 16, {}, Palette::systemFont(16), colour, 0}, QMargins(8, 8, 8, 8));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The busy mark in the download button's place while an install runs.
class InstallingMark : public QWidget {
public:
    InstallingMark() { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::accent(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at twelve o'clock and sweeps 270 degrees, leaving the upper right quarter
        // open.
        painter.drawArc(QRectF(9, 9, 14, 14), 90 * 16, 270 * 16);
    }
};

}  // namespace

CommunityTemplateCard::CommunityTemplateCard(CommunityTemplate entry, bool isInstalled, bool isInstalling,
                                             std::function<void()> onDownload, std::function<void()> onUpdate,
                                             std::shared_ptr<const HttpClient> http, Preview preview, QWidget* parent)
    : QWidget(parent),
      template_(std::move(entry)),
      isInstalled_(isInstalled),
      http_(std::move(http)),
      preview_(std::move(preview)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    block_ = new TemplateThumbnailBlock;
    block_->setStill(std::nullopt, TemplateThumbnailBlock::Placeholder::busy);
    if (template_.perWord) {
        block_->setBadge(new InfoBadge(tr("Per word"), "directcurrent", QVStatusColors::success()));
    }
    // One control at most takes the corner. An installed template never shows the busy mark, even
    // when isInstalling is true, and gets no button when onUpdate is empty.
    if (!isInstalled_ && isInstalling) {
        installingMark_ = new InstallingMark;
        // The mark is a plain child of the block and in no layout, so refreshButtons has to
        // position it.
        installingMark_->setParent(block_);
    } else if (!isInstalled_) {
        download_ = cornerButton("arrow.down.circle.fill", Palette::accent());
        // The icon says what the button does only to the eye; the name says which template too.
        download_->setAccessibleName(tr("Download %1").arg(QString::fromStdString(template_.name)));
        connect(download_, &QAbstractButton::clicked, this, [onDownload] {
            if (onDownload) {
                onDownload();
            }
        });
        block_->addButton(TemplateThumbnailBlock::Corner::bottomTrailing, download_);
    } else if (onUpdate) {
        update_ = cornerButton("arrow.up.circle.fill", Palette::secondary());
        update_->setAccessibleName(tr("Update %1").arg(QString::fromStdString(template_.name)));
        connect(update_, &QAbstractButton::clicked, this, [onUpdate] { onUpdate(); });
        block_->addButton(TemplateThumbnailBlock::Corner::bottomTrailing, update_);
    }
    stack->addWidget(block_);

    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(6, 0, 6, 0);
    nameRow->setSpacing(4);
    auto* name = makeTextLabel(QString::fromStdString(template_.name), Palette::systemFont(9), Palette::secondary(), this);
    // Ignoring the text's width lets a long name be cut off instead of widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    nameRow->addWidget(name, 1);
    if (!template_.author.empty()) {
        nameRow->addWidget(new InfoBadge(QString::fromStdString(template_.author), "person.fill", Palette::accent()));
    }
    stack->addLayout(nameRow);
    // hovered_ is still false here, so this hides the update button until the pointer enters.
    refreshButtons();
    if (preview_.known) {
        previewArrived(preview_.known);
    }
}

// A load still running cannot reach the card after this: its QPointer is null by then, and the
// queued callback deletes the file.
CommunityTemplateCard::~CommunityTemplateCard() {
    if (loading_) {
        loading_->request_stop();
    }
    // A file that was known beforehand or handed to onPreviewLoaded has another owner and must
    // survive the card. The error_code overload reports failure without throwing, which matters in
    // a destructor.
    if (previewFile_ && ownsPreview_) {
        std::error_code ignored;
        std::filesystem::remove(*previewFile_, ignored);
    }
}

void CommunityTemplateCard::setHovered(bool hovered) {
    hovered_ = hovered;
    block_->setHovered(hovered);
    refreshButtons();
}

// Applies the hover state and places the busy mark 3 pixels from the block's right and bottom
// edges: in a block 160 wide, the 32 wide mark goes to x = 125. The position follows the block's
// size at the time of the call.
void CommunityTemplateCard::refreshButtons() {
    if (update_ != nullptr) {
        update_->setVisible(hovered_);
    }
    if (installingMark_ != nullptr) {
        installingMark_->move(block_->width() - installingMark_->width() - 3,
                              block_->height() - installingMark_->height() - 3);
        installingMark_->raise();
    }
}

void CommunityTemplateCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void CommunityTemplateCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void CommunityTemplateCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshButtons();
    // A failed load leaves both members empty, so the next show tries again.
    if (!previewFile_ && !loading_) {
        loadPreview();
    }
}

void CommunityTemplateCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loading_) {
        loading_->request_stop();
        // Forgetting the stop source lets the next show start a new load while the old thread is
        // still winding down.
        loading_.reset();
    }
}

void CommunityTemplateCard::loadPreview() {
    if (!http_) {
        return;
    }
    auto stop = std::make_shared<std::stop_source>();
    loading_ = stop;
    QPointer<CommunityTemplateCard> card(this);
    // The thread works on its own copies of the entry and the client pointer, since it may outlive
    // the card. The QPointer is merely carried along here and is tested on the main thread, where
    // widgets live.
    std::thread([card, stop, entry = template_, http = http_] {
        auto file = CommunityPreviewCache::download(entry, *http, stop->get_token());
        DispatchQueue::main().async([card, stop, file = std::move(file)]() mutable {
            // After a hide and a new show, loading_ holds the second load's source, so the first
            // load's result fails this comparison and its file is removed.
            if (card && card->loading_ == stop && !stop->stop_requested()) {
                card->loading_.reset();
                card->previewArrived(std::move(file));
            } else if (file) {
                // Nobody shows it any more.
                std::error_code ignored;
                std::filesystem::remove(*file, ignored);
            }
        });
    }).detach();
}

void CommunityTemplateCard::previewArrived(std::optional<std::filesystem::path> file) {
    if (!file) {
        return;  // the busy mark stays: the preview is not available
    }
    const QString path = QString::fromStdString(file->string());
    const auto still = middleFrame(path);
    if (!still) {
        // A file without a readable middle frame is deleted if this card fetched it, but a known
        // one belongs to whoever supplied it. previewFile_ stays empty either way, so a later show
        // downloads again.
        if (file != preview_.known) {
            std::error_code ignored;
            std::filesystem::remove(*file, ignored);
        }
        return;
    }
    previewFile_ = std::move(file);
    // A file equal to the known one needs no handover. A new one goes to the callback if there is
    // one; otherwise the card must delete it in its destructor.
    if (preview_.known != previewFile_) {
        if (preview_.onPreviewLoaded) {
            preview_.onPreviewLoaded(*previewFile_);
        } else {
            ownsPreview_ = true;
        }
    }
    block_->setStill(still, TemplateThumbnailBlock::Placeholder::busy);
    block_->setPreviewFile(path);
}

}  // namespace vantrel
