/*
 * Specialises the file well for ".moti" files, painting a check mark or the drop prompt depending
 * on whether the base class holds a file.
 */
#include "Vantrel_Quen_FCP/Views/Templates/MotiUpdateDropZone.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/Symbols.hpp"

#include <QPainter>

namespace vantrel {

MotiUpdateDropZone::MotiUpdateDropZone(QWidget* parent) : TemplateFileWell("moti", parent) { setFixedHeight(60); }

void MotiUpdateDropZone::paintContent(QPainter& painter) {
    if (hasFile()) {
        // Stepping back 8 from the centre centres the 16 pixel symbol: at a height of 60 the
        // integer centre is 29, so it starts at 21.
        Symbols::paint(painter, "checkmark.circle.fill", QRectF(rect().center().x() - 8, rect().center().y() - 8, 16, 16),
                       Palette::accent());
    } else {
        paintPlaceholder(painter, "doc.badge.plus", tr("Drop new .moti"));
    }
}

}  // namespace vantrel
