/*
 * Builds a row with an icon, two lines of text and up to two buttons, over a tinted panel. The
 * content is fixed at construction, so another version needs another banner. Closing emits
 * dismissRequested and leaves the banner itself as it is.
 */
#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"

#include "Platform/UI/ExternalLinkOpener.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Platform/UI/TintedPanel.hpp"
#include "Platform/UI/SymbolTextButton.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

UpdateBanner::UpdateBanner(const QString& version, const QString& currentVersion,
                           const std::optional<QString>& releaseNotesURL, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(
        new SymbolTextLabel({QStringLiteral("arrow.down.circle.fill"), 12, {}, {}, Palette::accent(), 0}, {}, this));

    // Made without a parent; row->addLayout() below takes ownership.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(makeTextLabel(tr("Vantrel Quen %1 available").arg(version), Palette::systemFont(11, QFont::Medium),
                          Palette::accent(), this));
    texts->addWidget(makeTextLabel(tr("You have %1").arg(currentVersion), Palette::systemFont(9), Palette::secondary(), this));
    row->addLayout(texts);
    // The stretch takes the spare width and pushes the buttons to the right edge.
    row->addStretch(1);

    // Without an address that can be opened, no button is made and whatsNew_ stays null, so
    // callers of whatsNewButton() must test it.
    if (const auto url = openableExternalLink(releaseNotesURL)) {
        whatsNew_ = new SymbolTextButton(
            {{}, 0, tr("What's New"), Palette::systemFont(11, QFont::DemiBold), Palette::accent(), 0}, {}, this);
        // The lambda keeps its own copy of the address, since url ends with this block and the
        // click comes later.
        connect(whatsNew_, &QAbstractButton::clicked, this, [url = *url] { openExternalLink(url); });
        row->addWidget(whatsNew_);
    }
    close_ =
        new SymbolTextButton({QStringLiteral("xmark"), 9, {}, {}, Palette::secondary(), 0}, QMargins(2, 2, 2, 2), this);
    connect(close_, &QAbstractButton::clicked, this, &UpdateBanner::dismissRequested);
    row->addWidget(close_);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTintedPanel(painter, QRectF(rect()), Palette::accent(), 8);
}

}  // namespace vantrel
