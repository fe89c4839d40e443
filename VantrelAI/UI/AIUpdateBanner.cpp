/*
 * Builds the whole banner in its constructor as one row: symbol, version text, a stretch, then the
 * buttons. Version and address are fixed from then on, so a different version needs a new banner.
 * The link button acts by itself through openExternalLink(), while the close button only emits a
 * signal and leaves hiding to whoever receives it.
 */
#include "VantrelAI/UI/AIUpdateBanner.hpp"

#include "Platform/UI/ExternalLinkOpener.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/SymbolTextButton.hpp"
#include "Platform/UI/TintedPanel.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/UI/AIPanelColors.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace vantrel {

AIUpdateBanner::AIUpdateBanner(const QString& version, const std::optional<QString>& url, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    const QColor accent = Palette::accent();
    row->addWidget(new SymbolTextLabel({QStringLiteral("arrow.down.circle.fill"), 12, {}, {}, accent, 0}, {}, this));
    const QString text = QString::fromStdString(AILocFormat("Vesk %@ available", {version.toStdString()}));
    row->addWidget(new SymbolTextLabel({{}, 0, text, Palette::systemFont(11, QFont::Medium), accent, 0}, {}, this));
    row->addStretch(1);
    // Without an openable address no button is made and whatsNew_ stays null, so users of
    // whatsNewButton() must check it.
    if (const auto openable = openableExternalLink(url)) {
        whatsNew_ = new SymbolTextButton({{}, 0, QString::fromStdString(AILoc("What's New")),
                                          Palette::systemFont(11, QFont::DemiBold), accent, 0},
                                         {}, this);
        // The lambda keeps its own copy of the address, since openable ends with this block.
        connect(whatsNew_, &QAbstractButton::clicked, this, [address = *openable] { openExternalLink(address); });
        row->addWidget(whatsNew_);
    }
    close_ = new SymbolTextButton({QStringLiteral("xmark"), 9, {}, {}, AIPanelColors::tertiaryText(), 0},
                                  QMargins(2, 2, 2, 2), this);
    connect(close_, &QAbstractButton::clicked, this, &AIUpdateBanner::dismissRequested);
    row->addWidget(close_);
}

void AIUpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted before the child widgets, so the tint lies behind the text and buttons.
    paintTintedPanel(painter, QRectF(rect()), Palette::accent(), 8);
}

}  // namespace vantrel
