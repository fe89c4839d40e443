#pragma once

#include <QLayout>
#include <QWidget>

#include <vector>

namespace vantrel {

// Empties a layout whose rows are rebuilt from a model: every item is taken out, and its widget
// hidden at once and deleted later, since the row's own click may be what asked for the rebuild.
// Main thread.
inline void clearLayoutLater(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// The layout's widgets that are of type T, in layout order.
template <typename T>
std::vector<T*> layoutWidgets(const QLayout& layout) {
    std::vector<T*> found;
    for (int index = 0; index < layout.count(); ++index) {
        if (auto* widget = dynamic_cast<T*>(layout.itemAt(index)->widget())) {
            found.push_back(widget);
        }
    }
    return found;
}

}  // namespace vantrel
