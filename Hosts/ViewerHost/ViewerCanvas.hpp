#pragma once

#include <QImage>

#include <optional>
#include <QString>
#include <QWidget>

#include "Hosts/FxHost/FxFrameSource.hpp"
#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

class ViewerSession;

// The viewer: the rendered frame fitted into the widget on a dark canvas, with the plug-in's
// on-screen controls drawn over it and fed the mouse and the keys. Canvas space is the widget in
// device pixels with y up; the session's OSC host learns the frame's place on every layout. Keys
// the controls do not take step the playhead (Left and Right). Main thread.
class ViewerCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 12;

    ViewerCanvas(ViewerSession& session, QWidget* parent = nullptr);

    // Shows a rendered frame (top row first), or the text of a render that failed.
    void showFrame(const FxHostImage& frame);
    void showError(const QString& message);
    // While set, a note over the frame says that the next frame is being prepared.
    void setPreparing(bool preparing);
    bool preparing() const { return preparing_; }
    static QString preparingText();
    const QString& errorText() const { return errorText_; }
    // Where the frame is drawn, in logical widget pixels: fitted into the widget, or at a zoom in
    // percent of the frame's own pixels (device pixels), centred.
    QRectF frameRect() const;
    // Nothing fits the frame into the widget.
    void setZoomPercent(std::optional<double> percent);
    std::optional<double> zoomPercent() const { return zoomPercent_; }
    // The active (pressed) and hovered control parts.
    std::int32_t activePart() const { return activePart_; }
    std::int32_t hoveredPart() const { return hoveredPart_; }
    // What the controls drew in the last paint (0 when they drew nothing).
    int lastControlDrawCount() const { return lastControlDrawCount_; }

    QSize sizeHint() const override { return {960, 540}; }

signals:
    void stepRequested(int frames);
    // A mouse or key event reached the controls; what they wrote may need a new frame.
    void controlEventHandled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void publishGeometry();
    // A widget position in the controls' own space, and the canvas point it is.
    FxOSCPoint controlPoint(QPointF widgetPosition) const;
    void afterEvent(bool forceUpdate);

    ViewerSession& session_;
    QImage frame_;
    std::optional<double> zoomPercent_;
    QString errorText_;
    std::int32_t activePart_ = 0;
    std::int32_t hoveredPart_ = 0;
    bool pressed_ = false;
    bool preparing_ = false;
    int lastControlDrawCount_ = 0;
};

}  // namespace vantrel
