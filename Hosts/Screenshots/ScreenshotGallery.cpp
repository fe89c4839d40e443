/*
 * Builds the windows and simulates the input behind screenshot scenes. stateGallery stacks
 * captioned widgets in a window of fixed width, clickWidget sends a press and a release straight
 * to one widget, and withOpenWindows paints several top-level windows into one picture. That
 * picture records which windows are visible when it is made, so popovers have to be open before
 * the call. It keeps plain pointers to them, so they have to live until it has painted.
 */
#include "Hosts/Screenshots/ScreenshotGallery.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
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
    // A release reports the buttons still held after it, hence NoButton here where the press
    // reports the left one.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    // Lets queued work, such as a pending layout, finish before the caller looks at the result.
    QApplication::processEvents();
}

namespace {

// Draws its windows where they stand, relative to the top left of all of them.
class OpenWindows final : public QWidget {
public:
    explicit OpenWindows(QWidget& shown) : QWidget(&shown, Qt::Window) {
        QApplication::processEvents();
        std::vector<QWidget*> windows{&shown};
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &shown && window != this && window->isVisible()) windows.push_back(window);
        }
        QRect bounds;
        for (QWidget* window : windows) bounds |= QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
        // A second pass, since the offsets need the finished bounds: with windows at x 100 and 60,
        // the bounds start at 60 and the windows draw at 40 and 0.
        for (QWidget* window : windows) parts_.emplace_back(window, window->mapToGlobal(QPoint(0, 0)) - bounds.topLeft());
        setFixedSize(bounds.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::windowBackground());
        for (const auto& [window, at] : parts_) {
            window->render(&painter, at, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }

private:
    std::vector<std::pair<QWidget*, QPoint>> parts_;
};

}  // namespace

QWidget* withOpenWindows(QWidget& shown) { return new OpenWindows(shown); }

}  // namespace vantrel
