#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"

#include "Platform/UI/Palette.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/ExternalLinkPolicy.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkOpener.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantrel {

namespace {

std::optional<QString> usable(const std::optional<QString>& url) {
    if (url && ExternalLinkPolicy::isOpenable(url->toStdString())) {
        return url;
    }
    return std::nullopt;
}

QLabel* text(const QString& content, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

}  // namespace

UpdateBanner::UpdateBanner(const QString& version, const QString& currentVersion,
                           const std::optional<QString>& releaseNotesURL, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(
        new SymbolTextLabel({QStringLiteral("arrow.down.circle.fill"), 12, {}, {}, Palette::accent(), 0}, {}, this));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(text(tr("Vantrel Quen %1 available").arg(version), Palette::systemFont(11, QFont::Medium),
                          Palette::accent(), this));
    texts->addWidget(text(tr("You have %1").arg(currentVersion), Palette::systemFont(9), Palette::secondary(), this));
    row->addLayout(texts);
    row->addStretch(1);

    if (const auto url = usable(releaseNotesURL)) {
        whatsNew_ = new SymbolTextButton(
            {{}, 0, tr("What's New"), Palette::systemFont(11, QFont::DemiBold), Palette::accent(), 0}, {}, this);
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
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, Palette::withOpacity(Palette::accent(), 0.1));
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.2), 1));
    painter.drawPath(edge);
}

ExternalLinkButton::ExternalLinkButton(const QString& systemImage, const QString& toolTip,
                                       const std::optional<QString>& url, QWidget* parent)
    : SymbolTextButton({systemImage, 13, {}, {}, Palette::secondary(), 0}, QMargins(2, 2, 2, 2), parent) {
    setToolTip(toolTip);
    const auto address = usable(url);
    if (!address) {
        // Hidden widgets take no room in a layout.
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    connect(this, &QAbstractButton::clicked, this, [address = *address] { openExternalLink(address); });
}

FeedbackButton::FeedbackButton(const std::optional<QString>& url, QWidget* parent)
    : ExternalLinkButton(QStringLiteral("exclamationmark.bubble"), tr("Send feedback"), url, parent) {}

WhatsNewButton::WhatsNewButton(const std::optional<QString>& url, QWidget* parent)
    : ExternalLinkButton(QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"), tr("What's New"), url,
                         parent) {}

}  // namespace vantrel
