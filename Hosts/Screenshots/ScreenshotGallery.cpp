#include "Hosts/Screenshots/ScreenshotGallery.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantrel {

std::unique_ptr<QWidget> stateGallery(const std::vector<std::pair<QString, QWidget*>>& states, int width) {
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(6);
    for (const auto& [caption, widget] : states) {
        QLabel* label =
            makeTextLabel(caption, Palette::systemFont(Palette::kCaptionFontSize), Palette::tertiary(), window.get());
        layout->addSpacing(4);
        layout->addWidget(label);
        layout->addWidget(widget, 0, Qt::AlignLeft);
    }
    layout->addStretch();
    window->setFixedWidth(width);
    window->adjustSize();
    return window;
}

void clickWidget(QWidget& widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget.mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    QApplication::processEvents();
}

}  // namespace vantrel
