/*
 * Lays out a title, a stretch and an optional trailing widget in a row that starts without a
 * parent, so the caller must add it to a layout or widget that then adopts its contents.
 */
#include "Vantrel_Quen_FCP/Views/SetupPanelHeader.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

QHBoxLayout* makeSetupPanelHeader(const QString& title, QWidget* trailing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = makeTextLabel(title, Palette::systemFont(kTitle3FontSize), Palette::secondary(), nullptr);
    label->setFixedHeight(20);
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing != nullptr) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

}  // namespace vantrel
