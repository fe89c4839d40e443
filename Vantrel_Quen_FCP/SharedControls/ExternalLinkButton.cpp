/*
 * Decides once, at construction, whether the button is usable: either a click is connected to the
 * address or the button is hidden for good. The two derived buttons supply only a symbol and a
 * tooltip.
 */
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkButton.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/ExternalLinkOpener.hpp"

namespace vantrel {

ExternalLinkButton::ExternalLinkButton(const QString& systemImage, const QString& toolTip,
                                       const std::optional<QString>& url, QWidget* parent)
    : SymbolTextButton({systemImage, 13, {}, {}, Palette::secondary(), 0}, QMargins(2, 2, 2, 2), parent) {
    setToolTip(toolTip);
    const auto address = openableExternalLink(url);
    if (!address) {
        // Hidden widgets take no room in a layout.
        setVisible(false);
        // The ignored policy makes a layout disregard the button's size hint as well.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    // The lambda holds its own copy of the address, since both the local and the url reference are
    // gone by the time of a click.
    connect(this, &QAbstractButton::clicked, this, [address = *address] { openExternalLink(address); });
}

FeedbackButton::FeedbackButton(const std::optional<QString>& url, QWidget* parent)
    : ExternalLinkButton(QStringLiteral("exclamationmark.bubble"), tr("Send feedback"), url, parent) {}

WhatsNewButton::WhatsNewButton(const std::optional<QString>& url, QWidget* parent)
    : ExternalLinkButton(QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"), tr("What's New"), url,
                         parent) {}

}  // namespace vantrel
